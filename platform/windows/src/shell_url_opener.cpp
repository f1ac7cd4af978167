/*
 * Opens an address with the program the shell has registered for it, once openableAddress() has
 * accepted it. The result tells whether a handler was started, not whether the page loaded.
 */
#include "tolvex/windows/shell_url_opener.h"

#include <windows.h>
#include <shellapi.h>

#include <fmt/format.h>

#include "tolvex/common/openable_address.h"
#include "tolvex/common/url_encoding.h"
#include "tolvex/common/windows_text.h"

namespace tolvex::windows_host {

ShellUrlOpener::ShellUrlOpener(common::Warn warn) : warn_(std::move(warn)) {}

bool ShellUrlOpener::openURL(const std::string& url) {
  // Must come before the shell call: ShellExecuteW would also run programs and open files given as
  // a path.
  if (!common::openableAddress(url, warn_)) return false;
  const std::wstring address = common::widened(url);
  // ShellExecuteW answers a value above 32 when it started the handler.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are error codes, so the result itself is turned into the message.
  if (result <= 32) {
    if (warn_) {
      warn_(fmt::format("url opener: the shell could not open {}: {}", common::addressForLog(url),
                        common::systemMessage(static_cast<unsigned long>(result))));
    }
    return false;
  }
  return true;
}

}  // namespace tolvex::windows_host
