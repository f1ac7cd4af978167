// Local notifications: what is scheduled, when it is delivered, and that
// opening one only reaches the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "case_name.h"
#include "push/TolvexPush.h"
#include "push_env.h"

namespace tolvex::pushtest {
namespace {

using ::testing::IsEmpty;

using LocalNotificationTest = PushTest;

TEST_F(LocalNotificationTest, AnHourAheadWithBadgeZeroInTheLocalTimeZoneAndDeliveredWhenDue) {
  // A zone nine hours ahead, 32400 seconds. It has to show up only in timeZoneOffsetSeconds, while
  // fireDate stays plain Unix time plus the delay.
  host().wallClock().offsetSeconds = 9 * 3600;
  advance(10);
  const double now = host().clock().unixTime();
  TolvexSDK::SendLocalPushNotification(3600, "Your energy is full");
  EXPECT_EQ(logMessages().back(), "[sendNotification] interval : 3600.000000, message : Your energy is full");

  const auto shown = scheduled();
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["alertBody"], "Your energy is full");
  EXPECT_EQ(shown[0]["soundName"], platform::kDefaultNotificationSound);
  EXPECT_EQ(shown[0]["applicationIconBadgeNumber"], 0);
  EXPECT_TRUE(shown[0]["category"].is_null());
  EXPECT_DOUBLE_EQ(shown[0]["fireDate"].get<double>(), now + 3600);
  EXPECT_EQ(shown[0]["timeZoneOffsetSeconds"], 9 * 3600);
  // fireTime is on the test's own clock, not Unix time: the 10 seconds advanced at the start plus
  // the delay of 3600. Without that first advance the sum would equal the delay, and a mix-up of
  // the two would pass.
  EXPECT_DOUBLE_EQ(shown[0]["fireTime"].get<double>(), 3610);
  EXPECT_EQ(shown[0]["state"], "scheduled");

  // Half a second short of the hour, then exactly on it: 3599.5 + 0.5 = 3600. A notification is
  // due at its fire time, not after it.
  advance(3599.5);
  EXPECT_EQ(scheduled()[0]["state"], "scheduled");
  advance(0.5);
  EXPECT_EQ(scheduled()[0]["state"], "delivered");
  EXPECT_THAT(trace, IsEmpty()) << "delivery alone tells the application nothing";
}

TEST_F(LocalNotificationTest, TheSoundFormNamesItsSound) {
  TolvexSDK::SendLocalPushNotification(5, "Raid starts", "horn.caf");
  // Three outcomes are told apart: a named sound is passed on, the form without a sound argument
  // uses the platform's default (checked in the test above), and nullopt leaves the sound null.
  TolvexPush::sendNotification(5, std::string("Quiet"), std::nullopt);
  ASSERT_EQ(scheduled().size(), 2U);
  EXPECT_EQ(scheduled()[0]["soundName"], "horn.caf");
  EXPECT_TRUE(scheduled()[1]["soundName"].is_null()) << "no sound named: silent";
}

TEST_F(LocalNotificationTest, OpeningADeliveredNotificationReachesTheLogOnceAndNothingElse) {
  TolvexSDK::SendLocalPushNotification(60, "Come back");
  EXPECT_FALSE(notifications().open(0)) << "not due yet";
  advance(60);
  enterBackground();
  ASSERT_TRUE(notifications().open(0));
  EXPECT_EQ(scheduled()[0]["state"], "opened");
  EXPECT_EQ(logCount("[receiveLocalNotification] notification : "), 1) << logText();
  // The same JSON is logged by two receivers, so the body appears twice, while each receiver's own
  // prefix is counted once. A second opening would raise all three counts.
  EXPECT_EQ(logCount(R"("alertBody":"Come back")"), 2) << "the hook's line and the listener's";
  EXPECT_EQ(logCount("didReceiveLocalNotification : "), 1);
  EXPECT_FALSE(notifications().open(0)) << "opened already";
  EXPECT_FALSE(notifications().open(1)) << "there is none";
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_THAT(host().urlOpener().opened, IsEmpty());
}

TEST_F(LocalNotificationTest, ALocalNotificationIsNeverRoutedEvenWithALink) {
  // In the background a remote payload with such a link would be acted on, so the silence below
  // comes from the notification being local and not from the application being active.
  enterBackground();
  TolvexSDK::applicationDidReceiveLocalNotification(JSON{{"linktype", "app"}, {"linkurl", "game://gift"}});
  TolvexSDK::applicationDidReceiveLocalNotification(JSON{{"linktype", "web"}, {"linkurl", "https://example.com"}});
  // Lets work that is already due run without moving the clock, so that a posted routing step
  // would show in the checks.
  advance(0);
  EXPECT_THAT(trace, IsEmpty());
  EXPECT_THAT(host().urlOpener().opened, IsEmpty());
  EXPECT_EQ(logCount("receiveNotification - "), 0) << logText();
  EXPECT_EQ(logCount("[receiveLocalNotification] notification : "), 2);
}

// One input to sendNotification and its outcome. `scheduled` says whether an entry is made at all;
// `deliveredAtOnce` is read only if it is, and tells the state before any time has passed.
struct DelayCase {
  const char* name;
  double delay;
  std::optional<std::string> message;
  bool scheduled;
  bool deliveredAtOnce;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DelayCase; otherwise a failing case would be printed as raw bytes.
void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class ScheduleInputTest : public PushTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(ScheduleInputTest, BadDelaysAndMessagesAreLoggedAndHandled) {
  const DelayCase& c = GetParam();
  const double now = host().clock().unixTime();
  TolvexPush::sendNotification(c.delay, c.message);
  // rfind with position 0 can match only at the start, so this is a prefix test. The line is
  // logged for refused input too, hence before the early return.
  EXPECT_EQ(logMessages().back().rfind("[sendNotification] interval : ", 0), 0U) << logMessages().back();
  EXPECT_NE(logMessages().back().find(c.message ? "message : " + *c.message : "message : (null)"), std::string::npos);
  if (!c.scheduled) {
    EXPECT_THAT(scheduled(), IsEmpty());
    return;
  }
  ASSERT_EQ(scheduled().size(), 1U);
  // The delay is not clamped: -30 gives a fire date 30 seconds in the past, which the advance by
  // zero then delivers.
  EXPECT_DOUBLE_EQ(scheduled()[0]["fireDate"].get<double>(), now + c.delay);
  advance(0);
  EXPECT_EQ(scheduled()[0]["state"], c.deliveredAtOnce ? "delivered" : "scheduled");
  advance(365 * 86400.0);
  // A year is 31,536,000 seconds. The delay of 10 has passed by then, while 1e12 is still far
  // ahead and stays scheduled.
  EXPECT_EQ(scheduled()[0]["state"], c.deliveredAtOnce || c.delay < 365 * 86400.0 ? "delivered" : "scheduled");
}

// The two non-finite delays come with a message, so the delay alone must be what refuses them. An
// empty string counts as a message, unlike a missing one.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ScheduleInputTest,
    ::testing::Values(DelayCase{"MissingMessage", 10, std::nullopt, false, false},
                      DelayCase{"EmptyMessageIsAMessage", 10, std::string(), true, false},
                      DelayCase{"NegativeDelayIsDueAtOnce", -30, std::string("late"), true, true},
                      DelayCase{"ZeroDelay", 0, std::string("now"), true, true},
                      DelayCase{"HugeDelayStaysAhead", 1e12, std::string("far"), true, false},
                      DelayCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), std::string("nan"), false,
                                false},
                      DelayCase{"Infinite", std::numeric_limits<double>::infinity(), std::string("never"), false,
                                false}),
    testing::CaseName());

}  // namespace
}  // namespace tolvex::pushtest
