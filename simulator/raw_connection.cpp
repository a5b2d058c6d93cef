/*
 * Finds the server-side socket of a request by matching its local and peer ports against this
 * process's open descriptors. It can then write raw bytes to that socket or shut it down, without
 * going through the HTTP library. RawReplyHead builds the status line and headers for such a
 * hand-written reply.
 */
#include "simulator/raw_connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

#include "simulator/html_page.h"

namespace sim {

namespace {

// Other address families give -1, which no real port equals.
int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

}  // namespace

RawConnection RawConnection::Find(int localPort, int remotePort) {
  RawConnection connection;
  // Each entry of /proc/self/fd names one open descriptor of this process. Where that directory
  // cannot be opened, the result stays not Valid().
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return connection;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips ".", "..", any other non-numeric name, and the descriptor that opendir itself holds.
    if (end == entry->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Descriptors that are not sockets fail getsockname and are skipped.
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localSize) != 0) continue;
    if (PortOf(local) != localPort) continue;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    if (PortOf(peer) != remotePort) continue;
    // The descriptor is borrowed: this class never closes it, and Close only shuts it down.
    connection.fd_ = static_cast<int>(fd);
    break;
  }
  closedir(dir);
  return connection;
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an error return instead of a SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Zero bytes sent, or any error other than an interrupted call, ends the loop with false.
    // Bytes already sent stay sent.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void RawConnection::Close() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::string RawReplyHead(int status, const std::optional<std::string>& contentType,
                         std::optional<uint64_t> contentLength,
                         const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  // Connection: close is always sent, so a reply without Content-Length ends when the connection
  // closes.
  head += "Connection: close\r\n";
  if (contentLength) head += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
  if (contentType) head += "Content-Type: " + *contentType + "\r\n";
  for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  return head;
}

}  // namespace sim
