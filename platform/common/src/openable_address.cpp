/*
 * Decides whether a URL may be opened: only text that parseWebAddress accepts passes. A refusal is
 * reported through the warn callback, if one is set, with the URL shortened by addressForLog.
 */
#include "tolvex/common/openable_address.h"

#include <fmt/format.h>

#include "tolvex/common/url_encoding.h"
#include "tolvex/platform/web_address.h"

namespace tolvex::common {

bool openableAddress(const std::string& url, const Warn& warn) {
  platform::WebAddressProblem problem = platform::WebAddressProblem::none;
  if (platform::parseWebAddress(url, &problem)) return true;
  if (warn) {
    warn(fmt::format("url opener: refusing {}, which is no web address: {}", addressForLog(url),
                     platform::describeProblem(problem)));
  }
  return false;
}

}  // namespace tolvex::common
