/*
 * Finds one field in text of KEY=value lines and takes off its shell-style quotes. Lines are
 * trimmed first, then split at the first equals sign, so a value may hold further ones.
 */
#include "os_release.h"

namespace tolvex::linux_host {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  // A character to keep exists here, so find_last_not_of cannot fail.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Shell-style quoting as os-release(5) allows it.
std::string unquoted(std::string_view value) {
  // Single quotes keep their content literally; the escapes below count only within double quotes.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
    return std::string(value);
  }
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && std::string_view("$\"\\`").find(value[i + 1]) != std::string_view::npos) {
      ++i;
    }
    out.push_back(value[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> osReleaseField(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // Moves on before the checks, so a skipped line cannot be looked at again.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
      continue;
    }
    // The first matching line wins, even if its value is empty.
    if (trimmed(line.substr(0, equals)) == key) {
      return unquoted(trimmed(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace tolvex::linux_host
