#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tolvex/platform/console.h"
#include "tolvex/platform/device_facts.h"
#include "tolvex/platform/facebook_client.h"
#include "tolvex/platform/files.h"
#include "tolvex/platform/google_client.h"
#include "tolvex/platform/keychain_store.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/notifications.h"
#include "tolvex/platform/preferences_store.h"
#include "tolvex/platform/reachability.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/screen.h"
#include "tolvex/platform/screen_host.h"
#include "tolvex/platform/store.h"
#include "tolvex/platform/url_opener.h"
#include "tolvex/platform/wall_clock.h"

namespace tolvex::platform {

// Everything the SDK needs from the system it runs on. One host is chosen at
// start-up and lives until the process ends.
class Host {
 public:
  virtual ~Host() = default;

  [[nodiscard]] virtual std::string name() const = 0;
  virtual RunLoop& runLoop() = 0;
  virtual PreferencesStore& preferences() = 0;
  virtual KeychainStore& keychain() = 0;
  virtual Files& files() = 0;
  virtual DeviceFacts& device() = 0;
  virtual WallClock& clock() = 0;
  virtual Reachability& reachability() = 0;
  virtual ScreenHost& screens() = 0;
  virtual MailComposer& mail() = 0;
  virtual Notifications& notifications() = 0;
  virtual UrlOpener& urls() = 0;
  virtual Console& console() = 0;
  virtual FacebookClient& facebook() = 0;
  virtual GoogleClient& google() = 0;
  // The application store: products, payments and the queue of transactions.
  virtual StoreClient& store() = 0;
  // The engine's root screen; none before the engine has one.
  virtual ScreenRef rootScreen() = 0;
  // What went wrong while the host started and fell back (a corrupt store, no
  // Secret Service); the SDK writes each to its log once the host is installed.
  [[nodiscard]] virtual std::vector<std::string> startupWarnings() const { return {}; }
  // Where what goes wrong later is told, as it happens (a queue file that
  // cannot be written); the SDK sets its log once it has written the above.
  virtual void setWarningSink(std::function<void(const std::string& line)> sink) { static_cast<void>(sink); }
};

}  // namespace tolvex::platform
