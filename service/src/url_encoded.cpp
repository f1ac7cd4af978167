#include "url_encoded.h"

#include <fmt/format.h>

#include <cctype>

namespace tolvex::sandbox {
namespace {

// The -1 lets decode test both digits before it combines them.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decoded(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string decodeUrlEncoded(std::string_view text) { return decoded(text, true); }

std::string decodePercentEncoded(std::string_view text) {
  // Most paths hold no escape at all.
  if (text.find('%') == std::string_view::npos) return std::string(text);
  return decoded(text, false);
}

UrlFields parseUrlEncoded(std::string_view text) {
  UrlFields fields;
  while (!text.empty()) {
    const std::size_t end = text.find('&');
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = field.find('=');
    std::string name = decodeUrlEncoded(field.substr(0, equals));
    if (name.empty()) continue;
    fields.emplace(std::move(name),
                   equals == std::string_view::npos ? std::string() : decodeUrlEncoded(field.substr(equals + 1)));
  }
  return fields;
}

std::string encodeUrlEncoded(const std::vector<std::pair<std::string, std::string>>& fields) {
  const auto append = [](std::string& out, std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += c;
      } else {
        out += fmt::format("%{:02X}", byte);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    append(out, name);
    out += '=';
    append(out, value);
  }
  return out;
}

std::optional<std::string> repeatedField(const UrlFields& fields) {
  for (auto it = fields.begin(); it != fields.end(); it = fields.upper_bound(it->first)) {
    if (fields.count(it->first) > 1) return it->first;
  }
  return std::nullopt;
}

std::string_view queryOf(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  const std::string_view query = target.substr(question + 1);
  return query.substr(0, query.find('#'));
}

std::string fieldValue(const UrlFields& fields, const std::string& name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace tolvex::sandbox
