#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvex::desktop {

// The push channel's texts, without sockets: what a device sends and how the
// answers read. Every answer is checked whole; anything else is garbage.
//
//   POST {base}/register  {"installation": ID, "token": HEX?}
//        -> {"code": 200, "token": 64 hex digits, "cursor": N}
//   GET  {base}/poll?token=HEX&after=N   (held until a push comes or the hold ends)
//        -> {"code": 200, "cursor": M, "pushes": [{"id": K, "payload": {...}}, ...]}
//        -> 404 when the channel does not know the token
inline constexpr std::size_t kPushTokenBytes = 32;

struct PushRegistration {
  std::vector<std::uint8_t> token;
  std::int64_t cursor = 0;  // the newest push already sent to the token
};

struct PushDelivery {
  std::int64_t cursor = 0;
  std::vector<nlohmann::ordered_json> payloads;  // in the order they were sent
};

std::string registrationBody(const std::string& installation, const std::optional<std::string>& tokenHex);
// None unless the answer is code 200 with a token of kPushTokenBytes and a cursor of 0 or more.
std::optional<PushRegistration> readRegistrationAnswer(std::string_view body);

std::string pollURL(const std::string& baseURL, const std::string& tokenHex, std::int64_t after);
// None unless the answer is code 200 with a cursor no older than `after` and a
// list of pushes. A push at or before `after` (a repeat), or whose payload is
// not an object, is left out.
std::optional<PushDelivery> readPollAnswer(std::string_view body, std::int64_t after);

std::string hexOf(const std::vector<std::uint8_t>& bytes);
// None unless the text is an even number of hexadecimal digits.
std::optional<std::vector<std::uint8_t>> bytesOfHex(std::string_view hex);

}  // namespace tolvex::desktop
