/*
 * Writes the push channel's requests and reads its JSON answers, keeping no state. Both readers go
 * through objectOf() and isSuccess() and return nothing when a required member is missing or of
 * the wrong type, so callers have one failure to handle. Tokens are hex text in messages and bytes
 * in a PushRegistration, with hexOf() and bytesOfHex() converting between them.
 */
#include "tolvex/desktop/push_channel_protocol.h"

#include <fmt/format.h>

#include "tolvex/common/url_encoding.h"

namespace tolvex::desktop {
namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> objectOf(std::string_view body) {
  // Malformed text gives a discarded value instead of an exception, and the object test below
  // refuses it.
  Json json = Json::parse(body, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

// This code is a member of the body, apart from the HTTP status. It must be an integer: "200" as a
// string does not pass.
bool isSuccess(const Json& answer) {
  const auto code = answer.find("code");
  return code != answer.end() && code->is_number_integer() && code->get<std::int64_t>() == 200;
}

// A count member: an integer of 0 or more.
std::optional<std::int64_t> countMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  const auto value = found->get<std::int64_t>();
  if (value < 0) return std::nullopt;
  return value;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string registrationBody(const std::string& installation, const std::optional<std::string>& tokenHex) {
  Json body = {{"installation", installation}};
  if (tokenHex) body["token"] = *tokenHex;
  // Bytes that are not valid UTF-8 are replaced; the default handler would throw.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<PushRegistration> readRegistrationAnswer(std::string_view body) {
  const auto answer = objectOf(body);
  if (!answer || !isSuccess(*answer)) return std::nullopt;
  const auto token = answer->find("token");
  const auto cursor = countMember(*answer, "cursor");
  if (token == answer->end() || !token->is_string() || !cursor) return std::nullopt;
  auto bytes = bytesOfHex(token->get<std::string>());
  // Valid hex of another length is refused too, including an empty token, which decodes to no
  // bytes.
  if (!bytes || bytes->size() != kPushTokenBytes) return std::nullopt;
  return PushRegistration{std::move(*bytes), *cursor};
}

std::string pollURL(const std::string& baseURL, const std::string& tokenHex, std::int64_t after) {
  return fmt::format("{}/poll?{}", baseURL, common::encodeQuery({{"token", tokenHex}, {"after", std::to_string(after)}}));
}

std::optional<PushDelivery> readPollAnswer(std::string_view body, std::int64_t after) {
  const auto answer = objectOf(body);
  if (!answer || !isSuccess(*answer)) return std::nullopt;
  const auto cursor = countMember(*answer, "cursor");
  const auto pushes = answer->find("pushes");
  // The cursor may stay where it was but not go back, or pushes already delivered would be asked
  // for again.
  if (!cursor || *cursor < after || pushes == answer->end() || !pushes->is_array()) return std::nullopt;
  PushDelivery delivery{*cursor, {}};
  for (const Json& push : *pushes) {
    if (!push.is_object()) continue;
    const auto id = countMember(push, "id");
    const auto payload = push.find("payload");
    // Only pushes after the old cursor and up to the new one count: with after 5 and cursor 8, ids
    // 6 to 8 pass while 5 and 9 are skipped. An unfit push does not spoil the others.
    if (!id || *id <= after || *id > *cursor || payload == push.end() || !payload->is_object()) continue;
    delivery.payloads.push_back(*payload);
  }
  return delivery;
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) hex += fmt::format("{:02x}", byte);
  return hex;
}

std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // Each pair makes one byte, in either letter case: "a3" is 10 * 16 + 3 = 163.
    const int high = hexDigit(hex[i]);
    const int low = hexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

}  // namespace tolvex::desktop
