#pragma once
// How a job leaves the step it is in (inside the job's files only).
#include <stdexcept>

namespace onetap {

// Anything that ends the job through "Connection Failure!": no reply at all, a reply without the
// members the job reads, a failed status during the poll.
class JobFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A page that could not be written: no further page is fetched until the user has chosen
// between Retry and Discard.
class DiskFault : public std::runtime_error {
 public:
  DiskFault() : std::runtime_error("a page could not be written") {}
};

}  // namespace onetap
