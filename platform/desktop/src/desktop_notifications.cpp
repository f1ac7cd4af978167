/*
 * Shows local and remote notifications through the system's presenter and passes them to the
 * application when the player opens them. A local one waits on a loop timer and then goes through
 * fire(); a remote one comes from the push channel and goes through present(). Both consult the
 * kinds the user allowed at the moment of showing, and both look up the installed events only when
 * they are needed. Callbacks held by the channel and the presenter reach this object through a
 * weak pointer to self_, while the timers hold it directly.
 */
#include "tolvex/desktop/desktop_notifications.h"

#include "tolvex/system/services.h"

namespace tolvex::desktop {
namespace {

// What a phone shows of a remote notification: "aps"."alert", a text or an
// object with a "body"; nothing else of the payload.
std::string alertText(const nlohmann::ordered_json& payload) {
  const auto aps = payload.find("aps");
  if (aps == payload.end() || !aps->is_object()) return {};
  const auto alert = aps->find("alert");
  if (alert == aps->end()) return {};
  // Both {"alert": "Hi"} and {"alert": {"body": "Hi"}} inside "aps" give "Hi". Any other shape
  // gives an empty text, and the notification is still shown under the application's name.
  if (alert->is_string()) return alert->get<std::string>();
  if (alert->is_object()) {
    const auto body = alert->find("body");
    if (body != alert->end() && body->is_string()) return body->get<std::string>();
  }
  return {};
}

// No value means the push is silent; a "sound" that is not a string counts as none.
std::optional<std::string> remoteSound(const nlohmann::ordered_json& payload) {
  const auto aps = payload.find("aps");
  if (aps == payload.end() || !aps->is_object()) return std::nullopt;
  const auto sound = aps->find("sound");
  if (sound == aps->end() || !sound->is_string()) return std::nullopt;
  return sound->get<std::string>();
}

}  // namespace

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
  // The channel keeps a reference to the exchange, so pushHttp_ is declared before channel_ and
  // outlives it.
  if (pushHttp_ && !settings_.pushChannelURL.empty()) {
    channel_.emplace(loop, *pushHttp_, keychain, PushChannel::Settings{settings_.pushChannelURL}, warn);
  }
}

// The timers capture a plain `this`, so they must be cancelled here. The other callbacks need no
// such step: they find self_ expired.
DesktopNotifications::~DesktopNotifications() {
  for (const platform::TimerId timer : timers_) loop_.cancel(timer);
}

void DesktopNotifications::registerUserNotificationSettings(unsigned kinds) { kinds_ = kinds; }

void DesktopNotifications::registerForRemoteNotifications() {
  if (!channel_) return;
  // The events are read when something arrives: they may be installed later.
  const std::weak_ptr<DesktopNotifications*> weak = self_;
  // Calling this again is fine: start() connects once and afterwards only hands over the token it
  // already has.
  channel_->start({[weak](const std::vector<std::uint8_t>& token) {
                     const auto self = weak.lock();
                     if (self && (**self).events_.didRegisterForRemoteNotifications) {
                       (**self).events_.didRegisterForRemoteNotifications(token);
                     }
                   },
                   [weak](const nlohmann::ordered_json& payload) {
                     if (const auto self = weak.lock()) (**self).present(payload);
                   }});
}

void DesktopNotifications::setApplicationIconBadgeNumber(int number) { badge_ = number; }

void DesktopNotifications::scheduleLocalNotification(const platform::LocalNotification& notification) {
  // A fireDate of 1090 scheduled when the clock reads 1000 gives a delay of 90. The delay is
  // worked out once, here.
  const double delay = notification.fireDate - clock_.unixTime();
  // The notification is captured by value because it must last until the timer fires. Scheduling
  // the same one twice shows it twice.
  timers_.push_back(loop_.postAfter(delay, [this, notification] { fire(notification); }));
}

void DesktopNotifications::setEvents(platform::NotificationEvents events) { events_ = std::move(events); }

// No value means silence, and an empty text stands for the default sound. With sounds allowed, the
// default name gives the empty text and another name is passed on as it is.
std::optional<std::string> DesktopNotifications::soundFor(const std::optional<std::string>& name) const {
  if ((kinds_ & platform::kNotificationSound) == 0 || !name) return std::nullopt;
  return *name == platform::kDefaultNotificationSound ? std::string() : *name;
}

// A push is shown, as a phone shows one, and reaches the game only if the
// player opens it: nobody else can make it open the browser or the game.
void DesktopNotifications::present(const nlohmann::ordered_json& payload) {
  // Runs before the check of the kinds, so the application hears of a push even when alerts are
  // not allowed.
  if (events_.willPresentRemoteNotification) events_.willPresentRemoteNotification(payload);
  if ((kinds_ & platform::kNotificationAlert) == 0) return;
  service_->show({settings_.appName, alertText(payload), soundFor(remoteSound(payload))},
                 [weak = std::weak_ptr<DesktopNotifications*>(self_), payload] {
                   // The player may open the notification long after it was shown, when this
                   // object could be gone; the opening is then dropped.
                   const auto self = weak.lock();
                   if (self && (**self).events_.didOpenRemoteNotification) {
                     (**self).events_.didOpenRemoteNotification(payload);
                   }
                 });
}

void DesktopNotifications::fire(const platform::LocalNotification& notification) {
  // The kinds are checked when the notification falls due, not when it is scheduled, so a
  // permission given in between counts. Without it the notification is dropped and the application
  // is not told.
  if ((kinds_ & platform::kNotificationAlert) == 0) return;
  service_->show({settings_.appName, notification.alertBody, soundFor(notification.soundName)},
                 [weak = std::weak_ptr<DesktopNotifications*>(self_), notification] {
                   const auto self = weak.lock();
                   // Opening is the only way a local notification reaches the application; falling
                   // due does not report it.
                   if (self && (**self).events_.didReceiveLocalNotification) {
                     (**self).events_.didReceiveLocalNotification(platform::notificationJSON(notification));
                   }
                 });
}

}  // namespace tolvex::desktop
