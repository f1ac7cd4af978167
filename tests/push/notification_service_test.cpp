// Desktop notifications through the freedesktop notification service on a
// private session bus: a mock service, one that never answers, none at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>

#include "notification_bus.h"
#include "scratch_files.h"
#include "tolvex/desktop/desktop_notifications.h"
#include "tolvex/common/file_keychain_store.h"
#include "tolvex/linux/freedesktop_notifications.h"
#include "tolvex/linux/linux_wall_clock.h"
#include "tolvex/linux/poll_run_loop.h"

namespace tolvex::pushtest {
namespace {

using linux_host::DesktopNotification;
using linux_host::FreedesktopNotifications;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The process's session bus is a private one (GLib reads the address once
// per process: each test runs in a process of its own).
class NotificationServiceTest : public ::testing::Test {
 protected:
  // The fixture's members are built before SetUp runs, so the bus is up and has its address by
  // now. The switch has to come before a test calls notifier(), since the address is read once and
  // then kept.
  void SetUp() override { bus.becomeTheSessionBus(); }

  // The warning callback captures the fixture, so the notifier must not outlive it. Each test
  // holds it in a local, which is gone before the members are.
  std::unique_ptr<FreedesktopNotifications> notifier(std::chrono::milliseconds timeout = 2000ms) {
    return std::make_unique<FreedesktopNotifications>(
        loop, FreedesktopNotifications::Options{"org.tolvex.sample", timeout},
        [this](const std::string& line) { warnings.push_back(line); });
  }
  // The limit keeps a condition that never comes true from hanging the test. The result tells
  // whether it held, so callers assert it before they look at anything that depends on it.
  bool pumpUntil(const std::function<bool()>& done) { return loop.runUntil(done, 15); }

  // Declared first, so it is built before the loop and outlives it.
  PrivateSessionBus bus;
  linux_host::PollRunLoop loop;
  std::vector<std::string> warnings;
};

TEST_F(NotificationServiceTest, ItIsShownAndOpenedByItsDefaultActionOnce) {
  // The "sound" capability matters here: it is what lets "bell" turn into the sound-name hint
  // expected below.
  const NotificationService service(bus, NotificationService::Kind::mock, "body actions sound");
  const auto shown = notifier();
  int opened = 0;
  shown->show({"org.tolvex.sample", "Your energy is full", "bell"}, [&opened] { ++opened; });
  // This wait does not run the loop, as the service object has no access to it. The Notify call
  // therefore has to get onto the bus without the loop's help.
  ASSERT_TRUE(service.waitForNotifyCalls(1, 10s));
  // The application id stands twice because it is both the sender's name and the summary here. The
  // 0 replaces no earlier notification, the empty string is the icon, and -1 leaves the expiry to
  // the service.
  EXPECT_THAT(service.notifyCalls(),
              ElementsAre(R"(Notify "org.tolvex.sample" 0 "" "org.tolvex.sample" "Your energy is full" )"
                          R"(["default", "Open"] {"sound-name": "bell"} -1)"));
  // Three signals go out and the count must end at 1: an action with another key, the default
  // action, and the default action once more.
  service.emitActionInvoked(1, "dismiss");
  service.emitActionInvoked(1, "default");
  ASSERT_TRUE(pumpUntil([&] { return opened > 0; }));
  service.emitActionInvoked(1, "default");
  // The second default signal needs time to arrive; without this the count would be read before it
  // could go wrong.
  loop.runFor(0.3);
  EXPECT_EQ(opened, 1);
  EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(NotificationServiceTest, ASoundIsNamedOnlyToAServiceThatPlaysThemAndSilenceIsAsked) {
  // No "sound" among the capabilities, so the "bell" of the first notification has to be dropped
  // and its hints come out empty.
  const NotificationService service(bus, NotificationService::Kind::mock, "body actions");
  const auto shown = notifier();
  shown->show({"app", "named", "bell"}, {});
  shown->show({"app", "default", ""}, {});
  // No sound at all differs from an empty name: nullopt asks the service for silence, while ""
  // sends no hint and leaves the service to its default.
  shown->show({"app", "silent", std::nullopt}, {});
  // 0xff cannot occur in UTF-8, and a D-Bus string must be UTF-8. The byte is expected as U+FFFD,
  // which is ef bf bd, with the text around it kept.
  shown->show({"app", "bad \xff text", ""}, {});
  // The calls are indexed below, so all four must have been logged first.
  ASSERT_TRUE(service.waitForNotifyCalls(4, 10s));
  const auto calls = service.notifyCalls();
  EXPECT_THAT(calls[0], HasSubstr(R"("named" ["default", "Open"] {} -1)"));
  EXPECT_THAT(calls[1], HasSubstr(R"("default" ["default", "Open"] {} -1)"));
  EXPECT_THAT(calls[2], HasSubstr(R"("silent" ["default", "Open"] {"suppress-sound": True} -1)"));
  EXPECT_THAT(calls[3], HasSubstr("\"bad \xef\xbf\xbd text\"")) << "not UTF-8: the byte is replaced";
}

TEST_F(NotificationServiceTest, AClosedNotificationOpensNothing) {
  const NotificationService service(bus, NotificationService::Kind::mock);
  const auto shown = notifier();
  int opened = 0;
  shown->show({"app", "first", ""}, [&opened] { ++opened; });
  // Adds 10 rather than 1, so that the sum tells who was opened: 1 is the first alone, 10 the
  // second alone, 11 both.
  shown->show({"app", "second", ""}, [&opened] { opened += 10; });
  ASSERT_TRUE(service.waitForNotifyCalls(2, 10s));
  // The first is closed before its action arrives, so the action finds nothing left to open. The
  // action for the second goes out last and doubles as the sign that the earlier signals have had
  // their turn.
  service.emitClosed(1);
  service.emitActionInvoked(1, "default");
  service.emitActionInvoked(2, "default");
  ASSERT_TRUE(pumpUntil([&] { return opened >= 10; }));
  loop.runFor(0.2);
  EXPECT_EQ(opened, 10) << "only the second, which was still shown";
}

TEST_F(NotificationServiceTest, AServiceThatNeverAnswersHoldsUpNothing) {
  const NotificationService service(bus, NotificationService::Kind::silent);
  // Kept short because the test waits it out; the number also comes back in the text of the
  // warning.
  const auto shown = notifier(300ms);
  shown->show({"app", "stuck", ""}, [] { ADD_FAILURE() << "a notification that was never shown was opened"; });
  bool ranMeanwhile = false;
  // Posted after show(). Had the unanswered call blocked the loop, this would run only after the
  // time-out, and the warning would already be there when it is checked.
  loop.post([&ranMeanwhile] { ranMeanwhile = true; });
  ASSERT_TRUE(pumpUntil([&] { return ranMeanwhile; }));
  EXPECT_THAT(warnings, IsEmpty()) << "the loop went on while the call was out";
  ASSERT_TRUE(pumpUntil([&] { return !warnings.empty(); }));
  EXPECT_THAT(warnings.front(), HasSubstr("did not answer within 300 ms"));
}

TEST_F(NotificationServiceTest, WithoutAServiceTheFailureIsReported) {
  // The bus is running but no service was started on it, so nobody owns the notification name.
  // That is a different failure from having no bus, and it has its own warning.
  const auto shown = notifier();
  shown->show({"app", "nobody", ""}, {});
  ASSERT_TRUE(pumpUntil([&] { return !warnings.empty(); }));
  EXPECT_THAT(warnings.front(), HasSubstr("the notification could not be shown"));
}

// Does without the fixture, whose private bus would be a working one. The address must be set
// before the first use of a bus in this process.
TEST(NotificationServiceWithoutBus, WithoutASessionBusTheFailureIsReported) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvex-bus", 1);
  linux_host::PollRunLoop loop;
  std::vector<std::string> warnings;
  // Declared after the loop and the warnings it refers to, so it is destroyed before them.
  FreedesktopNotifications shown(loop, {"app", 2000ms}, [&warnings](const std::string& line) { warnings.push_back(line); });
  shown.show({"app", "no bus", ""}, [] { ADD_FAILURE() << "opened without a bus"; });
  shown.show({"app", "still no bus", ""}, {});
  ASSERT_TRUE(loop.runUntil([&] { return !warnings.empty(); }, 15));
  loop.runFor(0.2);
  // Two notifications were asked for but one warning is expected: the missing bus is reported
  // once, not per notification. The extra run of the loop gives a second warning time to show up.
  EXPECT_THAT(warnings, ElementsAre(HasSubstr("no session bus for notifications")));
}

// The host's notifications: a local one is shown when it falls due and its
// opening reaches the application as a local notification.
class DesktopNotificationsTest : public NotificationServiceTest {
 protected:
  // Has neither an exchange nor a channel address, so these tests deal with local notifications
  // alone.
  std::unique_ptr<desktop::DesktopNotifications> notifications() {
    auto made = std::make_unique<desktop::DesktopNotifications>(
        loop, clock, keychain, nullptr, desktop::DesktopNotifications::Settings{"org.tolvex.sample", "", 2000ms},
        [this](const std::string& line) { warnings.push_back(line); });
    // Only the event for an opened local notification is set. The others stay empty, so the tests
    // using this host must not depend on them.
    made->setEvents(
        {{}, {}, [this](const nlohmann::ordered_json& notification) { opened.push_back(notification); }, {}, {}});
    return made;
  }
  // Counts from the same clock the host is given, so the two agree on what is due. A negative
  // number gives a time already past.
  platform::LocalNotification dueIn(double seconds, const std::string& body) const {
    platform::LocalNotification notification;
    notification.alertBody = body;
    notification.soundName = platform::kDefaultNotificationSound;
    notification.fireDate = clock.unixTime() + seconds;
    return notification;
  }

  // Must stand before the keychain, whose file lies in it.
  testing::TempDir directory{"tolvex-desktop-notifications"};
  linux_host::LinuxWallClock clock;
  common::FileKeychainStore keychain{directory.path() / "keychain.json", [](const std::string&) {}};
  std::vector<nlohmann::ordered_json> opened;
};

TEST_F(DesktopNotificationsTest, ALocalNotificationIsShownWhenDueAndOpensIntoTheApplication) {
  const NotificationService service(bus, NotificationService::Kind::mock);
  const auto host = notifications();
  host->registerUserNotificationSettings(platform::kNotificationAlert | platform::kNotificationSound);
  host->scheduleLocalNotification(dueIn(0.3, "Raid starts"));
  // Scheduled second but already five seconds late, so it is shown first and becomes notification
  // 1. "Raid starts" has 0.3 seconds to wait and becomes 2.
  host->scheduleLocalNotification(dueIn(-5, "Overdue"));
  // About 31 years ahead. If so long a wait were cut short or overflowed, this one would turn up
  // among the first two calls and upset the order checked below.
  host->scheduleLocalNotification(dueIn(1e9, "Far ahead"));
  // Unlike waitForNotifyCalls, this runs the loop, which is needed for the 0.3 seconds to be
  // noticed as over.
  ASSERT_TRUE(pumpUntil([&] { return service.notifyCalls().size() >= 2; }));
  const auto calls = service.notifyCalls();
  EXPECT_THAT(calls[0], HasSubstr(R"("org.tolvex.sample" "Overdue")"));
  EXPECT_THAT(calls[1], HasSubstr(R"("org.tolvex.sample" "Raid starts")"));
  service.emitActionInvoked(2, "default");
  ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened.front()["alertBody"], "Raid starts");
  EXPECT_EQ(opened.front()["soundName"], platform::kDefaultNotificationSound);
}

TEST_F(DesktopNotificationsTest, WithoutTheAlertKindNothingIsShown) {
  const NotificationService service(bus, NotificationService::Kind::mock);
  const auto host = notifications();
  // Badge alone: the alert kind is what permits showing, so a notification that is due at once
  // must still stay unseen.
  host->registerUserNotificationSettings(platform::kNotificationBadge);
  host->scheduleLocalNotification(dueIn(0, "Not allowed"));
  host->registerForRemoteNotifications();  // no channel: nothing happens
  loop.runFor(0.5);
  EXPECT_THAT(service.notifyCalls(), IsEmpty());
  EXPECT_THAT(warnings, IsEmpty());
}

// A game that ships without a push channel leaves its address empty.
TEST_F(DesktopNotificationsTest, AnEmptyChannelAddressMeansNoChannel) {
  // Answers at once with an empty response, so a client that did use it would not hang, and its
  // requests would show in the count.
  struct CountingExchange final : platform::HttpExchange {
    void send(platform::HttpExchangeRequest /*request*/,
              std::function<void(const platform::HttpExchangeResponse&)> done) override {
      ++sent;
      done(platform::HttpExchangeResponse{});
    }
    int sent = 0;
  };
  const auto exchange = std::make_shared<CountingExchange>();
  // Differs from notifications() in having a working exchange. That leaves the empty address as
  // the one thing that can keep the channel from being used.
  desktop::DesktopNotifications host(loop, clock, keychain, exchange,
                                     desktop::DesktopNotifications::Settings{"org.tolvex.sample", "", 2000ms},
                                     [this](const std::string& line) { warnings.push_back(line); });
  host.registerForRemoteNotifications();
  loop.runFor(0.3);
  EXPECT_EQ(exchange->sent, 0);
  EXPECT_THAT(warnings, IsEmpty());
}

}  // namespace
}  // namespace tolvex::pushtest
