#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tolvex::common {

struct DesktopNotification {
  std::string summary;
  std::string body;
  // A sound's name (where the system plays sounds), "" for its own default,
  // none for silence.
  std::optional<std::string> soundName;
};

// How a desktop shows a notification to the user.
class NotificationPresenter {
 public:
  virtual ~NotificationPresenter() = default;
  // `opened` runs on the run loop's thread when the user opens the
  // notification, at most once; a system without notifications never runs it.
  virtual void show(DesktopNotification notification, std::function<void()> opened) = 0;
};

}  // namespace tolvex::common
