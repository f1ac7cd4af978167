// The sign-in's loopback listener on the system's sockets, as a browser and
// other programs on the machine reach it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "loopback_client.h"
#include "tolvex/desktop/loopback_redirect_listener.h"
#include "tolvex/system/services.h"

namespace tolvex::desktop {
namespace {

using ::testing::HasSubstr;
using tolvex::testing::browse;

// Drives the sign-in listener over real connections, then its request reader by feeding it bytes
// directly. A socket test calls listen() first, because url() takes the port from the listener
// that call creates, and then gives browse the same run loop the listener was made with. The
// recording handler keeps each query it is handed in received, so a test can compare the page the
// browser got with what the handler saw. The reader tests need no fixture, loop or socket: they
// check how the status moves from incomplete to redirect or rejected, and that it then stays
// there.
class DesktopSignInListener : public ::testing::Test {
 protected:
  // Wraps a fixed answer in a handler that records the query first, so an empty received means
  // that the handler was not called.
  void listen(RedirectAnswer answer) {
    listen([this, answer](const LoopbackRedirectListener::Query& query) {
      received.push_back(query);
      return answer;
    });
  }
  void listen(LoopbackRedirectListener::Handler handler) {
    std::string error;
    listener = LoopbackRedirectListener::listen(loop, std::move(handler), &error);
    ASSERT_TRUE(listener) << error;
  }
  std::string url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(listener->port()) + target;
  }

  // Declared before the listener, which is made with it: members are destroyed in reverse order,
  // so the loop outlives the listener.
  system::RunLoop loop;
  std::unique_ptr<LoopbackRedirectListener> listener;
  std::vector<LoopbackRedirectListener::Query> received;
};

struct RequestCase {
  std::string name;
  std::string method;
  std::string target;
  std::size_t padding;
  // In the rows where the handler must not be called this is signedIn, so a 400 there cannot have
  // come from the handler.
  RedirectAnswer handlerAnswer;
  int status;
  std::string page;
  std::optional<LoopbackRedirectListener::Query> handed;  // none: the handler is not called
};

class ListenerRequests : public DesktopSignInListener, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ListenerRequests, AnswersOnePage) {
  const RequestCase& request = GetParam();
  listen(request.handlerAnswer);
  const tolvex::testing::HttpReply page = browse(loop, url(request.target), request.method, request.padding);
  EXPECT_EQ(page.status, request.status);
  EXPECT_THAT(page.body, HasSubstr(request.page));
  if (request.handed) {
    EXPECT_THAT(received, ::testing::ElementsAre(*request.handed));
  } else {
    EXPECT_THAT(received, ::testing::IsEmpty());
  }
}

// The same page serves a redirect the handler rejects and a request that is refused before the
// handler is called.
const char* kRefused = "This address is not part of a sign-in in progress.";
using Query = LoopbackRedirectListener::Query;

// The first four rows reach the handler, with the escape already decoded: a%20b arrives as "a b".
// The others are refused before it. LongerPath shows that the path is compared whole and not as a
// prefix, and RepeatedParameter that a second state is refused instead of one of the two being
// picked.
INSTANTIATE_TEST_SUITE_P(
    DesktopSignIn, ListenerRequests,
    ::testing::Values(
        RequestCase{"SignedIn", "GET", "/callback?code=a%20b&state=s", 0, RedirectAnswer::signedIn, 200,
                    "Signed in — you can return to the game.", Query{{"code", "a b"}, {"state", "s"}}},
        RequestCase{"Cancelled", "GET", "/callback?error=access_denied&state=s", 0, RedirectAnswer::cancelled, 200,
                    "Sign-in was cancelled.", Query{{"error", "access_denied"}, {"state", "s"}}},
        RequestCase{"Failed", "GET", "/callback?error=server_error&state=s", 0, RedirectAnswer::failed, 200,
                    "Sign-in did not succeed.", Query{{"error", "server_error"}, {"state", "s"}}},
        RequestCase{"RejectedByHandler", "GET", "/callback?state=forged", 0, RedirectAnswer::rejected, 400, kRefused,
                    Query{{"state", "forged"}}},
        RequestCase{"OtherPath", "GET", "/favicon.ico?state=s", 0, RedirectAnswer::signedIn, 400, kRefused,
                    std::nullopt},
        RequestCase{"LongerPath", "GET", "/callbackx?state=s", 0, RedirectAnswer::signedIn, 400, kRefused,
                    std::nullopt},
        RequestCase{"NotGet", "POST", "/callback?state=s", 0, RedirectAnswer::signedIn, 400, kRefused, std::nullopt},
        RequestCase{"RepeatedParameter", "GET", "/callback?state=a&state=b", 0, RedirectAnswer::signedIn, 400,
                    kRefused, std::nullopt},
        RequestCase{"MalformedEscape", "GET", "/callback?state=%zz", 0, RedirectAnswer::signedIn, 400, kRefused,
                    std::nullopt},
        RequestCase{"Oversized", "GET", "/callback?state=s", 32 * 1024, RedirectAnswer::signedIn, 400, kRefused,
                    std::nullopt}),
    [](const auto& instance) { return instance.param.name; });

TEST_F(DesktopSignInListener, ListensOnLoopbackAtTheCallbackPath) {
  listen(RedirectAnswer::signedIn);
  EXPECT_NE(listener->port(), 0);
  EXPECT_EQ(listener->redirectURI(), "http://127.0.0.1:" + std::to_string(listener->port()) + "/callback");
}

TEST_F(DesktopSignInListener, AnIdleConnectionDoesNotHoldUpTheBrowser) {
  listen(RedirectAnswer::signedIn);
  // Another program connects and sends half a request line, then nothing.
  const tolvex::testing::LoopbackConnection idle(listener->port());
  ASSERT_TRUE(idle.send("GET /callback?sta"));

  // The idle connection is a local of the test, so it is still open while this request is
  // answered.
  const tolvex::testing::HttpReply page = browse(loop, url("/callback?state=s"));
  EXPECT_EQ(page.status, 200);
  // Exactly one query: the half request line has not been handed over as a shorter one.
  EXPECT_THAT(received, ::testing::ElementsAre(Query{{"state", "s"}}));
}

TEST_F(DesktopSignInListener, AHandlerThatClosesTheListenerStillAnswersTheBrowser) {
  listen([this](const Query&) {
    // Destroys the listener from inside its own callback, before the answer is written. The return
    // below uses no capture, so it does not depend on the closure outliving the listener.
    listener.reset();
    return RedirectAnswer::signedIn;
  });
  // Built before the first request, because url() reads the port from the listener and the handler
  // resets that pointer.
  const std::string address = url("/callback?state=s");
  const tolvex::testing::HttpReply first = browse(loop, address);
  EXPECT_EQ(first.status, 200);
  EXPECT_THAT(first.body, HasSubstr("Signed in"));
  EXPECT_EQ(browse(loop, address).status, 0) << "nothing listens any more";
}

// The request as the browser's packets happen to split it.
TEST(DesktopSignInRequestReader, ReadsTheSameWhateverTheChunks) {
  const std::string request = "GET /callback?code=a%20b&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // One byte at a time splits every token and the blank line; request.size() delivers all at once,
  // and then the loop below does not run.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, request.size()}) {
    SCOPED_TRACE(chunk);
    RedirectRequestReader reader;
    for (std::size_t at = 0; at + chunk < request.size(); at += chunk) {
      ASSERT_EQ(reader.add(std::string_view(request).substr(at, chunk)), RedirectRequestReader::Status::incomplete);
    }
    // Start of the last chunk, which may be shorter. The request has 62 bytes: for chunks of 7, 61
    // / 7 * 7 = 56, so 6 bytes remain, and the loop above has stopped after the chunk at 49.
    const std::size_t last = (request.size() - 1) / chunk * chunk;
    ASSERT_EQ(reader.add(std::string_view(request).substr(last)), RedirectRequestReader::Status::redirect);
    EXPECT_EQ(reader.query(), (Query{{"code", "a b"}, {"state", "s"}}));
    // A second request after a complete head must not replace the query already read.
    EXPECT_EQ(reader.add("GET /callback?state=other HTTP/1.1\r\n\r\n"), RedirectRequestReader::Status::redirect);
    EXPECT_EQ(reader.query(), (Query{{"code", "a b"}, {"state", "s"}}));
  }
}

// A GET has no body: bytes after its head, however many, change nothing.
TEST(DesktopSignInRequestReader, WhatFollowsTheHeadDoesNotCount) {
  // The 40 KiB tail alone is longer than the head the next test sees rejected, so a length limit
  // that counted these bytes would fail the request, above all when everything comes in one call.
  const std::string bytes = "GET /callback?state=s HTTP/1.1\r\n\r\n" + std::string(40 * 1024, 'x');
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{4096}, bytes.size()}) {
    SCOPED_TRACE(chunk);
    RedirectRequestReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      reader.add(std::string_view(bytes).substr(at, chunk));
    }
    EXPECT_EQ(reader.status(), RedirectRequestReader::Status::redirect);
    EXPECT_EQ(reader.query(), (Query{{"state", "s"}}));
  }
}

TEST(DesktopSignInRequestReader, AHeaderThatNeverEndsIsRejectedOnceTooLong) {
  RedirectRequestReader reader;
  ASSERT_EQ(reader.add("GET /callback?state=s HTTP/1.1\r\nX-Padding: "), RedirectRequestReader::Status::incomplete);
  const std::string padding(1024, 'p');
  RedirectRequestReader::Status status = RedirectRequestReader::Status::incomplete;
  int chunks = 0;
  // The cap of 64 ends the loop even if the reader never rejects.
  while (status == RedirectRequestReader::Status::incomplete && chunks < 64) {
    status = reader.add(padding);
    ++chunks;
  }
  EXPECT_EQ(status, RedirectRequestReader::Status::rejected);
  // The opening piece has 43 bytes. After 15 chunks the total is 43 + 15 * 1024 = 15403, still
  // incomplete; the sixteenth makes it 16427 and must be rejected.
  EXPECT_EQ(chunks, 16);
  // Rejection is final: the blank line that would have ended the head comes too late.
  EXPECT_EQ(reader.add("\r\n\r\n"), RedirectRequestReader::Status::rejected);
}

}  // namespace
}  // namespace tolvex::desktop
