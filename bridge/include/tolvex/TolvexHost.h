#pragma once

/// @file
/// Starts and pumps the host the SDK runs on, for a C++ game (C++17 or
/// later). The C twin is tolvex/tolvex_host.h; both drive the same host.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tolvex/TolvexSettings.h"
#include "tolvex/TolvexTypes.h"
#include "tolvex/tolvex_export.h"

namespace tolvex::platform {
class JoinedLoop;
class RunLoop;
class ScreenHost;
}  // namespace tolvex::platform

/// Draws the SDK's screens for the desktop host in place of its view models;
/// libtolvex-gtk gives one (tolvex/tolvex_gtk.h). Called on the main thread.
class TOLVEX_EXPORT TolvexScreenProvider {
 public:
  virtual ~TolvexScreenProvider() = default;
  /// The screen host, made while the desktop host starts, before its loop runs.
  virtual std::unique_ptr<tolvex::platform::ScreenHost> makeScreenHost(const TolvexSettings& settings) = 0;
  /// The game's root screen, over which the SDK presents its own.
  virtual tolvex::ScreenRef rootScreen() = 0;
  /// The host's run loop, once it is there, and the SDK log's sink.
  virtual void attach(tolvex::platform::RunLoop& loop, std::function<void(const std::string& line)> log) = 0;
  /// For screens in a window of their own: the toolkit's loop, which the
  /// host's loop then drives; none when the toolkit's loop drives the host.
  virtual tolvex::platform::JoinedLoop* joinedLoop() { return nullptr; }
  /// The game's own window, which screens in a window of their own sit over:
  /// `kind` names the window system ("x11": an X window id). False when the
  /// provider cannot use it.
  virtual bool setGameWindow(const std::string& kind, std::uint64_t handle) {
    (void)kind;
    (void)handle;
    return false;
  }
};

/// The host the SDK runs on: everything it needs from the system. One host per
/// process, started once on the game's main thread; it lives until the process
/// ends. Pump it once a frame with tick().
/// Thread: every operation on the game's main thread, where the host runs
/// its timers, transfers and screens inside tick() and runFor().
class TOLVEX_EXPORT TolvexHost {
 public:
  /// Which host start() starts.
  enum class Kind {
    /// Screens, alerts, mails and opened URLs recorded as view models, sign-in
    /// finished by the program: for tests, bots and engines that draw their own.
    headless,
    /// The desktop's files, keychain, browser, mail and browser sign-in.
    desktop,
  };

  /// What start() answers; the same values as tolvex_host_start.
  enum Result : int {
    started = 0,
    badSettings = 1,
    alreadyStarted = 2,
    noHost = 3,
    dataDirUnwritable = 4,
    noResources = 5,
  };

  /// Loads the settings file ("" reads $TOLVEX_SETTINGS, and without it the
  /// built-in defaults), then starts the host as start(settings, kind) does.
  static int start(const std::string& settingsPath, Kind kind);
  /// Starts the host on the real clock, installs it for the SDK, logs what it
  /// fell back on and runs the application's launch hook. The SDK's data folder
  /// must be writable: without it every run would be a new device.
  static int start(const TolvexSettings& settings, Kind kind);
  /// Whether a host has started.
  [[nodiscard]] static bool isStarted();
  /// Screens for the desktop host that start() will make (before the start);
  /// without a provider its screens are view models.
  static void setScreenProvider(std::shared_ptr<TolvexScreenProvider> provider);
  /// The game's root screen, to pass to TolvexSDK::initSDK; none before start.
  [[nodiscard]] static tolvex::ScreenRef rootScreen();
  /// Runs what is due (timers, network, screens) without blocking.
  static void tick();
  /// Pumps the run loop and the network for that many seconds.
  static void runFor(double seconds);
  /// What a result code means, in a few words.
  [[nodiscard]] static const char* resultText(int result);
};
