#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::linux_host {

// One field of an os-release(5) text, unquoted and unescaped.
std::optional<std::string> osReleaseField(std::string_view text, std::string_view key);

}  // namespace tolvex::linux_host
