/*
 * Opens addresses by launching an external program with the address as its argument, once
 * openableAddress has accepted it. The outcome comes in two stages: the return value says whether
 * the program started, and a non-zero exit code later reaches the exit callback, which warns and
 * calls onFailure.
 */
#include "tolvex/linux/spawn_url_opener.h"

#include <fmt/format.h>

#include "tolvex/common/openable_address.h"
#include "tolvex/common/url_encoding.h"

namespace tolvex::linux_host {
namespace {

// xdg-open's documented exit codes.
std::string exitReason(int exitCode) {
  switch (exitCode) {
    case 1:
      return "it reported a syntax error";
    case 2:
      return "a file it needs does not exist";
    case 3:
      return "no application handles the address";
    case 4:
      return "the application failed to open it";
    default:
      return fmt::format("it exited with code {}", exitCode);
  }
}

}  // namespace

SpawnUrlOpener::SpawnUrlOpener(platform::RunLoop& loop, common::Warn warn, std::string executable)
    : launcher_(loop), warn_(std::move(warn)), executable_(std::move(executable)) {}

bool SpawnUrlOpener::openURL(const std::string& url) { return openURLWatched(url, nullptr); }

bool SpawnUrlOpener::openURLWatched(const std::string& url, std::function<void(const std::string& reason)> onFailure) {
  // Whatever else xdg-open takes is no job for an address a page or a push may have written.
  if (!common::openableAddress(url, warn_)) return false;
  // The exit may come after this call has returned, so the callback owns its copy of the address,
  // in the form addressForLog gives it for messages.
  const auto exited = [this, shown = common::addressForLog(url), onFailure = std::move(onFailure)](int exitCode) {
    if (exitCode == 0) return;
    const std::string reason = fmt::format("{} could not open {}: {}", executable_, shown, exitReason(exitCode));
    if (warn_) warn_("url opener: " + reason);
    if (onFailure) onFailure(reason);
  };
  const bool started = launcher_.launch({executable_, url}, exited);
  if (!started && warn_) {
    warn_(fmt::format("url opener: {} could not be started", executable_));
  }
  // A failed start is not passed to onFailure here; false is how the caller learns of it.
  return started;
}

}  // namespace tolvex::linux_host
