#pragma once

#include <vector>

#include "tolvex/common/notification_presenter.h"
#include "tolvex/common/warn.h"

namespace tolvex::windows_host {

// Windows' notifications as the host has them so far: no toast is shown, so
// none can be opened. Each one is kept and written to `log` in one line.
class LoggedNotifications final : public common::NotificationPresenter {
 public:
  explicit LoggedNotifications(common::Warn log);
  void show(common::DesktopNotification notification, std::function<void()> opened) override;

  [[nodiscard]] const std::vector<common::DesktopNotification>& shown() const { return shown_; }

 private:
  common::Warn log_;
  std::vector<common::DesktopNotification> shown_;
};

}  // namespace tolvex::windows_host
