#pragma once
// What the bench's other tabs use of the command bench: status bar, pop-ups, the log.
#include <string>

#include "scanner_api/http_transport.h"

namespace probex {

class BenchReporting {
 public:
  virtual ~BenchReporting() = default;
  virtual void ReportStatus(const std::string& text) = 0;
  // "Status:" and the reply status text (fallback: the status code).
  virtual void ReportStatusResponse(const scanner_api::HttpReply& reply) = 0;
  virtual void PopUp(const std::string& title, const std::string& text) = 0;
  // One log block; nothing while the log tab does not exist.
  virtual void LogButtonResponses(const std::string& label, const scanner_api::HttpReply& reply) = 0;
};

}  // namespace probex
