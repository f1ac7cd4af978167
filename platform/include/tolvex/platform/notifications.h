#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvex::platform {

// What the user lets notifications do, combined as bits.
enum NotificationKind : unsigned { kNotificationBadge = 1U, kNotificationSound = 2U, kNotificationAlert = 4U };

// Where the launch options hold the remote notification that launched the application.
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

// The sound name that stands for the system's default sound.
inline constexpr const char* kDefaultNotificationSound = "default";

// A message the system shows at its fire date, on the application's behalf.
struct LocalNotification {
  std::string alertBody;
  // kDefaultNotificationSound, a sound's name, or none for silence.
  std::optional<std::string> soundName;
  int applicationIconBadgeNumber = 0;
  std::optional<std::string> category;
  double fireDate = 0;  // seconds since 1970-01-01 00:00 UTC
  // The time zone the fire date was set in: its offset from UTC (east positive).
  int timeZoneOffsetSeconds = 0;
};

// The notification as the application's hook and a host's state show it.
inline nlohmann::ordered_json notificationJSON(const LocalNotification& notification) {
  nlohmann::ordered_json json = {{"alertBody", notification.alertBody}};
  json["soundName"] = notification.soundName ? nlohmann::ordered_json(*notification.soundName) : nullptr;
  json["applicationIconBadgeNumber"] = notification.applicationIconBadgeNumber;
  json["category"] = notification.category ? nlohmann::ordered_json(*notification.category) : nullptr;
  json["fireDate"] = notification.fireDate;
  json["timeZoneOffsetSeconds"] = notification.timeZoneOffsetSeconds;
  return json;
}

// What the system tells the application about notifications, on the main
// thread. The application's composition installs them and passes each to the
// application delegate's hook, as the system would; an empty one is dropped.
struct NotificationEvents {
  // Remote registration succeeded; may come again with a new token at any time.
  std::function<void(const std::vector<std::uint8_t>& deviceToken)> didRegisterForRemoteNotifications;
  // A remote notification's payload, handed to the running application as
  // it arrives (routed only when the application was not active).
  std::function<void(const nlohmann::ordered_json& payload)> didReceiveRemoteNotification;
  // The user opened a local notification (notificationJSON's form).
  std::function<void(const nlohmann::ordered_json& notification)> didReceiveLocalNotification;
  // A remote notification arrived and the system shows it: nothing more
  // happens unless the user opens it.
  std::function<void(const nlohmann::ordered_json& payload)> willPresentRemoteNotification;
  // The user opened a remote notification the system showed: it is routed
  // whatever the application's state.
  std::function<void(const nlohmann::ordered_json& payload)> didOpenRemoteNotification;
};

// User-visible and remote notifications.
class Notifications {
 public:
  virtual ~Notifications() = default;

  // Asks the user for the kinds (NotificationKind bits).
  virtual void registerUserNotificationSettings(unsigned kinds) = 0;
  // Asks for a device token, delivered through didRegisterForRemoteNotifications;
  // a failed registration reports nothing.
  virtual void registerForRemoteNotifications() = 0;
  virtual void setApplicationIconBadgeNumber(int number) = 0;
  // Hands the notification to the system, which shows it when it falls due;
  // it cannot be taken back.
  virtual void scheduleLocalNotification(const LocalNotification& notification) = 0;
  virtual void setEvents(NotificationEvents events) = 0;
};

}  // namespace tolvex::platform
