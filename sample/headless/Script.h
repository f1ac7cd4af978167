#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sample::headless {

// One line of a walk-through script, read but not yet run. Words may hold
// ${NAME} variables, which are set when the step runs.
struct Step {
  enum class Kind {
    tap,
    pause,
    waitMessage,
    waitScreen,
    waitGone,
    waitControl,
    waitAlert,
    waitSignIn,
    needsScreen,
    needsVar,
    needsState,
    waitState,
    press,
    alertPress,
    signIn,
    navigate,
    openNotification,
    call,
    scene,
    reload,
    pushToken,
    reachability,
    expectMessage,
    expectScene,
    expectConsole,
    expectLog,
    expectMode,
    expectStyle,
    printState,
  };

  Kind kind = Kind::tap;
  int line = 0;
  std::string source;               // the line as written, credentials masked
  std::vector<std::string> words;   // the arguments, in the order of the command's form
  std::optional<std::string> text;  // an optional quoted text ("wait message NAME \"TEXT\"")
  std::optional<std::string> rest;  // the rest of the line ("signin PROVIDER OUTCOME JSON")
  std::optional<double> seconds;    // a time limit, or the pause
};

struct Section {
  std::string name;
  int line = 0;
  std::vector<Step> steps;
};

struct Script {
  std::vector<Section> sections;
};

// A script, or the first line it cannot read, as "FILE:LINE: what is wrong: the line".
struct ParsedScript {
  std::optional<Script> script;
  std::string error;
};

ParsedScript parseScript(const std::string& text, const std::string& sourceName);

// What is wrong with a step's arguments once its variables are set; none when
// nothing is. The parser asks it for steps without variables.
std::optional<std::string> checkArguments(const Step& step);

// The forms the parser reads, one per line, for --help and errors.
const std::vector<std::string>& scriptForms();

// The operations `call` offers: the bridge operations the panel has no button for.
const std::vector<std::string>& callableOperations();

}  // namespace sample::headless
