#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Script.h"
#include "engine/Engine.h"

namespace sample::headless {

struct StepReport {
  enum class Outcome { ok, failed, skipping, notRun };

  const Step* step = nullptr;
  Outcome outcome = Outcome::notRun;
  std::string detail;
  // The SDK's messages delivered while the step ran.
  std::vector<engine::Message> messages;
};

struct SectionReport {
  enum class Outcome { ok, failed, skipped };

  std::string name;
  Outcome outcome = Outcome::ok;
  std::string detail;  // why it failed or was skipped
  std::vector<StepReport> steps;
};

struct RunReport {
  std::vector<SectionReport> sections;

  [[nodiscard]] bool failed() const;
};

// Plays a script against the running game on the headless host: taps on the
// panel by caption, waits on the SDK's messages and screens, and answers the
// SDK's screens, alerts and sign-ins through the headless driver functions.
// A failed step ends its section; the next section runs all the same.
class ScriptRunner {
 public:
  struct Options {
    std::map<std::string, std::string> variables;  // ${NAME} in the script's lines
    double frameSeconds = 1.0 / 60;
    // Each step as it begins and each failure; nothing when empty.
    std::function<void(const std::string&)> progress;
  };

  ScriptRunner(engine::Engine& engine, Options options);
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;
  ~ScriptRunner();

  RunReport run(const Script& script);

 private:
  struct Result {
    StepReport::Outcome outcome = StepReport::Outcome::ok;
    std::string detail;
  };

  Result runStep(const Step& step);
  Result runExpanded(const Step& step);
  Result tap(const std::string& caption);
  Result waitForMessage(const Step& step);
  Result expectMessage(const Step& step);
  Result call(const Step& step);
  Result switchScene(const std::string& name);
  Result expectStyle(const std::string& caption, const std::string& style);

  void frame();
  [[nodiscard]] double now() const;
  // Runs frames until the condition holds (true) or the time is up (false).
  bool runUntil(const std::function<bool()>& done, double seconds);
  // The index of the first message not waited for yet that matches, or -1.
  [[nodiscard]] long findMessage(const std::string& method, const std::optional<std::string>& text) const;
  void say(const std::string& line) const;

  engine::Engine& engine_;
  Options options_;
  std::vector<engine::Message> received_;
  std::size_t nextUnread_ = 0;
  std::size_t sectionConsoleMark_ = 0;
  double virtualTime_ = 0;
};

// The run as a person reads it: each section and step, the messages each
// step received, its outcome, and the totals.
std::string formatSummary(const RunReport& report);

}  // namespace sample::headless
