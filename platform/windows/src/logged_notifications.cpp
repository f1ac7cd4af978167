/*
 * Keeps each notification in shown_ after logging it, if a log was given; the opened callback is
 * dropped without being called.
 */
#include "tolvex/windows/logged_notifications.h"

#include <fmt/format.h>

namespace tolvex::windows_host {

LoggedNotifications::LoggedNotifications(common::Warn log) : log_(std::move(log)) {}

void LoggedNotifications::show(common::DesktopNotification notification, std::function<void()> /*opened*/) {
  if (log_) {
    log_(fmt::format("notification (not shown: this host has no toasts): {}: {}", notification.summary,
                     notification.body));
  }
  // Moved last, because the log line still reads it.
  shown_.push_back(std::move(notification));
}

}  // namespace tolvex::windows_host
