/*
 * Plays the system's notification service on the run loop: it issues a device token, delivers
 * local notifications when their time comes, and lets a caller open them as a user would. A
 * notification moves from scheduled to delivered by its timer, and from delivered to opened by
 * open(), which hands it to the application's event handler. Entries are only appended, so an
 * index names the same notification for the life of the object.
 */
#include "tolvex/headless/headless_notifications.h"

#include <algorithm>

namespace tolvex::headless {
namespace {

const char* stageName(HeadlessNotifications::Stage stage) {
  switch (stage) {
    case HeadlessNotifications::Stage::scheduled:
      return "scheduled";
    case HeadlessNotifications::Stage::delivered:
      return "delivered";
    case HeadlessNotifications::Stage::opened:
      return "opened";
  }
  return "scheduled";
}

// Turns the bit mask into names in a fixed order; bits other than these three are left out.
nlohmann::json kindNames(unsigned kinds) {
  nlohmann::json names = nlohmann::json::array();
  if ((kinds & platform::kNotificationBadge) != 0) names.push_back("badge");
  if ((kinds & platform::kNotificationSound) != 0) names.push_back("sound");
  if ((kinds & platform::kNotificationAlert) != 0) names.push_back("alert");
  return names;
}

}  // namespace

HeadlessNotifications::HeadlessNotifications(platform::RunLoop& loop, const platform::WallClock& clock)
    : loop_(loop), clock_(clock) {}

// The loop may outlive this: its timers must not reach a gone object.
HeadlessNotifications::~HeadlessNotifications() {
  // Nothing takes an id out of pending_ when its timer fires, so this loop also cancels timers
  // that have already run.
  for (const platform::TimerId timer : pending_) loop_.cancel(timer);
}

void HeadlessNotifications::registerUserNotificationSettings(unsigned kinds) { kinds_ = kinds; }

void HeadlessNotifications::registerForRemoteNotifications() {
  ++remoteRegistrations_;
  // The request is counted even when no token is set, but then no answer is posted.
  if (!tokenToIssue) return;
  // The token the device has when it answers: one a test changed meanwhile, or withheld.
  pending_.push_back(loop_.postAfter(0, [this] {
    if (tokenToIssue && events_.didRegisterForRemoteNotifications) events_.didRegisterForRemoteNotifications(*tokenToIssue);
  }));
}

void HeadlessNotifications::setApplicationIconBadgeNumber(int number) { badge_ = number; }

void HeadlessNotifications::scheduleLocalNotification(const platform::LocalNotification& notification) {
  // The calendar follows the loop's clock, so the fire date maps onto it exactly.
  const double delay = notification.fireDate - clock_.unixTime();
  const std::size_t index = scheduled_.size();
  Scheduled& entry = scheduled_.emplace_back();
  entry.notification = notification;
  // A fire date already past counts as due now. With the loop at 10 and the calendar at 1010, a
  // fire date of 1015 gives fireTime 15, while 1000 gives a delay of -10 and fireTime 10.
  entry.fireTime = loop_.now() + std::max(delay, 0.0);
  // The timer holds the index, not the reference above, because later calls append to scheduled_
  // and may move its entries.
  entry.timer = loop_.postAfter(delay, [this, index] { scheduled_[index].stage = Stage::delivered; });
  pending_.push_back(entry.timer);
}

void HeadlessNotifications::setEvents(platform::NotificationEvents events) { events_ = std::move(events); }

bool HeadlessNotifications::open(std::size_t index) {
  // A notification opens once, and not before its delivery; an index out of range is refused the
  // same way.
  if (index >= scheduled_.size() || scheduled_[index].stage != Stage::delivered) return false;
  // The stage changes before the handler runs, so a handler that opens the same index again gets
  // false.
  scheduled_[index].stage = Stage::opened;
  // A copy: the application may schedule more while it handles this one.
  const nlohmann::ordered_json notification = platform::notificationJSON(scheduled_[index].notification);
  if (events_.didReceiveLocalNotification) events_.didReceiveLocalNotification(notification);
  return true;
}

nlohmann::json HeadlessNotifications::state() const {
  nlohmann::json scheduled = nlohmann::json::array();
  for (std::size_t index = 0; index < scheduled_.size(); ++index) {
    const Scheduled& entry = scheduled_[index];
    nlohmann::json shown = platform::notificationJSON(entry.notification);
    shown["index"] = index;
    shown["fireTime"] = entry.fireTime;
    shown["state"] = stageName(entry.stage);
    scheduled.push_back(std::move(shown));
  }
  return {{"kinds", kindNames(kinds_)},
          {"remoteRegistrations", remoteRegistrations_},
          {"badge", badge_},
          {"scheduled", std::move(scheduled)}};
}

}  // namespace tolvex::headless
