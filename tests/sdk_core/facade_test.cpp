/*
 * Drives the static TolvexSDK facade against the test host that CoreTest provides and checks what
 * becomes visible: the shared manager's state, the log buffer, the console lines and the delegate
 * callbacks. Most scenarios seed state first, call initSDK, then trigger one action and read the
 * results back. The manager and TolvexLog are shared objects, so table-driven tests that compare
 * whole logs reset them between rows. Delays run on the host's loop, which moves only when a test
 * advances it. Device version and cached data have to be set before the call that reads them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "util/TolvexApplicationEvents.h"
#include "runtime/TolvexEvents.h"
#include "core_test.h"
#include "util/TolvexUtil.h"

namespace tolvex::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The second line joins two values that the manager also exposes apart: sdkVersion "0.8.6" and
// versionNumber 42. A test that supplies another version file cannot use this constant and formats
// its own line.
const std::vector<std::string> kBannerHead = {"--------------------- TolvexSDK -----------------------",
                                              "SDK Version : 0.8.6(42)"};
constexpr const char* kBannerFoot = "---------------------------------------------------";

using FacadeTest = CoreTest;

// Init needs both a game key and a root screen. The cache holds "1000" so that a platform type
// restored too early would show up as Guest instead of none.
TEST_F(FacadeTest, InitWithoutGameKeyOrRootChangesNothing) {
  const auto delegate = std::make_shared<TolvexSDKDelegate>();
  TolvexSDK::setDelgate(delegate);
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(std::string("1000")));
  struct Case {
    const char* name;
    std::string gameKey;
    ScreenRef rootScreen;
  };
  // Each row breaks one precondition and keeps the other valid. Nothing is reset between the rows,
  // because a refused init must leave nothing behind for the next one to see.
  for (const Case& c : {Case{"empty key", "", root()}, Case{"no root", kGameKey, nullptr}}) {
    SCOPED_TRACE(c.name);
    TolvexSDK::initSDK(c.gameKey, kServiceModeAlpha, c.rootScreen, std::make_shared<TolvexSDKDelegate>());
    EXPECT_FALSE(TolvexSDK::getGameKey().has_value());
    EXPECT_EQ(TolvexSDK::getServiceMode(), 0);
    EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformNone);
    EXPECT_EQ(TolvexSDK::getGameRootViewController(), nullptr);
    // The refused call was handed a new delegate, so finding the old pointer here shows that the
    // argument is checked before the delegate is replaced.
    EXPECT_EQ(TolvexSDK::sharedManager().delegate(), delegate);
    EXPECT_FALSE(TolvexSDK::sharedManager().sdkVersion().has_value());
    EXPECT_THAT(TolvexLog::sharedManager().logs(), IsEmpty());
    // Refusal is silent: neither the log buffer nor the console gets a line.
    EXPECT_THAT(host().consoleLines(), IsEmpty());
  }
}

// The three setters put in values that differ from what init leaves, so the 0 and the two false
// results below prove a reset and not just untouched defaults.
TEST_F(FacadeTest, InitSetsConfigurationAndWritesTheBanner) {
  TolvexSDK::sharedManager().setScreenOrientation(3);
  TolvexSDK::sharedManager().setIsLoginLink(true);
  TolvexSDK::sharedManager().setIsCheckLinked(true);
  initSDK(kServiceModeAlpha);
  const TolvexSDK& sdk = TolvexSDK::sharedManager();
  EXPECT_EQ(TolvexSDK::getGameKey(), kGameKey);
  EXPECT_EQ(sdk.serviceMode(), kServiceModeAlpha);
  EXPECT_EQ(sdk.screenOrientation(), 0);
  EXPECT_FALSE(sdk.isLoginLink());
  EXPECT_FALSE(sdk.isCheckLinked());
  EXPECT_EQ(sdk.gameRootViewController(), root());
  EXPECT_EQ(sdk.gameRootViewControllerOriginal(), root());
  EXPECT_EQ(sdk.versionNumber(), 42);
  EXPECT_EQ(sdk.sdkVersion(), "0.8.6");
  // ElementsAre fixes number and order: the four banner lines, then the observers, then push
  // registration. A new log line anywhere in init breaks this test and the banner table below.
  EXPECT_THAT(logMessages(), ElementsAre(kBannerHead[0], kBannerHead[1], "Service Mode : EServiceModeAlpha", kBannerFoot,
                                      "addObservers", "[TolvexPush] initPush"));
}

// An unknown mode such as 5 still logs but has an empty mode name, while the real mode leaves the
// buffer empty.
TEST_F(FacadeTest, BannerNamesTheModeAndTheRealModeLogsNothing) {
  struct Case {
    std::int32_t mode;
    const char* modeLine;  // none: the log is off
  };
  for (const Case& c : {Case{kServiceModeAlpha, "Service Mode : EServiceModeAlpha"},
                        Case{kServiceModeBeta, "Service Mode : EServiceModeBeta"}, Case{kServiceModeReal, nullptr},
                        Case{5, "Service Mode : "}}) {
    SCOPED_TRACE(c.mode);
    // Both resets are needed for the exact comparison below. Lines kept from the previous mode
    // would otherwise stand in front of this banner, and the real mode's buffer would not be
    // empty.
    resetSdk();
    TolvexLog::sharedManager().resetForTesting();
    initSDK(c.mode);
    // The version fields are filled in whatever the mode is; only the writing of the banner
    // depends on it.
    EXPECT_EQ(TolvexSDK::sharedManager().sdkVersion(), "0.8.6");
    EXPECT_EQ(TolvexSDK::sharedManager().versionNumber(), 42);
    if (c.modeLine == nullptr) {
      EXPECT_THAT(logMessages(), IsEmpty());
    } else {
      EXPECT_THAT(logMessages(), ElementsAre(kBannerHead[0], kBannerHead[1], c.modeLine, kBannerFoot, "addObservers",
                                             "[TolvexPush] initPush"));
    }
  }
}

// The build number is the leading integer of res.bundle/version: "17-rc2" gives 17, while "build"
// and a missing file both give 0. Init still goes through in the last two cases and the banner
// shows "(0)".
TEST_F(FacadeTest, BuildNumberComesFromTheVersionFile) {
  const std::filesystem::path resources = dataDir() / "resources";
  struct Case {
    const char* name;
    const char* fileText;  // none: no version file
    std::int32_t expected;
  };
  for (const Case& c : {Case{"digits", "317\n", 317}, Case{"leading digits", "17-rc2", 17},
                        Case{"no digits", "build", 0}, Case{"missing file", nullptr, 0}}) {
    SCOPED_TRACE(c.name);
    // Removes the previous row's file. Without this the "missing file" row would still find
    // "build" there, and its 0 would prove nothing.
    std::filesystem::remove_all(resources);
    std::filesystem::create_directories(resources / "res.bundle");
    // A null text leaves the bundle folder in place but without its version file.
    if (c.fileText) writeFile(resources / "res.bundle" / "version", c.fileText);
    useResources(resources);
    TolvexLog::sharedManager().resetForTesting();
    initSDK(kServiceModeBeta);
    EXPECT_EQ(TolvexSDK::sharedManager().versionNumber(), c.expected);
    // Stops the test before index 1 is read from a log that is too short. The beta mode is used
    // because the log must be on for this check.
    ASSERT_GE(logMessages().size(), 2U);
    EXPECT_EQ(logMessages()[1], fmt::format("SDK Version : 0.8.6({})", c.expected));
  }
}

// Beta and real share one base URL, alpha has its own, and a mode outside the known ones, above or
// below, gives an empty string.
TEST_F(FacadeTest, BaseUrlFollowsTheServiceMode) {
  struct Case {
    std::int32_t mode;
    std::string expected;
  };
  for (const Case& c : {Case{kServiceModeAlpha, kAlphaBaseURL}, Case{kServiceModeBeta, kServiceBaseURL},
                        Case{kServiceModeReal, kServiceBaseURL}, Case{5, ""}, Case{-2, ""}}) {
    SCOPED_TRACE(c.mode);
    initSDK(c.mode);
    EXPECT_EQ(TolvexSDK::getPlatformBaseUrl(), c.expected);
    // Goes through alpha first so that setServiceMode itself has to move the URL. After initSDK
    // alone the expected URL is already in place, and a setter that did nothing would pass.
    TolvexSDK::setServiceMode(kServiceModeAlpha);
    TolvexSDK::setServiceMode(c.mode);
    EXPECT_EQ(TolvexSDK::getServiceMode(), c.mode);
    EXPECT_EQ(TolvexSDK::getPlatformBaseUrl(), c.expected);
  }
}

// The cached type is normally text, but the integer -1 is accepted as well and also means that no
// platform is signed in.
TEST_F(FacadeTest, InitRestoresThePlatformTypeFromTheCache) {
  struct Case {
    TolvexUtil::CacheValue cached;
    std::int32_t type;
    const char* name;
  };
  for (const Case& c : {Case{std::string("1000"), kPlatformGuest, "Guest"},
                        Case{std::string("1"), kPlatformGooglePlus, "Google Plus"},
                        Case{std::string("-1"), kPlatformNone, "Not yet logined."},
                        Case{std::int64_t{-1}, kPlatformNone, "Not yet logined."}}) {
    SCOPED_TRACE(c.name);
    // Init keeps the current type when it finds no cached one, so a type left from the previous
    // row could hide a failed restore.
    resetSdk();
    TolvexUtil::setCacheData("platformtype", c.cached);
    initSDK();
    EXPECT_EQ(TolvexSDK::sharedManager().platformType(), c.type);
    EXPECT_EQ(TolvexSDK::getPlatformName(), c.name);
  }
}

TEST_F(FacadeTest, AFreshInstallIsSignedInNowhere) {
  initSDK();
  EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformNone);
  EXPECT_EQ(TolvexSDK::getPlatformName(), "Not yet logined.");
}

// The counterpart of the restore test: with no cache entry, a type set before init survives it.
// Init therefore must not fall back to kPlatformNone by itself.
TEST_F(FacadeTest, InitWithoutCachedPlatformTypeKeepsTheCurrentOne) {
  TolvexSDK::sharedManager().setPlatformType(kPlatformFacebook);
  initSDK();
  EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformFacebook);
}

// Checks three separate mappings: type to name, provider code to name and type, and name to type.
// Codes and types use different numbers: code "1" is Guest, whose type is 1000, while type 1 is
// Google Plus, whose code is "5".
TEST_F(FacadeTest, PlatformNamesAndTypes) {
  struct TypeName {
    std::int32_t type;
    const char* name;
  };
  for (const TypeName& c : {TypeName{1000, "Guest"}, TypeName{0, "Facebook"}, TypeName{1, "Google Plus"},
                            TypeName{1002, "Game Center"}, TypeName{-1, "Not yet logined."},
                            TypeName{10000, "Not yet logined."}, TypeName{2, "Not yet logined."}}) {
    TolvexSDK::sharedManager().setPlatformType(c.type);
    EXPECT_EQ(TolvexSDK::getPlatformName(), c.name) << c.type;
  }

  struct Code {
    OptString code;
    const char* name;
    std::int32_t type;
  };
  // Codes are matched as exact text. " 1" is not trimmed to "1", and an empty or absent code gives
  // -1 just as an unknown one does.
  for (const Code& c : {Code{"1", "Guest", 1000}, Code{"3", "Facebook", 0}, Code{"5", "Google Plus", 1},
                        Code{"2", "Not yet logined.", -1}, Code{"", "Not yet logined.", -1},
                        Code{" 1", "Not yet logined.", -1}, Code{std::nullopt, "Not yet logined.", -1}}) {
    EXPECT_EQ(TolvexSDK::getPlatformName(c.code), c.name) << textOrEmpty(c.code);
    EXPECT_EQ(TolvexSDK::getPlatformTypeForProvider(c.code), c.type) << textOrEmpty(c.code);
  }

  struct Name {
    OptString name;
    std::int32_t type;
  };
  // Names must match in full and in case, so "guest" and "Google" both give -1. The text shown for
  // no platform also maps to -1, which makes it round-trip.
  for (const Name& c : {Name{"Guest", 1000}, Name{"Facebook", 0}, Name{"Google Plus", 1}, Name{"Game Center", 1002},
                        Name{"guest", -1}, Name{"Google", -1}, Name{"Not yet logined.", -1}, Name{"", -1},
                        Name{std::nullopt, -1}}) {
    EXPECT_EQ(TolvexSDK::getPlatformType(c.name), c.type) << textOrEmpty(c.name);
  }
}

// Only one earlier screen is remembered. The first replacement saves the root, so restore returns
// to it; a second replacement saves "First" over the root, so restore gives "First" and the root
// can no longer be reached that way.
TEST_F(FacadeTest, RestoreAfterTwoReplacementsGivesTheFirstReplacement) {
  initSDK();
  const auto first = host().screenHost().makeBareScreen("First");
  const auto second = host().screenHost().makeBareScreen("Second");
  TolvexSDK::replacGameRootViewController(first);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), first);
  TolvexSDK::restoreGameRootViewController();
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), root());

  TolvexSDK::replacGameRootViewController(first);
  TolvexSDK::replacGameRootViewController(second);
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), second);
  TolvexSDK::restoreGameRootViewController();
  EXPECT_EQ(TolvexSDK::getGameRootViewController(), first);
}

// Posts an event without user info. The launch test calls the shared object directly because it
// has a payload to pass.
void post(ApplicationEvent event) { ApplicationEvents::shared().post(event); }

// State 2 is the background state, and it is set inside the post: the loop is not advanced before
// the check.
TEST_F(FacadeTest, BackgroundSetsTheStateAtOnce) {
  initSDK();
  post(ApplicationEvent::didEnterBackground);
  EXPECT_EQ(TolvexSDK::sharedManager().appState(), 2);
  EXPECT_EQ(logMessages().back(), "applicationDidEnterBackground");
}

// Coming back logs the event at once but changes the state to 0 only a second later. Measured from
// the event, the checks fall at 0.99 s, still 2 with no active line, and at 1.01 s, 0 with one
// line.
TEST_F(FacadeTest, ReturnToActiveWaitsOneSecondAndIsNotCancelled) {
  struct Case {
    ApplicationEvent event;
    const char* line;
  };
  for (const Case& c : {Case{ApplicationEvent::willEnterForeground, "applicationWillEnterForeground"},
                        Case{ApplicationEvent::didBecomeActive, "applicationDidBecomeActive"}}) {
    SCOPED_TRACE(c.line);
    // The delayed step logs the event's own line with this suffix, which tells the two events'
    // pending changes apart.
    const std::string activeLine = std::string(c.line) + " - application is active now.";
    resetSdk();
    // Counts below are for one row only, so the buffer has to start empty for each event.
    TolvexLog::sharedManager().resetForTesting();
    initSDK();
    post(ApplicationEvent::didEnterBackground);
    post(c.event);
    EXPECT_EQ(logMessages().back(), c.line);
    EXPECT_EQ(TolvexSDK::sharedManager().appState(), 2);

    host().loop().advance(0.5);
    // Back to the background within the second: the pending change still runs.
    post(ApplicationEvent::didEnterBackground);
    host().loop().advance(0.49);
    EXPECT_EQ(TolvexSDK::sharedManager().appState(), 2);
    EXPECT_EQ(countMessage(activeLine), 0);

    // Crosses the one-second mark. The state becomes 0 although the last event posted was
    // didEnterBackground, since that event does not withdraw the pending change.
    host().loop().advance(0.02);
    EXPECT_EQ(TolvexSDK::sharedManager().appState(), 0);
    EXPECT_EQ(countMessage(activeLine), 1);
    // Five more seconds bring no second line: the delayed step runs once and does not repeat.
    host().loop().advance(5);
    EXPECT_EQ(countMessage(activeLine), 1);
  }
}

// A second init logs "addObservers" again, so that line counts calls. The handlers must still be
// registered once, or each event below would be logged twice.
TEST_F(FacadeTest, SecondInitDoesNotDoubleLifecycleHandlers) {
  initSDK();
  initSDK(kServiceModeBeta);
  EXPECT_EQ(countMessage("addObservers"), 2);
  post(ApplicationEvent::didEnterBackground);
  post(ApplicationEvent::didBecomeActive);
  host().loop().advance(1);
  EXPECT_EQ(countMessage("applicationDidEnterBackground"), 1);
  // The longer "application is active now." line starts with this same text and has been logged
  // too, yet the count is 1: countMessage compares whole messages.
  EXPECT_EQ(countMessage("applicationDidBecomeActive"), 1);
  EXPECT_EQ(countMessage("applicationDidBecomeActive - application is active now."), 1);
}

// Once init has run, this event would give state 2 and a log line. Here the state stays 0, so
// observers come only with init.
TEST_F(FacadeTest, LifecycleNotificationsBeforeInitAreNotObserved) {
  post(ApplicationEvent::didEnterBackground);
  EXPECT_EQ(TolvexSDK::sharedManager().appState(), 0);
  EXPECT_THAT(logMessages(), IsEmpty());
}

// Below version 9.0 the launch hook runs during init instead of waiting for the launch
// notification. The version must be set before initSDK, which is where it is checked.
TEST_F(FacadeTest, OldSystemRunsTheLaunchHookAtOnce) {
  host().deviceFacts().version = "8.4";
  initSDK();
  EXPECT_EQ(countMessage("[addObservers] iOS version under 9.0"), 1);
  const auto messages = logMessages();
  // Guards the size() - 2 index below, which would wrap around to a huge value on an empty or
  // one-line log.
  ASSERT_GE(messages.size(), 2U);
  EXPECT_EQ(messages[messages.size() - 2], "[addObservers] iOS version under 9.0");
  EXPECT_EQ(messages.back(), "[TolvexPush] initPush") << "push registration ends the initialisation";
}

// Here init only registers for the launch notification. Nothing is logged for it until the event
// arrives, and its user info is then written as compact JSON.
TEST_F(FacadeTest, LaunchNotificationIsObservedOnCurrentSystems) {
  initSDK();
  EXPECT_EQ(countMessage("[addObservers] iOS version under 9.0"), 0);
  ApplicationEvents::shared().post(ApplicationEvent::didFinishLaunching, JSON{{"source", "test"}});
  EXPECT_EQ(logMessages().back(), R"([addObservers] userInfo : {"source":"test"})");
}

// Shared between a test and the callbacks it installs. The lambdas capture the shared_ptr by
// value, so the counter lives as long as any delegate that may still call them.
struct Counter {
  int calls = 0;
  std::vector<std::int32_t> codes;
};

// raiseEvent returns whether a callback ran. Both a missing delegate and an unset member give
// false without any other callback being called in its place.
TEST_F(FacadeTest, EventsReachOnlyAnImplementedCallback) {
  const auto counter = std::make_shared<Counter>();
  EXPECT_FALSE(raiseEvent(&TolvexSDKDelegate::didFailedLogin, kLoginErrorNoNetwork));  // no delegate

  auto delegate = std::make_shared<TolvexSDKDelegate>();
  delegate->didFinishedLogin = [counter] { ++counter->calls; };
  TolvexSDK::setDelgate(delegate);
  EXPECT_FALSE(raiseEvent(&TolvexSDKDelegate::didFailedLogin, kLoginErrorNoNetwork));  // not implemented
  EXPECT_EQ(counter->calls, 0);

  // The member is filled in after the delegate was handed over, and the next raise finds it.
  // Callbacks are therefore looked up when an event is raised, not when the delegate is set.
  delegate->didFailedLogin = [counter](std::int32_t code) { counter->codes.push_back(code); };
  EXPECT_TRUE(raiseEvent(&TolvexSDKDelegate::didFailedLogin, kLoginErrorNoNetwork));
  EXPECT_THAT(counter->codes, ElementsAre(kLoginErrorNoNetwork));
  EXPECT_EQ(counter->calls, 0);
}

// A null delegate argument means "leave it as it is", so a game may set its delegate before init.
// A non-null one replaces it, even on a second init.
TEST_F(FacadeTest, InitWithoutDelegateKeepsTheCurrentOne) {
  const auto first = std::make_shared<TolvexSDKDelegate>();
  TolvexSDK::setDelgate(first);
  initSDK(kServiceModeAlpha, nullptr);
  EXPECT_EQ(TolvexSDK::sharedManager().delegate(), first);
  const auto second = std::make_shared<TolvexSDKDelegate>();
  initSDK(kServiceModeAlpha, second);
  EXPECT_EQ(TolvexSDK::sharedManager().delegate(), second);
}

// The callback has to arrive inside ShowLogoPopup, since the loop is never advanced, and exactly
// once.
TEST_F(FacadeTest, LogoOnAnOldSystemReportsAtOnce) {
  // Newer systems show the screen: the logo screen's own tests.
  host().deviceFacts().version = "8.4";
  const auto counter = std::make_shared<Counter>();
  const auto delegate = std::make_shared<TolvexSDKDelegate>();
  delegate->didFinishedShowLogo = [counter] { ++counter->calls; };
  initSDK(kServiceModeAlpha, delegate);
  TolvexSDK::ShowLogoPopup(false);
  EXPECT_EQ(counter->calls, 1);
  EXPECT_THAT(host().screenHost().presentedScreens(), IsEmpty());
  EXPECT_FALSE(logHas("[ShowLogoPopup] the logo is not shown")) << "the version decided, not the screen";
}

TEST_F(FacadeTest, LogoWithoutItsScreenReportsAtOnce) {
  // These tests' definitions have no logo screen; the game must not wait for good.
  host().deviceFacts().version = "12";
  const auto counter = std::make_shared<Counter>();
  const auto delegate = std::make_shared<TolvexSDKDelegate>();
  delegate->didFinishedShowLogo = [counter] { ++counter->calls; };
  initSDK(kServiceModeAlpha, delegate);
  TolvexSDK::ShowLogoPopup(false);
  EXPECT_EQ(counter->calls, 1);
  // Gives only the beginning of the message, which goes on after the file name; logHas accepts a
  // part of a line.
  EXPECT_TRUE(logHas("[createScreen] the screen \"LogoView\" cannot be made: \"Views.json\""));
  EXPECT_TRUE(logHas("[ShowLogoPopup] the logo is not shown; it has finished."));
}

// Unlike the logo, missing terms must not count as finished, because that would stand for the
// player's consent. The reason goes to the console in both modes, but into the log buffer only in
// alpha.
TEST_F(FacadeTest, TermsWithoutTheirScreenAreNotAgreedAndTheGameIsToldWhyEvenWithTheLogOff) {
  // These tests' definitions have no terms screen.
  for (const std::int32_t mode : {kServiceModeAlpha, kServiceModeReal}) {
    SCOPED_TRACE(mode);
    initSDK(mode, tracingDelegate());
    // Init writes its banner in the alpha mode. Console and buffer are emptied after it so that
    // the exact match below sees nothing but the output of ShowAgreementView.
    host().consoleLog().lines.clear();
    TolvexLog::sharedManager().resetForTesting();
    TolvexSDK::ShowAgreementView();
    EXPECT_THAT(trace, IsEmpty()) << "no consent is made up";
    EXPECT_THAT(host().consoleLines(),
                ElementsAre("[createScreen] the screen \"AgreementView\" cannot be made: \"Views.json\" has no usable "
                            "definition \"AgreementView\"",
                            "[showAgreementView] the terms are not shown: the player has not agreed, and no "
                            "didAgreedTerms follows."));
    EXPECT_EQ(logHas("[showAgreementView] the terms are not shown"), mode != kServiceModeReal);
  }
}

// With didFinishedShowLogo unset, the report goes nowhere: the one callback that is set must not
// be used in its place.
TEST_F(FacadeTest, LogoOnAnOldSystemWithoutTheCallbackIsDropped) {
  host().deviceFacts().version = "8.4";
  const auto counter = std::make_shared<Counter>();
  const auto delegate = std::make_shared<TolvexSDKDelegate>();
  delegate->didFinishedLogin = [counter] { ++counter->calls; };
  initSDK(kServiceModeAlpha, delegate);
  TolvexSDK::ShowLogoPopup(true);
  EXPECT_EQ(counter->calls, 0);
}

// Signing out empties the user's fields in place. The same object stays in use, so pointers the
// game holds remain valid, and the push token survives because it does not belong to the account.
TEST_F(FacadeTest, ClearPlatformInfoSignsOutAndKeepsThePushToken) {
  initSDK();
  TolvexSDK::sharedManager().setPlatformType(kPlatformGuest);
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(std::string("1000")));
  const auto user = TolvexSDK::getUser();
  user->setAccessToken(std::string("access-1"));
  user->setUid(std::string("uid-1"));
  // Starts from Facebook's code "3" so that the change to "1", the Guest code, can be seen below.
  user->setProvider(std::string("3"));
  user->setPushToken(std::string("push-1"));
  user->setIsLinked(true);

  TolvexSDK::clearPlatformInfo();

  EXPECT_EQ(TolvexSDK::sharedManager().platformType(), kPlatformNone);
  const auto cached = TolvexUtil::getCacheData("platformtype");
  ASSERT_TRUE(cached.has_value());
  // The entry is overwritten with the text "-1" and not removed. Init reads that text back as
  // kPlatformNone, whereas without an entry it would keep whatever type is current.
  EXPECT_EQ(*cached, TolvexUtil::CacheValue(std::string("-1")));
  EXPECT_EQ(TolvexSDK::getUser(), user);
  EXPECT_EQ(user->accessToken(), "");
  EXPECT_EQ(user->uid(), "");
  EXPECT_EQ(user->provider(), "1");
  EXPECT_FALSE(user->isLinked());
  EXPECT_EQ(user->pushToken(), "push-1");
}

// The first URL mentions both services and reaches only Facebook, which fixes the order of the
// checks. The third matches neither, so the result is false although both clients are ready to
// accept URLs.
TEST_F(FacadeTest, OpenedUrlGoesToFacebookFirstThenGoogleElseNowhere) {
  initSDK();
  auto& facebook = host().facebookClient();
  auto& google = host().googleClient();
  facebook.handlesURLs = true;
  google.handlesURLs = true;
  struct Case {
    const char* url;
    bool toFacebook;
    bool toGoogle;
  };
  for (const Case& c : {Case{"fb123://authorize/?facebook=1&google=2", true, false},
                        Case{"app://signin.google/callback", false, true},
                        Case{"app://elsewhere/callback", false, false}}) {
    SCOPED_TRACE(c.url);
    // The lists grow with every URL a client receives; they are emptied so that each comparison
    // covers one row.
    facebook.receivedURLs.clear();
    google.receivedURLs.clear();
    EXPECT_EQ(TolvexSDK::applicationOpenURL(c.url, "source", JSON()), c.toFacebook || c.toGoogle);
    EXPECT_EQ(facebook.receivedURLs, c.toFacebook ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(google.receivedURLs, c.toGoogle ? std::vector<std::string>{c.url} : std::vector<std::string>{});
  }
  // The handler's own answer comes back.
  facebook.handlesURLs = false;
  EXPECT_FALSE(TolvexSDK::applicationOpenURL("fb123://authorize/?facebook=1", "source", JSON()));
}

// Runs without initSDK: the launch hook must work before the SDK is set up. The call count adds up
// over the test, hence 1 and then 2.
TEST_F(FacadeTest, LaunchHandsTheLaunchOptionsToFacebook) {
  const TolvexSDK::LaunchOptions options{{"url", JSON("fb123://authorize")}, {"source", JSON("test")}};
  TolvexSDK::didFinishLaunching(&options);
  EXPECT_EQ(host().facebookClient().launchHookCalls(), 1);
  EXPECT_EQ(host().facebookClient().lastLaunchOptions(),
            nlohmann::json({{"source", "test"}, {"url", "fb123://authorize"}}));
  TolvexSDK::didFinishLaunching(nullptr);
  EXPECT_EQ(host().facebookClient().launchHookCalls(), 2);
  // Null options still reach the hook, as an empty object and not as a JSON null.
  EXPECT_EQ(host().facebookClient().lastLaunchOptions(), nlohmann::json::object());
}

TEST_F(FacadeTest, OpenedUrlIsLoggedWithoutItsToken) {
  initSDK();
  // An empty URL is turned away before the logging step, so no "[openURL]" line appears at all.
  EXPECT_FALSE(TolvexSDK::applicationOpenURL("", "", JSON()));
  EXPECT_EQ(countMessage("[openURL] url : "), 0);
  TolvexSDK::applicationOpenURL("app://cb?state=s&access_token=tok-123", "", JSON());
  // Only the token's value is masked. The rest of the URL, such as "state=s", stays readable, and
  // the mask does not follow the token's length: seven characters become eight asterisks.
  EXPECT_EQ(logMessages().back(), "[openURL] url : app://cb?state=s&access_token=********");
}

}  // namespace
}  // namespace tolvex::test
