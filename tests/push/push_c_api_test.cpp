// Push through the C functions alone, as an engine drives it: the headless
// host's notifications and routing, and the desktop host on the sandbox's
// push channel and a mock notification service on a private session bus.
#include <stdlib.h>

#include <gmock/gmock.h>
#include <httplib.h>

#include <regex>

#include "bridge_env.h"
#include "notification_bus.h"

namespace tolvex::pushtest {
namespace {

using bridgetest::BridgeTest;
using bridgetest::Message;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The two payloads the tests share: an "app" link is handed to the game as a message, a "web" link
// goes to the browser.
constexpr const char* kAppPayload = R"({"aps": {"alert": "A gift"}, "linktype": "app", "linkurl": "game://gift/1"})";
constexpr const char* kWebPayload = R"({"linktype": "web", "linkurl": "https://example.com/event"})";

// Pumps for a moment of real time, so that what should not happen would have.
void settle() { tolvex_host_run_for(0.3); }

class PushCTest : public BridgeTest {
 protected:
  // Searches the whole record, since initialising or logging in may raise messages of its own. A
  // look at messages.back() would see only the latest.
  static bool hasMessage(const std::string& method) {
    for (const Message& message : messages) {
      if (message.method == method) return true;
    }
    return false;
  }
};

TEST_F(PushCTest, AScheduledNotificationShowsItsFireTimeAndIsDeliveredWhenDue) {
  ASSERT_NO_FATAL_FAILURE(startHost(false));
  iosSendLocalPushNotificationWithSound(1, "Your energy is full", "chime");
  // A copy taken at this moment; the later checks call state() again to see the change from
  // scheduled to delivered to opened.
  const auto scheduled = state()["notifications"]["scheduled"];
  ASSERT_EQ(scheduled.size(), 1U) << state().dump(2);
  EXPECT_EQ(scheduled[0]["alertBody"], "Your energy is full");
  EXPECT_EQ(scheduled[0]["soundName"], "chime");
  EXPECT_EQ(scheduled[0]["applicationIconBadgeNumber"], 0);
  EXPECT_GT(scheduled[0]["fireTime"].get<double>(), 0);
  EXPECT_EQ(scheduled[0]["state"], "scheduled");
  // Zero is success for this call, so anything else means the opening was refused. A notification
  // can be opened only once it has been delivered.
  EXPECT_NE(tolvex_headless_notification_open(0), 0) << "not due yet";

  ASSERT_TRUE(pumpUntil([] { return state()["notifications"]["scheduled"][0]["state"] == "delivered"; }));
  EXPECT_EQ(tolvex_headless_notification_open(0), 0);
  EXPECT_THAT(logText(), HasSubstr(R"(didReceiveLocalNotification : {"alertBody":"Your energy is full")"));
  EXPECT_EQ(state()["notifications"]["scheduled"][0]["state"], "opened");
  // Index 0 has been opened already, 1 is past the end and -1 lies before the beginning; each has
  // to be refused rather than looked up.
  for (const int index : {0, 1, -1}) EXPECT_NE(tolvex_headless_notification_open(index), 0) << index;
  settle();
  EXPECT_THAT(messages, IsEmpty()) << "a local notification raises nothing";
}

// A null text from C is a missing one: no message schedules nothing, no sound is silence.
TEST_F(PushCTest, ANullMessageSchedulesNothingAndANullSoundIsSilent) {
  ASSERT_NO_FATAL_FAILURE(startHost(false));
  iosSendLocalPushNotification(5, nullptr);
  iosSendLocalPushNotificationWithSound(5, nullptr, "chime");
  EXPECT_THAT(state()["notifications"]["scheduled"], IsEmpty());
  // The call is logged even though nothing gets scheduled, with the null message written as
  // "(null)".
  EXPECT_THAT(logText(), HasSubstr("[sendNotification] interval : 5.000000, message : (null)"));

  iosSendLocalPushNotificationWithSound(5, "quiet", nullptr);
  // The variant without a sound argument means the default sound, whereas a null passed to the
  // other one means silence. The two entries checked below show the difference.
  iosSendLocalPushNotification(5, "");
  const auto scheduled = state()["notifications"]["scheduled"];
  ASSERT_EQ(scheduled.size(), 2U) << state().dump(2);
  EXPECT_EQ(scheduled[0]["alertBody"], "quiet");
  EXPECT_TRUE(scheduled[0]["soundName"].is_null()) << scheduled[0].dump();
  EXPECT_EQ(scheduled[1]["alertBody"], "") << "an empty message is a message";
  EXPECT_EQ(scheduled[1]["soundName"], "default");
}

TEST_F(PushCTest, AnAppPayloadRaisesDidReceivePushUrlOnlyWhenItComesWhileNotActive) {
  ASSERT_NO_FATAL_FAILURE(startHost(false));
  // Coming back to the foreground does not make the application active at once. A payload in that
  // gap still counts as one the player came in by, so it is routed.
  tolvex_host_enter_background();
  tolvex_host_enter_foreground();
  tolvex_host_receive_notification(kAppPayload);  // within the second after coming back
  ASSERT_TRUE(waitForMessage("didReceivePushUrl")) << logText();
  EXPECT_EQ(messages.back(), (Message{"TolvexListener", "didReceivePushUrl", "game://gift/1"}));

  // The gap has to be over before the second payload, or it would be routed like the first. The
  // log line is the sign to wait for.
  ASSERT_TRUE(pumpUntil([] { return logText().find("application is active now.") != std::string::npos; }));
  // Drops the message from the first payload, so that an empty record afterwards speaks for the
  // second alone.
  messages.clear();
  tolvex_host_receive_notification(kAppPayload);
  settle();
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(logText(), HasSubstr("receiveNotification - app : app is active."));
}

TEST_F(PushCTest, AWebPayloadOpensItsAddressOnlyWhenNotActive) {
  ASSERT_NO_FATAL_FAILURE(startHost(false));
  // The game is active here, so the link must not pull the player out to the browser.
  tolvex_host_receive_notification(kWebPayload);
  settle();
  EXPECT_THAT(state()["openedURLs"], IsEmpty());
  tolvex_host_enter_background();
  // Sent ahead of the good link: once the good one has been opened, this one has had its turn, and
  // the list must hold the good address alone.
  tolvex_host_receive_notification(R"({"linktype": "web", "linkurl": "example.com/no-scheme"})");
  tolvex_host_receive_notification(kWebPayload);
  ASSERT_TRUE(pumpUntil([] { return !state()["openedURLs"].empty(); }));
  settle();
  EXPECT_EQ(state()["openedURLs"], nlohmann::json({"https://example.com/event"}));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(PushCTest, MalformedPayloadsAndTokensFromCRouteAndStoreNothing) {
  ASSERT_NO_FATAL_FAILURE(startHost(false));
  // The bytes become two lower-case hex digits each, so 0a keeps its leading zero and the token
  // reads "0aff10".
  const unsigned char token[] = {0x0a, 0xff, 0x10};
  tolvex_host_register_push_token(token, 3);
  ASSERT_EQ(user()["pushToken"], "0aff10");
  // A null pointer with a length must not be read, and a zero or negative length must not be taken
  // as a size. Each leaves the stored token as it was.
  tolvex_host_register_push_token(nullptr, 8);
  tolvex_host_register_push_token(token, 0);
  tolvex_host_register_push_token(token, -2);
  EXPECT_EQ(user()["pushToken"], "0aff10") << "a missing or empty token changes nothing";

  // In the background a good payload would be routed. Without this step, the silence checked below
  // could come merely from the game being active.
  tolvex_host_enter_background();
  // Brackets that open 100000 levels and never close. The payload must be refused like other bad
  // text, without using up the stack.
  const std::string deeplyNested(100000, '[');
  const std::vector<const char*> notObjects = {nullptr, "", "garbage", "[]", "\"text\"", deeplyNested.c_str(),
                                               R"({"linktype": "app", "linkurl": "\ud800"})"};
  for (const char* payload : notObjects) tolvex_host_receive_notification(payload);
  // These are proper objects, so they get past the parser. What stops them is a link type or
  // address that is missing, null, of the wrong type, or of a scheme that is not for the web.
  const std::vector<const char*> unrouted = {
      R"({"linktype": 5, "linkurl": "game://x"})",   R"({"linktype": "app", "linkurl": 7})",
      R"({"linktype": "app"})",                      R"({"linkurl": "https://example.com"})",
      R"({"linktype": "web", "linkurl": null})",     R"({"linktype": "web", "linkurl": "ftp://example.com"})",
      R"({"linktype": ["app"], "linkurl": "game://x"})"};
  for (const char* payload : unrouted) tolvex_host_receive_notification(payload);
  settle();
  EXPECT_THAT(messages, IsEmpty());
  EXPECT_THAT(state()["openedURLs"], IsEmpty());
  const std::string log = logText();
  std::size_t refused = 0;
  // Counts the refusals in the log; stepping on by one after a hit keeps find() from returning the
  // same place again.
  for (std::size_t at = 0; (at = log.find("payload is not a JSON object.", at)) != std::string::npos; ++at) ++refused;
  // One refusal for each of the seven payloads that are not objects. The unrouted ones must not
  // add to the number, as they did parse.
  EXPECT_EQ(refused, notObjects.size()) << log;
  EXPECT_THAT(log, Not(HasSubstr("receiveNotification - ")));
}

// The player opened the game through the notification: routed as opened, once
// the game has initialised the SDK, and only once.
TEST_F(PushCTest, ALaunchWithANotificationIsRoutedOnceTheSdkIsInitialised) {
  const auto settings = writeFile("settings.json", settingsText());
  ASSERT_EQ(tolvex_host_start_with_notification(settings.c_str(), 1, kAppPayload), 0);
  // The handler is in place before the SDK is, so the silence checked next comes from the routing
  // being held back and not from nobody listening.
  registerHandler();
  EXPECT_THAT(logText(), HasSubstr(R"([openLaunchNotification] userInfo : {"aps":{"alert":"A gift"})"));
  settle();
  EXPECT_FALSE(hasMessage("didReceivePushUrl")) << "nobody to route it to yet";
  iosSetGameRootViewController();
  // Initialising releases the notification that was held. It is routed although the game is
  // active, because it counts as opened by the player, unlike a payload that arrives during play.
  iosInitSDK("10001", -1);
  ASSERT_TRUE(waitForMessage("didReceivePushUrl")) << logText();
  EXPECT_EQ(messages.back(), (Message{"TolvexListener", "didReceivePushUrl", "game://gift/1"}));
  EXPECT_THAT(logText(), HasSubstr("receiveNotification - opened by the player."));
  messages.clear();
  // A second initialisation must find nothing left to route.
  iosInitSDK("10001", -1);
  settle();
  EXPECT_FALSE(hasMessage("didReceivePushUrl")) << "routed once";
}

TEST_F(PushCTest, ALaunchNotificationThatIsNotAnObjectIsLoggedAndLeftOut) {
  const auto settings = writeFile("settings.json", settingsText());
  // The payload is valid JSON but an array. The start itself still succeeds; only the notification
  // is left out.
  ASSERT_EQ(tolvex_host_start_with_notification(settings.c_str(), 1, "[\"linktype\"]"), 0);
  EXPECT_THAT(logText(), HasSubstr("payload is not a JSON object; starting without it."));
  EXPECT_THAT(logText(), Not(HasSubstr("[receiveNotification]")));
  EXPECT_THAT(logText(), Not(HasSubstr("[openLaunchNotification]")));
}

// The desktop host with the sandbox's push channel and a mock notification
// service, both the test's own.
class DesktopPushCTest : public PushCTest {
 protected:
  void SetUp() override {
    PushCTest::SetUp();
    // Must come before startDesktop(), which creates the host that will look for a session bus.
    bus.becomeTheSessionBus();
    sandbox = std::make_unique<testing::SandboxProcess>();
    std::string error;
    ASSERT_TRUE(sandbox->start(&error)) << error;
    // Settings are written to the file by startDesktop(), so the address has to be added before
    // that, and the sandbox must be running to have one.
    extraSettings["pushChannelURL"] = sandbox->baseURL() + "/dev/push";
    // The desktop's browser is a script that writes down what it was given.
    opened = writeFile("opened", "");
    // Each call appends its first argument as a line, so the file shows both what was opened and
    // how often. A test that expects one address would see a second opening as a second line.
    const auto opener = writeFile("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    // The script's directory goes in front so that it is found before a real xdg-open; the rest of
    // the path stays, as the script's shell tools may be needed.
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (opener.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }

  [[nodiscard]] std::string openedText() const { return testing::readFile(opened); }

  // A fatal assertion in here ends only this function, which is why tests call it inside
  // ASSERT_NO_FATAL_FAILURE.
  void startDesktop() {
    const auto settings = writeFile("settings.json", settingsText());
    ASSERT_EQ(tolvex_host_start(settings.c_str(), 0), 0) << logText();
    registerHandler();
    iosSetGameRootViewController();
    iosInitSDK("10001", -1);
  }

  // Gives back the HTTP status, 200 when the sandbox took the push.
  int sendPush(const nlohmann::json& body) const { return sandbox->sendPush(body); }

  // Stands before the service, which keeps a reference to it: built first, destroyed last.
  PrivateSessionBus bus;
  NotificationService service{bus, NotificationService::Kind::mock, "body actions sound"};
  std::filesystem::path opened;
};

TEST_F(DesktopPushCTest, TheLoginsWaitFindsTheChannelsTokenAndAPushReachesTheRunningGame) {
  ASSERT_NO_FATAL_FAILURE(startDesktop());
  iosLogin(1000);  // before the token came: the login waits two seconds for it
  ASSERT_TRUE(waitForMessage("didFinishedLogin")) << logText();
  // The login did start without a token, so the key found in its request below can only have come
  // in while it waited.
  EXPECT_THAT(logText(), HasSubstr("[login] pushToken is null."));
  const auto logins = sandbox->receivedBodies("/v1/login.aspx");
  ASSERT_EQ(logins.size(), 1U);
  // A missing key reads as an empty string, which fails the pattern below with the request printed
  // instead of throwing.
  const std::string pushKey = logins[0].value("pPushKey", "");
  EXPECT_TRUE(std::regex_match(pushKey, std::regex("[0-9a-f]{64}"))) << logins[0].dump();
  EXPECT_EQ(user()["pushToken"], pushKey);
  EXPECT_THAT(logText(), Not(HasSubstr(pushKey))) << "the token is masked in the log";

  // Shown on the desktop, and routed only when the player opens it.
  tolvex_host_enter_background();
  // Addressed to the player and not to a token: the sandbox finds the device by the user key.
  ASSERT_EQ(sendPush({{"userKey", user()["platformUID"]},
                      {"payload", {{"aps", {{"alert", "A gift"}}}, {"linktype", "app"}, {"linkurl", "game://gift/2"}}}}),
            200);
  ASSERT_TRUE(pumpUntil([&] { return !service.notifyCalls().empty(); })) << logText();
  EXPECT_THAT(service.notifyCalls().front(), HasSubstr(R"("tolvex_push_c_api_tests" "A gift" ["default", "Open"])"));
  EXPECT_THAT(logText(), HasSubstr(R"(willPresentRemoteNotification : {"aps":{"alert":"A gift"})"));
  // Time for a wrong routing to happen: arriving in the background is not enough, the player has
  // to open the notification.
  settle();
  EXPECT_FALSE(hasMessage("didReceivePushUrl")) << "in the background, yet nobody opened it";
  // The first notification the mock was given has the id 1.
  service.emitActionInvoked(1, "default");
  ASSERT_TRUE(waitForMessage("didReceivePushUrl")) << logText();
  EXPECT_EQ(messages.back(), (Message{"TolvexListener", "didReceivePushUrl", "game://gift/2"}));
  EXPECT_THAT(logText(), HasSubstr(R"(didOpenRemoteNotification : {"aps":{"alert":"A gift"})"));
}

// Anyone who reaches the channel may send a web link: it goes to the browser
// only when the player opens the notification, and only a web address.
TEST_F(DesktopPushCTest, AWebPushOpensTheBrowserOnlyWhenThePlayerOpensIt) {
  ASSERT_NO_FATAL_FAILURE(startDesktop());
  ASSERT_TRUE(pumpUntil([] { return user()["pushToken"].is_string() && user()["pushToken"] != ""; })) << logText();
  const std::string token = user()["pushToken"];
  for (const char* link : {"file:///etc/passwd#http://x", "https://example.com/event"}) {
    ASSERT_EQ(sendPush({{"token", token}, {"payload", {{"linktype", "web"}, {"linkurl", link}}}}), 200);
  }
  // Both are shown, even the one with the bad link and though neither carries an alert text. The
  // address is judged when the notification is opened.
  ASSERT_TRUE(pumpUntil([&] { return service.notifyCalls().size() == 2; })) << logText();
  settle();
  EXPECT_EQ(openedText(), "") << "nobody opened either";
  // The bad link is opened first, so by the time the good one reaches the browser script the other
  // has been dealt with, and the file must hold a single line.
  service.emitActionInvoked(1, "default");
  service.emitActionInvoked(2, "default");
  ASSERT_TRUE(pumpUntil([&] { return !openedText().empty(); })) << logText();
  settle();
  EXPECT_EQ(openedText(), "https://example.com/event\n");
  EXPECT_THAT(logText(), HasSubstr("[parseNotification] the web link is not a web address : file:///etc/passwd#http://x"));
}

TEST_F(DesktopPushCTest, ALocalNotificationIsShownByTheServiceAndOpensIntoTheGame) {
  ASSERT_NO_FATAL_FAILURE(startDesktop());
  // An interval of 0 is due at once. The sound gets its name in the call below because this
  // fixture's service announces "sound".
  iosSendLocalPushNotificationWithSound(0, "Your energy is full", "bell");
  ASSERT_TRUE(pumpUntil([&] { return !service.notifyCalls().empty(); })) << logText();
  // Without an "appId" setting the application is named after the program.
  EXPECT_THAT(service.notifyCalls().front(),
              HasSubstr(R"("tolvex_push_c_api_tests" "Your energy is full" ["default", "Open"] {"sound-name": "bell"} -1)"));
  service.emitActionInvoked(1, "default");
  // The opening comes over the bus and is handled on the host's loop, so the log line appears only
  // while that is being pumped.
  ASSERT_TRUE(pumpUntil([] { return logText().find("[receiveLocalNotification] notification : ") != std::string::npos; }));
  EXPECT_THAT(logText(), HasSubstr(R"(didReceiveLocalNotification : {"alertBody":"Your energy is full")"));
}

TEST_F(DesktopPushCTest, ALauncherStartsTheGameWithTheNotificationTheUserOpened) {
  // Has to be set before the host starts. It is removed again after the start.
  ASSERT_EQ(::setenv("TOLVEX_LAUNCH_NOTIFICATION", kWebPayload, 1), 0);
  ASSERT_NO_FATAL_FAILURE(startDesktop());
  ::unsetenv("TOLVEX_LAUNCH_NOTIFICATION");
  // Nobody clicks here and the game is not in the background. The link opens because a launch
  // notification counts as opened already, where the same payload during play would open nothing.
  ASSERT_TRUE(pumpUntil([&] { return !openedText().empty(); })) << logText();
  EXPECT_EQ(openedText(), "https://example.com/event\n");
  EXPECT_THAT(logText(), HasSubstr(R"([openLaunchNotification] userInfo : {"linktype":"web")"));
}

}  // namespace
}  // namespace tolvex::pushtest
