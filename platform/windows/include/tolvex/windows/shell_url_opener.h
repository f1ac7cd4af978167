#pragma once

#include "tolvex/common/warn.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::windows_host {

// Opens web addresses in the user's browser with ShellExecuteW. Anything
// else (files, programs, other schemes' handlers) is refused: it is no job
// for an address a page or a push may have written. openURL answers whether
// the shell started the browser; refusals and failures reach `warn`, naming
// the address without its path, query or credentials.
class ShellUrlOpener final : public platform::UrlOpener {
 public:
  explicit ShellUrlOpener(common::Warn warn);
  bool openURL(const std::string& url) override;

 private:
  common::Warn warn_;
};

}  // namespace tolvex::windows_host
