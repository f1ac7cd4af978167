/*
 * Parses the text of a test script into sections of steps and stops at the first line that is
 * wrong. Each command line is split by tokenize, matched to a Form by formFor, and read into a
 * Step by fillSlots as that form's slots direct. checkArguments then checks the values, unless the
 * step still holds a ${NAME} whose value is not known yet. The tables behind forms() and
 * callForms() drive the parsing and also supply the help lines and the operation names, so a new
 * command or operation starts there.
 */
#include "Script.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "scripts/Text.h"
#include "scripts/TolvexBridge.h"

namespace sample::headless {
namespace {

// The quoted flag matters after splitting: a quoted token is not taken as a command word or a
// number of seconds, and only a quoted one fills optionalText.
struct Token {
  std::string text;
  bool quoted = false;
  std::size_t end = 0;  // offset just past the token in the line
};

// How fillSlots reads one argument. A word may not be an empty quoted text, while text may;
// optionalRest and rest take the raw remainder of the line, and variadic takes all remaining
// tokens one by one.
enum class Slot { word, text, optionalText, optionalSeconds, seconds, optionalRest, rest, variadic };

// One command of the script language. The usage string is shown both in the help and in the error
// for a malformed step, so it has to agree with the slots.
struct Form {
  const char* command;  // one or two words
  Step::Kind kind;
  std::vector<Slot> slots;
  const char* usage;
  const char* meaning;
};

// The table lives as long as the program, so the pointers formFor returns stay valid. Its order
// sets the order of the help but not the matching. The default times named in the meanings are
// text only: parsing leaves seconds unset when none is given.
const std::vector<Form>& forms() {
  using K = Step::Kind;
  using S = Slot;
  // clang-format off
  static const std::vector<Form> all = {
      {"tap", K::tap, {S::text}, "tap \"LABEL\"", "tap the panel button with that caption"},
      {"wait", K::pause, {S::seconds}, "wait SECONDS", "let the game run"},
      {"wait message", K::waitMessage, {S::word, S::optionalText, S::optionalSeconds},
       "wait message NAME [\"TEXT\"] [SECONDS]", "until the SDK sends that message (15 s)"},
      {"wait screen", K::waitScreen, {S::word, S::optionalSeconds},
       "wait screen NAME [SECONDS]", "until the SDK presents that screen (10 s)"},
      {"wait gone", K::waitGone, {S::word, S::optionalSeconds},
       "wait gone NAME [SECONDS]", "until that screen is no longer presented (10 s)"},
      {"wait control", K::waitControl, {S::word, S::word, S::optionalSeconds},
       "wait control SCREEN CONTROL [SECONDS]", "until that control of a presented screen is shown (10 s)"},
      {"wait state", K::waitState, {S::text, S::optionalSeconds},
       "wait state \"TEXT\" [SECONDS]", "until the headless state (see `state`) holds TEXT (10 s)"},
      {"wait alert", K::waitAlert, {S::text, S::optionalSeconds},
       "wait alert \"TEXT\" [SECONDS]", "until an open alert's title, message or buttons hold TEXT (10 s)"},
      {"wait signin", K::waitSignIn, {S::word, S::optionalSeconds},
       "wait signin PROVIDER [SECONDS]", "until a facebook or google sign-in waits for the person (10 s)"},
      {"needs screen", K::needsScreen, {S::word, S::optionalSeconds},
       "needs screen NAME [SECONDS]", "skip the rest of the section unless the screen comes (5 s)"},
      {"needs var", K::needsVar, {S::word},
       "needs var NAME", "skip the rest of the section unless --var NAME=... was given"},
      {"needs state", K::needsState, {S::text, S::optionalSeconds},
       "needs state \"TEXT\" [SECONDS]", "skip the rest of the section unless the headless state comes to hold TEXT (5 s)"},
      {"press", K::press, {S::word, S::word},
       "press SCREEN ACTION", "press a control of a presented SDK screen (pushButtons:2)"},
      {"alert", K::alertPress, {S::text},
       "alert \"BUTTON\"", "press that button of the newest alert having it; \"TEXT*\": the first beginning with TEXT"},
      {"signin", K::signIn, {S::word, S::word, S::optionalRest},
       "signin PROVIDER OUTCOME [JSON]", "finish the waiting sign-in: success, cancel or error"},
      {"navigate", K::navigate, {S::word, S::word, S::word},
       "navigate SCREEN CONTROL URL", "the page in a web view asks for the URL, as a link would"},
      {"open notification", K::openNotification, {S::word},
       "open notification INDEX", "the user opens a delivered notification (0 the first scheduled)"},
      {"call", K::call, {S::word, S::variadic},
       "call OPERATION [ARGUMENTS]", "a bridge operation the panel has no button for"},
      {"scene", K::scene, {S::word}, "scene NAME", "switch to the scene unless it is the current one"},
      {"reload", K::reload, {}, "reload", "load the current scene again"},
      {"push-token", K::pushToken, {S::word}, "push-token HEX", "the system hands the application its push token"},
      {"reachability", K::reachability, {S::word},
       "reachability none|wifi|cellular|system", "what the network check answers"},
      {"expect message", K::expectMessage, {S::word, S::optionalText},
       "expect message NAME [\"TEXT\"]", "that message has come and not been waited for yet"},
      {"expect scene", K::expectScene, {S::word}, "expect scene NAME", "the current scene"},
      {"expect console", K::expectConsole, {S::text},
       "expect console \"TEXT\"", "a console line of this section holds TEXT"},
      {"expect log", K::expectLog, {S::text}, "expect log \"TEXT\"", "a line of the SDK log holds TEXT"},
      {"expect mode", K::expectMode, {S::word},
       "expect mode alpha|beta|real", "the service mode the bridge has cached, in any letter case"},
      {"expect style", K::expectStyle, {S::text, S::word},
       "expect style \"LABEL\" STYLE", "the panel button is drawn with that style"},
      {"state", K::printState, {}, "state", "print what the headless host shows, to write a script by"},
  };
  // clang-format on
  return all;
}

// Splits the line into words and "quoted texts" (with \" and \\).
bool tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    if (at == line.size()) return true;
    Token token;
    // A quote opens a quoted text only at the start of a token; inside a word, as in a"b, it is an
    // ordinary character.
    if (line[at] == '"') {
      token.quoted = true;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) {
          token.text += line[at++];
        } else {
          token.text += c;
        }
      }
      if (!closed) {
        error = "a quoted text is not closed";
        return false;
      }
    } else {
      while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) token.text += line[at++];
    }
    // For a quoted token this lies past the closing quote, so the raw remainder starts cleanly
    // after it.
    token.end = at;
    tokens.push_back(std::move(token));
  }
}

std::optional<double> secondsFrom(const Token& token) {
  // An empty text has to be refused here: strtod would consume nothing, and the test for a fully
  // read token would still hold.
  if (token.quoted || token.text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(token.text.c_str(), &end);
  // The end test refuses trailing characters, as in "5s". Writing !(value >= 0) also refuses NaN,
  // which strtod accepts and which would pass value < 0; the upper bound refuses infinity.
  if (errno != 0 || end != token.text.c_str() + token.text.size() || !(value >= 0) || value > 3600) return std::nullopt;
  return value;
}

// Tries two words before one, since "wait" is a command itself and would otherwise take "wait
// screen Login" and fail on "screen" as seconds. For "wait 5" no two-word form matches, so it
// falls back to "wait". commandWords is set only when a form is found.
const Form* formFor(const std::vector<Token>& tokens, std::size_t& commandWords) {
  if (tokens.empty() || tokens[0].quoted) return nullptr;
  if (tokens.size() > 1 && !tokens[1].quoted) {
    const std::string two = tokens[0].text + " " + tokens[1].text;
    for (const Form& form : forms()) {
      if (two == form.command) {
        commandWords = 2;
        return &form;
      }
    }
  }
  for (const Form& form : forms()) {
    if (tokens[0].text == form.command) {
      commandWords = 1;
      return &form;
    }
  }
  return nullptr;
}

// Reads a step's arguments into its slots; an error names what is wrong.
std::optional<std::string> fillSlots(const Form& form, const std::vector<Token>& tokens, std::size_t first,
                                     const std::string& line, Step& step) {
  std::size_t at = first;
  const auto wrongForm = [&form] { return std::string("expected: ") + form.usage; };
  for (const Slot slot : form.slots) {
    const bool more = at < tokens.size();
    switch (slot) {
      case Slot::word:
      case Slot::text:
        if (!more) return wrongForm();
        if (slot == Slot::word && tokens[at].quoted && tokens[at].text.empty()) return wrongForm();
        step.words.push_back(tokens[at++].text);
        break;
      case Slot::optionalText:
        // An unquoted token is left for the next slot: in "wait message Ready 20" the 20 becomes
        // the seconds, not the text.
        if (more && tokens[at].quoted) step.text = tokens[at++].text;
        break;
      case Slot::seconds:
      case Slot::optionalSeconds: {
        if (!more) {
          if (slot == Slot::seconds) return wrongForm();
          break;
        }
        const auto seconds = secondsFrom(tokens[at]);
        // A token in this place that is no valid time is an error even when the time is optional.
        // This also means a ${NAME} cannot stand for seconds.
        if (!seconds) return "\"" + tokens[at].text + "\" is not a number of seconds from 0 to 3600";
        step.seconds = seconds;
        ++at;
        break;
      }
      case Slot::optionalRest:
      case Slot::rest: {
        // Cut from the line rather than joined from tokens, so the quotes and spacing inside JSON
        // survive: in signin google success {"id": 1} the rest is {"id": 1}. The line has still
        // been through tokenize, so its quotes must be closed.
        const std::size_t from = at == 0 ? 0 : tokens[at - 1].end;
        const std::string rest = trimmed(line.substr(from));
        if (rest.empty() && slot == Slot::rest) return wrongForm();
        if (!rest.empty()) step.rest = rest;
        at = tokens.size();
        break;
      }
      case Slot::variadic:
        while (at < tokens.size()) step.words.push_back(tokens[at++].text);
        break;
    }
  }
  // Tokens beyond the last slot are refused: "reload now" reports unexpected "now" and the usage.
  if (at < tokens.size()) return "unexpected \"" + tokens[at].text + "\"; " + wrongForm();
  return std::nullopt;
}

// Seconds need no look, because secondsFrom has already refused anything but a number.
bool hasVariables(const Step& step) {
  const auto holds = [](const std::string& text) { return text.find("${") != std::string::npos; };
  return std::any_of(step.words.begin(), step.words.end(), holds) || (step.text && holds(*step.text)) ||
         (step.rest && holds(*step.rest));
}

// Each ${ is a well-formed ${NAME}.
std::optional<std::string> checkVariableSyntax(const std::string& line) {
  for (auto at = line.find("${"); at != std::string::npos; at = line.find("${", at + 2)) {
    const auto close = line.find('}', at);
    // In "${HOST}" the opening is at 0 and the brace at 6, so 6 - 0 - 2 = 4 characters are the
    // name. A missing brace gives an empty name, which fails below like "${}" and "${1A}".
    const std::string name = close == std::string::npos ? std::string() : line.substr(at + 2, close - at - 2);
    const bool valid = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                       std::all_of(name.begin(), name.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!valid) return std::string("a variable is written ${NAME}, with letters, digits and _");
  }
  return std::nullopt;
}

// The types drive the checks in checkCall; "text" is accepted as it is.
struct CallForm {
  std::vector<const char*> arguments;  // "int", "bool" or "text"
  std::size_t optional = 0;            // how many of the last ones may be left out
};

// A map, so the names come out sorted both in the error of checkCall and in callableOperations.
const std::map<std::string, CallForm>& callForms() {
  static const std::map<std::string, CallForm> all = {
      {"Login", {{"int"}}},       {"LoginForLink", {{"int", "bool"}}},
      {"RestoreLogin", {}},       {"GetAccountLinkStatus", {}},
      {"ShowBanner", {{"text"}}}, {"SendLocalPushNotification", {{"int", "text", "text"}, 1}},
  };
  return all;
}

bool isInteger(const std::string& text) {
  // The longest 32-bit value, -2147483648, has 11 characters.
  if (text.empty() || text.size() > 11) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Where long has 64 bits the range test does the limiting; where it has 32, strtol reports
  // overflow through errno.
  return errno == 0 && end == text.c_str() + text.size() && value >= -2147483648L && value <= 2147483647L;
}

std::optional<std::string> checkCall(const Step& step) {
  const auto found = callForms().find(step.words[0]);
  if (found == callForms().end()) {
    std::string known;
    for (const auto& [name, form] : callForms()) known += (known.empty() ? "" : ", ") + name;
    return "there is no operation " + step.words[0] + " to call; there are: " + known;
  }
  const CallForm& form = found->second;
  // The first word is the operation itself.
  const std::size_t given = step.words.size() - 1;
  // SendLocalPushNotification has three arguments, one of them optional: 1 given fails as 1 + 1 <
  // 3, 2 and 3 pass, and 4 is more than 3.
  if (given > form.arguments.size() || given + form.optional < form.arguments.size()) {
    const std::size_t fewest = form.arguments.size() - form.optional;
    return step.words[0] + " takes " + std::to_string(fewest) +
           (form.optional ? " or " + std::to_string(form.arguments.size()) : std::string()) +
           (fewest == 1 && !form.optional ? " argument" : " arguments");
  }
  // Runs over the given arguments only, so an optional one left out is not checked.
  for (std::size_t i = 0; i < given; ++i) {
    const std::string& value = step.words[i + 1];
    const std::string kind = form.arguments[i];
    if (kind == "int" && !isInteger(value)) return "\"" + value + "\" is not a whole number";
    if (kind == "bool" && value != "true" && value != "false") return "\"" + value + "\" is neither true nor false";
  }
  return std::nullopt;
}

bool isHex(const std::string& text) {
  // Two digits make a byte, hence the even length; 512 digits are 256 bytes.
  return !text.empty() && text.size() % 2 == 0 && text.size() <= 512 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Compares with exact letter case, unlike the mode check in checkArguments.
bool oneOf(const std::string& value, std::initializer_list<const char*> choices) {
  return std::any_of(choices.begin(), choices.end(), [&value](const char* choice) { return value == choice; });
}

}  // namespace

// Checks values that the slots alone cannot judge. It expects a step filled by fillSlots, whose
// required slots guarantee the words indexed here, and any variables already replaced: a literal
// ${NAME} would fail most of these checks.
std::optional<std::string> checkArguments(const Step& step) {
  using K = Step::Kind;
  switch (step.kind) {
    case K::call:
      return checkCall(step);
    case K::openNotification:
      // The sign is tested separately because isInteger accepts negative numbers.
      if (!isInteger(step.words[0]) || step.words[0][0] == '-') return std::string("an index is 0 or more");
      break;
    case K::pushToken:
      if (!isHex(step.words[0])) return std::string("a push token is an even number of hexadecimal digits");
      break;
    case K::reachability:
      if (!oneOf(step.words[0], {"none", "wifi", "cellular", "system"})) {
        return std::string("reachability is none, wifi, cellular or system");
      }
      break;
    case K::expectMode: {
      const std::string& mode = step.words[0];
      if (!equalsIgnoringCase(mode, "alpha") && !equalsIgnoringCase(mode, "beta") &&
          !equalsIgnoringCase(mode, "real")) {
        return std::string("a mode is alpha, beta or real");
      }
      break;
    }
    case K::waitSignIn:
    case K::signIn:
      if (!oneOf(step.words[0], {"facebook", "google"})) return std::string("a provider is facebook or google");
      // The kind is tested first because a wait for a sign-in has only the provider, and words[1]
      // would be out of range.
      if (step.kind == K::signIn && !oneOf(step.words[1], {"success", "cancel", "error"})) {
        return std::string("an outcome is success, cancel or error");
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

ParsedScript parseScript(const std::string& text, const std::string& sourceName) {
  ParsedScript parsed;
  Script script;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  // Reads number and raw as they stand at the call, so it names the current line. parsed.script is
  // assigned only after the loop, so a failed parse does not carry the sections read so far.
  const auto fail = [&](const std::string& problem) {
    parsed.error = sourceName + ":" + std::to_string(number) + ": " + problem + ": " + trimmed(raw);
    return parsed;
  };
  while (std::getline(lines, raw)) {
    ++number;
    const std::string line = trimmed(raw);
    // A # starts a comment only at the beginning of a line; after a command it is part of an
    // argument.
    if (line.empty() || line[0] == '#') continue;
    // The character after the keyword must be a space or the end, so "sections" goes on to the
    // command lookup and is refused there.
    if (line.rfind("section", 0) == 0 && (line.size() == 7 || std::isspace(static_cast<unsigned char>(line[7])))) {
      std::string name = trimmed(line.substr(7));
      // Needs two characters, or a single quote mark would count as both the opening and the
      // closing one. Section names do not pass through tokenize: they may hold several unquoted
      // words, and escapes stay as written.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      if (name.empty()) return fail("a section needs a name");
      script.sections.push_back(Section{name, number, {}});
      continue;
    }
    std::vector<Token> tokens;
    std::string error;
    if (!tokenize(line, tokens, error)) return fail(error);
    std::size_t commandWords = 0;
    const Form* form = formFor(tokens, commandWords);
    if (!form) return fail("not a command this runner knows (see tolvex-sample --help)");
    if (const auto problem = checkVariableSyntax(line)) return fail(*problem);
    Step step;
    step.kind = form->kind;
    step.line = number;
    // The arguments below are read from line, not from this masked copy, so they keep their values
    // as written.
    step.source = TolvexBridge::maskCredentials(line);
    if (const auto problem = fillSlots(*form, tokens, commandWords, line, step)) return fail(*problem);
    // With a variable in it, a step gets only the checks of its form here; its values still have
    // to go through checkArguments once they are filled in.
    if (!hasVariables(step)) {
      if (const auto problem = checkArguments(step)) return fail(*problem);
    }
    // Steps before the first section belong to one of their own.
    if (script.sections.empty()) script.sections.push_back(Section{"start", number, {}});
    script.sections.back().steps.push_back(std::move(step));
  }
  parsed.script = std::move(script);
  return parsed;
}

const std::vector<std::string>& scriptForms() {
  static const std::vector<std::string> all = [] {
    // Pads the usage to 38 columns so the meanings line up; a longer usage is not cut and pushes
    // its meaning to the right.
    const auto line = [](const char* usage, const char* meaning) { return fmt::format("{:<38} {}", usage, meaning); };
    // Added by hand because parseScript handles sections itself and forms() has no entry for them.
    std::vector<std::string> lines = {line("section NAME", "begin a section: a feature and its flow")};
    for (const Form& form : forms()) lines.push_back(line(form.usage, form.meaning));
    return lines;
  }();
  return all;
}

const std::vector<std::string>& callableOperations() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> names;
    for (const auto& [name, form] : callForms()) names.push_back(name);
    return names;
  }();
  return all;
}

}  // namespace sample::headless
