#pragma once
// A 127.0.0.1 port on which nothing listens. The socket stays bound (never listening) for the
// object's life: a connection is refused at once, and no server of a test running alongside,
// nor a client's own source port, can take the port meanwhile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

class UnusedLoopbackPort {
 public:
  UnusedLoopbackPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~UnusedLoopbackPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  UnusedLoopbackPort(const UnusedLoopbackPort&) = delete;
  UnusedLoopbackPort& operator=(const UnusedLoopbackPort&) = delete;

  // -1 when no port could be had.
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = -1;
};

}  // namespace test_support
