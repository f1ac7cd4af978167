#pragma once

#include <string>

#include "tolvex/linux/process_launcher.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::linux_host {

// Opens addresses with `xdg-open URL` (the address is one argument, never
// seen by a shell). openURL answers whether the opener started; a failure it
// reports later reaches `warn` on the loop's thread, naming the reason and
// the address without its path, query or credentials.
class SpawnUrlOpener final : public platform::UrlOpener {
 public:
  SpawnUrlOpener(platform::RunLoop& loop, common::Warn warn, std::string executable = "xdg-open");

  // Refuses, with a warning that says why, anything but a web address
  // (tolvex/platform/web_address.h): a file, another scheme, an option.
  bool openURL(const std::string& url) override;
  // A non-zero exit of the opener also reaches onFailure, with its reason.
  bool openURLWatched(const std::string& url, std::function<void(const std::string& reason)> onFailure) override;

 private:
  ProcessLauncher launcher_;
  common::Warn warn_;
  std::string executable_;
};

}  // namespace tolvex::linux_host
