/*
 * Keeps a bounded run of lines and counts those pushed out, so that a mark taken earlier still
 * finds its place.
 */
#include "Console.h"

namespace sample::engine {

void Console::write(Level level, const std::string& text) {
  if (lines_.size() == kKeptLines) {
    lines_.pop_front();
    ++dropped_;
  }
  lines_.push_back({level, text});
  if (sink_) sink_(lines_.back());
}

// With 100 lines dropped, a mark of 150 starts at index 50; a mark of 40 starts at 0.
bool Console::contains(const std::string& text, std::size_t sinceWritten) const {
  const std::size_t first = sinceWritten > dropped_ ? sinceWritten - dropped_ : 0;
  for (std::size_t i = first; i < lines_.size(); ++i) {
    if (lines_[i].text.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Console::format(const Line& line) {
  switch (line.level) {
    case Level::warning:
      return "warning: " + line.text;
    case Level::error:
      return "error: " + line.text;
    case Level::info:
      break;
  }
  return line.text;
}

}  // namespace sample::engine
