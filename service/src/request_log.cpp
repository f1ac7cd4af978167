#include "request_log.h"

#include "service_protocol.h"
#include "url_encoded.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <iostream>

namespace tolvex::sandbox {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::size_t kMaxLoggedText = 64;

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Counts bytes: a 70-byte text becomes its first 64 and "...". The cut may split a UTF-8
// character, which the dump in write replaces instead of throwing.
std::string shortened(const std::string& text) {
  return text.size() > kMaxLoggedText ? text.substr(0, kMaxLoggedText) + "..." : text;
}

void add(nlohmann::json& parameters, const std::string& name, const nlohmann::json& value) {
  // A name that occurs twice keeps its last value, so a body member overrides a query field of the
  // same name.
  nlohmann::json& logged = parameters[shortened(name)];
  // Tests the full name, not the shortened one, so a telling part beyond the 64th byte still masks
  // the value.
  if (isSecretName(name)) {
    logged = kMask;
  } else if (value.is_structured()) {
    // Nested values are shown by kind alone, because the names inside them are not checked for
    // secrets.
    logged = value.is_object() ? "<object>" : "<array>";
  } else if (value.is_string()) {
    logged = shortened(value.get<std::string>());
  } else {
    logged = value;
  }
}

void addFields(nlohmann::json& parameters, std::string_view urlEncoded) {
  for (const auto& [name, value] : parseUrlEncoded(urlEncoded)) add(parameters, name, value);
}

// A decoded path may hold control characters; they must not break the line.
std::string printable(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }, '?');
  return out;
}

}  // namespace

bool isSecretName(std::string_view name) {
  // Matched as a whole name, so that names which merely contain it, such as "errorCode", stay
  // readable.
  if (name == "code") return true;
  static constexpr std::array<std::string_view, 7> kSecretParts = {
      "token", "secret", "password", "passwd", "verifier", "receipt", "pushkey"};
  const std::string lower = lowerCase(name);
  // Parts match anywhere and in any case: "accessToken" is lowered to "accesstoken" and contains
  // "token". New parts must therefore be written in lower case.
  return std::any_of(kSecretParts.begin(), kSecretParts.end(), [&](std::string_view part) {
    return lower.find(part) != std::string::npos;
  });
}

namespace {

void addMembers(nlohmann::json& parameters, const nlohmann::json& body) {
  if (!body.is_object()) return;
  for (const auto& [name, value] : body.items()) add(parameters, name, value);
}

}  // namespace

nlohmann::json maskedParameters(const HttpRequest& request) {
  auto parameters = nlohmann::json::object();
  addFields(parameters, queryOf(request.target));
  if (auto json = parseJsonBody(request.body)) {
    addMembers(parameters, *json);
  } else if (headerValue(request, "Content-Type").starts_with("application/x-www-form-urlencoded")) {
    addFields(parameters, request.body);
  }
  return parameters;
}

nlohmann::json maskedParameters(const HttpRequest& request, const nlohmann::json& body) {
  auto parameters = nlohmann::json::object();
  addFields(parameters, queryOf(request.target));
  addMembers(parameters, body);
  return parameters;
}

void RequestLog::write(std::string_view method, std::string_view path, int status,
                       std::chrono::steady_clock::duration elapsed, const nlohmann::json& parameters) {
  std::string line = fmt::format("{} {} {} {}ms", printable(method), printable(path), status,
                                 std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (!parameters.empty()) {
    // Dumping escapes control characters, so a value cannot break the line either.
    line += ' ';
    line += parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  note(line);
}

void RequestLog::refused(std::string_view method, std::string_view path, int status) {
  // The dash keeps the number of columns fixed: with neither method nor path known, a 400 reads "-
  // - 400 0ms".
  note(fmt::format("{} {} {} 0ms", method.empty() ? "-" : printable(method),
                   path.empty() ? "-" : printable(path), status));
}

void RequestLog::note(std::string_view line) {
  if (&out_ == &std::cerr) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line).push_back('\n');
    for (std::string_view rest = whole; !rest.empty();) {
      const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return;
  }
  std::lock_guard lock(mutex_);
  out_ << line << '\n' << std::flush;
}

}  // namespace tolvex::sandbox
