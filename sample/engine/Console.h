#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace sample::engine {

// The engine's console: the game's own lines, apart from the SDK's log. It
// keeps the newest kKeptLines; the sink sees every line.
class Console {
 public:
  enum class Level { info, warning, error };

  struct Line {
    Level level = Level::info;
    std::string text;
  };

  static constexpr std::size_t kKeptLines = 10000;

  // Sees every line as it is written (the headless runner prints them).
  using Sink = std::function<void(const Line&)>;

  void log(const std::string& text) { write(Level::info, text); }
  void warning(const std::string& text) { write(Level::warning, text); }
  void error(const std::string& text) { write(Level::error, text); }

  void setSink(Sink sink) { sink_ = std::move(sink); }
  [[nodiscard]] const std::deque<Line>& lines() const { return lines_; }
  // How many lines were ever written: a mark for contains().
  [[nodiscard]] std::size_t written() const { return dropped_ + lines_.size(); }
  // Whether a kept line written after the mark contains the text.
  [[nodiscard]] bool contains(const std::string& text, std::size_t sinceWritten = 0) const;

  // "warning: text" and "error: text"; info lines as they are.
  [[nodiscard]] static std::string format(const Line& line);

 private:
  void write(Level level, const std::string& text);

  std::deque<Line> lines_;
  std::size_t dropped_ = 0;
  Sink sink_;
};

}  // namespace sample::engine
