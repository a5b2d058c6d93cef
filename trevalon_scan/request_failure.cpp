/*
 * Turns a REST response into an exit code and one message line, or nothing when the request went
 * through. FailureOf checks in order: no answer (status 0), an HTTP refusal with the cleaned error
 * text, then a success whose body was not JSON.
 */
#include "trevalon_scan/request_failure.h"

#include "scan_engine/scan_status_fields.h"
#include "trevalon_scan/exit_codes.h"
#include "trevalon_scan/terminal_text.h"

namespace trevalon_scan {

std::string ReplyErrorText(const scanner_api::RestResponse& response) {
  // One line: every run of white space (an error page has many) becomes one blank.
  std::string text;
  for (const char c : scan_engine::WithoutHtmlTags(response.error)) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (!space) {
      text += c;
    } else if (!text.empty() && text.back() != ' ') {
      text += ' ';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  constexpr std::size_t kLimit = 300;  // an error page can be long; the first words say enough
  if (text.size() > kLimit) text = text.substr(0, kLimit) + "...";
  return TerminalText(text);
}

std::optional<RequestFailure> FailureOf(const scanner_api::RestResponse& response, const std::string& what,
                                        bool needJson) {
  if (response.status == 0) {
    return RequestFailure{EXIT_NO_ANSWER, "no answer from the scanner to " + what + " (" +
                                              TerminalText(response.url) + ")"};
  }
  if (!response.success) {
    std::string message = "the scanner refused " + what + " (HTTP " + std::to_string(response.status) + ")";
    const std::string text = ReplyErrorText(response);
    if (!text.empty()) message += ": " + text;
    return RequestFailure{EXIT_SCANNER_ERROR, message};
  }
  // On a success, a non-empty error is taken to mean the body could not be parsed.
  if (needJson && !response.error.empty()) {
    return RequestFailure{EXIT_SCANNER_ERROR, "the scanner's reply to " + what + " is not JSON"};
  }
  return std::nullopt;
}

}  // namespace trevalon_scan
