// The route table: which route a method and path reach, and the bytes of an answer.
#include "route_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolvex::sandbox {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Checks the route table and the framing of answers directly, with no server or socket. The helper
// routes answer with their own name as the body, so calling the route that a lookup returns shows
// which one was chosen. The framing test then compares the bytes built from one answer for
// different methods, versions and connection states.
Route answering(std::string name) {
  return [name](const HttpRequest&) { return RouteAnswer{200, "text/plain", name, {}, {}, {}}; };
}

// The version defaults to HTTP/1.1; the test of an older client passes another.
HttpRequest request(std::string method, std::string target, std::string version = "HTTP/1.1") {
  return {std::move(method), std::move(target), std::move(version), {}, "", true};
}

TEST(SandboxRouteTable, FindsTheExactRouteThenTheFallbackThenTheLongestPrefix) {
  RouteTable table;
  table.add("GET", "/a", answering("get a"));
  table.add("POST", "/a", answering("post a"));
  table.add("GET", "/b", answering("get b"));
  table.addFallback("/b", answering("other b"));
  table.addUnder("/p/", "GET", answering("get under p"));
  // An empty method accepts every method. Note the order of arguments: addUnder takes the prefix
  // first, add the method.
  table.addUnder("/p/q/", "", answering("any under p/q"));
  table.add("GET", "/p/exact", answering("get p/exact"));

  struct Case {
    const char* method;
    const char* path;
    const char* route;  // null: none
  };
  // HEAD is served by the GET route. Paths and methods match by case, and a trailing slash makes
  // another path. "/p/q/x" lies under both prefixes and goes to the longer one. POST "/p/exact"
  // finds nothing, since the exact route and the "/p/" prefix both take GET, and "/p" itself is
  // not under "/p/".
  const Case cases[] = {
      {"GET", "/a", "get a"},
      {"HEAD", "/a", "get a"},
      {"POST", "/a", "post a"},
      {"PUT", "/a", nullptr},
      {"GET", "/a/", nullptr},
      {"GET", "/A", nullptr},
      {"get", "/a", nullptr},
      {"DELETE", "/b", "other b"},
      {"BREW", "/b", "other b"},
      {"GET", "/p/exact", "get p/exact"},
      {"GET", "/p/other", "get under p"},
      {"POST", "/p/other", nullptr},
      {"GET", "/p/q/x", "any under p/q"},
      {"POST", "/p/q/x", "any under p/q"},
      {"POST", "/p/exact", nullptr},
      {"GET", "/p", nullptr},
      {"GET", "/nothing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const Route* route = table.find(c.method, c.path);
    if (!c.route) {
      EXPECT_EQ(route, nullptr);
      continue;
    }
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(route, nullptr);
    EXPECT_EQ((*route)(request(c.method, c.path)).body, c.route);
  }
}

TEST(SandboxRouteTable, ASecondRouteForTheSameMethodAndPathIsAMistake) {
  RouteTable table;
  table.add("GET", "/a", answering("first"));
  EXPECT_THROW(table.add("GET", "/a", answering("second")), std::logic_error);
  // "/b" is still free, so it is the method that is refused: HEAD has no routes of its own because
  // GET routes answer it.
  EXPECT_THROW(table.add("HEAD", "/b", answering("head")), std::logic_error);
}

TEST(SandboxRouteTable, AnAnswerIsFramedForItsRequest) {
  RouteAnswer answer{404, "text/html; charset=utf-8", "<p>none</p>", {{"Allow", "GET"}}, {}, {}};
  const std::string kept = answerBytes(answer, request("GET", "/x"), false, std::chrono::seconds(15));
  // "<p>none</p>" is 3 + 4 + 4 = 11 bytes, and the 15 seconds passed in become the Keep-Alive
  // timeout.
  EXPECT_EQ(kept,
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nAllow: GET\r\n"
            "Content-Length: 11\r\nKeep-Alive: timeout=15\r\n\r\n<p>none</p>");

  // HEAD: the same head, and no body.
  const std::string head = answerBytes(answer, request("HEAD", "/x"), false, std::chrono::seconds(15));
  // Content-Length stays 11 although no body follows.
  EXPECT_EQ(head, kept.substr(0, kept.size() - answer.body.size()));

  const std::string closing = answerBytes(answer, request("GET", "/x"), true, std::chrono::seconds(15));
  EXPECT_THAT(closing, HasSubstr("\r\nConnection: close\r\n"));
  // The two are exclusive: a connection about to close promises no timeout.
  EXPECT_THAT(closing, Not(HasSubstr("Keep-Alive")));

  // An HTTP/1.0 client keeps its connection only when told so.
  const std::string old =
      answerBytes(answer, request("GET", "/x", "HTTP/1.0"), false, std::chrono::seconds(15));
  EXPECT_THAT(old, HasSubstr("\r\nConnection: keep-alive\r\n"));

  // No content type: no body, such as a redirect.
  RouteAnswer redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", "http://127.0.0.1/cb"}};
  const std::string moved = answerBytes(redirect, request("GET", "/x"), false, std::chrono::seconds(15));
  // The length of 0 is still sent, so that a client on a kept connection knows where the answer
  // ends.
  EXPECT_THAT(moved, StartsWith("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/cb\r\nContent-Length: 0\r\n"));
  EXPECT_THAT(moved, EndsWith("\r\n\r\n"));
  EXPECT_THAT(moved, Not(HasSubstr("Content-Type")));
}

}  // namespace
}  // namespace tolvex::sandbox
