#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tolvex/common/notification_presenter.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::linux_host {

using common::DesktopNotification;

// Shows notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), reached through GIO,
// which is loaded the first time a notification is shown. The calls run on a
// thread of their own, each with a time-out, so a service that never answers
// does not hold up the game; what comes back (an opened notification, a
// warning) is handed to the run loop. A sound's name goes in the "sound-name"
// hint, where the service supports sounds.
class FreedesktopNotifications final : public common::NotificationPresenter {
 public:
  struct Options {
    std::string appName;
    std::chrono::milliseconds callTimeout{2000};
  };

  // `warn` hears, on the loop, why a notification could not be shown.
  FreedesktopNotifications(platform::RunLoop& loop, Options options, common::Warn warn);
  ~FreedesktopNotifications() override;
  FreedesktopNotifications(const FreedesktopNotifications&) = delete;
  FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

  // `opened` runs on the loop when the user activates the notification (its
  // default action), at most once.
  void show(DesktopNotification notification, std::function<void()> opened) override;

 private:
  class Worker;
  platform::RunLoop& loop_;
  Options options_;
  common::Warn warn_;
  std::unique_ptr<Worker> worker_;
  bool unavailable_ = false;
};

}  // namespace tolvex::linux_host
