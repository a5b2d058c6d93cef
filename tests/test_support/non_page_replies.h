#pragma once
// Replies that are not the page, as the simulator sends them in place of a page's first
// GetImage; each job must treat them as a failed try: no file under the page's name, no
// DeleteImage, and the page saved from the second try.
#include <ostream>
#include <string>
#include <vector>

#include "simulator/scanner_simulator.h"

namespace test_support {

struct NonPageReply {
  const char* name;
  const char* format;  // the scan's page format
  sim::Fault fault;    // falls on the first GetImage of the page only
  friend void PrintTo(const NonPageReply& c, std::ostream* os) { *os << c.name; }
};

inline sim::Fault FirstTryOfImage(long imageNumber, const std::string& kind) {
  sim::Fault f;
  f.request = "GetImage";
  f.imageNumber = imageNumber;
  f.call = 1;
  f.kind = kind;
  return f;
}

inline std::vector<NonPageReply> NonPageReplies(long imageNumber) {
  const auto with = [&](const std::string& kind, auto&& change) {
    sim::Fault f = FirstTryOfImage(imageNumber, kind);
    change(f);
    return f;
  };
  const auto asIs = [](sim::Fault&) {};
  return {
      {"CloseFramedJpegCut", "jpeg", with("cut-close", asIs)},
      {"CloseFramedJpegCutBeforeItsEnd", "jpeg", with("cut-close", [](sim::Fault& f) { f.cutAt = -2; })},
      {"CloseFramedTiffCut", "tiff", with("cut-close", asIs)},
      {"CloseFramedPdfCut", "pdf", with("cut-close", asIs)},
      {"EmptyImage", "jpeg", with("empty-image", asIs)},
      {"UntypedJson", "jpeg", with("no-type", [](sim::Fault& f) { f.body = R"({"Error": "Busy"})"; })},
      {"UntypedHtml", "jpeg", with("no-type", [](sim::Fault& f) { f.body = "<html><body>Busy</body></html>"; })},
      {"TextTypedAsImage", "jpeg", with("not-json", [](sim::Fault& f) {
         f.contentType = "image/jpeg";
         f.body = "Scanner busy, try again";
       })},
  };
}

}  // namespace test_support
