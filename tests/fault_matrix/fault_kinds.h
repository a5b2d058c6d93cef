#pragma once
// The kinds of failure every program's fault matrix stages on each request it sends.
// One list, so the three programs are tried against the same faults.
#include <string>
#include <vector>

#include "simulator/scanner_simulator.h"

namespace fault_matrix {

struct FaultKind {
  std::string name;  // short, usable in a test name
  sim::Fault fault;  // request, call and image are left for the matrix to fill in
};

// Every member the programs read, each with a type it does not expect.
inline sim::Json WrongTypesJson() {
  return sim::Json{{"SessionId", 12345},
                   {"Status",
                    {{"State", 3},
                     {"ErrorNum", "two"},
                     {"NumImagesScanned", "three"},
                     {"NumImagesStored", sim::Json::array({1, 2})},
                     {"LastError", false}}},
                   {"Configuration", "none"},
                   {"Meters", 7},
                   {"Defaults", sim::Json::array()}};
}

// `stallMs`: how long a stalled reply holds the connection before closing it; pick it past
// the program's time-out where it has one.
inline std::vector<FaultKind> AllFaultKinds(int stallMs) {
  auto make = [](std::string kind) {
    sim::Fault f;
    f.kind = std::move(kind);
    return f;
  };
  std::vector<FaultKind> kinds;
  kinds.push_back({"no_reply", make("drop")});
  kinds.push_back({"drop_mid_body", make("drop-mid-body")});
  {
    sim::Fault f = make("stall");
    f.delayMs = stallMs;
    kinds.push_back({"stall", f});
  }
  {
    sim::Fault f = make("http-error");
    f.status = 404;
    kinds.push_back({"html_404", f});
  }
  {
    sim::Fault f = make("http-error");
    f.status = 503;
    kinds.push_back({"html_503", f});
  }
  kinds.push_back({"not_json", make("not-json")});
  {
    sim::Fault f = make("json");
    f.json = sim::Json::object({{"Unexpected", true}});
    kinds.push_back({"json_lacking_members", f});
  }
  {
    sim::Fault f = make("json");
    f.json = WrongTypesJson();
    kinds.push_back({"json_wrong_types", f});
  }
  kinds.push_back({"no_content_204", make("no-content")});
  {
    sim::Fault f = make("headers");
    // The status text is this value less its last 24 characters; blanks would not do as
    // padding, HTTP strips them from the ends of a value.
    f.headers = {{"Status", "503 Scanner busy" + std::string(24, '#')}};
    kinds.push_back({"status_header", f});
  }
  {
    sim::Fault f = make("headers");
    f.headers = {{"X-Status", "Scanner busy"}};
    kinds.push_back({"x_status_header", f});
  }
  return kinds;
}

}  // namespace fault_matrix
