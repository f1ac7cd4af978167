/*
 * Runs a private dbus-daemon and a notification service on it as child processes, so that tests
 * can see what a client sends and signal back to it. The bus comes first: the address it prints is
 * handed to the service and to the gdbus commands. Calls from the client end up in the mock's log
 * file, which is read afresh on each query; signals go the other way, with gdbus asking the mock
 * to emit them. The service holds a reference to its bus, so the bus must outlive it.
 */
#include "notification_bus.h"

#include <stdlib.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace tolvex::pushtest {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

std::string logFileIn(const testing::TempDir& directory) { return (directory.path() / "calls.log").string(); }

}  // namespace

PrivateSessionBus::PrivateSessionBus()
    : daemon_(std::make_unique<testing::PipedProcess>(
          std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"})) {
  // --print-address=1 means file descriptor 1, so the address comes as a line on the daemon's
  // standard output. --nofork keeps the daemon itself as the child that daemon_ holds.
  const auto line = daemon_->readLine(10);
  if (!line || line->empty()) throw std::runtime_error("dbus-daemon printed no address");
  address_ = *line;
}

void PrivateSessionBus::becomeTheSessionBus() const { ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1); }

NotificationService::NotificationService(const PrivateSessionBus& bus, Kind kind, const std::string& capabilities)
    : bus_(bus) {
  std::vector<std::string> argv;
  if (kind == Kind::mock) {
    argv = {"/usr/bin/python3", "-m",          "dbusmock", "--template", "notification_daemon", "-p",
            fmt::format(R"({{"capabilities": "{}"}})", capabilities), "-l", logFileIn(directory_)};
  } else {
    argv = {"/usr/bin/python3", TOLVEX_PUSH_TEST_DIR "/silent_notification_service.py"};
  }
  child_ = testing::ChildProcess::spawn(argv, -1, testing::kInheritStream,
                                        {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  // Spawning returns before the service owns its name, and a call sent too early would miss it.
  // gdbus gives up after 10 seconds by itself; the outer 15 is for a gdbus that hangs.
  const auto waited = testing::runProcess({"gdbus", "wait", "--address", bus.address(), "--timeout", "10", kName},
                                          std::chrono::seconds(15));
  if (waited.exitCode != 0) throw std::runtime_error("the notification service did not come up: " + waited.err);
}

std::vector<std::string> NotificationService::notifyCalls() const {
  std::vector<std::string> calls;
  std::istringstream log(testing::readFile(logFileIn(directory_)));
  for (std::string line; std::getline(log, line);) {
    // "<time> Notify ...": the stamp goes.
    const auto space = line.find(' ');
    // A line such as `12.5 Notify "app" 0` is kept as `Notify "app" 0`; calls of other methods are
    // skipped.
    if (space != std::string::npos && line.compare(space + 1, 7, "Notify ") == 0) calls.push_back(line.substr(space + 1));
  }
  return calls;
}

bool NotificationService::waitForNotifyCalls(std::size_t count, std::chrono::milliseconds timeout) const {
  // A steady clock keeps the limit right if the wall clock is set. More calls than asked for also
  // end the wait.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (notifyCalls().size() < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void NotificationService::emitActionInvoked(std::uint32_t id, const std::string& action) const {
  // The arguments are one GVariant array in text form: id 1 and "default" give `[<uint32 1>,
  // <'default'>]`, matching the signature "us".
  emit("ActionInvoked", "us", fmt::format("[<uint32 {}>, <'{}'>]", id, action));
}

void NotificationService::emitClosed(std::uint32_t id) const {
  // The second number is the close reason; 2 means dismissed by the user.
  emit("NotificationClosed", "uu", fmt::format("[<uint32 {}>, <uint32 2>]", id));
}

void NotificationService::emit(const std::string& signal, const std::string& signature,
                               const std::string& arguments) const {
  const auto result = testing::runProcess({"gdbus", "call", "--address", bus_.address(), "--dest", kName,
                                           "--object-path", kPath, "--method", "org.freedesktop.DBus.Mock.EmitSignal",
                                           kName, signal, signature, arguments});
  if (result.exitCode != 0) throw std::runtime_error("the mock could not emit " + signal + ": " + result.err);
}

}  // namespace tolvex::pushtest
