#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <vector>

#include "tolvex/TolvexTypes.h"

// Push registration, local notifications and the routing of a remote
// notification's payload: a web link to the browser, an in-game link to the
// game, and only when the application was not active as it arrived.
class TOLVEX_EXPORT TolvexPush {
 public:
  // Registers for the badge, sound and alert kinds and for remote
  // notifications, and resets the badge.
  static void initPush();
  // Stores the token as lower-case hexadecimal text in the user record; a
  // missing or empty token does nothing.
  static void registerPushToken(const std::vector<std::uint8_t>* token);
  // Schedules a local notification with the system's default sound after
  // delaySeconds; a missing message (or a delay that is not a finite number)
  // schedules nothing but is logged.
  static void sendNotification(double delaySeconds, const tolvex::OptString& message);
  // The same with the named sound; none is silent.
  static void sendNotification(double delaySeconds, const tolvex::OptString& message,
                               const tolvex::OptString& soundName);
  static void receiveNotification(const tolvex::JSON& userInfo);
  // The user opened the notification (the desktop's, or the one the
  // application was launched through): routed whatever the application's state.
  static void openNotification(const tolvex::JSON& userInfo);
  // Keeps the notification the application was launched through until the SDK
  // is initialised (routed then as opened); at once when it already is.
  static void openLaunchNotification(const tolvex::JSON& userInfo);
  // Routes the launch notification kept, if any; the end of initialisation calls it.
  static void routeLaunchNotification();
  // Only logged: a local notification is never routed.
  static void receiveLocalNotification(const tolvex::JSON& notification);
  // Routes a payload whose "linktype" is "web" or "app" and whose "linkurl" is
  // text; anything else, or a payload that is not an object, is left alone.
  static void parseNotification(const tolvex::JSON& userInfo);
};
