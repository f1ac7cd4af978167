// The request reader on byte streams, whole and a byte at a time.
#include "http_request.h"

#include <gtest/gtest.h>

#include <optional>

namespace tolvex::sandbox {
namespace {

using Result = HttpRequestParser::Result;

// Small limits keep the oversized inputs small.
constexpr HttpLimits kLimits{256, 1024, 64};

// Everything observed from one stream, comparable as a whole so that two ways of feeding it can be
// checked with one ==. `failure` stays 0 unless the last result is Failed.
struct Outcome {
  std::vector<HttpRequest> requests;
  Result last = Result::NeedMore;
  int failure = 0;
  bool operator==(const Outcome&) const = default;
};

// Feeds the stream in pieces and collects the requests that come out. `pieceSize` may be 0 only
// for an empty stream, for which the loop never runs; otherwise it would not advance. The last
// piece may be shorter, as substr() clips it.
Outcome parse(std::string_view stream, std::size_t pieceSize) {
  HttpRequestParser parser(kLimits);
  Outcome outcome;
  for (std::size_t at = 0; at < stream.size() && outcome.last != Result::Failed; at += pieceSize) {
    parser.append(stream.substr(at, pieceSize));
    HttpRequest request;
    // One piece can complete several requests, so the parser is asked again until it needs more
    // bytes or fails. A single call per piece would leave pipelined requests unread.
    while ((outcome.last = parser.next(request)) == Result::Complete) {
      outcome.requests.push_back(std::move(request));
    }
  }
  if (outcome.last == Result::Failed) outcome.failure = parser.failureStatus();
  return outcome;
}

// The same outcome whether the bytes come at once or one by one.
Outcome parseBothWays(std::string_view stream) {
  // A piece as long as the stream means a single append.
  const Outcome whole = parse(stream, stream.size());
  // EXPECT, because ASSERT cannot be used in a function that returns a value. Feeding single bytes
  // puts a piece boundary at every position, including inside line ends, chunk sizes and header
  // names.
  EXPECT_EQ(parse(stream, 1), whole) << stream;
  return whole;
}

// Builds an expected request with the defaults of a plain HTTP/1.1 one. The parameters are ordered
// by how often the cases set them, unlike the struct's own order in the return below.
HttpRequest request(std::string method, std::string target, std::string body = "",
                    std::vector<std::pair<std::string, std::string>> headers = {},
                    bool keepAlive = true, std::string version = "HTTP/1.1") {
  return {std::move(method), std::move(target), std::move(version), std::move(headers),
          std::move(body), keepAlive};
}

TEST(SandboxHttpRequest, ReadsRequestsOfEveryFraming) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<HttpRequest> expected;
  };
  // Content-Length and Transfer-Encoding are missing from the expected headers: the parser uses
  // them up, and only the body remains. In the chunked case "A " is hex for 10 bytes with a
  // trailing space, and both the extension and the trailer are dropped. The pipelined case yields
  // two requests, as "GET /c HT" is still incomplete.
  const Case cases[] = {
      {"no body", "GET /graph/me?fields=id HTTP/1.1\r\nHost: h\r\n\r\n",
       {request("GET", "/graph/me?fields=id", "", {{"Host", "h"}})}},
      {"content length", "POST /v1/login.aspx? HTTP/1.1\r\nContent-Length: 7\r\n\r\n{\"a\":1}",
       {request("POST", "/v1/login.aspx?", "{\"a\":1}")}},
      {"chunked, with extensions and trailers",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;ext=1\r\nabc\r\nA \r\n0123456789"
       "\r\n0\r\nX-Trailer: t\r\n\r\n",
       {request("POST", "/p", "abc0123456789")}},
      {"pipelined, then part of a third",
       "GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET /c HT",
       {request("GET", "/a"), request("POST", "/b", "hi")}},
      {"bare line feeds and blank lines between requests",
       "\r\n\nGET /a HTTP/1.1\nX: 1\n\n\r\nGET /b HTTP/1.1\r\n\r\n",
       {request("GET", "/a", "", {{"X", "1"}}), request("GET", "/b")}},
      {"HTTP/1.0 closes unless asked to keep alive",
       "GET /a HTTP/1.0\r\n\r\nGET /b HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
       {request("GET", "/a", "", {}, false, "HTTP/1.0"),
        request("GET", "/b", "", {{"Connection", "Keep-Alive"}}, true, "HTTP/1.0")}},
      {"Connection: close", "GET /a HTTP/1.1\r\nConnection: te, close\r\n\r\n",
       {request("GET", "/a", "", {{"Connection", "te, close"}}, false)}},
      {"equal duplicate lengths", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx",
       {request("POST", "/a", "x")}},
      {"a body exactly at the limit",
       "POST /a HTTP/1.1\r\nContent-Length: 1024\r\n\r\n" + std::string(1024, 'b'),
       {request("POST", "/a", std::string(1024, 'b'))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the finished requests are compared here; parseBothWays() has already checked that the
    // last result is the same for both ways of feeding.
    EXPECT_EQ(parseBothWays(c.stream).requests, c.expected);
  }
}

TEST(SandboxHttpRequest, RefusesMalformedAndOversizedRequests) {
  struct Case {
    const char* name;
    std::string stream;
    int status;
  };
  const std::string chunkedHead = "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const Case cases[] = {
      {"no version", "GET /a\r\n\r\n", 400},
      {"two spaces", "GET  /a HTTP/1.1\r\n\r\n", 400},
      {"unknown version", "GET /a HTTP/2.0\r\n\r\n", 400},
      {"control byte in the target", "GET /a\x01 HTTP/1.1\r\n\r\n", 400},
      {"header without a colon", "GET /a HTTP/1.1\r\nHost\r\n\r\n", 400},
      {"space before the colon", "GET /a HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"folded header", "GET /a HTTP/1.1\r\nX: a\r\n b\r\n\r\n", 400},
      {"control byte in a value", "GET /a HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
      {"length not a number", "POST /a HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
      {"negative length", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"lengths that differ", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"length and chunked", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"chunked in HTTP/1.0", "POST /a HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"chunk size not hex", chunkedHead + "zz\r\n", 400},
      {"chunk data too long", chunkedHead + "1\r\nab\r\n", 400},
      {"chunk-size line never ends", chunkedHead + std::string(2000, '1'), 400},
      {"other transfer coding", "POST /a HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"length past the limit", "POST /a HTTP/1.1\r\nContent-Length: 1025\r\n\r\n", 413},
      {"length that overflows", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 413},
      {"one chunk past the limit", chunkedHead + "401\r\n", 413},
      {"chunks that add up past the limit", chunkedHead + "300\r\n" + std::string(0x300, 'c') + "\r\n101\r\n", 413},
      {"chunk size that overflows", chunkedHead + "ffffffffffffffffffffffff\r\n", 413},
      {"target past the limit", "GET /" + std::string(64, 'a') + " HTTP/1.1\r\n\r\n", 414},
      {"head past the limit, unfinished", "GET /a HTTP/1.1\r\nX: " + std::string(300, 'x'), 431},
      {"trailers past the limit", chunkedHead + "0\r\nX: " + std::string(300, 't') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = parseBothWays(c.stream);
    EXPECT_TRUE(outcome.requests.empty());
    EXPECT_EQ(outcome.last, Result::Failed);
    EXPECT_EQ(outcome.failure, c.status);
  }
}

TEST(SandboxHttpRequest, KnowsWhenARequestHasBegunAndWhatItIs) {
  HttpRequestParser parser(kLimits);
  HttpRequest request;
  // A blank line ahead of a request is skipped and does not count as its beginning, so a
  // connection that has sent only this is still between requests.
  parser.append("\r\n");
  EXPECT_EQ(parser.next(request), Result::NeedMore);
  EXPECT_FALSE(parser.midRequest());
  // The length of 2000 is over the 1024 limit, so the parser fails on the head alone, with no body
  // byte sent. The method and path stay readable after the failure, and path() leaves out the
  // query.
  parser.append("POST /v1/login.aspx?x=1 HTTP/1.1\r\nContent-Length: 2000\r\n\r\n");
  EXPECT_EQ(parser.next(request), Result::Failed);
  EXPECT_EQ(parser.current().method, "POST");
  EXPECT_EQ(parser.current().path(), "/v1/login.aspx");

  // A new parser, since the first one has failed. A single byte of a method is enough to count as
  // a request under way.
  HttpRequestParser partial(kLimits);
  partial.append("G");
  EXPECT_EQ(partial.next(request), Result::NeedMore);
  EXPECT_TRUE(partial.midRequest());
}

TEST(SandboxHttpRequest, AsksForContinueOnlyWhileTheBodyIsAwaited) {
  HttpRequestParser parser(kLimits);
  HttpRequest request;
  parser.append("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(parser.next(request), Result::NeedMore);
  // Taking the request also clears it, so a caller that asks after every read sends a single 100
  // for this body.
  EXPECT_TRUE(parser.takeContinueRequest());
  EXPECT_FALSE(parser.takeContinueRequest());
  parser.append("ok");
  ASSERT_EQ(parser.next(request), Result::Complete);
  EXPECT_EQ(request.body, "ok");
  // Expect and Content-Length are dealt with by the parser and do not reach the request's headers.
  EXPECT_TRUE(request.headers.empty());

  // Body already there: nothing to ask for.
  parser.append("POST /a HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok");
  // Head and body came in one append, so the request completes without a pause in which a 100
  // would be of use. The same parser is used again, which also shows that nothing is left over
  // from the first request.
  ASSERT_EQ(parser.next(request), Result::Complete);
  EXPECT_FALSE(parser.takeContinueRequest());
}

}  // namespace
}  // namespace tolvex::sandbox
