/*
 * Checks SendHttp against RawHttpServer, which sends scripted raw reply bytes in steps, with
 * pauses, and records each request as it arrived on the wire. The tests cover header parsing and
 * lookup and the charset taken from Content-Type. They also cover the exact request bytes,
 * failures returned as values, and the stall limit. Further cases stream a body into a file chosen
 * by a callback once status and headers are known, and check how the reply reports the way its
 * body ended. The TransportFiles fixture gives the file tests a scratch folder, so they can assert
 * which files a transfer leaves.
 */
#include "scanner_api/http_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/scanner_api/raw_http_server.h"
#include "tests/scanner_api/unused_port.h"

namespace scanner_api {
namespace {

namespace fs = std::filesystem;
using test_support::RawHttpServer;
using test_support::RawStep;

// Reads the file in binary mode so that streamed bodies compare byte for byte.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A scratch folder per test, removed afterwards.
class TransportFiles : public testing::Test {
 protected:
  // The folder name joins the process id and the test name, so separate runs and tests do not
  // share a folder; anything left from an earlier run is removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("transport-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Returns bare file names only, which lets tests compare the folder's contents against an exact
  // list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// Sets only the method and URL and leaves every other request field at its default.
HttpRequest Get(const std::string& url) {
  HttpRequest r;
  r.method = "GET";
  r.url = url;
  return r;
}

// Headers keep the order and spelling in which they arrived, duplicates included. Find ignores
// case and returns the first match, so x-DUP gives one, and an absent name gives nullopt. The
// charset is taken from the Content-Type parameter.
TEST(HttpTransport, HeadersInOrderReceivedFoundWithoutRegardToCase) {
  RawHttpServer server({{"HTTP/1.1 200 OK\r\nZeta: last letter\r\nalpha: first\r\n"
                         "Content-Type: text/plain; charset=ISO-8859-1\r\nX-Dup: one\r\nx-dup: two\r\n"
                         "Content-Length: 5\r\n\r\nhello"}});
  const HttpReply reply = SendHttp(Get(server.Url("/api/scanner/status")));
  ASSERT_TRUE(reply.received) << reply.failure;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "hello");
  EXPECT_EQ(reply.charset, "ISO-8859-1");
  std::vector<std::string> names;
  for (const auto& item : reply.headers.Items()) names.push_back(item.first);
  EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "Content-Type", "X-Dup", "x-dup", "Content-Length"}));
  EXPECT_EQ(reply.headers.Find("ZETA"), "last letter");
  EXPECT_EQ(reply.headers.Find("x-DUP"), "one");
  EXPECT_EQ(reply.headers.Find("Status"), std::nullopt);
}

// The 100 Continue reply is dropped together with its headers, so only the final 409's headers
// remain; with no Content-Type there, the charset is nullopt.
TEST(HttpTransport, HeadersStartAgainAfterAnInterimReply) {
  RawHttpServer server({{"HTTP/1.1 100 Continue\r\nInterim: yes\r\n\r\n"
                         "HTTP/1.1 409 Conflict\r\nFinal: yes\r\nContent-Length: 2\r\n\r\nno"}});
  const HttpReply reply = SendHttp(Get(server.Url("/x")));
  ASSERT_TRUE(reply.received) << reply.failure;
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body, "no");
  EXPECT_EQ(reply.headers.Find("Interim"), std::nullopt);
  EXPECT_EQ(reply.headers.Find("final"), "yes");
  EXPECT_EQ(reply.charset, std::nullopt);
}

// The charset parameter is found in any case and any position, with surrounding blanks and quotes
// removed. No Content-Type, no charset parameter or an empty value each give nullopt.
TEST(HttpTransport, CharsetFromContentType) {
  const struct {
    std::optional<std::string> contentType;
    std::optional<std::string> charset;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"application/json", std::nullopt},
      {"application/json; charset=utf-8", "utf-8"},
      {"text/html;CHARSET=\"UTF-8\"", "UTF-8"},
      {"text/html; boundary=x; charset = latin1 ", "latin1"},
      {"text/html; charset=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetFromContentType(c.contentType), c.charset);
}

// The request line carries the target unchanged, dot segments included, and the transport adds no
// Content-Type, Expect or User-Agent header. GET sends no Content-Length. The POST, PUT and DELETE
// cases send one, 0 when there is no body; the large body gives 3 * 1024 * 1024 = 3145728.
TEST(HttpTransport, RequestGoesOutAsBuiltWithNoHeaderOfOurOwn) {
  const std::string big(3 * 1024 * 1024, 'b');  // above the size at which curl would add Expect
  const struct {
    const char* method;
    std::string target;
    std::optional<std::string> body;
    const char* contentLength;  // nullptr: no Content-Length header at all
  } cases[] = {
      {"GET", "/api/scanner/capabilities?v2", std::nullopt, nullptr},
      {"GET", "/api/session/status?SessionId", std::nullopt, nullptr},
      {"POST", "/api/session", std::string(R"({"OcpUserName": "Scan App"})"), "27"},
      {"POST", "/api/session/StartScan?SessionId=abc", std::nullopt, "0"},
      {"PUT", "/api/session?SessionId=abc", big, "3145728"},
      {"DELETE", "/api/session/image/2?SessionId=abc", std::nullopt, "0"},
      {"DELETE", "/a/../b?SessionId=x/y", std::nullopt, "0"},
  };
  for (const auto& c : cases) {
    RawHttpServer server({{"HTTP/1.1 204 No Content\r\n\r\n"}});
    HttpRequest request;
    request.method = c.method;
    request.url = server.Url(c.target);
    request.body = c.body;
    const HttpReply reply = SendHttp(request);
    ASSERT_TRUE(reply.received) << c.target << ": " << reply.failure;
    EXPECT_EQ(reply.status, 204);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string wire = server.Requests()[0];
    const size_t headEnd = wire.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // Keeping the CRLF that ends the last header lets every header, the last included, be matched
    // with a CRLF on both sides.
    std::string head = wire.substr(0, headEnd + 2);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), std::string(c.method) + " " + c.target + " HTTP/1.1");
    // The whole head is lowercased so that the searches below ignore how the header names were
    // spelled.
    for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(head.find("content-type"), std::string::npos) << head;
    EXPECT_EQ(head.find("expect"), std::string::npos) << head;
    EXPECT_EQ(head.find("user-agent"), std::string::npos) << head;
    if (c.contentLength) {
      EXPECT_NE(head.find(std::string("\r\ncontent-length: ") + c.contentLength + "\r\n"), std::string::npos) << head;
    } else {
      EXPECT_EQ(head.find("content-length"), std::string::npos) << head;
    }
    // Everything after the blank line must be exactly the body, or nothing when there is no body.
    EXPECT_EQ(wire.substr(headEnd + 4), c.body.value_or("")) << c.target;
  }
}

// A refused connection, a URL without a host, text that is not a URL and an empty string each come
// back as received false, with status 0, a nonempty failure text and the URL as given. No
// exception is thrown.
TEST(HttpTransport, NoReplyIsAValueNeverAnException) {
  const test_support::UnusedLoopbackPort unused;
  const int port = unused.Port();
  ASSERT_GT(port, 0);
  const std::string urls[] = {"http://127.0.0.1:" + std::to_string(port) + "/api/session", "http:///api/session",
                              "not a url at all", ""};
  for (const auto& url : urls) {
    const HttpReply reply = SendHttp(Get(url));
    EXPECT_FALSE(reply.received) << url;
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.failure.empty()) << url;
    EXPECT_EQ(reply.url, url);
  }
}

// With HttpTimeouts of 1000 and 1, the call must give up on the silent server within the 5 seconds
// asserted, although the server's step waits 8000.
TEST(HttpTransport, StallLimitEndsAReplyThatNeverComes) {
  // The server takes the request and then says nothing for longer than the limit.
  RawHttpServer server({{"", 8000}});
  HttpRequest request = Get(server.Url("/api/session/status"));
  request.timeouts = HttpTimeouts{1000, 1};
  const auto start = std::chrono::steady_clock::now();
  const HttpReply reply = SendHttp(request);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(reply.received);
  EXPECT_EQ(reply.status, 0);
  EXPECT_LT(took, std::chrono::seconds(5));
}

// The server sends the headers and the first 100000 bytes, pauses, then sends the rest. The
// callback runs once the headers are in and gets the status and headers. All 200000 bytes then go
// to the path it returned, reply.body stays empty, and that path is reported back.
TEST_F(TransportFiles, BodyStreamedIntoTheChosenFileOnceHeadersAreIn) {
  const std::string body(200000, 'J');
  RawHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 200000\r\n\r\n" +
                         body.substr(0, 100000), 100},
                        {body.substr(100000)}});
  const fs::path target = dir_ / "image-1.jpg";
  long seenStatus = 0;
  std::optional<std::string> seenType;
  HttpRequest request = Get(server.Url("/api/session/image/1?SessionId=s"));
  request.bodyFile = [&](long status, const HttpHeaders& headers) {
    seenStatus = status;
    seenType = headers.Find("content-type");
    return target.string();
  };
  const HttpReply reply = SendHttp(request);
  ASSERT_TRUE(reply.received) << reply.failure;
  EXPECT_EQ(seenStatus, 200);
  EXPECT_EQ(seenType, "image/jpeg");
  EXPECT_EQ(reply.bodyFilePath, target.string());
  EXPECT_TRUE(reply.body.empty());
  EXPECT_TRUE(reply.fileError.empty());
  EXPECT_EQ(ReadFile(target), body);
  EXPECT_EQ(Entries(), std::vector<std::string>{"image-1.jpg"});
}

TEST_F(TransportFiles, EmptyPathKeepsTheBodyInMemory) {
  RawHttpServer server({{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}});
  HttpRequest request = Get(server.Url("/x"));
  // Returning an empty path, here for any status but 200, keeps the body in memory and creates no
  // file.
  request.bodyFile = [](long status, const HttpHeaders&) { return status == 200 ? std::string("unused") : ""; };
  const HttpReply reply = SendHttp(request);
  ASSERT_TRUE(reply.received);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "nope");
  EXPECT_TRUE(reply.bodyFilePath.empty());
  EXPECT_TRUE(Entries().empty());
}

// Both cases send 40000 of the announced 100000 bytes, then either close the connection or go
// silent. Either way the reply is not received, reports no file path, and the partly written file
// is gone.
TEST_F(TransportFiles, FailedTransferLeavesNoFileAndCountsAsNoReply) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/tiff\r\nContent-Length: 100000\r\n\r\n";
  const struct {
    const char* what;
    std::vector<RawStep> steps;
  } cases[] = {
      {"dropped mid-body", {{head + std::string(40000, 'T')}}},
      {"stalled mid-body", {{head + std::string(40000, 'T'), 8000}}},
  };
  for (const auto& c : cases) {
    RawHttpServer server(c.steps);
    HttpRequest request = Get(server.Url("/api/session/image/1"));
    request.timeouts = HttpTimeouts{1000, 1};
    request.bodyFile = [&](long, const HttpHeaders&) { return (dir_ / "image.tif.part").string(); };
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = SendHttp(request);
    // The limit counts from the last data, not from an average over earlier bursts.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.what;
    EXPECT_FALSE(reply.received) << c.what;
    EXPECT_EQ(reply.status, 0) << c.what;
    EXPECT_TRUE(reply.bodyFilePath.empty()) << c.what;
    EXPECT_TRUE(Entries().empty()) << c.what;
  }
}

// How the body's end was known comes with the reply; curl's own checks still fail a body
// shorter than its length or an unfinished chunked one, while a cut under a closed connection
// arrives as a reply that only the page verdict can see through.
TEST(HttpTransport, FramingOfTheBodyComesWithTheReply) {
  using page_verdict::Framing;
  // Content-Length and chunked endings report length and chunked. A body ended by closing the
  // connection, under HTTP/1.1 or 1.0, reports closed and keeps the bytes that came, hel.
  // Cut-short length or chunked bodies fail outright.
  const struct {
    const char* what;
    std::string raw;
    bool received;
    Framing framing;
    std::string body;
  } cases[] = {
      {"HTTP/1.1 Content-Length met", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, Framing::length, "hello"},
      {"HTTP/1.0 Content-Length met", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", true, Framing::length, "hello"},
      {"chunked, last chunk in", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", true,
       Framing::chunked, "hello"},
      {"HTTP/1.1 ended by closing", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhel", true, Framing::closed, "hel"},
      {"HTTP/1.0 ended by closing", "HTTP/1.0 200 OK\r\n\r\nhel", true, Framing::closed, "hel"},
      {"Content-Length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello", false, Framing::closed, ""},
      {"chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", false, Framing::closed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawHttpServer server({{c.raw}});
    HttpRequest request = Get(server.Url("/api/session/image/1"));
    request.timeouts = HttpTimeouts{1000, 2};
    const HttpReply reply = SendHttp(request);
    EXPECT_EQ(reply.received, c.received) << reply.failure;
    // Framing and body are compared only for replies that arrived.
    if (!c.received) continue;
    EXPECT_EQ(reply.framing, c.framing);
    EXPECT_EQ(reply.body, c.body);
  }
}

// A complete body stays under the path the callback chose, a .part name here, and nothing renames
// it; the reply reports that path.
TEST_F(TransportFiles, TheCompleteBodyStaysUnderTheChosenPathForTheCallerToMove) {
  RawHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 6\r\n\r\nJPEG!!"}});
  HttpRequest request = Get(server.Url("/api/session/image/1"));
  request.bodyFile = [&](long, const HttpHeaders&) { return (dir_ / "image-1.jpg.part").string(); };
  const HttpReply reply = SendHttp(request);
  ASSERT_TRUE(reply.received) << reply.failure;
  EXPECT_EQ(reply.bodyFilePath, (dir_ / "image-1.jpg.part").string());
  EXPECT_EQ(ReadFile(dir_ / "image-1.jpg.part"), "JPEG!!");
  EXPECT_EQ(Entries(), std::vector<std::string>{"image-1.jpg.part"});
}

// When the chosen file cannot be opened, the transfer stops, yet the reply still counts as
// received with its status and headers. fileError carries the system's reason text, and neither a
// file nor a path is left.
TEST_F(TransportFiles, UnwritableFileAbortsWithTheReasonAndKeepsTheStatus) {
  RawHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 10\r\n\r\n%PDF-1.4\n\n"}});
  HttpRequest request = Get(server.Url("/api/session/image/3"));
  request.bodyFile = [&](long, const HttpHeaders&) { return (dir_ / "no-such-folder" / "image.pdf").string(); };
  const HttpReply reply = SendHttp(request);
  EXPECT_TRUE(reply.received);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.headers.Find("Content-Type"), "application/pdf");
  EXPECT_NE(reply.fileError.find("No such file or directory"), std::string::npos) << reply.fileError;
  EXPECT_TRUE(reply.bodyFilePath.empty());
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
}  // namespace scanner_api
