// The ios* functions as a C caller sees them.
#include "bridge_env.h"
#include "case_name.h"

#include <stdlib.h>
#include <string.h>

namespace tolvex::bridgetest {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Expected text when count bytes are each replaced on their own, not as a group.
std::string replaced(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kReplacement;
  return text;
}

// These four bytes read as hexadecimal are kPushToken, "c0ffee42". Tests call this before a login
// so that the login need not wait for a token to arrive.
void registerPushToken() {
  tolvex_host_register_push_token(reinterpret_cast<const unsigned char*>("\xc0\xff\xee\x42"), 4);
}

// The two token texts are distinctive, so finding one in the log can only mean that it was written
// there unmasked.
const char* kGoogleProfile = R"({"userID": "200000000000000000001", "name": "Google Player",
  "email": "gplayer@example.test", "accessToken": "bridge-google-access-81f2",
  "refreshToken": "bridge-google-refresh-09ad"})";

using CTextTest = BridgeTest;

// Null comes back as null, while an empty text is still a new block of its own. The pointer
// comparisons show that the caller gets a copy it may free, not the text it passed in.
TEST_F(CTextTest, DuplicateCStringCopiesAnyTextAndPassesNullThrough) {
  EXPECT_EQ(duplicateCString(nullptr), nullptr);
  const char* empty = "";
  char* copy = duplicateCString(empty);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, empty);
  EXPECT_STREQ(copy, "");
  free(copy);
  const char* text = "한글 text";
  copy = duplicateCString(text);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, text);
  free(copy);
}

// With nothing cached the name is the lower-case "alpha"; a mode that was set gives upper case: -1
// is "ALPHA", 0 is "BETA" and 1 is "REAL". The difference in case is what shows, after the cache
// is cleared, that the default is back and not a cached "ALPHA". The lambda goes through take, so
// each returned text is also freed once.
TEST_F(CTextTest, ServiceModeNamesFollowTheCacheAndEveryReturnedTextCanBeFreed) {
  startHost(false);
  const auto mode = [] { return take(iosGetServiceMode()); };
  EXPECT_EQ(mode(), "alpha");
  iosSetServiceMode(0);
  EXPECT_EQ(mode(), "BETA");
  iosSetServiceMode(5);
  EXPECT_EQ(mode(), "BETA") << "an unknown mode leaves the cached name";
  iosSetServiceMode(-1);
  EXPECT_EQ(mode(), "ALPHA");
  iosClearAllCacheData();
  EXPECT_EQ(mode(), "alpha");
  const auto alerts = state()["alerts"];
  // Setting a mode shows no alert, so the single one here belongs to clearing the cache.
  ASSERT_EQ(alerts.size(), 1U);
  EXPECT_EQ(alerts[0]["message"], "모든 케시 데이터 삭제 완료");
  iosSetServiceMode(1);
  EXPECT_EQ(mode(), "REAL");
}

// The counterpart of the test above: mode 5 leaves the cached name alone, yet it still changes
// where the SDK sends its requests. The name read back is therefore no proof of the mode in use.
TEST_F(CTextTest, AnUnknownModeStillReachesTheSdk) {
  startHost(false);
  registerPushToken();
  iosSetServiceMode(5);
  // No base URL for that mode: the login cannot be sent anywhere.
  EXPECT_EQ(iosLogin(1000), 1000);
  ASSERT_TRUE(waitForMessage("didFailedLogin")) << logText();
  EXPECT_EQ(messages.back().text, "-1002");
}

// The first case shows that the text is not used as a format, since its percent signs come out
// untouched. In the others each byte that is not part of a valid sequence gives one replacement
// character: the surrogate ED A0 80 gives three, and the cut sequence E2 82 gives two, not one for
// the pair.
TEST_F(CTextTest, PushLogWritesTheTextAsItIsWithBytesThatAreNotUtf8Replaced) {
  startHost(false);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"%d and %@ and %s and 100%", "%d and %@ and %s and 100%"},
      {"\xff\xfe abc", replaced(2) + " abc"},
      {"overlong \xC0\xAF", "overlong " + replaced(2)},
      {"surrogate \xED\xA0\x80", "surrogate " + replaced(3)},
      {"beyond \xF4\x90\x80\x80", "beyond " + replaced(4)},
      {"cut \xE2\x82", "cut " + replaced(2)},
      {"한글 😀 ok", "한글 😀 ok"},
      {nullptr, ""},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input ? input : "(null)");
    // A known line goes in first. If the next call wrote nothing, the newest line would be "-" and
    // the comparison would fail, instead of matching a line left by the case before.
    iosPushLog("-");
    iosPushLog(input);
    EXPECT_EQ(lastLogMessage(), expected);
  }
}

// Passes null, empty or invalid text to the C functions one after another. What must not happen is
// checked through counts: one SDK banner, two alerts, no push token line and a single message at
// the end.
TEST_F(CTextTest, NullAndInvalidTextArgumentsAreEmptyOrReplaced) {
  ASSERT_NO_FATAL_FAILURE(startHost(false));
  // startHost initialised the SDK; a null or empty key initialises nothing.
  const auto banners = [] {
    // Counts the initialisations that took effect by the "SDK Version" text in the log; the search
    // resumes one character after each hit.
    const std::string text = logText();
    int count = 0;
    for (auto at = text.find("SDK Version"); at != std::string::npos; at = text.find("SDK Version", at + 1)) ++count;
    return count;
  };
  ASSERT_EQ(banners(), 1);
  iosInitSDK(nullptr, -1);
  iosInitSDK("", -1);
  EXPECT_EQ(banners(), 1);

  // An empty code asks the service nothing; the replaced one is asked for.
  iosShowBanner(nullptr);
  EXPECT_NE(logText().find("iosShowBanner - name : \n"), std::string::npos);
  // This is still the newest line, so no request was logged after it.
  EXPECT_EQ(lastLogMessage(), "showBanner - name : ");
  iosShowBanner("\xff");
  // The replacement happens before the text is used: both the bridge's own log line and the pCode
  // sent to the service carry U+FFFD instead of the raw byte.
  EXPECT_NE(logText().find(std::string("ShowBanner - name : ") + kReplacement), std::string::npos);
  EXPECT_NE(logText().find(std::string(R"("pCode": ")") + kReplacement), std::string::npos);
  iosShowAlert(nullptr);
  iosShowAlert("bad \xfe");
  iosPurchaseItem(nullptr);
  iosSendLocalPushNotification(1, nullptr);
  iosSendLocalPushNotificationWithSound(1, nullptr, "\xff");
  tolvex_host_open_url(nullptr);
  tolvex_host_receive_notification(nullptr);
  EXPECT_EQ(lastLogMessage(), "[tolvex_host_receive_notification] payload is not a JSON object.");
  tolvex_host_receive_notification("{\"linkurl\": \"\xff\"}");
  // A null pointer with a length and a pointer with length 0 both register nothing.
  tolvex_host_register_push_token(nullptr, 4);
  tolvex_host_register_push_token(reinterpret_cast<const unsigned char*>("\x01"), 0);
  EXPECT_EQ(logText().find("[registerPushToken]"), std::string::npos);

  const auto alerts = state()["alerts"];
  // The two iosShowAlert calls account for both alerts; the null purchase and the null
  // notifications add none.
  ASSERT_EQ(alerts.size(), 2U);
  EXPECT_EQ(alerts[0]["message"], "");
  EXPECT_EQ(alerts[1]["message"], std::string("bad ") + kReplacement);
  // Whatever came in, the log stays UTF-8.
  EXPECT_NO_THROW(static_cast<void>(nlohmann::json(logText()).dump()));
  // The only message: the replaced code's banners could not be had (nothing listens).
  ASSERT_TRUE(waitForMessage("didFinishedBanner"));
  // Compares the whole list, so it also shows that none of the earlier calls sent a message.
  EXPECT_EQ(messages, (std::vector<Message>{{"TolvexListener", "didFinishedBanner", kReplacement}}));
}

using GetUserTest = BridgeTest;

// Follows one Google sign-in through three places: the record given to the game, the logout
// request and the log. The first two must hold the tokens in clear, the log must not.
TEST_F(GetUserTest, ReturnsTheRecordWithItsTokensWhileTheLogMasksThem) {
  startHost(true);
  // Nobody signed in yet: the record the SDK starts with.
  EXPECT_EQ(user(), (nlohmann::json{{"id", ""}, {"provider", "1"}, {"market", "apple"}}));
  registerPushToken();
  EXPECT_EQ(iosLogin(1), 1);
  ASSERT_TRUE(waitForPendingSignIn("google")) << state().dump(2) << logText();
  ASSERT_EQ(tolvex_headless_signin_finish("google", "success", kGoogleProfile), 0);
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();

  // Taken as a copy before the logout, because signing out clears the record.
  const nlohmann::json record = user();
  const std::vector<std::string> tokens = {"accessToken", "refreshToken", "gameToken", "pushToken"};
  EXPECT_EQ(record["accessToken"], "bridge-google-access-81f2");
  EXPECT_EQ(record["refreshToken"], "bridge-google-refresh-09ad");
  EXPECT_EQ(record["pushToken"], kPushToken);
  // Must be asserted before the key is read: record is const, and operator[] on a const nlohmann
  // object requires the key to exist.
  ASSERT_TRUE(record.contains("gameToken"));
  // The record's provider is numbered differently from the platform argument: iosLogin(1) gives
  // provider "5", as iosLogin(1000) gives "1" for a guest.
  EXPECT_EQ(record["provider"], "5");
  EXPECT_EQ(record["id"], "200000000000000000001");
  EXPECT_EQ(record["email"], "gplayer@example.test");
  EXPECT_EQ(record["gameID"], "10001");
  EXPECT_EQ(record["isLinked"], "1");
  // The logout carries the record's user key and game token as they are.
  iosLogout();
  ASSERT_TRUE(waitForMessage("didFinishedLogout"));
  const auto logouts = sandbox->receivedBodies("/v1/logout.aspx");
  ASSERT_EQ(logouts.size(), 1U);
  EXPECT_EQ(logouts[0]["pUserKey"], record["platformUID"]);
  EXPECT_EQ(logouts[0]["pLinkToken"], record["gameToken"]);

  // The log line of the read shows the same record, the four tokens masked.
  const std::string log = logText();
  const std::string marker = "[iosGetServiceMode] User Profile : ";
  const auto at = log.rfind(marker);
  ASSERT_NE(at, std::string::npos) << log;
  // The JSON may span several lines, so it is taken to end at the next line that begins with "[".
  // If there is none, end is npos, the length comes out larger than what is left, and substr stops
  // at the end of the log.
  const auto end = log.find("\n[", at);
  const nlohmann::json logged = nlohmann::json::parse(log.substr(at + marker.size(), end - at - marker.size()));
  nlohmann::json expected = record;
  for (const std::string& token : tokens) {
    EXPECT_NE(logged[token], record[token]);
    // Takes over the masked value, so that the final comparison covers the other fields exactly.
    expected[token] = logged[token];
    // Searches the whole log, including what the sign-in and the logout wrote.
    EXPECT_EQ(log.find(record[token].get<std::string>()), std::string::npos) << token << " in the log";
  }
  EXPECT_EQ(logged, expected);
}

// The link decision dialog after a check-only login, and what each choice signs in with.
struct LinkChoice {
  const char* name;
  bool linked;        // the checked identity already has an account
  bool firstButton;   // "예", or the old account's button
};
// GoogleTest uses this to show a failing case by name instead of as raw bytes.
void PrintTo(const LinkChoice& choice, std::ostream* os) { *os << choice.name; }

class LinkResultTest : public BridgeTest, public ::testing::WithParamInterface<LinkChoice> {
 protected:
  // Runs one login to its first message and answers that message's method, or an empty text if
  // none came. It uses EXPECT because the fatal ASSERT macros cannot be used in a function that
  // returns a value. Platform 1 stops at a pending sign-in that the test has to finish; a guest
  // login has no such step.
  std::string signIn(int platform, bool checkOnly) {
    // Counted before the login, so a message from an earlier sign-in cannot end the wait.
    const std::size_t before = messages.size();
    EXPECT_EQ(checkOnly ? iosLoginForLink(platform, true) : iosLogin(platform), platform);
    if (platform == 1) {
      EXPECT_TRUE(waitForPendingSignIn("google")) << state().dump(2) << logText();
      EXPECT_EQ(tolvex_headless_signin_finish("google", "success", kGoogleProfile), 0);
    }
    EXPECT_TRUE(pumpUntil([&] { return messages.size() > before; })) << logText();
    return messages.empty() ? std::string() : messages.back().method;
  }
};

// Builds the situation with real logins: Google first when the identity should already have an
// account, then a guest, then a check-only Google login. It then opens the dialog, presses the
// chosen button and looks at the one login request that follows. The guest is the old account in
// all four cases.
TEST_P(LinkResultTest, SignsInAsChosen) {
  const LinkChoice& choice = GetParam();
  startHost(true);
  registerPushToken();
  std::string googleKey;
  // A full Google login gives the identity an account of its own, whose key the dialog must show
  // later.
  if (choice.linked) {
    ASSERT_EQ(signIn(1, false), "didFinishedLogin");
    googleKey = user()["platformUID"];
  }
  ASSERT_EQ(signIn(1000, false), "didFinishedLogin");
  const std::string guestKey = user()["platformUID"];
  ASSERT_EQ(signIn(1, true), "didFinishedLoginForLink");
  messages.clear();

  iosShowLinkResult();
  const auto alerts = state()["alerts"];
  ASSERT_EQ(alerts.size(), 1U);
  EXPECT_EQ(alerts[0]["presentedBy"], "GameRoot");
  std::string button;
  if (choice.linked) {
    EXPECT_EQ(alerts[0]["title"],
              "기존 연동 이력이 있는 계정입니다. 아래에서 로그인을 하시고자 하는 계정을 선택하십시요.");
    // The old account comes first and the checked identity second, each with its user key.
    const std::vector<std::string> buttons = {"Guest(" + guestKey + ")", "Google Plus(" + googleKey + ")"};
    EXPECT_EQ(alerts[0]["buttons"], buttons);
    EXPECT_EQ(lastLogMessage(), "didFinishedLoginForLink - user.isLinked : 1");
    button = buttons[choice.firstButton ? 0 : 1];
  } else {
    EXPECT_EQ(alerts[0]["title"], "기존 연동 이력이 없습니다. 계속 연동을 진행하시겠습니까?");
    EXPECT_EQ(alerts[0]["buttons"], (std::vector<std::string>{"예", "아니오"}));
    EXPECT_EQ(lastLogMessage(), "didFinishedLoginForLink - user.isLinked : 0");
    button = choice.firstButton ? "예" : "아니오";
  }

  // The set-up has already sent logins, so the press is judged by the increase, which must be
  // exactly one.
  const std::size_t loginsBefore = sandbox->receivedBodies("/v1/login.aspx").size();
  ASSERT_EQ(tolvex_headless_alert_press(button.c_str()), 0);
  EXPECT_TRUE(state()["alerts"].empty());
  // The old account is the guest; the checked identity is Google.
  const bool google = choice.linked ? !choice.firstButton : choice.firstButton;
  if (google) {
    ASSERT_TRUE(waitForPendingSignIn("google")) << state().dump(2) << logText();
    ASSERT_EQ(tolvex_headless_signin_finish("google", "success", kGoogleProfile), 0);
  }
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
  const auto logins = sandbox->receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), loginsBefore + 1);
  const nlohmann::json& sent = logins.back();
  EXPECT_EQ(sent["pIDP"], google ? "5" : "1");
  EXPECT_FALSE(sent.contains("pCheckAcc"));
  // Just one of the four cases links. Its request names the guest's key in pCurrUserKey, so the
  // Google identity joins that account. Switching to an identity that already has an account is a
  // plain login.
  const bool link = !choice.linked && choice.firstButton;
  EXPECT_EQ(sent.contains("pIsLink"), link);
  if (link) {
    EXPECT_EQ(sent["pCurrUserKey"], guestKey);
  }
  // Linking or going back ends on the guest account; switching on the identity's own.
  EXPECT_EQ(user()["platformUID"], choice.linked && !choice.firstButton ? googleKey : guestKey);
}

INSTANTIATE_TEST_SUITE_P(Choices, LinkResultTest,
                         ::testing::Values(LinkChoice{"LinkedBackToTheOldAccount", true, true},
                                           LinkChoice{"LinkedSwitchToTheIdentitysAccount", true, false},
                                           LinkChoice{"NotLinkedYesLinks", false, true},
                                           LinkChoice{"NotLinkedNoGoesBack", false, false}),
                         testing::CaseName());

}  // namespace
}  // namespace tolvex::bridgetest
