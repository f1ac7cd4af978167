/*
 * Checks a service request from its parameters to its logged answer. The first tests build the
 * JSON body, the URL and the result code without a network; the later ones send a request to a
 * local port and pump the main loop until the handler runs. SdkFixture comes first in the tests
 * that build parameters, URLs or requests, since the game key and base URL come from the SDK it
 * sets up. The log is read through a shared manager, after the handler has been called.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tolvex/TolvexSDK.h"
#include "case_name.h"
#include "local_servers.h"
#include "net/TolvexServiceRequest.h"
#include "sdk_fixture.h"
#include "util/TolvexLog.h"

namespace tolvex::testing {
namespace {

// Returns the keys in the object's own iteration order, so comparing the result with a vector
// checks order as well as presence.
std::vector<std::string> keysOf(const JSON& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ServiceParametersTest, GameKeyFirstThenOnlyTheValuesThatArePresent) {
  SdkFixture env;
  ServiceParameters parameters;
  // set() leaves out an empty string and nullopt, so pEmail and pCountry vanish. setAlways() keeps
  // pBlank as empty text, and setFlag() writes "1" or "0", so a false flag is still sent.
  parameters.set("pUserId", "u-1")
      .set("pEmail", "")
      .set("pCountry", std::nullopt)
      .setAlways("pGMT", "0")
      .setAlways("pBlank", "")
      .setFlag("pCheckAcc", true)
      .setFlag("pIsNightPush", false);
  // pGameIdx was never set above: it is put in front of the caller's parameters.
  EXPECT_EQ(keysOf(parameters.json()),
            (std::vector<std::string>{"pGameIdx", "pUserId", "pGMT", "pBlank", "pCheckAcc", "pIsNightPush"}));
  EXPECT_EQ(parameters.json()["pGameIdx"], "10001");
  EXPECT_EQ(parameters.json()["pBlank"], "");
  EXPECT_EQ(parameters.json()["pCheckAcc"], "1");
  EXPECT_EQ(parameters.json()["pIsNightPush"], "0");

  const std::string body = parameters.bodyText();
  EXPECT_NE(body.find('\n'), std::string::npos) << "pretty-printed";
  EXPECT_EQ(JSON::parse(body), parameters.json());
}

// The body is written straight from the parameters: byte for byte what the
// JSON library's pretty printer makes of the same object, whatever the values hold.
TEST(ServiceParametersTest, TheBodyIsThePrettyPrintedObjectWhateverTheValuesHold) {
  SdkFixture env;
  // The explicit length 21 keeps the text after the embedded NUL, which a plain literal would cut
  // off. The split literal in the invalid UTF-8 entry stops the letter b from being read as part
  // of the hex escape.
  const std::vector<std::string> values{
      "U0000000001",
      "",
      "say \"hi\" \\ back\\slash",
      std::string("tab\tline\nbell\x07nul\0end", 21),
      "x\x7fy",
      "\xea\xb2\x8c\xec\x9e\x84",
      "a\xff\xfe" "b\xc3",
      "http://x/y",
  };
  ServiceParameters parameters;
  JSON expected = JSON::object();
  expected["pGameIdx"] = kGameKey;
  // Names and values are paired by index, eight of each, so a new value needs a new name. Both
  // objects are filled in the same order because the comparison is on text.
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Names are literals; one name a value, as a request sets them.
    static constexpr ServiceParameterName kNames[] = {"pPlain", "pEmpty", "pQuotes", "pControl",
                                                      "pDelete", "pKorean", "pNotUtf8", "pSlash"};
    // set() would drop the empty second value, and the body would then lack a key that expected
    // has.
    parameters.setAlways(kNames[i], values[i]);
    expected[std::string(kNames[i].text())] = values[i];
  }
  EXPECT_EQ(parameters.bodyText(), prettyJSON(expected));
}

TEST(ServiceRequestURLTest, BaseUrlOptionalVersionThenPath) {
  SdkFixture env({.baseURL = "http://127.0.0.1:8640"});
  EXPECT_EQ(serviceRequestURL({.path = "/login.aspx?", .withVersionPrefix = true, .logName = "login"}),
            "http://127.0.0.1:8640/v1/login.aspx?");
  EXPECT_EQ(serviceRequestURL({.path = "/data/auth/authState.aspx?", .logName = "getAccountStatus"}),
            "http://127.0.0.1:8640/data/auth/authState.aspx?");
  // In this mode the base part is empty, so only the version prefix and the path remain.
  TolvexSDK::setServiceMode(5);
  EXPECT_EQ(serviceRequestURL({.path = "/logout.aspx?", .withVersionPrefix = true, .logName = "logout"}),
            "/v1/logout.aspx?");
}

// One answer and the code it should yield; name becomes the test's suffix.
struct CodeCase {
  const char* name;
  JSON answer;
  std::int64_t code;
};

class ServiceResultCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ServiceResultCodeTest, ReadsCodeLeniently) {
  const CodeCase& test = GetParam();
  EXPECT_EQ(serviceResultCode(test.answer), test.code);
  // Success means a code of exactly 200 after the lenient reading, so "200" and 200.9 succeed
  // while 500 and an unreadable code, read as 0, don't.
  EXPECT_EQ(serviceSucceeded(&test.answer), test.code == 200);
}

// Text is read as a leading number: blanks are skipped, the sign is kept and the rest ignored, so
// "  -7 apples" gives -7. Booleans, null and answers that aren't objects give 0 instead of an
// error.
INSTANTIATE_TEST_SUITE_P(
    Codes, ServiceResultCodeTest,
    ::testing::Values(CodeCase{"Number", JSON{{"code", 200}}, 200}, CodeCase{"Text", JSON{{"code", "200"}}, 200},
                      CodeCase{"Fraction", JSON{{"code", 200.9}}, 200},
                      CodeCase{"BlanksSignAndTrailingText", JSON{{"code", "  -7 apples"}}, -7},
                      CodeCase{"Letters", JSON{{"code", "abc"}}, 0}, CodeCase{"Missing", JSON{{"userkey", "u"}}, 0},
                      CodeCase{"Null", JSON{{"code", nullptr}}, 0}, CodeCase{"Boolean", JSON{{"code", true}}, 0},
                      CodeCase{"ArrayAnswer", JSON::array({JSON{{"code", 200}}}), 0},
                      CodeCase{"TextAnswer", JSON("200"), 0}, CodeCase{"Failure", JSON{{"code", 500}}, 500}),
    CaseName());

TEST(ServiceResultCodeTest, NoAnswerIsNoSuccess) { EXPECT_FALSE(serviceSucceeded(nullptr)); }

constexpr ServiceRequestSpec kProbe{.path = "/probe.aspx?", .withVersionPrefix = true, .logName = "probe"};

TEST(SendServiceRequestTest, PostsTheParametersAndLogsBothWaysMasked) {
  ScriptedServer server([](const ReceivedRequest&) {
    return ScriptedServer::Answer{200, R"({"code":200,"userkey":"key-visible","linktoken":"token-secret"})", "application/json", {}};
  });
  SdkFixture env({.baseURL = server.baseURL()});
  ServiceParameters parameters;
  parameters.set("pUserKey", "key-visible").set("pLinkToken", "link-secret").set("pPushKey", "push-secret");
  std::optional<JSON> received;
  int calls = 0;
  // The answer is copied, so the checks after the pump don't depend on how long the pointer stays
  // valid.
  sendServiceRequest(kProbe, parameters, [&](const JSON* answer) {
    ++calls;
    if (answer) received = *answer;
  });
  // The handler runs while the main loop is pumped. It writes to locals by reference, so the test
  // waits for it before reading them.
  ASSERT_TRUE(env.pumpUntil([&] { return calls > 0; }));

  ASSERT_EQ(server.requests().size(), 1U);
  const ReceivedRequest request = server.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/probe.aspx");
  // The URL ends in a bare question mark, which leaves the query empty; the parameters travel in
  // the body alone.
  EXPECT_EQ(request.query, "");
  EXPECT_EQ(request.body, parameters.bodyText());
  EXPECT_FALSE(request.header("Content-Type"));
  ASSERT_TRUE(received);
  EXPECT_EQ((*received)["linktoken"], "token-secret") << "the handler gets the answer unmasked";

  const std::string log = TolvexLog::sharedManager().logText();
  // The three positions are compared below to prove the order: request with its body, then
  // transport, then answer.
  const auto requestLine = log.find("[probe] url : " + server.baseURL() + "/v1/probe.aspx? body : {");
  const auto transportLine = log.find("[sendAsyncRequest] request : <POST " + server.baseURL() + "/v1/probe.aspx?>");
  const auto answerLine = log.find("[probe] response : {");
  ASSERT_NE(requestLine, std::string::npos) << log;
  ASSERT_NE(transportLine, std::string::npos) << log;
  ASSERT_NE(answerLine, std::string::npos) << log;
  EXPECT_LT(requestLine, transportLine);
  EXPECT_LT(transportLine, answerLine);
  // The search starts at the answer's line because the request logs the same user key earlier.
  // Finding it here shows that masking spares ordinary values of the answer.
  EXPECT_NE(log.find("key-visible", answerLine), std::string::npos) << log;
  // Searched over the whole log, which covers the request's link token and push key as well as the
  // answer's token.
  for (const char* secret : {"link-secret", "push-secret", "token-secret"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
}

struct MissingAnswerCase {
  const char* name;
  bool logsMissingAnswer;
};

class MissingAnswerLogTest : public ::testing::TestWithParam<MissingAnswerCase> {};

TEST_P(MissingAnswerLogTest, LogsNoAnswerOnlyWhenAsked) {
  // Nothing accepts connections on this port, so the request ends without an answer.
  SdkFixture env({.baseURL = "http://127.0.0.1:" + std::to_string(refusingPort())});
  const ServiceRequestSpec spec{.path = "/probe.aspx?", .logName = "probe", .logsMissingAnswer = GetParam().logsMissingAnswer};
  int calls = 0;
  // Starts as true so that only a call with a null answer can make the check below pass.
  bool gotAnswer = true;
  sendServiceRequest(spec, ServiceParameters(), [&](const JSON* answer) {
    ++calls;
    gotAnswer = answer != nullptr;
  });
  ASSERT_TRUE(env.pumpUntil([&] { return calls > 0; }));
  EXPECT_FALSE(gotAnswer);
  const std::string log = TolvexLog::sharedManager().logText();
  // Compares presence with the setting, so the line must appear when asked for and be missing
  // otherwise.
  EXPECT_EQ(log.find("[probe] response : (null)") != std::string::npos, GetParam().logsMissingAnswer) << log;
}

INSTANTIATE_TEST_SUITE_P(Policies, MissingAnswerLogTest,
                         ::testing::Values(MissingAnswerCase{"Logged", true}, MissingAnswerCase{"Silent", false}),
                         CaseName());

}  // namespace
}  // namespace tolvex::testing
