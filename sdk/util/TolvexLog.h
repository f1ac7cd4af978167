#pragma once

#include "tolvex/tolvex_export.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/TolvexLogValue.h"

// Optional observer of the log; an empty callback counts as not implemented.
struct TOLVEX_EXPORT TolvexLogDelegate {
  std::function<void(const std::string& line)> didPushedLog;
  std::function<void()> didClearedLog;
};

// The SDK's one log: console mirror plus a bounded buffer of time-stamped lines.
class TOLVEX_EXPORT TolvexLog {
 public:
  static constexpr std::size_t kMaxLines = 10000;

  static TolvexLog& sharedManager();

  // The one logging call: a format with "%@" and "%d" placeholders and its
  // values. A missing format logs nothing.
  template <typename... Values>
  static void pushLog(const char* format, const Values&... values) {
    if (format == nullptr || !isEnabled()) return;
    pushLogValues(format, {tolvex::LogValue(values)...});
  }
  template <typename... Values>
  static void pushLog(std::string_view format, const Values&... values) {
    if (!isEnabled()) return;
    pushLogValues(format, {tolvex::LogValue(values)...});
  }
  static void pushLogValues(std::string_view format, std::initializer_list<tolvex::LogValue> values);
  // What the game must learn of even in the real service mode, where nothing
  // is logged (a screen that cannot be shown, so that a flow cannot end as it
  // should): logged as pushLog does, and with the log off written to the
  // console alone.
  template <typename... Values>
  static void pushWarning(const char* format, const Values&... values) {
    pushWarningValues(format, {tolvex::LogValue(values)...});
  }
  static void pushWarningValues(std::string_view format, std::initializer_list<tolvex::LogValue> values);
  // Logs a finished text as the message, without format processing.
  static void pushLogText(const std::string& message);
  // False in the real service mode, where nothing is logged: callers can skip
  // building costly lines (masked bodies) that would be dropped.
  static bool isEnabled();

  void addLogData(const std::string& line);
  void popLogData();
  static void clearLogs();

  // All buffered lines, each followed by "\n", oldest first.
  [[nodiscard]] std::string logText() const;
  [[nodiscard]] std::string_view logTextView() const;
  [[nodiscard]] const std::deque<std::string>& logs() const { return logs_; }

  [[nodiscard]] std::shared_ptr<TolvexLogDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TolvexLogDelegate>& delegate) { delegate_ = delegate; }

  // Empties the buffer and forgets the delegate, bypassing every rule; for tests only.
  void resetForTesting();

 private:
  TolvexLog() = default;
  void compactText();

  // logText is text_ from textStart_ on: dropping the oldest line only moves
  // the start, and the dead prefix is reclaimed once it outgrows the live text.
  std::string text_;
  std::size_t textStart_ = 0;
  std::deque<std::string> logs_;
  std::weak_ptr<TolvexLogDelegate> delegate_;
};
