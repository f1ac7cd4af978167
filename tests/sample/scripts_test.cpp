// The game's scripts: the settings asset, Init, the profile, the bridge's
// log lines and the listener's logo handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sample_env.h"
#include "scripts/LogoScene.h"
#include "scripts/SampleScenes.h"
#include "scripts/TolvexBridge.h"
#include "scripts/TolvexEventListener.h"
#include "scripts/TolvexSettings.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

namespace sample::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A mode's name and the number the bridge uses for it: 1 for real, 0 for beta, -1 for alpha.
struct ModeCase {
  const char* name;
  int mode;
};

// The whole name has to match apart from letter case: " real" with a blank and "reality" are not
// real. Unknown and empty names fall back to alpha without an error.
TEST(SampleServiceModeName, RealAndBetaInAnyLetterCaseAnythingElseIsAlpha) {
  for (const ModeCase& c : {ModeCase{"real", 1}, ModeCase{"REAL", 1}, ModeCase{"rEaL", 1}, ModeCase{"beta", 0},
                            ModeCase{"Beta", 0}, ModeCase{"alpha", -1}, ModeCase{"ALPHA", -1}, ModeCase{"", -1},
                            ModeCase{"gamma", -1}, ModeCase{" real", -1}, ModeCase{"reality", -1}}) {
    EXPECT_EQ(TolvexBridge::serviceModeFromName(c.name), c.mode) << '"' << c.name << '"';
  }
}

// A settings text, the values it must lead to and the complaint it must cause.
struct SettingsCase {
  const char* name;
  const char* text;
  const char* gameKey;
  const char* serviceMode;
  bool usePush;
  const char* problem;  // part of the one problem reported, or "" for none
};

// A wrong member costs only itself: the numeric gameKey falls back to empty while the mode next to
// it is still read as "real". Member names are matched by exact case, so "gamekey" is unknown and
// the key stays empty. Without a value both texts are empty and push is on.
TEST(SampleSettings, ReadFromTheAssetWithDefaultsForWhatIsMissingOrWrong) {
  for (const SettingsCase& c : {
           SettingsCase{"complete", R"({"gameKey": "10001", "serviceMode": "beta", "androidUsePush": false})", "10001",
                        "beta", false, ""},
           SettingsCase{"empty object", "{}", "", "", true, ""},
           SettingsCase{"not JSON", "game key 10001", "", "", true, "is not a JSON object"},
           SettingsCase{"an array", R"(["10001"])", "", "", true, "is not a JSON object"},
           SettingsCase{"a number as key", R"({"gameKey": 10001, "serviceMode": "real"})", "", "real", true,
                        "\"gameKey\" is not a text"},
           SettingsCase{"a text as flag", R"({"androidUsePush": "no"})", "", "", true,
                        "\"androidUsePush\" is not true"},
           SettingsCase{"an unknown member", R"({"gamekey": "10001"})", "", "", true, "unknown member \"gamekey\""},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> problems;
    const TolvexSettings settings = TolvexSettings::fromText(c.text, &problems);
    EXPECT_EQ(settings.gameKey(), c.gameKey);
    EXPECT_EQ(settings.serviceMode(), c.serviceMode);
    EXPECT_EQ(settings.androidUsePush(), c.usePush);
    // No row sets this flag, so each one shows its default.
    EXPECT_TRUE(settings.androidDebugLog());
    if (std::string(c.problem).empty()) {
      // The message after << is built only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      // ASSERT and not EXPECT: the next line reads the first element.
      ASSERT_EQ(problems.size(), 1U);
      EXPECT_THAT(problems[0], HasSubstr(c.problem));
    }
  }
}

// A profile text and whether it counts as linked.
struct ProfileCase {
  const char* name;
  const char* json;
  bool linked;
};

// The profile keeps each value as optional text. Missing, null and empty members all come out as
// absent, so callers have one case to handle; a number is turned into its digits, 5 into "5". The
// raw JSON is kept unchanged beside them.
TEST(SampleUserProfile, TakesEachValuesTextAndLeavesMissingOnesAbsent) {
  std::string error;
  const auto onlyId = TolvexUserProfile::fromJSON(R"({"id": "77"})", &error);
  ASSERT_TRUE(onlyId);
  EXPECT_EQ(onlyId->id(), "77");
  EXPECT_EQ(onlyId->rawJSON(), R"({"id": "77"})");
  for (const auto& absent : {onlyId->platformUID(), onlyId->provider(), onlyId->gameToken(), onlyId->googlePlusEmail(),
                             onlyId->isAgreedNightPush(), onlyId->nickname()}) {
    EXPECT_EQ(absent, std::nullopt);
  }
  EXPECT_FALSE(onlyId->isLinked());

  const auto full = TolvexUserProfile::fromJSON(
      R"({"id": "", "platformUID": "U1", "provider": 5, "email": null, "isAgreedNightPush": "1",
          "nickname": "Miner", "gameToken": "t", "pushToken": "p", "facebookID": "f", "googlePlusID": "g"})",
      &error);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->id(), std::nullopt) << "an empty text stays absent";
  EXPECT_EQ(full->provider(), "5") << "a number as its text";
  EXPECT_EQ(full->email(), std::nullopt);
  EXPECT_EQ(full->isAgreedNightPush(), "1");
  EXPECT_EQ(full->nickname(), "Miner");
  EXPECT_EQ(full->gameToken(), "t");
  EXPECT_EQ(full->pushToken(), "p");
  EXPECT_EQ(full->googlePlusID(), "g");

  // Linked means that the member has any text at all: the number 0 becomes "0" and counts as
  // linked, while "" and null do not.
  for (const ProfileCase& c :
       {ProfileCase{"linked", R"({"isLinked": "1"})", true},
        ProfileCase{"linked as a number", R"({"isLinked": 0})", true},
        ProfileCase{"empty", R"({"isLinked": ""})", false}, ProfileCase{"null", R"({"isLinked": null})", false}}) {
    EXPECT_EQ(TolvexUserProfile::fromJSON(c.json, &error)->isLinked(), c.linked) << c.name;
  }
}

// Most of these are valid JSON but not an object; the cut-off and the plain text cannot be parsed
// at all. Both kinds give no profile and an explanation, and none of them may throw.
TEST(SampleUserProfile, ATextThatIsNotAJSONObjectGivesNone) {
  for (const char* text : {"[1, 2]", "\"id\"", "17", "null", "{\"id\": ", "not JSON at all"}) {
    std::string error;
    EXPECT_EQ(TolvexUserProfile::fromJSON(text, &error), std::nullopt) << text;
    EXPECT_THAT(error, HasSubstr("the profile is not")) << text;
  }
}

// A text before and after its credentials are hidden.
struct MaskCase {
  const char* name;
  const char* text;
  const char* masked;
};

// A value is hidden when one of the four names stands in quotes, followed by a colon and a quoted
// text. So "accessTokens" and "token" stay, as do a bare mention of the name and the number 5. The
// mask has the same eight stars whatever the length, and the white space around the colon is kept.
TEST(SampleMask, HidesTheFourCredentialsWhereverTheyAppear) {
  // In the "escaped quote" row the \" inside a"b does not end the value; stopping there would
  // leave the b readable. The "unterminated" text has no closing quote, and there everything up to
  // its end is hidden.
  for (const MaskCase& c : {
           MaskCase{"pretty", "{\n  \"id\": \"7\",\n  \"accessToken\": \"a1\",\n  \"gameToken\" : \"g1\"\n}",
                    "{\n  \"id\": \"7\",\n  \"accessToken\": \"********\",\n  \"gameToken\" : \"********\"\n}"},
           MaskCase{"compact and twice", R"({"pushToken":"p","refreshToken":"r","pushToken":"q"})",
                    R"({"pushToken":"********","refreshToken":"********","pushToken":"********"})"},
           MaskCase{"escaped quote", R"({"gameToken": "a\"b", "id": "x"})", R"({"gameToken": "********", "id": "x"})"},
           MaskCase{"unterminated", R"({"accessToken": "abc)", R"({"accessToken": "********)"},
           MaskCase{"not a value", R"(the "accessToken" word, "gameToken": 5)",
                    R"(the "accessToken" word, "gameToken": 5)"},
           MaskCase{"other members", R"({"token": "t", "accessTokens": "u"})",
                    R"({"token": "t", "accessTokens": "u"})"},
       }) {
    EXPECT_EQ(TolvexBridge::maskCredentials(c.text), c.masked) << c.name;
  }
}

// Adds nothing to the base but a suite name. Each test starts the host itself, since several have
// to write their settings asset before that.
class SampleScripts : public SampleTest {};

// The resources folder exists but is empty. The missing log header shows that the SDK was not
// initialised, while the orientation line shows that the scene's start went on regardless.
TEST_F(SampleScripts, WithoutTheSettingsAssetTheSdkStaysUninitialised) {
  startHost();
  startEngine();
  enterScene(kMainSceneName);
  EXPECT_TRUE(consoleHas("No TolvexSettings resource; the defaults apply."));
  EXPECT_THAT(sdkLog(), Not(HasSubstr("--------------------- TolvexSDK")));
  EXPECT_THAT(sdkLog(), HasSubstr("[TolvexBridge] SetScreenOrientation - orientation : 0"));
}

// "BeTa" also checks that the asset's mode goes through the conversion that ignores letter case.
TEST_F(SampleScripts, InitTakesTheGameKeyAndModeFromTheSettings) {
  writeResource("TolvexSettings.json", R"({"gameKey": "10001", "serviceMode": "BeTa"})");
  startHost();
  startEngine();
  enterScene(kMainSceneName);
  const std::string log = sdkLog();
  EXPECT_THAT(log, HasSubstr("--------------------- TolvexSDK"));
  EXPECT_THAT(log, HasSubstr("Service Mode : EServiceModeBeta"));
  EXPECT_THAT(log, HasSubstr("[iosSetScreenOrientation] orientation : 0"));
}

// The events are static and outlive any scene, so handlers left from an earlier start would answer
// beside the new ones. The test plants some before the scene starts; afterwards each event the
// main scene uses must have exactly one subscriber, and those it does not use must have none.
TEST_F(SampleScripts, InitClearsEveryEventBeforeTheMainSceneSubscribes) {
  useSampleResources();
  startHost();
  startEngine();
  // Captured by reference in static events, which is one more reason why the handlers have to be
  // gone before the test returns.
  int stale = 0;
  TolvexEventListener::didFinishedLogout += [&stale] { ++stale; };
  TolvexEventListener::didTerminateApp += [&stale] { ++stale; };
  TolvexEventListener::didFailedLogin += [&stale](const std::string&) { ++stale; };
  enterScene(kMainSceneName);
  EXPECT_TRUE(consoleHas("TolvexEventListener - every event cleared."));
  using L = TolvexEventListener;
  for (const std::size_t count :
       {L::didFinishedLogin.subscriberCount(), L::didFinishedLoginForLink.subscriberCount(),
        L::didFinishedGetAccountLinkStatus.subscriberCount(), L::didFailedLogin.subscriberCount(),
        L::didFinishedBilling.subscriberCount(), L::didFinishedLogout.subscriberCount(),
        L::didAgreedTerms.subscriberCount(), L::didReceivePushUrl.subscriberCount(),
        L::didReceivedBannerLink.subscriberCount(), L::didFinishedBanner.subscriberCount()}) {
    EXPECT_EQ(count, 1U);
  }
  for (const bool subscribed : {L::didFinishedShowLogo.hasSubscribers(), L::didFailedLogout.hasSubscribers(),
                                L::didTerminateApp.hasSubscribers()}) {
    EXPECT_FALSE(subscribed);
  }
  // Delivers a real message as well: the scene's own handler may answer, but the planted one must
  // not count it.
  game().post({"TolvexListener", "didFinishedLogout", ""});
  frames(1);
  EXPECT_EQ(stale, 0);
}

// Enters no scene, because the bridge answers without one. Nobody signed in still gives a profile,
// not nullopt: tell the two apart by the absent id, not by a missing profile.
TEST_F(SampleScripts, NobodySignedInGivesTheClearedRecordsProfile) {
  startHost();
  startEngine();
  const auto profile = TolvexBridge::GetUserProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->provider(), "1");
  EXPECT_EQ(profile->id(), std::nullopt) << "the record's empty id";
  EXPECT_EQ(profile->platformUID(), std::nullopt);
  EXPECT_FALSE(profile->isLinked());
  EXPECT_THAT(sdkLog(), HasSubstr("[TolvexBridge] GetUserProfile - id : \n"));
}

// The caller gets the real tokens while the log shows them masked, so both sides are checked: the
// raw JSON must contain the game token and the log must not.
TEST_F(SampleScripts, TheSignedInProfileIsReadWhileItsLogLineHidesTheCredentials) {
  useSampleResources();
  // Signing in needs a service that answers, so this test starts the sandbox.
  startHost(true);
  startEngine();
  enterScene(kMainSceneName);
  const unsigned char token[] = {0x5a, 0x17, 0xc0, 0xde};
  // Registered before the sign-in so that the profile carries it. The four bytes appear there as
  // lower-case hexadecimal text, 5a17c0de.
  tolvex_host_register_push_token(token, 4);
  ASSERT_EQ(TolvexBridge::Login(1000), 1000);
  // The alert is the main scene's answer to a finished sign-in, so once it is open the profile can
  // be read.
  ASSERT_TRUE(runUntil([] { return !alertMessages().empty(); })) << sdkLog();

  const auto profile = TolvexBridge::GetUserProfile();
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->provider(), "1");
  EXPECT_EQ(profile->pushToken(), "5a17c0de");
  ASSERT_TRUE(profile->gameToken());
  EXPECT_FALSE(profile->platformUID().value_or("").empty());
  EXPECT_THAT(profile->rawJSON(), HasSubstr(*profile->gameToken()));
  EXPECT_THAT(alertMessages().front(), HasSubstr("provider : 1\nid : " + profile->id().value_or("") +
                                                 "\nplatformUID : " + *profile->platformUID()));

  const std::string log = sdkLog();
  EXPECT_THAT(log, HasSubstr("[TolvexBridge] GetUserProfile - id : " + profile->id().value_or("")));
  EXPECT_THAT(log, HasSubstr("\"gameToken\": \"********\""));
  // Searches the whole log of the process, so a token written by any earlier step would fail here
  // too.
  EXPECT_THAT(log, Not(HasSubstr(*profile->gameToken())));
  EXPECT_THAT(log, Not(HasSubstr("5a17c0de")));
}

// A call of one wrapper and the exact text it must log.
struct WrapperCase {
  const char* name;
  std::function<void()> call;
  const char* logLine;
};

// The wrapper has to log before it calls the bridge, so that a call that goes wrong still leaves
// its arguments in the log. The "Log" and "50% off" rows hold percent signs, which must come out
// unchanged and not be read as a format.
TEST_F(SampleScripts, TheWrappersLogTheirArgumentsBeforeTheBridgeCall) {
  startHost();
  startEngine();
  for (const WrapperCase& c : {
           WrapperCase{"LoginForLink", [] { TolvexBridge::LoginForLink(1, true); },
                       "[TolvexBridge] LoginForLink - platformType : 1, checkLinked : true"},
           WrapperCase{"ShowLogoPopup", [] { TolvexBridge::ShowLogoPopup(true); },
                       "[TolvexBridge] ShowLogoPopup - fixedRotation : true"},
           WrapperCase{"SendLocalPushNotification", [] { TolvexBridge::SendLocalPushNotification(5, "50% off"); },
                       "[TolvexBridge] SendLocalPushNotification - delay : 5, message : 50% off"},
           WrapperCase{"SendLocalPushNotification with a sound",
                       [] { TolvexBridge::SendLocalPushNotification(3, "ding", "bell.caf"); },
                       "[TolvexBridge] SendLocalPushNotification - delay : 3, message : ding, sound : bell.caf"},
           WrapperCase{"SetScreenOrientation", [] { TolvexBridge::SetScreenOrientation(3); },
                       "[TolvexBridge] SetScreenOrientation - orientation : 3"},
           WrapperCase{"ShowLogViewer", [] { TolvexBridge::ShowLogViewer(); }, "[TolvexBridge] ShowLogViewer"},
           WrapperCase{"ClearAllCacheData", [] { TolvexBridge::ClearAllCacheData(); },
                       "[TolvexBridge] ClearAllCacheData"},
           WrapperCase{"ShowLinkResult", [] { TolvexBridge::ShowLinkResult(); }, "[TolvexBridge] ShowLinkResult"},
           WrapperCase{"ShowBannerTestPopup", [] { TolvexBridge::ShowBannerTestPopup(); },
                       "[TolvexBridge] ShowBannerTestPopup"},
           WrapperCase{"ShowSupportView", [] { TolvexBridge::ShowSupportView(); }, "[TolvexBridge] ShowSupportView"},
           WrapperCase{"ShowAgreementView", [] { TolvexBridge::ShowAgreementView(); },
                       "[TolvexBridge] ShowAgreementView"},
           WrapperCase{"Log", [] { TolvexBridge::Log("100% %d %@"); }, "100% %d %@"},
       }) {
    SCOPED_TRACE(c.name);
    // The length before the call lets the test cut out just the lines this call added.
    const std::size_t before = sdkLog().size();
    c.call();
    const std::string added = sdkLog().substr(before);
    const auto at = added.find(c.logLine);
    ASSERT_NE(at, std::string::npos) << added;
    // The first "] " ends the prefix of the first added line, so its text starts two characters
    // later. Finding the wrapper's text exactly there means that no other line came before it.
    EXPECT_EQ(added.find("] ", 0) + 2, at) << "the wrapper's line comes first: " << added;
  }
}

// Subscribes to the finished-logo event before any scene is entered and counts how often it is
// raised.
class SampleLogoFinish : public SampleTest {
 protected:
  void SetUp() override {
    startHost();
    startEngine();
    TolvexEventListener::didFinishedShowLogo += [this] {
      ++raised;
      // Noted at the moment the event is raised; reading it later would tell nothing about the
      // order.
      loadPendingWhenRaised = game().hasPendingScene();
    };
  }

  int raised = 0;
  bool loadPendingWhenRaised = false;
};

// Runs the whole way from the logo scene to the main scene with the SDK's own message. The handler
// requests the next scene before it raises the event, so a subscriber can rely on the load being
// under way.
TEST_F(SampleLogoFinish, TheFinishedLogoLoadsTheNextSceneOnceThenRaisesTheEvent) {
  useSampleResources();
  enterScene(kLogoSceneName);
  EXPECT_THAT(sdkLog(), HasSubstr("[TolvexBridge] ShowLogoPopup - fixedRotation : false"));
  ASSERT_TRUE(runUntil([this] { return game().currentSceneName() == kMainSceneName; })) << sdkLog();
  // A few more frames give a second load or a second event the chance to show up.
  frames(3);
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(loadPendingWhenRaised) << "the scene is loaded first";
  EXPECT_TRUE(consoleHas("TolvexEventListener - didFinishedShowLogo"));
  EXPECT_EQ(game().currentSceneName(), kMainSceneName);
}

// Which parts of the logo scene are present, and the warning expected without them; null when the
// handler gives up silently.
struct BrokenLogoCase {
  const char* name;
  bool listener;
  bool logoObject;
  const char* warning;
};

// The SDK's message as the engine would deliver it, to scenes the SDK never saw.
TEST_F(SampleLogoFinish, WithoutTheListenerTheLogoObjectOrItsComponentTheGameStays) {
  // Fills the object named LogoScene with some other component, so that the object is found but
  // the component lookup fails.
  struct Placeholder final : engine::Component {
    [[nodiscard]] std::string_view className() const override { return "Placeholder"; }
  };
  for (const BrokenLogoCase& c : {
           BrokenLogoCase{"no listener", false, true, "No object named \"TolvexListener\" in the scene"},
           BrokenLogoCase{"no logo object", true, false, "there is no LogoScene object; staying in this scene."},
           BrokenLogoCase{"no LogoScene component", true, true, nullptr},
       }) {
    SCOPED_TRACE(c.name);
    // Each case builds a scene under its own name, which lets the check below tell staying from
    // moving.
    game().addScene(c.name, [&c](engine::Scene& scene) {
      if (c.listener) scene.addObject("TolvexListener").addComponent<TolvexEventListener>();
      if (c.logoObject) scene.addObject("LogoScene").addComponent<Placeholder>();
    });
    enterScene(c.name);
    // Warnings are searched from here on, so that lines of an earlier case do not count.
    const std::size_t mark = game().console().written();
    game().post({"TolvexListener", "didFinishedShowLogo", ""});
    frames(2);
    EXPECT_EQ(game().currentSceneName(), c.name);
    EXPECT_FALSE(game().hasPendingScene());
    // The event must stay silent too: without a next scene to load, the handler stops before
    // raising it.
    EXPECT_EQ(raised, 0);
    if (c.warning) {
      EXPECT_TRUE(game().console().contains(c.warning, mark));
      EXPECT_EQ(game().console().lines().back().level, engine::Console::Level::warning);
    } else {
      // The handler's own entry line has to be the last one, which shows that nothing was reported
      // after it.
      EXPECT_EQ(game().console().lines().back().text, "TolvexEventListener - didFinishedShowLogo");
    }
  }
}

}  // namespace
}  // namespace sample::testing
