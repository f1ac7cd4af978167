// The host C API: starting, the message queue and its pumps, the
// application's events and the headless drivers.
#include "bridge_env.h"

#include <stdlib.h>

#include <array>
#include <fstream>
#include <limits>
#include <vector>

namespace tolvex::bridgetest {
namespace {

using HostStartTest = BridgeTest;

// A refused start does not use up the one start a process has, which is why every bad file can be
// tried before the good one in a single test.
TEST_F(HostStartTest, BadSettingsAreRefusedNamingTheFileThenOneStartSucceeds) {
  const std::vector<std::pair<std::string, std::filesystem::path>> bad = {
      {"missing", directory() / "no-such-settings.json"},
      {"malformed", writeFile("malformed.json", R"({"alphaBaseURL": )")},
      {"unknown key", writeFile("unknown.json", R"({"alphaBaseURL": "http://127.0.0.1:9", "colour": "blue"})")},
      {"not a string", writeFile("number.json", R"({"alphaBaseURL": 8640})")},
  };
  for (const auto& [what, path] : bad) {
    SCOPED_TRACE(what);
    EXPECT_EQ(tolvex_host_start(path.c_str(), 1), 1);
    // The log must name the offending path, so each case is matched by its own file.
    EXPECT_NE(logText().find(path.string()), std::string::npos) << logText();
  }

  // No path: the file named by TOLVEX_SETTINGS.
  const auto fromEnvironment = writeFile("environment.json", "[]");
  // "[]" is well-formed JSON but not an object, so the start is still refused; the path in the log
  // then proves that the variable was consulted.
  ASSERT_EQ(setenv("TOLVEX_SETTINGS", fromEnvironment.c_str(), 1), 0);
  // Null and the empty text both fall back to the environment variable.
  EXPECT_EQ(tolvex_host_start(nullptr, 1), 1);
  EXPECT_EQ(tolvex_host_start("", 1), 1);
  EXPECT_NE(logText().find(fromEnvironment.string()), std::string::npos);
  unsetenv("TOLVEX_SETTINGS");

  const auto good = writeFile("settings.json", settingsText());
  EXPECT_EQ(tolvex_host_start(good.c_str(), 1), 0) << logText();
  EXPECT_EQ(tolvex_host_start(good.c_str(), 1), 2);
  // This file does not exist and answered 1 earlier; getting 2 now shows that the check for a
  // running host comes before the settings are read.
  EXPECT_EQ(tolvex_host_start(bad[0].second.c_str(), 1), 2) << "already started comes first";
}

TEST_F(HostStartTest, ADataFolderThatCannotBeWrittenIsRefused) {
  // A file where the folder should be: not even root can write below it.
  const auto blocker = writeFile("blocker", "not a folder");
  extraSettings["dataDir"] = (blocker / "data").string();
  const auto settings = writeFile("settings.json", settingsText());
  EXPECT_EQ(tolvex_host_start(settings.c_str(), 1), TOLVEX_HOST_DATA_UNWRITABLE);
  EXPECT_NE(logText().find((blocker / "data").string()), std::string::npos) << logText();
  // With no host running the state is an empty object, not a null pointer, which take would turn
  // into "(null)".
  EXPECT_EQ(take(tolvex_headless_state()), "{}") << "no host was started";
}

TEST_F(HostStartTest, CallsBeforeTheStartDoNotChangeTheDeviceIdentifier) {
  // A failed start logs, and a script may call in before any start: neither
  // may fix the device record on the memory-only host the SDK begins on.
  EXPECT_EQ(tolvex_host_start((directory() / "missing.json").c_str(), 1), TOLVEX_HOST_BAD_SETTINGS);
  iosPushLog("before the start");
  // The returned text belongs to the caller, so it is freed even though only the call matters
  // here.
  free(iosGetUser());
  startHost(true);
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
  const auto logins = sandbox->receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), 1U);
  std::ifstream keychainFile(directory() / "data" / "keychain.json");
  // With exceptions off, a missing or broken file parses to a discarded value, which the next
  // assertion reports instead of a throw ending the test.
  const auto keychain = nlohmann::json::parse(keychainFile, nullptr, false);
  ASSERT_TRUE(keychain.is_object() && keychain.contains("uuid")) << keychain.dump();
  // Had an earlier call fixed an identifier in memory, the login would carry that one and differ
  // from the uuid in the file.
  EXPECT_EQ(logins[0]["pDeviceId"], keychain["uuid"]) << "the identifier kept on the device";
}

TEST_F(HostStartTest, EveryResultHasAText) {
  EXPECT_STREQ(tolvex_result_text(TOLVEX_HOST_STARTED), "started");
  // Each named failure needs a text of its own kind: neither empty nor the fallback that an
  // unlisted number such as 99 gets.
  for (const int result : {TOLVEX_HOST_BAD_SETTINGS, TOLVEX_HOST_ALREADY_STARTED, TOLVEX_HOST_NO_HOST,
                           TOLVEX_HOST_DATA_UNWRITABLE, TOLVEX_HOST_NO_RESOURCES}) {
    const std::string text = tolvex_result_text(result);
    EXPECT_FALSE(text.empty() || text == "unknown result") << result;
  }
  EXPECT_STREQ(tolvex_result_text(99), "unknown result");
}

TEST_F(HostStartTest, WithoutAResourcesSettingTheSDKsOwnAreFoundAndItsScreensShow) {
  // A null here makes settingsText drop the resourcesDir it would otherwise write, so the host has
  // to find the folder itself.
  extraSettings["resourcesDir"] = nullptr;
  startHost(false);
  EXPECT_NE(logText().find("SDK Version : 0.8.6(1)"), std::string::npos) << "the version file is read";
  iosShowLoginPopup();
  // Polled, since the screen need not be up when the call returns; searching the dumped array
  // finds the name wherever it sits in an entry.
  ASSERT_TRUE(pumpUntil([] { return state()["screens"].dump().find("LoginView") != std::string::npos; }))
      << state().dump(2) << logText();
}

// Four ways to be unusable: an empty folder, a Views.json cut off in the middle, a valid one that
// defines no screens, and a folder that does not exist. All run in one process because a refused
// start leaves it free to try again.
TEST_F(HostStartTest, AResourcesFolderWithoutUsableScreensIsRefusedNamingIt) {
  const auto empty = directory() / "empty";
  std::filesystem::create_directories(empty);
  const auto broken = directory() / "broken";
  std::filesystem::create_directories(broken / "res.bundle");
  writeFile("broken/Views.json", R"({"LoginView": )");
  const auto noScreens = directory() / "no-screens";
  std::filesystem::create_directories(noScreens);
  writeFile("no-screens/Views.json", "{}");
  for (const auto& folder : {empty, broken, noScreens, directory() / "missing"}) {
    SCOPED_TRACE(folder.string());
    // Replaces the previous folder, and settings.json is rewritten from it on each turn.
    extraSettings["resourcesDir"] = folder.string();
    const auto settings = writeFile("settings.json", settingsText());
    EXPECT_EQ(tolvex_host_start(settings.c_str(), 1), TOLVEX_HOST_NO_RESOURCES);
    // The text for this result is not fixed: it names the folder of the latest refusal, so it has
    // to be read again after each start.
    EXPECT_NE(std::string(tolvex_result_text(TOLVEX_HOST_NO_RESOURCES)).find(folder.string()), std::string::npos)
        << tolvex_result_text(TOLVEX_HOST_NO_RESOURCES);
    // Only the newest line is searched, because the whole log would still hold the folders of
    // earlier turns.
    EXPECT_NE(lastLogMessage().find(folder.string()), std::string::npos) << lastLogMessage();
  }
  EXPECT_EQ(take(tolvex_headless_state()), "{}") << "no host was started";
}

TEST_F(HostStartTest, SettingsSetInCodeGoOverTheFilesUntilTheStart) {
  // Four refusals, each answering 1: an unknown key, an appId that climbs out of its folder, an
  // empty appId and a null key.
  EXPECT_EQ(tolvex_host_set_setting("colour", "blue"), 1);
  EXPECT_EQ(tolvex_host_set_setting("appId", "../elsewhere"), 1);
  EXPECT_EQ(tolvex_host_set_setting("appId", ""), 1);
  EXPECT_EQ(tolvex_host_set_setting(nullptr, "x"), 1);
  const auto fromCode = directory() / "from-code";
  // settingsText still writes a dataDir of its own, so the two values compete; whichever folder
  // receives Documents shows which one won.
  ASSERT_EQ(tolvex_host_set_setting("dataDir", fromCode.c_str()), 0);
  startHost(false);
  EXPECT_TRUE(std::filesystem::exists(fromCode / "Documents")) << "the data folder named in code";
  EXPECT_FALSE(std::filesystem::exists(directory() / "data" / "Documents")) << "not the file's";
  // "later" is an ordinary value, so the refusal here comes from the host already running.
  EXPECT_EQ(tolvex_host_set_setting("appId", "later"), 1) << "too late once started";
}

using PushTokenTest = BridgeTest;

TEST_F(PushTokenTest, TheHeadlessHostAnswersTheRegistrationSoALoginDoesNotWait) {
  startHost(true);
  // As on a device, the answer comes on the loop's next turn: by the next frame.
  tolvex_host_tick();
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
  // This line is logged when a login goes ahead without a token, as the next test shows; its
  // absence means the token arrived in time.
  EXPECT_EQ(logText().find("[login] pushToken is null."), std::string::npos) << logText();
  const auto logins = sandbox->receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), 1U);
  // The default turns a missing key into an empty text, which fails the size check below instead
  // of throwing.
  const std::string pushKey = logins[0].value("pPushKey", "");
  // Tokens are sent as hex, two characters a byte, so 64 characters stand for 32 bytes.
  EXPECT_EQ(pushKey.size(), 64U) << logins[0].dump();
  EXPECT_EQ(user()["pushToken"], pushKey);
}

TEST_F(PushTokenTest, AWithheldTokenMakesTheLoginWaitThenGoWithout) {
  // Has to run before iosInitSDK: once the SDK is initialised, the headless host answers the
  // registration on the next turn of the loop, and withholding would come too late.
  beforeInit = [] { ASSERT_EQ(tolvex_headless_set_push_token(nullptr, 0), 0); };
  startHost(true);
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
  EXPECT_NE(logText().find("[login] pushToken is null."), std::string::npos) << logText();
  const auto logins = sandbox->receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), 1U);
  // Without a token the key is left out altogether, not sent empty.
  EXPECT_FALSE(logins[0].contains("pPushKey")) << logins[0].dump();
}

TEST_F(PushTokenTest, AGivenTokenIsTheOneTheRegistrationAnswersWith) {
  beforeInit = [] {
    // The bytes be and ef come back as the lower-case text "beef" in the user record.
    const unsigned char token[] = {0xbe, 0xef};
    ASSERT_EQ(tolvex_headless_set_push_token(token, 2), 0);
  };
  startHost(false);
  // The record lacks the token until the loop has turned, so the default "" keeps the polling
  // going.
  ASSERT_TRUE(pumpUntil([] { return user().value("pushToken", "") == "beef"; })) << user().dump();
}

using MessageQueueTest = BridgeTest;

// iosLogout with no platform type raises didFailedLogout inside the call:
// a message the test can cause at will.
TEST_F(MessageQueueTest, MessagesWaitForAPumpAndForAHandler) {
  startHost(false);
  // startHost has already registered the handler, so it is taken off again to leave the queue
  // without a receiver.
  tolvex_host_set_message_handler(nullptr, nullptr);
  EXPECT_TRUE(iosLogout());
  tolvex_host_tick();
  tolvex_host_run_for(0.05);
  // Neither kind of pump drops a message for want of a handler; it stays queued.
  EXPECT_TRUE(messages.empty());

  registerHandler();
  EXPECT_TRUE(messages.empty()) << "registering delivers nothing by itself";
  EXPECT_TRUE(iosLogout());
  EXPECT_TRUE(messages.empty()) << "never inside an SDK call";
  tolvex_host_tick();
  // Two entries: the logout made while no handler was set, kept until now, and the one made after
  // registering.
  EXPECT_EQ(messages, (std::vector<Message>{{"TolvexListener", "didFailedLogout", ""},
                                           {"TolvexListener", "didFailedLogout", ""}}));

  messages.clear();
  EXPECT_TRUE(iosLogout());
  tolvex_host_run_for(0.05);
  EXPECT_EQ(messages.size(), 1U) << "run_for delivers too";
}

// Delivery covers only what was queued when the pump began, so a handler that keeps causing
// messages cannot hold a single pump for ever.
TEST_F(MessageQueueTest, AMessageAHandlerCausesWaitsForTheNextPump) {
  startHost(false);
  bool again = true;
  onMessage = [&again](const Message&) {
    // exchange answers true once and leaves false behind, so the first message causes exactly one
    // more and the second causes none.
    if (std::exchange(again, false)) iosLogout();
  };
  iosLogout();
  tolvex_host_tick();
  EXPECT_EQ(messages.size(), 1U);
  tolvex_host_tick();
  EXPECT_EQ(messages.size(), 2U);
}

TEST_F(MessageQueueTest, AHandlerThatUnregistersItselfKeepsTheRestQueued) {
  startHost(false);
  // Runs inside the delivery of the first message, so the host must notice the missing handler
  // before it hands over the second.
  onMessage = [](const Message&) { tolvex_host_set_message_handler(nullptr, nullptr); };
  iosLogout();
  iosLogout();
  iosLogout();
  tolvex_host_tick();
  EXPECT_EQ(messages.size(), 1U);
  // Cleared before registering again; otherwise the next message would take the handler off once
  // more and leave the third in the queue.
  onMessage = nullptr;
  registerHandler();
  tolvex_host_tick();
  // One from the first pump and the two that were kept: nothing lost, nothing delivered twice.
  EXPECT_EQ(messages.size(), 3U);
}

TEST_F(MessageQueueTest, WillTerminateSendsDidTerminateAppWithAnEmptyText) {
  startHost(false);
  tolvex_host_will_terminate();
  // The event only queues its message, so an application must pump once more after it to hear of
  // the end.
  EXPECT_TRUE(messages.empty());
  tolvex_host_tick();
  EXPECT_EQ(messages, (std::vector<Message>{{"TolvexListener", "didTerminateApp", ""}}));
}

using HeadlessDriverTest = BridgeTest;

TEST_F(HeadlessDriverTest, DriversAnswerNonZeroWhenThereIsNothingToActOn) {
  startHost(false);
  // No sign-in has been started yet, so even a well-formed success has nothing to finish.
  EXPECT_NE(tolvex_headless_signin_finish("facebook", "success", R"({"accessToken": "t"})"), 0);
  EXPECT_NE(tolvex_headless_signin_finish("google", "cancel", nullptr), 0);
  EXPECT_NE(tolvex_headless_press("Nowhere", "pushClose:"), 0);
  EXPECT_NE(tolvex_headless_press(nullptr, nullptr), 0);
  EXPECT_NE(tolvex_headless_alert_press("OK"), 0);

  iosPushLog("before the sign-in");
  tolvex_host_register_push_token(reinterpret_cast<const unsigned char*>("\xc0\xff\xee\x42"), 4);
  EXPECT_EQ(iosLogin(0), 0);
  // The sign-in becomes pending only once the loop has run, so the refusals below would prove
  // little without this wait.
  ASSERT_TRUE(waitForPendingSignIn("facebook")) << state().dump(2) << logText();
  // Each of these leaves the sign-in pending.
  EXPECT_NE(tolvex_headless_signin_finish("twitter", "success", "{}"), 0);
  // In order: an outcome that is not known, a profile cut off in the middle, a profile that is not
  // an object, and a valid cancel for a provider with nothing pending.
  EXPECT_NE(tolvex_headless_signin_finish("facebook", "maybe", "{}"), 0);
  EXPECT_NE(tolvex_headless_signin_finish("facebook", "success", R"({"accessToken": )"), 0);
  EXPECT_NE(tolvex_headless_signin_finish("facebook", "success", "[]"), 0);
  EXPECT_NE(tolvex_headless_signin_finish("google", "cancel", nullptr), 0);
  ASSERT_TRUE(waitForPendingSignIn("facebook")) << state().dump(2) << logText();
  // Messages arrive only through a pump, so the loop is run before claiming that none was sent.
  tolvex_host_run_for(0.1);
  EXPECT_TRUE(messages.empty());

  EXPECT_EQ(tolvex_headless_signin_finish("facebook", "cancel", nullptr), 0);
  ASSERT_TRUE(waitForMessage("didFailedLogin"));
  // Comparing the whole list also shows that the cancel is reported once and that no refused call
  // left a message behind.
  EXPECT_EQ(messages, (std::vector<Message>{{"TolvexListener", "didFailedLogin", "-1002"}}));
  EXPECT_TRUE(state()["pendingSignIns"].empty());
}

TEST_F(HeadlessDriverTest, TheLogViewerIsPresentedOnTheRootAndClosedByItsAction) {
  startHost(false);
  iosPushLog("shown in the viewer");

  iosShowLogViewer();
  const auto screens = state()["screens"];
  // The game's root is not listed as a screen itself; it appears only as the presenter.
  ASSERT_EQ(screens.size(), 1U) << screens.dump(2);
  EXPECT_EQ(screens[0]["identifier"], "LogViewer");
  EXPECT_EQ(screens[0]["presentedBy"], "GameRoot");
  EXPECT_NE(screens[0]["controls"]["textviewLog"]["text"].get<std::string>().find("shown in the viewer"),
            std::string::npos);
  // Laid out as the definition says, in a portrait window: the last quarter of the bar at its top.
  const nlohmann::json closeFrame = {390 * 0.75 + 2, 8, 390 * 0.25 - 10, 36};
  // In numbers the frame is x 294.5, y 8, width 87.5 and height 36. frame is relative to the
  // container and windowFrame to the window, so they agree only for a container at the origin.
  EXPECT_EQ(screens[0]["controls"]["buttonClose"]["frame"], closeFrame);
  EXPECT_EQ(screens[0]["controls"]["buttonClose"]["windowFrame"], closeFrame) << "the bar lies at the window's origin";

  // An action the screen does not have is refused and leaves the screen up, as the successful
  // close right after shows.
  EXPECT_NE(tolvex_headless_press("LogViewer", "pushNothing:"), 0);
  EXPECT_EQ(tolvex_headless_press("LogViewer", "pushClose:"), 0);
  EXPECT_TRUE(state()["screens"].empty());
  // The same press fails now because its screen is gone.
  EXPECT_NE(tolvex_headless_press("LogViewer", "pushClose:"), 0);
}

TEST_F(HeadlessDriverTest, TheWindowTakesTheSizeGivenTurnsWithItsShapeAndScrollsWhatHasNoRoom) {
  startHost(false);
  // Reads the state afresh on every call and returns a copy, so no check looks at an old snapshot
  // or into a destroyed temporary.
  const auto window = [] { return state()["window"]; };
  // Looks only at the first screen, so it holds as long as AgreementView is the one showing.
  const auto control = [](const char* name) {
    return state()["screens"][0]["controls"][name];
  };
  // Counts the log lines that mark a turn. The log only grows, so the test compares two counts
  // rather than expecting a fixed number.
  const auto turns = [] {
    std::size_t count = 0;
    for (std::size_t at = logText().find("[updateOrientation]]"); at != std::string::npos;
         at = logText().find("[updateOrientation]]", at + 1)) {
      ++count;
    }
    return count;
  };
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Zero, negative, NaN and infinite values, in the size or the scale, must each be refused; the
  // two checks after the loop show that none of them altered the window.
  for (const auto& [width, height, scale] : std::vector<std::array<double, 3>>{
           {0, 390, 1}, {844, -1, 1}, {844, 390, 0}, {kNaN, 390, 1}, {844, std::numeric_limits<double>::infinity(), 1}}) {
    EXPECT_NE(tolvex_headless_set_window_size(width, height, scale), 0) << width << "x" << height << "@" << scale;
  }
  EXPECT_EQ(window()["size"], nlohmann::json({390, 844})) << "the phone's window, upright";
  EXPECT_EQ(window()["scale"], 1);

  iosShowAgreementView();
  ASSERT_FALSE(control("viewVertical")["hidden"].get<bool>());
  // Taken after the screen is up, so that only turns caused by resizing are counted.
  const std::size_t turnsBefore = turns();
  ASSERT_EQ(tolvex_headless_set_window_size(844, 390, 2), 0);
  EXPECT_EQ(window()["size"], nlohmann::json({844, 390}));
  EXPECT_EQ(window()["scale"], 2);
  EXPECT_EQ(window()["orientation"], "landscapeRight");
  EXPECT_EQ(window()["deviceOrientation"], 3);
  EXPECT_FALSE(control("viewHorizontal")["hidden"].get<bool>()) << "the screen heard of the turn";
  // Smaller, still landscape: laid out anew, but no turn to tell of.
  ASSERT_EQ(tolvex_headless_set_window_size(480, 320, 1), 0);
  // Two resizes but one turn: 390x844 to 844x390 changes the shape, while 844x390 to 480x320 stays
  // wider than high.
  EXPECT_EQ(turns(), turnsBefore + 1);

  // The landscape set's items scroll in 320 points; its agree button does not.
  const nlohmann::json scroll = control("scrollPanelH");
  // Without content taller than its frame there would be nothing to scroll and the checks below
  // would prove nothing.
  ASSERT_GT(scroll["contentSize"][1].get<double>(), scroll["frame"][3].get<double>());
  // The largest offset possible: content height less visible height.
  const double range = scroll["contentSize"][1].get<double>() - scroll["frame"][3].get<double>();
  // Taken before scrolling, as the positions to compare with afterwards.
  const nlohmann::json selectAll = control("buttonSelectAllH")["windowFrame"];
  const nlohmann::json selectAllInContent = control("buttonSelectAllH")["frame"];
  const nlohmann::json agree = control("buttonAgreeAllH")["windowFrame"];
  EXPECT_NE(tolvex_headless_set_scroll_offset("AgreementView", "buttonAgreeAllH", 0, 10), 0) << "no scroll container";
  EXPECT_NE(tolvex_headless_set_scroll_offset("Nowhere", "scrollPanelH", 0, 10), 0);
  EXPECT_NE(tolvex_headless_set_scroll_offset("AgreementView", "scrollPanelH", 0, kNaN), 0);
  // Both values lie outside the range and are accepted but limited: -5 becomes 0 and 1000 becomes
  // range. Only a NaN, a wrong control or a wrong screen is refused.
  ASSERT_EQ(tolvex_headless_set_scroll_offset("AgreementView", "scrollPanelH", -5, 1000), 0);
  EXPECT_EQ(control("scrollPanelH")["contentOffset"], nlohmann::json({0, range})) << "as far as it goes";
  EXPECT_EQ(control("buttonSelectAllH")["frame"], selectAllInContent) << "in the content, which moved";
  // Scrolling down by range lifts the button by the same amount in the window, while its place in
  // the content stays put.
  EXPECT_EQ(control("buttonSelectAllH")["windowFrame"][1].get<double>(), selectAll[1].get<double>() - range);
  // The agree button lies outside the scroll container, so it must not move.
  EXPECT_EQ(control("buttonAgreeAllH")["windowFrame"], agree);

  // Turned upright: width and height trade places, and the portrait set shows.
  tolvex_headless_set_orientation(1, 1);
  // The last size, 480x320, with its sides exchanged.
  EXPECT_EQ(window()["size"], nlohmann::json({320, 480}));
  EXPECT_FALSE(control("viewVertical")["hidden"].get<bool>());
}

TEST_F(HeadlessDriverTest, TheNetworkCheckIsTheSystemsUntilScripted) {
  // An empty host can be reached by no route: the system's check answers "not reachable".
  extraSettings["reachabilityHost"] = "";
  startHost(true);
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFailedLogin")) << logText();
  EXPECT_EQ(messages.back().text, std::to_string(TOLVEX_LOGIN_FAILED_NO_NETWORK));
  // The network check comes first: a login that fails it sends no request at all.
  EXPECT_TRUE(sandbox->receivedBodies("/v1/login.aspx").empty());

  // 3 and -2 lie just outside the accepted values; 1 scripts a reachable network and -1 hands the
  // question back to the system.
  EXPECT_NE(tolvex_headless_set_reachability(3), 0);
  EXPECT_NE(tolvex_headless_set_reachability(-2), 0);
  EXPECT_EQ(tolvex_headless_set_reachability(1), 0);
  // Cleared so that the wait and the checks below concern this login alone.
  messages.clear();
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
  // One request in total, so the failed attempt before it added none.
  EXPECT_EQ(sandbox->receivedBodies("/v1/login.aspx").size(), 1U);

  EXPECT_EQ(tolvex_headless_set_reachability(-1), 0);
  messages.clear();
  iosLogin(TOLVEX_PLATFORM_GUEST);
  ASSERT_TRUE(waitForMessage("didFailedLogin")) << logText();
  // The empty host is still set, so failing again shows that -1 really removed the scripted
  // answer.
  EXPECT_EQ(messages.back().text, std::to_string(TOLVEX_LOGIN_FAILED_NO_NETWORK));
}

}  // namespace
}  // namespace tolvex::bridgetest
