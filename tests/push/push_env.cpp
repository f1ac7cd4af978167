/*
 * Readies each test so that the host's notification events call the SDK facade's hooks, and moves
 * the application between background and foreground by posting its lifecycle events.
 */
#include "push_env.h"

#include "util/TolvexApplicationEvents.h"

namespace tolvex::pushtest {

void PushTest::SetUp() {
  testing::SdkTest::SetUp();
  notifications().setEvents({TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken,
                             TolvexSDK::applicationDidReceiveRemoteNotification,
                             TolvexSDK::applicationDidReceiveLocalNotification,
                             TolvexSDK::applicationWillPresentRemoteNotification,
                             TolvexSDK::applicationDidOpenRemoteNotification});
}

void PushTest::enterBackground() { ApplicationEvents::shared().post(ApplicationEvent::didEnterBackground); }

// Both events are posted at the same virtual instant; the caller advances the clock.
void PushTest::enterForeground() {
  ApplicationEvents::shared().post(ApplicationEvent::willEnterForeground);
  ApplicationEvents::shared().post(ApplicationEvent::didBecomeActive);
}

}  // namespace tolvex::pushtest
