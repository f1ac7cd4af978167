#include "util/TolvexMask.h"

#include <algorithm>
#include <cctype>



namespace tolvex {
namespace {

bool isNamed(std::string_view key, SecretNames names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

std::string maskedValueText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return maskSecret(value.get_ref<const std::string&>());
  if (value.is_null()) return std::string();
  return std::string(kSecretMask);
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The end of the JSON string whose content starts at `at` (the index of its
// closing quote), or npos when it is not closed.
std::size_t stringEnd(std::string_view text, std::size_t at) {
  for (; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at;
    }
  }
  return std::string_view::npos;
}

// The end of a scalar written without quotes (a number, true, or a bare word
// in text that is not JSON).
std::size_t scalarEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' &&
         !std::isspace(static_cast<unsigned char>(text[at]))) {
    ++at;
  }
  return at;
}

// Masks the value of every "name" : value in a text, wherever it appears: a
// string's content, or a scalar written as the quoted mask; objects, arrays,
// null and empty strings have nothing of their own to hide. Each step moves
// forward, so the cost stays linear however large or malformed the text is.
std::string maskNamedValue(std::string_view text, std::string_view name) {
  std::string quotedName(1, '"');
  quotedName.append(name).push_back('"');
  std::string masked;
  std::size_t copied = 0;
  const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
    masked.append(text.substr(copied, from - copied));
    masked.append(with);
    copied = to;
  };
  for (std::size_t found = text.find(quotedName); found != std::string_view::npos;) {
    const std::size_t colon = skipBlanks(text, found + quotedName.size());
    std::size_t next = found + 1;
    if (colon < text.size() && text[colon] == ':') {
      const std::size_t value = skipBlanks(text, colon + 1);
      const char first = value < text.size() ? text[value] : '\0';
      if (first == '"') {
        // A value cut short (no closing quote) is masked to the end.
        const std::size_t close = std::min(stringEnd(text, value + 1), text.size());
        if (close > value + 1) replace(value + 1, close, kSecretMask);
        next = close + 1;
      } else if (first != '\0' && first != '{' && first != '[' && !text.substr(value).starts_with("null")) {
        const std::size_t end = scalarEnd(text, value);
        if (end > value) {
          replace(value, end, std::string("\"").append(kSecretMask).append("\""));
          next = end;
        }
      }
    }
    found = text.find(quotedName, next);
  }
  masked.append(text.substr(copied));
  return masked;
}

}  // namespace

std::string maskSecret(std::string_view value) { return value.empty() ? std::string() : std::string(kSecretMask); }

nlohmann::ordered_json maskMembers(const nlohmann::ordered_json& value, SecretNames names) {
  if (value.is_array()) {
    nlohmann::ordered_json copy = nlohmann::ordered_json::array();
    for (const auto& element : value) copy.push_back(maskMembers(element, names));
    return copy;
  }
  if (!value.is_object()) return value;
  nlohmann::ordered_json copy = nlohmann::ordered_json::object();
  for (const auto& [key, member] : value.items()) {
    copy[key] = isNamed(key, names) && !member.is_object() && !member.is_array() ? nlohmann::ordered_json(maskedValueText(member))
                                                                                 : maskMembers(member, names);
  }
  return copy;
}

std::string maskJSONText(std::string_view text, SecretNames names) {
  // The text as it was written, not read and written again: JSON or not, a
  // scan finds the members, at a cost linear in the text.
  std::string masked(text);
  for (std::string_view name : names) masked = maskNamedValue(masked, name);
  return masked;
}

std::string maskQueryParameter(const std::string& url, std::string_view name) {
  // Implicit-grant redirects carry the token in the fragment: its pairs are masked too.
  const std::size_t query = url.find_first_of("?#");
  if (query == std::string::npos) return url;
  std::string masked = url.substr(0, query + 1);
  std::size_t start = query + 1;
  while (start <= url.size()) {
    std::size_t end = url.find_first_of("&#", start);
    if (end == std::string::npos) end = url.size();
    const std::string_view pair(url.data() + start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      masked.append(pair.substr(0, equals + 1));
      masked += maskSecret(pair.substr(equals + 1));
    } else {
      masked.append(pair);
    }
    if (end == url.size()) break;
    masked += url[end];
    start = end + 1;
  }
  return masked;
}

}  // namespace tolvex
