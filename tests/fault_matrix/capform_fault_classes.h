#pragma once
// How each staged fault looks to Capform, shared by its two matrices (jobs and window).
#include <string>

#include "tests/fault_matrix/fault_kinds.h"

namespace capform_fault {

// What the client got, by fault kind.
enum class Answer { None, ErrorPage, BodyNotJson, OddJson, Normal };

inline Answer AnswerOf(const std::string& kind) {
  if (kind == "no_reply" || kind == "drop_mid_body" || kind == "stall") return Answer::None;
  if (kind == "html_404" || kind == "html_503") return Answer::ErrorPage;
  if (kind == "not_json" || kind == "no_content_204") return Answer::BodyNotJson;
  if (kind == "json_lacking_members" || kind == "json_wrong_types") return Answer::OddJson;
  return Answer::Normal;
}

// Whether the scanner itself carried the request out (the other kinds answer in its stead).
inline bool ScannerCarriesOut(const std::string& kind) {
  return kind == "stall" || kind == "drop_mid_body" || kind == "delay" || AnswerOf(kind) == Answer::Normal;
}

// The status code the client logs for the faulted request.
inline int LoggedStatus(const fault_matrix::FaultKind& kind) {
  switch (AnswerOf(kind.name)) {
    case Answer::None: return 0;
    case Answer::ErrorPage: return static_cast<int>(kind.fault.status);
    case Answer::BodyNotJson: return kind.name == "no_content_204" ? 204 : 200;
    default: return 200;
  }
}

// The simulator's error page as the status line shows it: tags become blanks, ends trimmed.
inline std::string PageText(int status, const std::string& reason, const std::string& message) {
  const std::string title = std::to_string(status) + " " + reason;
  return title + "    " + title + "  Status: " + message;
}

inline std::string PageText(int status) {
  const std::string reason = status == 404 ? "Not Found" : "Service Unavailable";
  return PageText(status, reason, reason);
}

}  // namespace capform_fault
