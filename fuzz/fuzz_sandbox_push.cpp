// Bodies and queries of the push channel's routes through the whole server:
// registration, a poll and a push, where "TOKEN" in the input stands for the
// token of a device registered at the start. Every answer is the JSON error
// or success shape with an HTTP status equal to its code; a registration
// answers a token of 64 hex digits, a poll a list no older than its cursor,
// and a push reaches at least one device; a push without the sender key
// (the input's first line standing for a wrong one) is never taken.
#include "crypto.h"
#include "fuzz_sandbox.h"

#include <nlohmann/json.hpp>

#include <regex>

using namespace tolvex::sandbox;

namespace {

const std::string kToken(64, 'a');

fuzz::Sandbox& sandboxWithDevice() {
  static fuzz::Sandbox sandbox;
  static const bool registered = [] {
    sandbox.database().write([](Transaction& tx) {
      tx.exec("INSERT INTO push_devices (installation, token_hash, registered_at) VALUES ('fuzz', ?1, 0)",
              sha256Hex(kToken));
    });
    return true;
  }();
  (void)registered;
  return sandbox;
}

std::string withToken(std::string text) {
  for (auto at = text.find("TOKEN"); at != std::string::npos; at = text.find("TOKEN", at + kToken.size())) {
    text.replace(at, 5, kToken);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::defaultMaxLen(argc, argv, 16 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox& sandbox = sandboxWithDevice();
  if (size == 0) return 0;
  const std::string text = withToken(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  const int route = data[0] % 4;
  const std::string sender = std::string("Bearer ") + fuzz::Sandbox::kPushSenderKey;
  const std::string wrongSender = text.substr(0, text.find('\n'));
  HttpRequest request =
      route == 0 ? fuzz::makeRequest("POST", "/dev/push/register", text, {{"Content-Type", "application/json"}})
      : route == 1
          ? fuzz::makeRequest("POST", "/dev/push", text, {{"Content-Type", "application/json"}, {"Authorization", sender}})
      : route == 2 ? fuzz::makeRequest("GET", "/dev/push/poll?" + text, "")
                   : fuzz::makeRequest("POST", "/dev/push", text,
                                       {{"Content-Type", "application/json"}, {"Authorization", wrongSender}});
  // A header's value is read without the blanks around it.
  const auto first = wrongSender.find_first_not_of(" \t");
  const std::string trimmed = first == std::string::npos ? "" : wrongSender.substr(first, wrongSender.find_last_not_of(" \t") - first + 1);
  if (route == 3 && (trimmed == sender || wrongSender.find('\r') != std::string::npos)) return 0;
  if (route == 2 && request.target.find_first_of(" \r\n#") != std::string::npos) return 0;  // not a target
  const auto answer = fuzz::parseAnswer(sandbox.answer(std::move(request)).bytes);

  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (!json.is_object() || !json.contains("code") || !json["code"].is_number_integer()) {
    fuzz::violated("the answer has no code");
  }
  if (json["code"].get<int>() != answer.status) fuzz::violated("the code differs from the status");
  if (route == 3) {
    if (answer.status == 200) fuzz::violated("a push taken without the sender key");
    return 0;
  }
  if (answer.status != 200) return 0;
  static const std::regex hex64("[0-9a-f]{64}");
  switch (route) {
    case 0:
      if (!json["token"].is_string() || !std::regex_match(json["token"].get<std::string>(), hex64)) {
        fuzz::violated("a registration without a token");
      }
      break;
    case 1:
      if (!json["devices"].is_number_integer() || json["devices"].get<int>() < 1) fuzz::violated("a push to nobody");
      break;
    default:
      if (!json["cursor"].is_number_integer() || !json["pushes"].is_array()) fuzz::violated("a poll without a list");
      for (const auto& push : json["pushes"]) {
        if (!push["payload"].is_object() || push["id"].get<std::int64_t>() > json["cursor"].get<std::int64_t>()) {
          fuzz::violated("a push past the cursor or not an object");
        }
      }
  }
  return 0;
}
