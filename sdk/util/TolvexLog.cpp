#include "util/TolvexLog.h"

#include <fmt/format.h>

#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "util/TolvexTime.h"

namespace {

bool logIsOff() { return tolvex::state().serviceMode == tolvex::kServiceModeReal; }

void pushMessage(const std::string& message) {
  if (logIsOff()) return;
  tolvex::platform::Host& host = tolvex::host();
  host.console().write(message);
  std::string line = "[";
  line += tolvex::formatLogTimestamp(host.clock());
  line += "] ";
  line += message;
  TolvexLog::sharedManager().addLogData(line);
}

}  // namespace

TolvexLog& TolvexLog::sharedManager() {
  static TolvexLog* const instance = new TolvexLog();  // never destroyed
  return *instance;
}

void TolvexLog::pushLogValues(std::string_view format, std::initializer_list<tolvex::LogValue> values) {
  if (format.data() == nullptr || logIsOff()) return;
  pushMessage(tolvex::formatLogMessage(format, values));
}

void TolvexLog::pushWarningValues(std::string_view format, std::initializer_list<tolvex::LogValue> values) {
  if (format.data() == nullptr) return;
  const std::string message = tolvex::formatLogMessage(format, values);
  if (logIsOff()) {
    tolvex::host().console().write(message);
  } else {
    pushMessage(message);
  }
}

bool TolvexLog::isEnabled() { return !logIsOff(); }

void TolvexLog::pushLogText(const std::string& message) { pushMessage(message); }

void TolvexLog::addLogData(const std::string& line) {
  if (logIsOff()) return;
  // The delegate hears of a line before it is stored, so the buffer it can read then does not
  // contain that line yet.
  if (const auto observer = delegate(); observer && observer->didPushedLog) observer->didPushedLog(line);
  if (logs_.size() >= kMaxLines) popLogData();
  logs_.push_back(line);
  text_ += line;
  text_ += '\n';
}

void TolvexLog::popLogData() {
  if (logIsOff() || logs_.empty()) return;
  // The extra 1 is the newline stored after each line: dropping "abc" moves the start by 4.
  textStart_ += logs_.front().size() + 1;
  logs_.pop_front();
  compactText();
}

void TolvexLog::compactText() {
  // Erasing moves the live text, so small prefixes wait: 5000 dead bytes stay before 6000 live
  // ones but go before 4000.
  if (textStart_ > text_.size() - textStart_ && textStart_ > 4096) {
    text_.erase(0, textStart_);
    textStart_ = 0;
  }
}

void TolvexLog::clearLogs() {
  TolvexLog& log = sharedManager();
  if (logIsOff() || log.logs_.empty()) return;
  if (const auto observer = log.delegate(); observer && observer->didClearedLog) observer->didClearedLog();
  log.text_.clear();
  log.textStart_ = 0;
  log.logs_.clear();
}

std::string TolvexLog::logText() const { return std::string(logTextView()); }

// The view points into text_ and holds only until the log next changes; logText() gives a copy.
std::string_view TolvexLog::logTextView() const { return std::string_view(text_).substr(textStart_); }

void TolvexLog::resetForTesting() {
  text_.clear();
  textStart_ = 0;
  logs_.clear();
  delegate_.reset();
}
