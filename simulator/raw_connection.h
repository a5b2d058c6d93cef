#pragma once
// Direct access to the socket of the connection a request came on, for the replies the
// HTTP library will not send: no Content-Type at all, a stall after the headers, a
// connection dropped before or during the reply.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

class RawConnection {
 public:
  // The server's end of the loopback connection between these two ports; not Valid()
  // when it cannot be found.
  static RawConnection Find(int localPort, int remotePort);

  bool Valid() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);  // all of it, or false
  // Ends the connection in both directions; the library's own reply then goes nowhere.
  void Close();

 private:
  int fd_ = -1;
};

// Status line and headers of a reply that closes its connection; without a length the body is
// framed by that close.
std::string RawReplyHead(int status, const std::optional<std::string>& contentType,
                         std::optional<uint64_t> contentLength,
                         const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace sim
