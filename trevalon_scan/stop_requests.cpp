/*
 * Turns stop signals into requests for the scan's loop: the handler records the first signal,
 * counts it and writes a byte to a non-blocking pipe, and Wait polls that pipe and drains it. One
 * global pointer routes signals to the object that last installed handlers, so installing and
 * restoring must pair; the destructor restores.
 */
#include "trevalon_scan/stop_requests.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace trevalon_scan {
namespace {

std::atomic<StopRequests*> gTarget{nullptr};

extern "C" void OnStopSignal(int signal) {
  // errno is saved and restored because the write in Wake may change it under the interrupted
  // code.
  const int savedErrno = errno;
  if (StopRequests* target = gTarget.load()) target->Request(signal);
  errno = savedErrno;
}

}  // namespace

StopRequests::StopRequests() {
  // If the pipe cannot be made, both ends stay -1: Wake does nothing and Wait returns false at
  // once.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) pipe_[0] = pipe_[1] = -1;
}

StopRequests::~StopRequests() {
  RestoreSignalHandlers();
  for (int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void StopRequests::InstallSignalHandlers() {
  gTarget = this;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction before {};
    ::sigaction(kStopSignals[i], nullptr, &before);
    // A signal ignored when the program started (nohup, a job started in the background by a
    // script) stays ignored: whoever started us asked for that.
    handled_[i] = before.sa_handler != SIG_IGN;
    if (handled_[i]) ::sigaction(kStopSignals[i], &action, nullptr);
  }
  installed_ = true;
}

void StopRequests::RestoreSignalHandlers() {
  if (!installed_) return;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    // Only signals this object took over are reset, and to the default action.
    if (handled_[i]) ::signal(kStopSignals[i], SIG_DFL);
  }
  gTarget = nullptr;
  installed_ = false;
}

void StopRequests::Request(int signal) {
  int expected = 0;
  // The exchange succeeds only while the value is 0, so only the first signal is kept; every
  // signal still counts, so a Count of 2 means a second request.
  firstSignal_.compare_exchange_strong(expected, signal);
  ++count_;
  Wake();
}

void StopRequests::Wake() {
  if (pipe_[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);  // a full pipe already wakes the loop
}

bool StopRequests::Wait(std::chrono::milliseconds limit) {
  if (pipe_[0] < 0) return false;
  pollfd fd{pipe_[0], POLLIN, 0};
  const int ready = ::poll(&fd, 1, static_cast<int>(limit.count()));
  // A time-out gives 0 and an error such as an interruption gives -1; both return false.
  if (ready <= 0) return false;
  char buffer[64];
  bool any = false;
  while (::read(pipe_[0], buffer, sizeof buffer) > 0) any = true;
  return any;
}

}  // namespace trevalon_scan
