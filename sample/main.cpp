// tolvex-sample: the sample game. In a window, a person plays it: the panel
// drawn with Dear ImGui, the SDK's GTK screens over it. Headless, it plays a
// walk-through script against the headless host and prints the console and a
// summary.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "engine/Engine.h"
#include "engine/TolvexHostPump.h"
#include "headless/Script.h"
#include "headless/ScriptRunner.h"
#include "scripts/SampleScenes.h"
#include "tolvex/tolvex_host.h"
#ifdef TOLVEX_SAMPLE_WINDOWED
#include "window/WindowedGame.h"
#endif

namespace {

// These values are the process's exit status and are spelled out in the usage text below, so a
// change here needs the same change there.
enum ExitCode { kPassed = 0, kStepFailed = 1, kUsage = 2, kNoHost = 3, kNoWindow = 4 };

// The defaults stand for options left out. The script and resources paths come from macros set by
// the build, and an empty settings path is handed on to the host as it is.
struct Arguments {
  bool headless = false;
  bool printLog = false;
  std::string script = TOLVEX_SAMPLE_WALKTHROUGH;
  std::string settings;
  std::string resources = TOLVEX_SAMPLE_RESOURCES;
  std::map<std::string, std::string> variables;
  sample::engine::Size screen{1080, 1920};
};

void printUsage(std::FILE* to) {
  std::fputs(
      "usage: tolvex-sample [--settings FILE] [--resources DIR] [--screen WxH]\n"
      "       tolvex-sample --headless [--script FILE] [--settings FILE] [--resources DIR]\n"
      "                     [--var NAME=VALUE]... [--screen WxH] [--print-log]\n"
      "  (no --headless)    open the game's window (needs a display)\n"
      "  --headless         run the scenes without a window, on the headless host, playing a script\n"
      "  --script FILE      the walk-through to play (default: the sample's own)\n"
      "  --settings FILE    the SDK's settings file (default: $TOLVEX_SETTINGS, else the built-in defaults)\n"
      "  --resources DIR    the game's resources: TolvexSettings.json, SampleInfo.txt, account-info.png\n"
      "  --var NAME=VALUE   a value for ${NAME} in the script\n"
      "  --screen WxH       the screen in points (default 1080x1920)\n"
      "  --print-log        print the SDK log at the end\n"
      "exit status: 0 every step passed (or the window was closed), 1 a step failed, 2 bad arguments or script,\n"
      "             3 the host did not start, 4 no window could be opened\n"
      "script lines:\n",
      to);
  // The forms come from the script parser's own list, so the help follows it without an edit here.
  for (const std::string& form : sample::headless::scriptForms()) std::fprintf(to, "  %s\n", form.c_str());
}

// Reads "1080x1920" into a size; none for text of another shape or a side outside 100 to 10000.
std::optional<sample::engine::Size> screenFrom(const std::string& text) {
  float width = 0;
  float height = 0;
  char tail = 0;
  // The %c is there to catch trailing text: "1080x1920" converts two values, while "1080x1920p"
  // converts three and is refused. The lower bounds are written as !(x >= 100) because %f also
  // reads "nan", which fails every comparison and would slip past a plain x < 100.
  if (std::sscanf(text.c_str(), "%fx%f%c", &width, &height, &tail) != 2 || !(width >= 100) || !(height >= 100) ||
      width > 10000 || height > 10000) {
    return std::nullopt;
  }
  return sample::engine::Size{width, height};
}

// False, with the reason on stderr, for arguments that do not parse.
bool parseArguments(int argc, char** argv, Arguments& arguments, bool& help) {
  // The loop goes on after --help, so a bad option later in the line still fails the parse. An
  // option given twice keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // An option that needs a value but comes last matches none of the branches with hasValue and
    // ends in the final else, which is why that message names both causes.
    const bool hasValue = i + 1 < argc;
    if (option == "--help" || option == "-h") {
      help = true;
    } else if (option == "--headless") {
      arguments.headless = true;
    } else if (option == "--print-log") {
      arguments.printLog = true;
    } else if (option == "--script" && hasValue) {
      // The word after the option is taken whatever it looks like: "--script --headless" reads
      // "--headless" as the path.
      arguments.script = argv[++i];
    } else if (option == "--settings" && hasValue) {
      arguments.settings = argv[++i];
    } else if (option == "--resources" && hasValue) {
      arguments.resources = argv[++i];
    } else if (option == "--var" && hasValue) {
      const std::string assignment = argv[++i];
      // The first '=' splits the assignment, so "A=b=c" sets A to "b=c" and "A=" sets it to an
      // empty text, while "=x" has no name and is refused.
      const auto equals = assignment.find('=');
      if (equals == std::string::npos || equals == 0) {
        std::fprintf(stderr, "tolvex-sample: --var takes NAME=VALUE, not \"%s\"\n", assignment.c_str());
        return false;
      }
      arguments.variables[assignment.substr(0, equals)] = assignment.substr(equals + 1);
    } else if (option == "--screen" && hasValue) {
      const auto screen = screenFrom(argv[++i]);
      if (!screen) {
        std::fprintf(stderr, "tolvex-sample: --screen takes WIDTHxHEIGHT in points, 100 to 10000 each\n");
        return false;
      }
      arguments.screen = *screen;
    } else {
      std::fprintf(stderr, "tolvex-sample: unknown option or missing value: %s\n", option.c_str());
      return false;
    }
  }
  return true;
}

// An empty file gives an empty text; none means that the file could not be read.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return text;
}

void printLine(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The game's console lines go to stdout.
void showConsole(sample::engine::Engine& engine) {
  // The sink captures nothing, so it can stay with the console after this function returns.
  engine.console().setSink([](const sample::engine::Console::Line& line) {
    printLine("console: " + sample::engine::Console::format(line));
  });
}

int runHeadless(const Arguments& arguments) {
  // The whole script is read before the game starts: a line it cannot read runs nothing.
  const auto text = readFile(arguments.script);
  if (!text) {
    std::fprintf(stderr, "tolvex-sample: cannot read the script %s\n", arguments.script.c_str());
    return kUsage;
  }
  const auto parsed = sample::headless::parseScript(*text, arguments.script);
  // The parser's error already holds the script's name and line, so only the program's name is put
  // before it.
  if (!parsed.script) {
    std::fprintf(stderr, "tolvex-sample: %s\n", parsed.error.c_str());
    return kUsage;
  }

  if (const int started = tolvex_host_start(arguments.settings.c_str(), 1); started != TOLVEX_HOST_STARTED) {
    std::fprintf(stderr, "tolvex-sample: the SDK's host did not start: %s\n", tolvex_result_text(started));
    return kNoHost;
  }
  // The engine keeps a pointer to the pump and the runner a reference to the engine; declared in
  // this order, they are destroyed in reverse, each before what it uses.
  sample::engine::TolvexHostPump pump;
  sample::engine::Engine engine({arguments.screen, arguments.resources}, &pump);
  showConsole(engine);
  // The scenes are added first because loadScene finds its scene by name.
  sample::addSampleScenes(engine);
  engine.loadScene(sample::kLogoSceneName);

  sample::headless::ScriptRunner runner(engine, {arguments.variables, 1.0 / 60, printLine});
  // A step's report points to its Step instead of copying it, so the parsed script has to stay
  // alive until the summary is formatted.
  const sample::headless::RunReport report = runner.run(*parsed.script);
  if (arguments.printLog) {
    // The caller owns the returned block and frees it; a null log prints as nothing, and free
    // accepts null.
    char* log = tolvex_host_log_text();
    std::printf("==== SDK log ====\n%s", log ? log : "");
    std::free(log);
  }
  std::fputs(sample::headless::formatSummary(report).c_str(), stdout);
  return report.failed() ? kStepFailed : kPassed;
}

int runWindowed(const Arguments& arguments) {
#ifdef TOLVEX_SAMPLE_WINDOWED
  // Unlike gtk_init, which ends the process when there is no display, this returns false and
  // leaves room for a message and an exit status of its own.
  if (!gtk_init_check()) {
    std::fputs("tolvex-sample: no display to open a window on; run with --headless\n", stderr);
    return kNoWindow;
  }
  sample::window::WindowedGame game({arguments.screen, arguments.resources, TOLVEX_SAMPLE_FONT});
  if (const int started = game.start(arguments.settings); started != TOLVEX_HOST_STARTED) {
    std::fprintf(stderr, "tolvex-sample: the SDK's host did not start: %s\n", tolvex_result_text(started));
    return kNoHost;
  }
  showConsole(*game.engine());
  sample::window::GameWindow& window = game.window();
  window.run();
  // A missing OpenGL is reported once the window's run is over and leaves the exit status at 0.
  if (!window.glError().empty()) {
    std::fprintf(stderr, "tolvex-sample: the game view had no OpenGL: %s\n", window.glError().c_str());
  }
  return kPassed;
#else
  (void)arguments;
  std::fputs("tolvex-sample: this build has no windowed mode (it needs GTK 4 and Dear ImGui); run with --headless\n",
             stderr);
  return kNoWindow;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering sends each line out as it ends, even into a pipe or a file, and has to be set
  // before anything is written to stdout.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Arguments arguments;
  bool help = false;
  // Bad arguments are checked before help: "--help" alone prints to stdout and returns 0, while
  // "--help --bogus" prints to stderr and returns 2.
  if (!parseArguments(argc, argv, arguments, help)) {
    printUsage(stderr);
    return kUsage;
  }
  if (help) {
    printUsage(stdout);
    return kPassed;
  }
  // The sample's own folders, keychain items and device, whatever its binary is called.
  tolvex_host_set_setting("appId", "org.tolvex.sample");
  // Both paths start the host themselves, so the setting above is in place before either does.
  return arguments.headless ? runHeadless(arguments) : runWindowed(arguments);
}
