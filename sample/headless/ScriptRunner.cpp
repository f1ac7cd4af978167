/*
 * Runs a parsed script section by section and turns the outcome into a report and a printable
 * summary. run hands each step to runStep, which fills in variables and checks the arguments
 * before runExpanded picks the action for the step's kind. Actions drive the engine or the SDK's
 * headless functions, and waits turn frames through runUntil until a condition holds. The engine's
 * message observer appends to received_; nextUnread_ marks how far the script has read in that
 * list, and sectionConsoleMark_ where the section's console output begins.
 */
#include "ScriptRunner.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "HeadlessView.h"
#include "scripts/Text.h"
#include "scripts/TolvexBridge.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

namespace sample::headless {
namespace {

using Outcome = StepReport::Outcome;

// Generous: a limit only costs time when something is wrong, and a loaded
// machine runs the SDK's screens and the sandbox slowly.
constexpr double kMessageSeconds = 15;
constexpr double kScreenSeconds = 10;
constexpr double kNeedsSeconds = 5;
// A step's line in the summary; the progress lines show it whole.
constexpr std::size_t kSummarySourceBytes = 90;

std::string listed(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "\"" : ", \"") + item + "\"";
  return text;
}

std::string secondsText(double seconds) { return fmt::format("{:g} s", seconds); }

// ${NAME} replaced by its value; false, naming it, for a variable not given.
bool expand(std::string& text, const std::map<std::string, std::string>& variables, std::string& missing) {
  // With the text a${X}b and X set to 12, at is 1 and close is 4, so the name is one character
  // long, the four characters from $ to } are replaced, and the text becomes a12b.
  for (auto at = text.find("${"); at != std::string::npos; at = text.find("${", at)) {
    const auto close = text.find('}', at);
    if (close == std::string::npos) return true;  // the parser refuses these
    const std::string name = text.substr(at + 2, close - at - 2);
    const auto found = variables.find(name);
    if (found == variables.end()) {
      missing = name;
      return false;
    }
    text.replace(at, close - at + 1, found->second);
    // Steps over the inserted value, so a value that itself holds ${ is taken as plain text;
    // searching it again could loop forever on a variable whose value names itself.
    at += found->second.size();
  }
  return true;
}

std::vector<unsigned char> bytesFromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  // Takes two digits at a time, so 0aff gives the bytes 10 and 255. A single digit left at the end
  // adds no byte.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

int reachabilityStatus(const std::string& name) {
  if (name == "none") return 0;
  if (name == "wifi") return 1;
  if (name == "cellular") return 2;
  return -1;
}

// At most `limit` bytes of the text, cut between characters, with "..." when cut.
std::string shortened(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // In UTF-8 the bytes after a character's first have the top bits 10, so the cut moves back until
  // it stands on a first byte. With a limit of 2, a two-byte character at positions 1 and 2 puts
  // the cut on its second byte; it moves to 1 and the character is left out whole. text[cut] is in
  // range because the text is longer than the limit.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

std::string messageText(const engine::Message& message) {
  return message.text.empty() ? message.method : message.method + "(" + message.text + ")";
}

}  // namespace

bool RunReport::failed() const {
  return std::any_of(sections.begin(), sections.end(),
                     [](const SectionReport& section) { return section.outcome == SectionReport::Outcome::failed; });
}

ScriptRunner::ScriptRunner(engine::Engine& engine, Options options) : engine_(engine), options_(std::move(options)) {
  // Messages are recorded from here on, whether or not a step is waiting, so a wait can be met by
  // a message that came before it. The observer keeps a pointer to this runner, which must
  // therefore stay where it is.
  engine_.setMessageObserver([this](const engine::Message& message) { received_.push_back(message); });
}

// The engine is held by reference and may outlive the runner; without this it would keep an
// observer that points to a destroyed object.
ScriptRunner::~ScriptRunner() { engine_.setMessageObserver(nullptr); }

void ScriptRunner::say(const std::string& line) const {
  if (options_.progress) options_.progress(line);
}

void ScriptRunner::frame() {
  engine_.frame();
  engine_.idle(options_.frameSeconds);
  virtualTime_ += options_.frameSeconds;
}

// Time limits follow the pump's clock when the engine has one. Without a pump the time comes from
// counted frames, so it only moves when frame runs.
double ScriptRunner::now() const { return engine_.pump() ? engine_.pump()->now() : virtualTime_; }

bool ScriptRunner::runUntil(const std::function<bool()>& done, double seconds) {
  const double deadline = now() + seconds;
  while (true) {
    // The condition is tested before the time, so it is tested once even with a limit of 0, and a
    // condition that the last frame made true still counts.
    if (done()) return true;
    if (now() >= deadline) return false;
    frame();
  }
}

RunReport ScriptRunner::run(const Script& script) {
  RunReport report;
  for (const Section& section : script.sections) {
    say(fmt::format("== section {} ==", section.name));
    SectionReport sectionReport{section.name, SectionReport::Outcome::ok, {}, {}};
    // Console checks in this section look only at what is written after this point. nextUnread_ is
    // not reset with it: a message that one section left unread can still be matched in the next.
    sectionConsoleMark_ = engine_.console().written();
    bool stopped = false;
    for (const Step& step : section.steps) {
      // The report keeps a pointer to the step, not a copy, so the script must outlive the report.
      // Steps after a stop are still recorded, as notRun, so the summary lists the whole section.
      StepReport stepReport{&step, Outcome::notRun, {}, {}};
      if (!stopped) {
        say("> " + step.source);
        // An index, not an iterator, since received_ grows while the step runs and may move its
        // storage. If 3 messages are there now and 5 afterwards, the step is given those at 3 and
        // 4.
        const std::size_t firstMessage = received_.size();
        const Result result = runStep(step);
        stepReport.outcome = result.outcome;
        stepReport.detail = result.detail;
        stepReport.messages.assign(received_.begin() + static_cast<long>(firstMessage), received_.end());
        if (result.outcome == Outcome::failed) {
          say("  FAILED: " + result.detail);
          sectionReport.outcome = SectionReport::Outcome::failed;
          sectionReport.detail = fmt::format("line {}: {}", step.line, result.detail);
          stopped = true;
        } else if (result.outcome == Outcome::skipping) {
          say("  skipping the rest of the section: " + result.detail);
          sectionReport.outcome = SectionReport::Outcome::skipped;
          sectionReport.detail = result.detail;
          stopped = true;
        }
      }
      sectionReport.steps.push_back(std::move(stepReport));
    }
    report.sections.push_back(std::move(sectionReport));
  }
  return report;
}

ScriptRunner::Result ScriptRunner::runStep(const Step& step) {
  // Taps and checks see the scene's controls: a fresh scene needs its first frame.
  if (engine_.frameCount() == 0 || engine_.hasPendingScene()) frame();
  // Variables are set in a copy whose source is left alone, so the report shows the line as
  // written and not the values. The tests below stop at the first variable without a value, and
  // missing holds its name.
  Step expanded = step;
  std::string missing;
  bool known = std::all_of(expanded.words.begin(), expanded.words.end(),
                           [&](std::string& word) { return expand(word, options_.variables, missing); });
  known = known && (!expanded.text || expand(*expanded.text, options_.variables, missing));
  known = known && (!expanded.rest || expand(*expanded.rest, options_.variables, missing));
  if (!known) return {Outcome::failed, "the variable " + missing + " is not set (--var " + missing + "=VALUE)"};
  // The parser could not judge words that held variables, so the arguments are checked again here.
  // runExpanded relies on it: it indexes words and reads the pause's seconds without tests of its
  // own.
  if (const auto problem = checkArguments(expanded)) return {Outcome::failed, *problem};
  return runExpanded(expanded);
}

ScriptRunner::Result ScriptRunner::runExpanded(const Step& step) {
  using K = Step::Kind;
  const auto& words = step.words;
  const auto within = [&step](double fallback) { return step.seconds.value_or(fallback); };
  switch (step.kind) {
    case K::tap:
      return tap(words[0]);
    case K::pause:
      runUntil([] { return false; }, *step.seconds);
      return {};
    case K::waitMessage:
      return waitForMessage(step);
    case K::waitScreen:
      if (runUntil([&] { return HeadlessView::now().isPresented(words[0]); }, within(kScreenSeconds))) return {};
      return {Outcome::failed, words[0] + " was not presented within " + secondsText(within(kScreenSeconds)) +
                                   " (presented: " + listed(HeadlessView::now().screens()) + ")"};
    case K::waitGone:
      if (runUntil([&] { return !HeadlessView::now().isPresented(words[0]); }, within(kScreenSeconds))) return {};
      return {Outcome::failed, words[0] + " was still presented after " + secondsText(within(kScreenSeconds))};
    case K::waitControl:
      if (runUntil([&] { return HeadlessView::now().controlShown(words[0], words[1]); }, within(kScreenSeconds)))
        return {};
      return {Outcome::failed,
              words[1] + " of " + words[0] + " was not shown within " + secondsText(within(kScreenSeconds))};
    case K::waitAlert:
      if (runUntil([&] { return HeadlessView::now().alertHolds(words[0]); }, within(kScreenSeconds))) return {};
      return {Outcome::failed, "no alert showed \"" + words[0] + "\" within " + secondsText(within(kScreenSeconds)) +
                                   " (open: " + listed(HeadlessView::now().alerts()) + ")"};
    case K::waitSignIn:
      if (runUntil([&] { return HeadlessView::now().signInPending(words[0]); }, within(kScreenSeconds))) return {};
      return {Outcome::failed, "no " + words[0] + " sign-in waited within " + secondsText(within(kScreenSeconds))};
    case K::needsScreen:
      // An absent screen is no failure: skipping ends the section, and the run can still pass.
      if (runUntil([&] { return HeadlessView::now().isPresented(words[0]); }, within(kNeedsSeconds))) return {};
      return {Outcome::skipping,
              "the screen " + words[0] + " was not presented within " + secondsText(within(kNeedsSeconds))};
    case K::needsState:
      if (runUntil([&] { return HeadlessView::now().holds(words[0]); }, within(kNeedsSeconds))) return {};
      return {Outcome::skipping, "the headless state did not come to hold \"" + words[0] + "\" within " +
                                     secondsText(within(kNeedsSeconds))};
    case K::waitState:
      if (runUntil([&] { return HeadlessView::now().holds(words[0]); }, within(kScreenSeconds))) return {};
      return {Outcome::failed, "the headless state did not come to hold \"" + words[0] + "\" within " +
                                   secondsText(within(kScreenSeconds))};
    case K::needsVar:
      // Only the name counts: a variable given an empty value is set as far as this step is
      // concerned.
      if (options_.variables.contains(words[0])) return {};
      return {Outcome::skipping, "needs --var " + words[0] + "=VALUE"};
    case K::press:
      if (tolvex_headless_press(words[0].c_str(), words[1].c_str()) != 0) {
        return {Outcome::failed, "nothing to press for " + words[1] + " on " + words[0] +
                                     " (presented: " + listed(HeadlessView::now().screens()) + ")"};
      }
      frame();
      return {};
    case K::alertPress: {
      // The label found may differ from the one asked for; the detail then names the button that
      // was pressed, so the summary shows the difference.
      const std::string button = HeadlessView::now().alertButton(words[0]);
      if (tolvex_headless_alert_press(button.c_str()) != 0) {
        return {Outcome::failed,
                "no open alert has a button \"" + words[0] + "\" (open: " + listed(HeadlessView::now().alerts()) + ")"};
      }
      frame();
      return {Outcome::ok, button == words[0] ? std::string() : "pressed \"" + button + "\""};
    }
    case K::signIn: {
      const std::string profile = step.rest.value_or("");
      if (tolvex_headless_signin_finish(words[0].c_str(), words[1].c_str(), profile.c_str()) != 0) {
        // The call tells only that it failed. A sign-in that is still pending means the profile
        // was at fault; otherwise there was none to finish.
        return {Outcome::failed, HeadlessView::now().signInPending(words[0])
                                     ? "the profile is not a JSON object"
                                     : "no " + words[0] + " sign-in is waiting"};
      }
      frame();
      return {};
    }
    case K::navigate: {
      // A negative answer means that there is no such web view, 0 that the navigation was allowed
      // and above 0 that it was refused. A refusal is still an ok step and shows in the detail
      // only.
      const int answer = tolvex_headless_web_navigate(words[0].c_str(), words[1].c_str(), words[2].c_str());
      if (answer < 0) return {Outcome::failed, words[0] + " has no web view " + words[1]};
      frame();
      return {Outcome::ok, answer == 0 ? "allowed" : "refused"};
    }
    case K::openNotification:
      if (tolvex_headless_notification_open(std::stoi(words[0])) != 0) {
        return {Outcome::failed,
                "notification " + words[0] + " is not delivered, was opened already or does not exist"};
      }
      frame();
      return {};
    case K::call:
      return call(step);
    case K::scene:
      return switchScene(words[0]);
    case K::reload:
      // Loads the current scene by its own name; switchScene would leave a scene that is already
      // current alone.
      if (!engine_.loadScene(engine_.currentSceneName())) return {Outcome::failed, "there is no scene to reload"};
      frame();
      return {};
    case K::pushToken: {
      const auto bytes = bytesFromHex(words[0]);
      tolvex_host_register_push_token(bytes.data(), static_cast<int>(bytes.size()));
      frame();
      return {};
    }
    case K::reachability:
      tolvex_headless_set_reachability(reachabilityStatus(words[0]));
      return {};
    case K::expectMessage:
      return expectMessage(step);
    case K::expectScene:
      if (engine_.currentSceneName() == words[0]) return {};
      return {Outcome::failed, "the current scene is " + engine_.currentSceneName()};
    case K::expectConsole:
      if (engine_.console().contains(words[0], sectionConsoleMark_)) return {};
      return {Outcome::failed, "no console line of this section holds \"" + words[0] + "\""};
    case K::expectLog:
      // Unlike the console check, this one passes no section mark, so a line logged in an earlier
      // section can also count.
      if (takeText(tolvex_host_log_text()).find(words[0]) != std::string::npos) return {};
      return {Outcome::failed, "no line of the SDK log holds \"" + words[0] + "\""};
    case K::expectMode: {
      const std::string mode = TolvexBridge::GetServiceMode();
      if (equalsIgnoringCase(mode, words[0])) return {};
      return {Outcome::failed, "the bridge answers the mode \"" + mode + "\""};
    }
    case K::expectStyle:
      // As drawn now: a tap changes the style from the next frame on.
      frame();
      return expectStyle(words[0], words[1]);
    case K::printState:
      say(HeadlessView::now().text());
      return {};
  }
  return {Outcome::failed, "this step cannot run"};
}

ScriptRunner::Result ScriptRunner::tap(const std::string& caption) {
  // Looks at the controls as last drawn, which is why runStep draws a fresh scene first. Labels
  // are passed over, and of several buttons with one caption the first is taken.
  const engine::GuiFrame& controls = engine_.gui().lastFrame();
  const auto button = std::find_if(controls.begin(), controls.end(), [&caption](const engine::Widget& widget) {
    return widget.kind != engine::Widget::Kind::label && widget.caption() == caption;
  });
  if (button == controls.end()) {
    std::vector<std::string> captions;
    for (const auto& widget : controls) {
      if (widget.kind != engine::Widget::Kind::label) captions.push_back(widget.caption());
    }
    return {Outcome::failed, "no button \"" + caption + "\" in the scene " + engine_.currentSceneName() +
                                 " (buttons: " + listed(captions) + ")"};
  }
  // The position is read before frame, since the next frame may replace the controls that button
  // points into. Whether the tap was taken is asked only after that frame, so the order tap,
  // frame, lastTapTaken matters.
  engine_.gui().tap(button->rect.centre());
  frame();
  if (!engine_.gui().lastTapTaken()) return {Outcome::failed, "the button \"" + caption + "\" did not take the tap"};
  return {};
}

// Starts at nextUnread_, so a message that was matched once is not matched again. Without a text,
// the method alone decides.
long ScriptRunner::findMessage(const std::string& method, const std::optional<std::string>& text) const {
  for (std::size_t i = nextUnread_; i < received_.size(); ++i) {
    if (received_[i].method == method && (!text || received_[i].text == *text)) return static_cast<long>(i);
  }
  return -1;
}

ScriptRunner::Result ScriptRunner::waitForMessage(const Step& step) {
  const double seconds = step.seconds.value_or(kMessageSeconds);
  long found = -1;
  // A message that came earlier and is still unread meets the wait at once, without a frame. found
  // carries the index out, so runUntil's own answer is not needed.
  runUntil([&] { return (found = findMessage(step.words[0], step.text)) >= 0; }, seconds);
  if (found < 0) {
    const std::string wanted = step.text ? step.words[0] + "(\"" + *step.text + "\")" : step.words[0];
    return {Outcome::failed, "no message " + wanted + " within " + secondsText(seconds)};
  }
  // Messages before the match count as read too: with A, B and C received and none read, a wait
  // for B sets nextUnread_ to 2, and a later wait for A needs a new one.
  nextUnread_ = static_cast<std::size_t>(found) + 1;
  return {};
}

// Runs no frame, so the message must already be in received_. As with a wait, a match moves the
// read position.
ScriptRunner::Result ScriptRunner::expectMessage(const Step& step) {
  const long found = findMessage(step.words[0], step.text);
  if (found < 0) {
    std::vector<std::string> unread;
    for (std::size_t i = nextUnread_; i < received_.size(); ++i) unread.push_back(messageText(received_[i]));
    return {Outcome::failed, "no message " + step.words[0] + " has come (not yet waited for: " + listed(unread) + ")"};
  }
  nextUnread_ = static_cast<std::size_t>(found) + 1;
  return {};
}

ScriptRunner::Result ScriptRunner::call(const Step& step) {
  const std::string& operation = step.words[0];
  const auto integer = [&step](std::size_t i) {
    return static_cast<int>(std::strtol(step.words[i].c_str(), nullptr, 10));
  };
  std::string detail;
  if (operation == "Login") {
    detail = "answered " + std::to_string(TolvexBridge::Login(integer(1)));
  } else if (operation == "LoginForLink") {
    detail = "answered " + std::to_string(TolvexBridge::LoginForLink(integer(1), step.words[2] == "true"));
  } else if (operation == "RestoreLogin") {
    TolvexBridge::RestoreLogin();
  } else if (operation == "GetAccountLinkStatus") {
    TolvexBridge::GetAccountLinkStatus();
  } else if (operation == "ShowBanner") {
    TolvexBridge::ShowBanner(step.words[1]);
  } else if (operation == "SendLocalPushNotification" && step.words.size() == 4) {
    // Four words, the operation's name and three arguments, pick the longer form. This test has to
    // stand before the next one, which takes the same name with any other count.
    TolvexBridge::SendLocalPushNotification(integer(1), step.words[2], step.words[3]);
  } else if (operation == "SendLocalPushNotification") {
    TolvexBridge::SendLocalPushNotification(integer(1), step.words[2]);
  } else {
    return {Outcome::failed, "there is no operation " + operation + " to call"};
  }
  frame();
  return {Outcome::ok, detail};
}

ScriptRunner::Result ScriptRunner::switchScene(const std::string& name) {
  if (engine_.currentSceneName() == name && !engine_.hasPendingScene())
    return {Outcome::ok, "already the current scene"};
  if (!engine_.loadScene(name)) return {Outcome::failed, "there is no scene " + name};
  frame();
  return {};
}

ScriptRunner::Result ScriptRunner::expectStyle(const std::string& caption, const std::string& style) {
  for (const auto& widget : engine_.gui().lastFrame()) {
    // Labels count here, unlike in tap, and the first widget with the caption decides even if a
    // later one has the style.
    if (widget.caption() != caption) continue;
    if (widget.style.name == style) return {};
    return {Outcome::failed, "\"" + caption + "\" is drawn with the style " + widget.style.name};
  }
  return {Outcome::failed, "nothing is drawn as \"" + caption + "\""};
}

std::string formatSummary(const RunReport& report) {
  std::string text = "==== summary ====\n";
  std::size_t ok = 0;
  std::size_t failed = 0;
  std::size_t notRun = 0;
  std::size_t skippedSections = 0;
  for (const SectionReport& section : report.sections) {
    const char* outcome = section.outcome == SectionReport::Outcome::ok       ? "ok"
                          : section.outcome == SectionReport::Outcome::failed ? "FAILED"
                                                                              : "skipped";
    text += fmt::format("[{}] {}{}\n", outcome, section.name, section.detail.empty() ? "" : ": " + section.detail);
    if (section.outcome == SectionReport::Outcome::skipped) ++skippedSections;
    for (const StepReport& step : section.steps) {
      const char* mark = "-";
      switch (step.outcome) {
        case Outcome::ok:
        case Outcome::skipping:
          // A skipping step did run, so it counts as passed although its mark is skip. Of five
          // steps whose second skips, the totals are 2 passed, 0 failed and 3 not run, with one
          // section skipped.
          mark = step.outcome == Outcome::ok ? "ok" : "skip";
          ++ok;
          break;
        case Outcome::failed:
          mark = "FAILED";
          ++failed;
          break;
        case Outcome::notRun:
          ++notRun;
          break;
      }
      std::string messages;
      for (const auto& message : step.messages) messages += (messages.empty() ? "" : ", ") + messageText(message);
      // Marks are padded to 7 so that the lines align; FAILED, the longest, has 6 letters and
      // keeps one blank. step.step points into the script, which must still exist here.
      std::string line = fmt::format("  {:<7}{}", mark, shortened(step.step->source, kSummarySourceBytes));
      // Failure and skip details already stand in the section's line, so only those of ok steps
      // are added.
      if (!step.detail.empty() && step.outcome == Outcome::ok) line += "  (" + step.detail + ")";
      if (!messages.empty()) line += "  <- " + messages;
      text += line + "\n";
    }
  }
  text += fmt::format("{} steps: {} passed, {} failed, {} not run; {} of {} sections skipped\n", ok + failed + notRun,
                      ok, failed, notRun, skippedSections, report.sections.size());
  return text;
}

}  // namespace sample::headless
