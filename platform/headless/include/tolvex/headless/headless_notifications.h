#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/platform/notifications.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/wall_clock.h"

namespace tolvex::headless {

// Plays the notification system: records what the SDK asks for, delivers a
// scheduled notification when its fire date comes on the loop's clock, and
// lets a test open a delivered one as the user would.
class HeadlessNotifications final : public platform::Notifications {
 public:
  enum class Stage { scheduled, delivered, opened };
  struct Scheduled {
    platform::LocalNotification notification;
    double fireTime = 0;  // on the loop's clock
    Stage stage = Stage::scheduled;
    platform::TimerId timer = 0;
  };

  HeadlessNotifications(platform::RunLoop& loop, const platform::WallClock& clock);
  ~HeadlessNotifications() override;
  HeadlessNotifications(const HeadlessNotifications&) = delete;
  HeadlessNotifications& operator=(const HeadlessNotifications&) = delete;

  void registerUserNotificationSettings(unsigned kinds) override;
  // Issues tokenToIssue, when one is set, at the loop's next turn (the one
  // set then: a test may change or withhold it meanwhile).
  void registerForRemoteNotifications() override;
  void setApplicationIconBadgeNumber(int number) override;
  void scheduleLocalNotification(const platform::LocalNotification& notification) override;
  void setEvents(platform::NotificationEvents events) override;

  // The user opens the delivered notification at `index` (scheduling order):
  // it reaches the application once. False when there is no such
  // notification, it is not delivered yet, or it was opened already.
  bool open(std::size_t index);

  [[nodiscard]] const std::vector<Scheduled>& scheduled() const { return scheduled_; }
  [[nodiscard]] unsigned registeredKinds() const { return kinds_; }
  [[nodiscard]] int remoteRegistrations() const { return remoteRegistrations_; }
  [[nodiscard]] int badgeNumber() const { return badge_; }
  // {"kinds", "remoteRegistrations", "badge", "scheduled": [... "fireTime", "state"]}.
  [[nodiscard]] nlohmann::json state() const;

  // The device token a remote registration answers with; none: registration never answers.
  std::optional<std::vector<std::uint8_t>> tokenToIssue;

 private:
  platform::RunLoop& loop_;
  const platform::WallClock& clock_;
  platform::NotificationEvents events_;
  std::vector<Scheduled> scheduled_;
  std::vector<platform::TimerId> pending_;
  unsigned kinds_ = 0;
  int remoteRegistrations_ = 0;
  int badge_ = 0;
};

}  // namespace tolvex::headless
