/*
 * Checks RestRequest: query building without encoding, path trimming, and turning an HTTP reply
 * into a RestResponse. It also checks how a request fails when nothing is listening or the address
 * is empty. The scanner web API class drives the no-server case, so the test also sees the log
 * block that the API passes to its event function.
 */
#include "scanner_api/rest_request.h"

#include <gtest/gtest.h>

#include "scanner_api/scanner_web_api.h"
#include "tests/scanner_api/unused_port.h"

namespace scanner_api {
namespace {

// One record per call of the event function, keeping the event name and its data as given.
struct LoggedEvent {
  std::string name;
  std::vector<std::string> data;
};

// An empty value gives the bare name, an empty name drops the pair, and nothing is
// percent-encoded, so "&" inside a value passes through.
TEST(RestRequestAddParams, BareNamesForEmptyValuesAndNoEncoding) {
  const struct {
    RestParams params;
    const char* query;
  } cases[] = {
      {{}, ""},
      {{{"v2", ""}}, "?v2"},
      {{{"SessionId", ""}}, "?SessionId"},
      {{{"SessionId", "abc 1/2&x"}}, "?SessionId=abc 1/2&x"},
      {{{"a", "1"}, {"b", ""}, {"c", "3"}}, "?a=1&b&c=3"},
      {{{"", ""}, {"b", "2"}}, "?b=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(RestRequest::AddParams(c.params), c.query) << c.query;
}

// Blanks are trimmed first and slashes second, so " / api/session" keeps the blank after its
// slash. Inner double slashes stay.
TEST(RestRequestFormatUrl, TrimsBlanksThenSlashes) {
  const struct {
    const char* path;
    const char* formatted;
  } cases[] = {
      {"api/session", "api/session"},      {"/api/session/", "api/session"}, {"  //api/session//\n", "api/session"},
      {" / api/session", " api/session"},  {"", ""},                         {"///", ""},
      {"api//session", "api//session"},
  };
  for (const auto& c : cases) EXPECT_EQ(RestRequest::FormatUrl(c.path), c.formatted) << c.path;
}

// A 2xx status is a success. A JSON body fills json, while a body that is not JSON, or is empty,
// gives the read error with json left as {}. Any other status puts the raw body in error, even
// when it is JSON. The raw body and the headers are kept in every case.
TEST(RestRequestPackageResponse, SuccessJsonAndErrorTextByStatusAndBody) {
  const struct {
    long status;
    std::string body;
    bool success;
    const char* error;
    const char* json;
  } cases[] = {
      {200, R"({"SessionId": "s1", "n": 2})", true, "", R"({"SessionId": "s1", "n": 2})"},
      {201, "[1, 2]", true, "", "[1, 2]"},
      {200, std::string("\xff\xd8\xff\xe0JFIF", 8), true, "Failed to read response data", "{}"},
      {204, "", true, "Failed to read response data", "{}"},
      {404, "<html><h1>Not Found</h1></html>", false, "<html><h1>Not Found</h1></html>", "{}"},
      {409, R"({"json": "but an error"})", false, R"({"json": "but an error"})", "{}"},
      {500, "caf\xc3\xa9", false, "caf\xc3\xa9", "{}"},
  };
  for (const auto& c : cases) {
    HttpReply reply;
    reply.received = true;
    reply.status = c.status;
    reply.body = c.body;
    reply.headers.Add("Content-Type", "text/html");
    const RestResponse r = RestRequest::PackageResponse(reply);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.success, c.success) << c.status;
    EXPECT_EQ(r.error, c.error) << c.status;
    EXPECT_EQ(WriteJson(r.json), c.json) << c.status;
    EXPECT_EQ(r.raw, c.body);
    // The header is found by its lower-case name although it was added as "Content-Type".
    EXPECT_EQ(r.headers.Find("content-type"), "text/html");
  }
}

// With no server, the reply is status 0 with an empty error and empty JSON. The session id stays
// empty, and exactly one log event carries the whole block.
TEST(RestRequestSendRequest, NoServerGivesStatusZeroUrlAndTheExceptionLogBlock) {
  const test_support::UnusedLoopbackPort unused;
  const int port = unused.Port();
  ASSERT_GT(port, 0);
  std::vector<LoggedEvent> events;
  TrevalonScannerWebApi api("127.0.0.1:" + std::to_string(port), "Scan App",
                            [&](const std::string& name, const std::vector<std::string>& data) {
                              events.push_back({name, data});
                            });
  const RestResponse r = api.BeginSession();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/session";
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(WriteJson(r.json), "{}");
  EXPECT_EQ(r.url, "POST " + url);
  EXPECT_EQ(api.SessionID(), "");
  // The log block is framed above and below by a rule of 114 dashes.
  const std::string rule(114, '-');
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, EVENT_UPDATE_LOG);
  ASSERT_EQ(events[0].data.size(), 1u);
  EXPECT_EQ(events[0].data[0], rule + "\nPOST " + url + "\n\nBody:\n{\"OcpUserName\": \"Scan App\"}\n\n" +
                                   "Response (0):\nException caught! Error occurred\n" + rule + "\n\n\n");
}

// An empty address still yields a URL with an empty host and status 0, and having no event
// function must not stop the request from returning.
TEST(RestRequestSendRequest, MalformedAddressFailsAsNoReplyWithoutEventFunction) {
  RestRequest rest("");
  const RestResponse r = rest.Get("api/scanner/status");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.url, "GET http:///api/scanner/status");
}

}  // namespace
}  // namespace scanner_api
