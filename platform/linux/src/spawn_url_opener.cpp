#include "tolvex/linux/spawn_url_opener.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "tolvex/platform/web_address.h"

namespace tolvex::linux_host {
namespace {

// Scheme and host only: paths and queries may carry tokens.
std::string addressForLog(const std::string& url) {
  const auto colon = url.find(':');
  const std::string scheme = url.substr(0, colon);
  const bool validScheme = colon != std::string::npos && !scheme.empty() &&
                           std::all_of(scheme.begin(), scheme.end(), [](char c) {
                             return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
                           });
  if (!validScheme) {
    return "an address";
  }
  if (url.compare(colon, 3, "://") != 0) {
    return scheme + ":…";
  }
  const auto authorityStart = colon + 3;
  std::string authority = url.substr(authorityStart, url.find_first_of("/?#", authorityStart) - authorityStart);
  if (const auto at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  return scheme + "://" + authority;
}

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

SpawnUrlOpener::SpawnUrlOpener(platform::RunLoop& loop, Warn warn, std::string executable)
    : launcher_(loop), warn_(std::move(warn)), executable_(std::move(executable)) {}

bool SpawnUrlOpener::openURL(const std::string& url) { return openURLWatched(url, nullptr); }

bool SpawnUrlOpener::openURLWatched(const std::string& url, std::function<void(const std::string& reason)> onFailure) {
  // Whatever else xdg-open takes (files, other schemes' handlers, options) is
  // no job for an address a page or a push may have written.
  platform::WebAddressProblem problem = platform::WebAddressProblem::none;
  if (!platform::parseWebAddress(url, &problem)) {
    if (warn_) {
      warn_(fmt::format("url opener: refusing {}, which is no web address: {}", addressForLog(url),
                        platform::describeProblem(problem)));
    }
    return false;
  }
  const auto exited = [this, shown = addressForLog(url), onFailure = std::move(onFailure)](int exitCode) {
    if (exitCode == 0) return;
    const std::string reason = fmt::format("{} could not open {}: {}", executable_, shown, exitReason(exitCode));
    if (warn_) warn_("url opener: " + reason);
    if (onFailure) onFailure(reason);
  };
  const bool started = launcher_.launch({executable_, url}, exited);
  if (!started && warn_) {
    warn_(fmt::format("url opener: {} could not be started", executable_));
  }
  return started;
}

}  // namespace tolvex::linux_host
