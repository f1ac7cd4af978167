/*
 * Sends HTTP requests through TolvexNetwork to test servers and checks both ends: what the server
 * received and what the completion was given. An asynchronous test passes recordInto(outcome) as
 * the completion and then pumps the fixture's loop until the outcome counts a call; completions
 * run on the pumping thread, so outcomes and the trace need no lock. The synchronous tests check
 * their results without pumping. Requests that get no answer also run the network-error hook,
 * which the fixture turns into a "networkError" entry in env.trace. Server scripts run apart from
 * the test thread, so state they share with it is atomic or guarded by a mutex.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/TolvexRuntime.h"
#include "case_name.h"
#include "local_servers.h"
#include "net/TolvexNetwork.h"
#include "network_outcome.h"
#include "sdk_fixture.h"
#include "util/TolvexLog.h"

namespace tolvex::testing {
namespace {

using Answer = ScriptedServer::Answer;

const std::string kEchoBody = R"({"code":200,"echo":true})";

class NetworkTest : public ::testing::Test {
 protected:
  // The hook is set in the constructor's body, when env and its trace already exist.
  NetworkTest() {
    TolvexNetwork::setNetworkErrorObserverForTesting([this] { env.trace.push_back("networkError"); });
  }

  // Returns at the first completion, or false when the pump gives up. A second call would not be
  // waited for, which is why tests also compare calls with 1.
  bool waitFor(const NetworkOutcome& outcome) {
    return env.pumpUntil([&] { return outcome.calls > 0; });
  }

  // Declared before env, so it starts first and is destroyed last: requests of the fixture do not
  // outlive the server they go to.
  ScriptedServer server{[](const ReceivedRequest&) { return Answer{200, kEchoBody, "application/json", {{"X-Answer", "yes"}}}; }};
  SdkFixture env;
};

TEST_F(NetworkTest, PostCarriesTheBodyAndNoHeaderFieldsOfTheSdk) {
  const std::string body = "{\n  \"pGameIdx\": \"10001\"\n}";
  NetworkOutcome outcome;
  const std::string url = server.baseURL() + "/v1/login.aspx?";
  TolvexNetwork::sendAsyncRequest(url, "POST", TolvexNetwork::HeaderMap{}, bytesOf(body), recordInto(outcome));
  ASSERT_TRUE(waitFor(outcome));

  ASSERT_EQ(server.requests().size(), 1U);
  // Taken as a copy, after the size check that makes front() valid.
  const ReceivedRequest request = server.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/login.aspx");
  EXPECT_EQ(request.body, body);
  // libcurl adds a form Content-Type to a POST by itself, and may add Expect for a large body, so
  // their absence has to be arranged. The message dereferences the header, but it is evaluated
  // only when the check fails, and then the header is there.
  EXPECT_FALSE(request.header("Content-Type")) << *request.header("Content-Type");
  EXPECT_FALSE(request.header("Expect"));

  EXPECT_EQ(outcome.calls, 1);
  // The completion must run on the thread that pumps the loop, not on one that does the transfer.
  EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode, 200);
  // The server sent this field as X-Answer: the lookup ignores case.
  EXPECT_EQ(outcome.response->header("x-answer"), "yes");
  // A search with rfind from position 0 can match only at the start, so this is a prefix test; it
  // leaves open whether the trailing "?" is kept.
  EXPECT_EQ(outcome.response->url.rfind(server.baseURL() + "/v1/login.aspx", 0), 0U) << outcome.response->url;
  EXPECT_EQ(outcome.body(), kEchoBody);
  EXPECT_EQ(outcome.json, JSON::parse(kEchoBody));
  EXPECT_FALSE(outcome.error);
}

// Each variant of the asynchronous send, and what the server then receives.
struct VariantCase {
  const char* name;
  // A function and not a set of arguments, because each row must call a different overload.
  std::function<void(const std::string& url, TolvexNetwork::Handler)> send;
  std::string method;
  std::string body;
  // none: the field must be absent, which is not the same as present and empty.
  std::optional<std::string> gameHeader;
  std::optional<std::string> contentType;
};

class NetworkVariantTest : public NetworkTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(NetworkVariantTest, SendsWhatItNames) {
  const VariantCase& variant = GetParam();
  NetworkOutcome outcome;
  variant.send(server.baseURL() + "/variant", recordInto(outcome));
  ASSERT_TRUE(waitFor(outcome));
  ASSERT_EQ(server.requests().size(), 1U);
  const ReceivedRequest request = server.requests().front();
  EXPECT_EQ(request.method, variant.method);
  EXPECT_EQ(request.body, variant.body);
  EXPECT_EQ(request.header("X-Game"), variant.gameHeader);
  EXPECT_EQ(request.header("Content-Type"), variant.contentType);
  EXPECT_EQ(outcome.json, JSON::parse(kEchoBody));
}

const TolvexNetwork::HeaderMap kGameHeaders{{"X-Game", "7"}};

// Together the rows show that an overload sends just what it is given: the body is empty unless
// one is passed, and Content-Type appears only in the last row, where the caller names it.
INSTANTIATE_TEST_SUITE_P(
    Variants, NetworkVariantTest,
    ::testing::Values(
        VariantCase{"UrlOnlyIsGet",
                    [](const std::string& url, TolvexNetwork::Handler h) {
                      TolvexNetwork::sendAsyncRequest(url, std::move(h));
                    },
                    "GET", "", std::nullopt, std::nullopt},
        VariantCase{"Method",
                    [](const std::string& url, TolvexNetwork::Handler h) {
                      TolvexNetwork::sendAsyncRequest(url, "DELETE", std::move(h));
                    },
                    "DELETE", "", std::nullopt, std::nullopt},
        VariantCase{"MethodAndHeaders",
                    [](const std::string& url, TolvexNetwork::Handler h) {
                      TolvexNetwork::sendAsyncRequest(url, "PUT", kGameHeaders, std::move(h));
                    },
                    "PUT", "", "7", std::nullopt},
        VariantCase{"MethodAndBody",
                    [](const std::string& url, TolvexNetwork::Handler h) {
                      TolvexNetwork::sendAsyncRequest(url, "POST", bytesOf("{}"), std::move(h));
                    },
                    "POST", "{}", std::nullopt, std::nullopt},
        VariantCase{"HeadersBodyAndOwnContentType",
                    [](const std::string& url, TolvexNetwork::Handler h) {
                      // A copy, since the shared map is const and the other rows expect it without
                      // a Content-Type.
                      TolvexNetwork::HeaderMap headers = kGameHeaders;
                      headers["Content-Type"] = "application/json";
                      TolvexNetwork::sendAsyncRequest(url, "POST", headers, bytesOf("[1]"), std::move(h));
                    },
                    "POST", "[1]", "7", "application/json"}),
    CaseName());

// Easy handles are reused without a reset: each request on the handle the one
// before it used goes out as its own, with nothing of the other's method,
// body or header fields.
TEST_F(NetworkTest, AReusedHandleCarriesNothingOfTheRequestBefore) {
  struct Step {
    std::string method;
    // No map and an empty map are separate inputs here; neither may add a field.
    std::optional<TolvexNetwork::HeaderMap> headers;
    std::optional<std::string> body;
  };
  // The order matters, as each step drops or changes something the one before it set. The GET
  // after the PUT must lose its method, body and X-Game; the POST after the HEAD must send a body
  // again; the DELETE must not repeat "post-body"; and the second POST has no body at all.
  const std::vector<Step> steps{
      {"PUT", kGameHeaders, "put-body"}, {"GET", std::nullopt, std::nullopt}, {"HEAD", std::nullopt, std::nullopt},
      {"POST", TolvexNetwork::HeaderMap{}, "post-body"}, {"DELETE", kGameHeaders, std::nullopt},
      {"POST", std::nullopt, std::nullopt}, {"GET", std::nullopt, std::nullopt},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.method + " " + std::to_string(i));
    NetworkOutcome outcome;
    std::optional<TolvexNetwork::Bytes> body;
    if (step.body) body = bytesOf(*step.body);
    TolvexNetwork::sendAsyncRequest(server.baseURL() + "/step" + std::to_string(i), step.method, step.headers, body,
                                    recordInto(outcome));
    // Waiting here before the next send leaves the handle free to be reused; requests in flight
    // together would need handles of their own.
    ASSERT_TRUE(waitFor(outcome));
    ASSERT_TRUE(outcome.response);
    // One more request per step, so back() below is this step's own.
    ASSERT_EQ(server.requests().size(), i + 1);
    const ReceivedRequest request = server.requests().back();
    EXPECT_EQ(request.method, step.method);
    EXPECT_EQ(request.path, "/step" + std::to_string(i));
    EXPECT_EQ(request.body, step.body.value_or(""));
    // True only when the step has a map and the map names the field: the empty map and the missing
    // map both give false.
    EXPECT_EQ(request.header("X-Game").has_value(), step.headers && step.headers->count("X-Game") > 0);
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_FALSE(request.header("Expect"));
  }
}

// Whatever the server answers, the completion gets the response and the bytes;
// only JSON bodies decode, and none of it counts as a network error.
struct AnswerCase {
  const char* name;
  int status;
  std::string body;
  // none: the body does not decode, and the completion must get an error text instead.
  std::optional<JSON> json;
};

class NetworkAnswerTest : public NetworkTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(NetworkAnswerTest, DecodesWhateverTheStatus) {
  const AnswerCase& answer = GetParam();
  // Answers as text/plain in every case, so decoding cannot depend on the content type.
  ScriptedServer scripted([&](const ReceivedRequest&) { return Answer{answer.status, answer.body, "text/plain", {}}; });
  NetworkOutcome outcome;
  TolvexNetwork::sendAsyncRequest(scripted.baseURL() + "/answer", "POST", bytesOf("{}"), recordInto(outcome));
  ASSERT_TRUE(waitFor(outcome));

  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->statusCode, answer.status);
  // An empty body still counts as data: the pointer is absent only when there was no answer.
  ASSERT_TRUE(outcome.data);
  EXPECT_EQ(outcome.body(), answer.body);
  EXPECT_EQ(outcome.json, answer.json);
  // Exactly one of the two is present: decoded JSON or an error.
  EXPECT_EQ(outcome.error.has_value(), !answer.json.has_value());
  if (outcome.error) {
    EXPECT_FALSE(outcome.error->empty());
  }
  EXPECT_TRUE(env.trace.empty()) << "an answer is not a network error";
}

// ServerErrorWithJson decodes in spite of its 500, and the array and the bare string show that the
// top level need not be an object. NestedTooDeep opens 100000 arrays and closes none: the parser
// must report an error and not run out of stack.
INSTANTIATE_TEST_SUITE_P(
    Answers, NetworkAnswerTest,
    ::testing::Values(AnswerCase{"JsonObject", 200, R"({"code":200})", JSON{{"code", 200}}},
                      AnswerCase{"ServerErrorWithJson", 500, R"({"code":200})", JSON{{"code", 200}}},
                      AnswerCase{"TopLevelArray", 200, "[1,2]", JSON::array({1, 2})},
                      AnswerCase{"TopLevelText", 200, R"("text")", JSON("text")},
                      AnswerCase{"NotJson", 200, "<html>busy</html>", std::nullopt},
                      AnswerCase{"EmptyBody", 200, "", std::nullopt},
                      AnswerCase{"TruncatedJson", 200, R"({"code":2)", std::nullopt},
                      AnswerCase{"InvalidUtf8", 200, "\"\xff\xfe\"", std::nullopt},
                      AnswerCase{"NestedTooDeep", 200, std::string(100000, '['), std::nullopt},
                      AnswerCase{"NotFoundWithHtml", 404, "<h1>404</h1>", std::nullopt}),
    CaseName());

// Requests that get no answer: four absent values, then the network-error
// hook, and never from inside the send call.
struct FailureCase {
  const char* name;
  // Called inside the test, because the silent server's address and the refusing port are known
  // only at run time.
  std::function<std::string(const SilentServer&)> url;
};

class NetworkFailureTest : public NetworkTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NetworkFailureTest, CompletesEmptyThenReports) {
  SilentServer silent;
  // Set before the send, so that the case which waits for the time-out ends after 0.3 seconds and
  // not after the default ten.
  TolvexNetwork::setTimeoutForTesting(0.3);
  NetworkOutcome outcome;
  // Records the outcome and also marks the trace that the error hook writes to, so that one list
  // shows which of the two came first.
  TolvexNetwork::sendAsyncRequest(GetParam().url(silent), "POST", bytesOf("{}"), [&](auto... values) {
    recordInto(outcome)(values...);
    env.trace.push_back("completion");
  });
  // Holds even for a URL that can be refused at once: the caller gets control back before its
  // completion runs.
  EXPECT_EQ(outcome.calls, 0) << "completed inside the send call";
  ASSERT_TRUE(waitFor(outcome));
  EXPECT_TRUE(outcome.isConnectionFailure());
  EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  // The hook comes after the completion that waitFor saw, so it gets up to a second more. The
  // result is not checked here, as the comparison below fails if the entry is missing.
  env.pumpUntil([&] { return env.trace.size() >= 2; }, 1);
  EXPECT_EQ(env.trace, (std::vector<std::string>{"completion", "networkError"}));
}

// The last four rows name nothing that can be asked over HTTP, yet they must fail in the same way
// as a refused connection. FileScheme matters because libcurl can read file URLs unless told not
// to.
INSTANTIATE_TEST_SUITE_P(
    Failures, NetworkFailureTest,
    ::testing::Values(
        FailureCase{"ConnectionRefused",
                    [](const SilentServer&) { return "http://127.0.0.1:" + std::to_string(refusingPort()) + "/x"; }},
        // The host runs a virtual clock nobody advances: the time-out must run on real time.
        FailureCase{"NeverAnswersTimesOut", [](const SilentServer& s) { return s.baseURL() + "/login.aspx?"; }},
        FailureCase{"EmptyUrl", [](const SilentServer&) { return std::string(); }},
        FailureCase{"PathWithoutBaseUrl", [](const SilentServer&) { return std::string("/v1/login.aspx?"); }},
        FailureCase{"MalformedUrl", [](const SilentServer&) { return std::string("http://[::1"); }},
        FailureCase{"FileScheme", [](const SilentServer&) { return std::string("file:///etc/hostname"); }}),
    CaseName());

TEST(NetworkTimeoutTest, DefaultIsTenSeconds) {
  EXPECT_EQ(TolvexNetwork::kDefaultTimeoutSeconds, 10.0);
  // Reads the value in force, so it would also fail if the 0.3 seconds another test sets were
  // still there.
  EXPECT_EQ(TolvexNetwork::timeoutSeconds(), 10.0);
}

TEST_F(NetworkTest, CompletionsRunInTheOrderTheAnswersArrive) {
  // Written by the completion on the test's thread and read by the server's script, hence atomic.
  std::atomic<bool> fastSeen{false};
  ScriptedServer scripted([&](const ReceivedRequest& request) {
    if (request.path == "/slow") {
      // Answers only once the client has handled the later, fast request.
      for (int i = 0; i < 1000 && !fastSeen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The path in quotes is a JSON string, so each completion can tell which answer it got.
    return Answer{200, "\"" + request.path + "\"", "application/json", {}};
  });
  std::vector<std::string> order;
  const auto note = [&](const std::string& name) {
    // The name is captured by value because it is a parameter of note and is gone when the
    // returned handler runs; order and fastSeen live in the test.
    return [&, name](const TolvexHTTPResponse*, const TolvexNetwork::Bytes*, const JSON* json, const std::string*) {
      order.push_back(name + (json ? "=" + json->get<std::string>() : std::string("=none")));
      if (name == "fast") fastSeen = true;
    };
  };
  // Sent first but expected last: completions follow the answers, not the sends.
  TolvexNetwork::sendAsyncRequest(scripted.baseURL() + "/slow", note("slow"));
  TolvexNetwork::sendAsyncRequest(scripted.baseURL() + "/fast", note("fast"));
  ASSERT_TRUE(env.pumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"fast=/fast", "slow=/slow"}));
}

TEST_F(NetworkTest, RequestsOverlapWithoutLimit) {
  constexpr int kRequests = 40;
  std::mutex mutex;
  std::condition_variable allArrived;
  int arrived = 0;
  // Each answer waits until every request has reached the server: a client
  // that capped its concurrent requests would leave them waiting.
  ScriptedServer scripted(
      [&](const ReceivedRequest&) {
        std::unique_lock lock(mutex);
        ++arrived;
        allArrived.notify_all();
        // The wait releases the mutex, so other requests can be counted meanwhile. The fortieth
        // arrival makes the condition true for all of them. With a client that stopped at 6,
        // arrived would stay at 6, the wait would end after 10 seconds and the answer would be
        // false.
        const bool together = allArrived.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == kRequests; });
        return Answer{200, together ? "true" : "false", "application/json", {}};
      },
      kRequests + 8);
  // Sized once and not grown afterwards, because the completions write into these elements later.
  std::vector<NetworkOutcome> outcomes(kRequests);
  for (auto& outcome : outcomes) TolvexNetwork::sendAsyncRequest(scripted.baseURL() + "/wait", recordInto(outcome));
  // Waits for all the outcomes, since the order in which they complete is not fixed.
  ASSERT_TRUE(env.pumpUntil([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.calls == 1; }); }));
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.json, JSON(true));
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  }
}

TEST_F(NetworkTest, LogLinesNameTheRequestAndMaskCredentials) {
  const std::string body =
      R"({"pGameIdx":"10001","pLinkToken":"link-secret","pPushKey":"push-secret","pReceipt":"receipt-secret"})";
  const std::string url = server.baseURL() + "/pay?access_token=access-secret&keep=visible";
  NetworkOutcome posted;
  NetworkOutcome fetched;
  TolvexNetwork::sendAsyncRequest(url, "POST", bytesOf(body), recordInto(posted));
  TolvexNetwork::sendAsyncRequest(server.baseURL() + "/plain", recordInto(fetched));
  ASSERT_TRUE(env.pumpUntil([&] { return posted.calls && fetched.calls; }));

  const std::string log = TolvexLog::sharedManager().logText();
  // Matches only up to the "=", so the test does not fix what the log writes in place of the
  // token; the search for the secrets below checks that it is gone.
  EXPECT_NE(log.find("[sendAsyncRequest] request : <POST " + server.baseURL() + "/pay?access_token="), std::string::npos)
      << log;
  EXPECT_NE(log.find("keep=visible"), std::string::npos) << log;
  EXPECT_NE(log.find(">\nbody : {"), std::string::npos) << log;
  // The game index is no credential and must stay readable, so the body is masked field by field
  // and not dropped.
  EXPECT_NE(log.find("\"10001\""), std::string::npos) << log;
  // Without a body the entry ends right after the address: ">" and a line break.
  EXPECT_NE(log.find("[sendAsyncRequest] request : <GET " + server.baseURL() + "/plain>\n"), std::string::npos) << log;
  for (const char* secret : {"link-secret", "push-secret", "receipt-secret", "access-secret"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
  // What the server received is not masked.
  const auto requests = server.requests();
  // Looked up by method, because the two requests were in flight together and may have arrived in
  // either order.
  const auto post = std::ranges::find_if(requests, [](const auto& request) { return request.method == "POST"; });
  ASSERT_NE(post, requests.end());
  EXPECT_EQ(post->body, body);
}

TEST_F(NetworkTest, AnEmptyCompletionDropsTheOutcomeButTheErrorHookStillRuns) {
  TolvexNetwork::sendAsyncRequest("http://127.0.0.1:" + std::to_string(refusingPort()) + "/x", nullptr);
  // With no completion to record anything, the trace is the only sign that the request has ended.
  ASSERT_TRUE(env.pumpUntil([&] { return !env.trace.empty(); }));
  EXPECT_EQ(env.trace, std::vector<std::string>{"networkError"});
}

TEST_F(NetworkTest, SyncRequestAnswersBeforeItReturns) {
  NetworkOutcome outcome;
  // Nothing pumps the loop between the call and the checks, so the completion must have run before
  // the return. The result is true when an answer came.
  EXPECT_TRUE(TolvexNetwork::sendSyncRequest(server.baseURL() + "/sync", "GET", std::nullopt, recordInto(outcome)));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.json, JSON::parse(kEchoBody));
  EXPECT_EQ(server.requests().front().method, "GET");
  EXPECT_TRUE(env.trace.empty());

  NetworkOutcome refused;
  const std::string url = "http://127.0.0.1:" + std::to_string(refusingPort()) + "/sync";
  EXPECT_FALSE(TolvexNetwork::sendSyncRequest(url, "GET", TolvexNetwork::HeaderMap{{"X-Game", "7"}}, recordInto(refused)));
  EXPECT_EQ(refused.calls, 1);
  EXPECT_TRUE(refused.isConnectionFailure());
  // Here too there is no pumping: the hook has run by the time the call returns false.
  EXPECT_EQ(env.trace, std::vector<std::string>{"networkError"});
}

// Every byte comes well within the time-out, the whole body well after it:
// the time-out bounds the whole request, not each wait for more bytes.
TEST_F(NetworkTest, SyncRequestEndsAtItsTimeOutWhileTheAnswerTrickles) {
  // The JSON below has 35 characters; at one every 100 ms it needs about 3.5 seconds, while each
  // gap is only a third of this time-out.
  constexpr double kTimeout = 0.3;
  ScriptedServer trickling([](const ReceivedRequest&) {
    return Answer::trickled(R"({"code":200,"padding":"0123456789"})", std::chrono::milliseconds(100));
  });
  TolvexNetwork::setTimeoutForTesting(kTimeout);
  NetworkOutcome outcome;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(TolvexNetwork::sendSyncRequest(trickling.baseURL() + "/slow", "GET", std::nullopt, recordInto(outcome)));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  // The bound of 0.9 seconds leaves room for a slow machine and is still far below the 3.5 seconds
  // of the whole body.
  EXPECT_LT(took.count(), 3 * kTimeout);
  EXPECT_EQ(outcome.calls, 1);
  // The bytes that did arrive are not handed over: a cut-off answer looks like no answer.
  EXPECT_TRUE(outcome.isConnectionFailure()) << outcome.body();
  EXPECT_EQ(env.trace, std::vector<std::string>{"networkError"});
}

TEST_F(NetworkTest, SyncRequestSendsTheHeaderMap) {
  // The completion may be empty here as well; the return value still tells that an answer came.
  EXPECT_TRUE(TolvexNetwork::sendSyncRequest(server.baseURL() + "/sync", "POST", kGameHeaders, nullptr));
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(server.requests().front().method, "POST");
  EXPECT_EQ(server.requests().front().header("X-Game"), "7");
  EXPECT_FALSE(server.requests().front().header("Content-Type"));
}

TEST_F(NetworkTest, ANewHostDropsTheRequestsOfTheOldOne) {
  SilentServer silent;
  NetworkOutcome stranded;
  TolvexNetwork::sendAsyncRequest(silent.baseURL() + "/never", recordInto(stranded));
  // Lets the request get under way on the old host before that host is replaced.
  env.host().loop().runFor(0.1);

  headless::HeadlessHost::Options options;
  // The process id keeps test processes that run at the same time out of each other's folder.
  options.dataDir = std::filesystem::temp_directory_path() / ("tolvex-net-replacement-" + std::to_string(::getpid()));
  auto replacement = std::make_shared<headless::HeadlessHost>(options);
  installRuntime(replacement, settings());
  NetworkOutcome answered;
  TolvexNetwork::sendAsyncRequest(server.baseURL() + "/new", recordInto(answered));
  // Pumps the new host's loop, because requests sent after installRuntime complete there.
  ASSERT_TRUE(replacement->loop().runUntil([&] { return answered.calls > 0; }, 20));
  EXPECT_EQ(answered.json, JSON::parse(kEchoBody));
  // Runs the old loop once more: a completion left in its queue by the change of host would run
  // now and be counted in stranded.
  env.host().loop().runFor(0.1);
  EXPECT_EQ(stranded.calls, 0);
}

}  // namespace
}  // namespace tolvex::testing
