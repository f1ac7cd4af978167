#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_files.h"

namespace tolvex::pushtest {

// A D-Bus session bus of the test's own (dbus-daemon), ended with it.
class PrivateSessionBus {
 public:
  PrivateSessionBus();  // throws std::runtime_error
  [[nodiscard]] const std::string& address() const { return address_; }
  // Makes it this process's session bus; before anything here has used one.
  void becomeTheSessionBus() const;

 private:
  std::unique_ptr<testing::PipedProcess> daemon_;
  std::string address_;
};

// A notification service on such a bus: python3-dbusmock's
// "notification_daemon" template with the given capabilities, its calls
// logged, or a service that never answers.
class NotificationService {
 public:
  enum class Kind { mock, silent };

  // Waits until the service owns its name; throws std::runtime_error.
  NotificationService(const PrivateSessionBus& bus, Kind kind, const std::string& capabilities = "body actions");

  // The Notify calls the mock logged, one line each: `Notify "app" 0 "" "summary" "body" [actions] {hints} -1`.
  [[nodiscard]] std::vector<std::string> notifyCalls() const;
  bool waitForNotifyCalls(std::size_t count, std::chrono::milliseconds timeout) const;
  // The mock emits the signal as a notification service does.
  void emitActionInvoked(std::uint32_t id, const std::string& action) const;
  void emitClosed(std::uint32_t id) const;

 private:
  void emit(const std::string& signal, const std::string& signature, const std::string& arguments) const;

  const PrivateSessionBus& bus_;
  testing::TempDir directory_{"tolvex-notifications"};
  testing::ChildProcess child_;
};

}  // namespace tolvex::pushtest
