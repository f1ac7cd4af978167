#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/desktop/push_channel.h"
#include "tolvex/common/notification_presenter.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/notifications.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/wall_clock.h"

namespace tolvex::desktop {

// Notifications on a desktop. A local notification is shown through the
// system's presenter (the desktop's notification service on Linux) when it
// falls due while the game runs, and opening it hands it to the application.
// Remote registration and remote notifications come from the push channel: a
// remote notification is shown the same way (willPresentRemoteNotification)
// and reaches the application only when the player opens it
// (didOpenRemoteNotification). Everything reaches the application through the
// events its composition installs.
class DesktopNotifications final : public platform::Notifications {
 public:
  struct Settings {
    std::string appName;  // the notifications' summary
    std::string pushChannelURL;  // empty: no push channel
    std::chrono::milliseconds callTimeout{2000};  // of each call to the notification service
  };

  // Without `pushHttp` or a channel address there is no push channel: remote
  // registration never answers.
  DesktopNotifications(platform::RunLoop& loop, const platform::WallClock& clock, platform::KeychainStore& keychain,
                       std::shared_ptr<platform::HttpExchange> pushHttp, Settings settings, common::Warn warn);
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Without the alert kind nothing is shown; without the sound kind nothing is heard.
  void registerUserNotificationSettings(unsigned kinds) override;
  void registerForRemoteNotifications() override;
  // A desktop has no application badge: the number is only kept.
  void setApplicationIconBadgeNumber(int number) override;
  void scheduleLocalNotification(const platform::LocalNotification& notification) override;
  void setEvents(platform::NotificationEvents events) override;

  [[nodiscard]] int badgeNumber() const { return badge_; }

 private:
  void fire(const platform::LocalNotification& notification);
  void present(const nlohmann::ordered_json& payload);
  // The sound to play for a sound name, when the user allows sounds.
  [[nodiscard]] std::optional<std::string> soundFor(const std::optional<std::string>& name) const;

  platform::RunLoop& loop_;
  const platform::WallClock& clock_;
  Settings settings_;
  std::shared_ptr<platform::HttpExchange> pushHttp_;
  std::unique_ptr<common::NotificationPresenter> service_;
  std::optional<PushChannel> channel_;
  platform::NotificationEvents events_;
  unsigned kinds_ = 0;
  int badge_ = 0;
  std::vector<platform::TimerId> timers_;
  // Notifications opened after this is gone find it expired.
  std::shared_ptr<DesktopNotifications*> self_;
};

}  // namespace tolvex::desktop
