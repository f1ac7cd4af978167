// JSON bodies of the service paths, through the whole server: parsing, the
// handlers, the log line. The answer is always the JSON error or success shape
// with an HTTP status equal to its code, and a banner list holds only banners
// whose members are all text, with page URLs on the address asked.
#include "fuzz_sandbox.h"

#include <nlohmann/json.hpp>

#include <array>

using namespace tolvex::sandbox;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::defaultMaxLen(argc, argv, 1024 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Sandbox sandbox;
  static constexpr std::array<const char*, 6> kPaths = {
      "/v1/login.aspx?",      "/v1/logout.aspx?",        "/data/auth/authState.aspx?",
      "/Promotion/Info.aspx?", "/Promotion/Action.aspx?", "/agreement.aspx?"};
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto answer = fuzz::parseAnswer(
      sandbox
          .answer(fuzz::makeRequest("POST", kPaths[data[0] % kPaths.size()], body,
                                    {{"Host", "127.0.0.1:8080"}}))
          .bytes);

  const auto json = nlohmann::json::parse(answer.body, nullptr, false);
  if (json.is_discarded()) fuzz::violated("the answer is not JSON");
  if (json.is_array()) {
    if (answer.status != 200) fuzz::violated("a list answered with an error status");
    for (const auto& entry : json) {
      if (!entry.contains("cPMIdx")) continue;  // a list of identities
      for (const auto& [member, value] : entry.items()) {
        if (!value.is_string()) fuzz::violated("a banner member that is not text");
      }
      if (!entry["cAccessUrl"].get<std::string>().starts_with("http://127.0.0.1:8080/pages/")) {
        fuzz::violated("a banner page URL off the address asked");
      }
    }
    return 0;
  }
  if (!json.is_object() || !json.contains("code") || !json["code"].is_number_integer()) {
    fuzz::violated("the answer has no code");
  }
  if (json["code"].get<int>() != answer.status) fuzz::violated("the code differs from the status");
  switch (answer.status) {
    case 200:
    case 400:
    case 401:
    case 404:
    case 409:
      break;
    default:
      fuzz::violated("an unexpected status");
  }
  if (answer.status != 200 && !json.contains("message")) fuzz::violated("an error without a message");
  return 0;
}
