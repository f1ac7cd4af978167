#include "tolvex/desktop/desktop_notifications.h"

#include "tolvex/system/services.h"

namespace tolvex::desktop {

DesktopNotifications::DesktopNotifications(platform::RunLoop& loop, const platform::WallClock& clock,
                                           platform::KeychainStore& keychain,
                                           std::shared_ptr<platform::HttpExchange> pushHttp, Settings settings,
                                           common::Warn warn)
    : loop_(loop),
      clock_(clock),
      settings_(std::move(settings)),
      pushHttp_(std::move(pushHttp)),
      service_(system::makeNotificationPresenter(loop, settings_.appName, settings_.callTimeout, warn)),
      self_(std::make_shared<DesktopNotifications*>(this)) {
  if (pushHttp_ && !settings_.pushChannelURL.empty()) {
    channel_.emplace(loop, *pushHttp_, keychain, PushChannel::Settings{settings_.pushChannelURL}, warn);
  }
}

DesktopNotifications::~DesktopNotifications() {
  for (const platform::TimerId timer : timers_) loop_.cancel(timer);
}

void DesktopNotifications::registerUserNotificationSettings(unsigned kinds) { kinds_ = kinds; }

void DesktopNotifications::registerForRemoteNotifications() {
  if (!channel_) return;
  // The events are read when something arrives: they may be installed later.
  const std::weak_ptr<DesktopNotifications*> weak = self_;
  channel_->start({[weak](const std::vector<std::uint8_t>& token) {
                     const auto self = weak.lock();
                     if (self && (**self).events_.didRegisterForRemoteNotifications) {
                       (**self).events_.didRegisterForRemoteNotifications(token);
                     }
                   },
                   [weak](const nlohmann::ordered_json& payload) {
                     const auto self = weak.lock();
                     if (self && (**self).events_.didReceiveRemoteNotification) {
                       (**self).events_.didReceiveRemoteNotification(payload);
                     }
                   }});
}

void DesktopNotifications::setApplicationIconBadgeNumber(int number) { badge_ = number; }

void DesktopNotifications::scheduleLocalNotification(const platform::LocalNotification& notification) {
  const double delay = notification.fireDate - clock_.unixTime();
  timers_.push_back(loop_.postAfter(delay, [this, notification] { fire(notification); }));
}

void DesktopNotifications::setEvents(platform::NotificationEvents events) { events_ = std::move(events); }

void DesktopNotifications::fire(const platform::LocalNotification& notification) {
  if ((kinds_ & platform::kNotificationAlert) == 0) return;
  common::DesktopNotification shown{settings_.appName, notification.alertBody, std::nullopt};
  if ((kinds_ & platform::kNotificationSound) != 0 && notification.soundName) {
    shown.soundName = *notification.soundName == platform::kDefaultNotificationSound ? std::string()
                                                                                       : *notification.soundName;
  }
  service_->show(std::move(shown), [weak = std::weak_ptr<DesktopNotifications*>(self_), notification] {
    const auto self = weak.lock();
    if (self && (**self).events_.didReceiveLocalNotification) {
      (**self).events_.didReceiveLocalNotification(platform::notificationJSON(notification));
    }
  });
}

}  // namespace tolvex::desktop
