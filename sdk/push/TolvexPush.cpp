/*
 * Registers for notifications, schedules local ones and routes the links that remote ones carry.
 * Received and opened payloads meet in route, which differs only in its opened flag; it sends web
 * links to the browser through the run loop and app links straight to the game's delegate. A
 * launch notification is parked in the shared SDK state until the SDK is initialised, then goes
 * the way of an opened one. The push token is kept in the current user's record.
 */
#include "push/TolvexPush.h"

#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/platform/host.h"
#include "tolvex/platform/web_address.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

using tolvex::OptString;

namespace {

// A payload member that is text; any other kind counts as missing.
OptString textMember(const tolvex::JSON& payload, std::string_view name) {
  // Callers must pass an object; route checks that before it reads any member.
  const auto found = payload.find(name);
  if (found == payload.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A notification is routed when the player opened it, or when it arrived
// while the application was not active (the player came to it through the
// notification).
bool routesNow(bool opened, std::int64_t appState) {
  if (opened) TolvexLog::pushLog("receiveNotification - opened by the player.");
  // An appState of 0 counts as active here, so an unopened notification that arrives during play
  // is not routed.
  return opened || appState != 0;
}

void routeWebLink(const std::string& url, bool opened) {
  TolvexLog::pushLog("receiveNotification - web : %@", url);
  // After the system's callback has returned, as its own task.
  tolvex::host().runLoop().post([url, opened] {
    // Read inside the task, so the decision rests on the state when the task runs, not when the
    // notification came in. The url is captured by value because the payload may be gone by then.
    const std::int64_t appState = tolvex::state().appState;
    TolvexLog::pushLog("receiveNotification - app state : %d", appState);
    if (routesNow(opened, appState)) {
      tolvex::host().urls().openURL(url);
      TolvexLog::pushLog("receiveNotification - open web url.");
    } else {
      TolvexLog::pushLog("receiveNotification - web : app is active.");
    }
  });
}

void routeAppLink(const std::string& link, bool opened) {
  // Unlike a web link, an app link is decided and delivered within the current call, with the
  // state as it is now.
  const std::int64_t appState = tolvex::state().appState;
  TolvexLog::pushLog("receiveNotification - app : %@", link);
  TolvexLog::pushLog("receiveNotification - app state : %d", appState);
  if (!routesNow(opened, appState)) {
    TolvexLog::pushLog("receiveNotification - app : app is active.");
    return;
  }
  if (tolvex::raiseEvent(&TolvexSDKDelegate::didReceivePushUrl, link)) {
    TolvexLog::pushLog("receiveNotification - didReceivePushUrl : %@", link);
  }
}

void route(const tolvex::JSON& userInfo, bool opened) {
  if (!userInfo.is_object()) return;
  const OptString linkType = textMember(userInfo, "linktype");
  const OptString linkURL = textMember(userInfo, "linkurl");
  // Both members must be text. A "linktype" other than "web" or "app" falls through the branches
  // below without effect.
  if (!linkType || !linkURL) return;
  if (*linkType == "web") {
    // Anyone may send a push: only a web address goes to the browser.
    if (tolvex::platform::isWebAddress(*linkURL)) {
      routeWebLink(*linkURL, opened);
    } else {
      TolvexLog::pushLog("[parseNotification] the web link is not a web address : %@", *linkURL);
    }
  } else if (*linkType == "app") {
    routeAppLink(*linkURL, opened);
  }
}

bool sdkIsInitialised() {
  const tolvex::SdkState& sdk = tolvex::state();
  // A non-empty game key and a root view controller are both needed; either one alone does not
  // count.
  return sdk.gameKey && !sdk.gameKey->empty() && sdk.gameRootViewController;
}

void schedule(double delaySeconds, const OptString& message, const OptString& soundName) {
  TolvexLog::pushLog("[sendNotification] interval : %f, message : %@", delaySeconds, message);
  // Only a missing message stops here: an empty one is still scheduled. An infinite or NaN delay
  // would make the fire date below meaningless.
  if (!message || !std::isfinite(delaySeconds)) return;
  const tolvex::platform::WallClock& clock = tolvex::host().clock();
  tolvex::platform::LocalNotification notification;
  notification.alertBody = *message;
  notification.soundName = soundName;
  notification.applicationIconBadgeNumber = 0;
  notification.fireDate = clock.unixTime() + delaySeconds;
  // The offset is asked for at the fire date rather than now, so a daylight saving change in
  // between is taken into account. It therefore has to come after fireDate is set.
  notification.timeZoneOffsetSeconds = clock.utcOffsetSeconds(notification.fireDate);
  tolvex::host().notifications().scheduleLocalNotification(notification);
}

}  // namespace

void TolvexPush::initPush() {
  tolvex::platform::Notifications& notifications = tolvex::host().notifications();
  notifications.registerUserNotificationSettings(tolvex::platform::kNotificationBadge |
                                                 tolvex::platform::kNotificationSound |
                                                 tolvex::platform::kNotificationAlert);
  notifications.registerForRemoteNotifications();
  notifications.setApplicationIconBadgeNumber(0);
  TolvexLog::pushLog("[TolvexPush] initPush");
}

void TolvexPush::registerPushToken(const std::vector<std::uint8_t>* token) {
  if (token == nullptr || token->empty()) return;
  std::string hex;
  hex.reserve(token->size() * 2);
  // Two digits per byte with a leading zero, so the bytes 10 and 255 become "0aff"; without the
  // padding the text could not be split back into bytes.
  for (const std::uint8_t byte : *token) hex += fmt::format("{:02x}", byte);
  // The token is stored only if a user record exists at this moment; otherwise it is dropped. The
  // log gets the masked form, not the token itself.
  if (const auto user = tolvex::state().userInfo) {
    user->setPushToken(hex);
    TolvexLog::pushLog("[registerPushToken] pushToken : %@", tolvex::maskSecret(hex));
  }
}

void TolvexPush::sendNotification(double delaySeconds, const OptString& message) {
  // The default sound is passed explicitly, because an absent sound name means a silent
  // notification.
  schedule(delaySeconds, message, std::string(tolvex::platform::kDefaultNotificationSound));
}

void TolvexPush::sendNotification(double delaySeconds, const OptString& message, const OptString& soundName) {
  schedule(delaySeconds, message, soundName);
}

void TolvexPush::receiveNotification(const tolvex::JSON& userInfo) {
  TolvexLog::pushLog("[receiveNotification] userInfo : %@", userInfo);
  parseNotification(userInfo);
}

void TolvexPush::receiveLocalNotification(const tolvex::JSON& notification) {
  TolvexLog::pushLog("[receiveLocalNotification] notification : %@", notification);
}

// Not opened, so the application's state decides whether the link is followed.
void TolvexPush::parseNotification(const tolvex::JSON& userInfo) { route(userInfo, false); }

void TolvexPush::openNotification(const tolvex::JSON& userInfo) {
  TolvexLog::pushLog("[openNotification] userInfo : %@", userInfo);
  route(userInfo, true);
}

void TolvexPush::openLaunchNotification(const tolvex::JSON& userInfo) {
  TolvexLog::pushLog("[openLaunchNotification] userInfo : %@", userInfo);
  // Stored before the check because routeLaunchNotification takes it from the state. A later
  // launch notification replaces one still waiting.
  tolvex::state().launchNotification = std::make_shared<const tolvex::JSON>(userInfo);
  // Before the game has initialised the SDK there is nobody to route it to.
  if (sdkIsInitialised()) routeLaunchNotification();
}

void TolvexPush::routeLaunchNotification() {
  // Taking it out of the state as it is read means a kept notification is routed once, even if
  // this is called again. The task then shares ownership, so the payload lives until it has run.
  const std::shared_ptr<const tolvex::JSON> launch = std::exchange(tolvex::state().launchNotification, nullptr);
  if (!launch) return;
  // After the call that got here has returned, as a task of its own.
  tolvex::host().runLoop().post([launch] { openNotification(*launch); });
}
