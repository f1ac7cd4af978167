// Form bodies of the development providers' POST endpoints (approve, token,
// revoke, userinfo), through the whole server. An approval may only ever
// redirect to a loopback address.
#include "fuzz_sandbox.h"
#include "url_encoded.h"

#include <array>

using namespace tolvex::sandbox;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Caps inputs at 1048576 bytes unless the command line sets -max_len itself.
  fuzz::defaultMaxLen(argc, argv, 1024 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Sandbox sandbox;
  static constexpr std::array<const char*, 7> kPaths = {
      "/dev/facebook/dialog/oauth/approve", "/dev/google/o/oauth2/approve",
      "/dev/facebook/oauth/access_token",   "/dev/google/token",
      "/dev/facebook/oauth/revoke",         "/dev/google/revoke",
      "/dev/google/userinfo"};
  // Half the inputs start as a valid request would, to get past the first checks.
  static const std::string kValidStart =
      "client_id=sandbox-google-client&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcb"
      "&response_type=code&code_challenge_method=S256&code_challenge=" + std::string(43, 'A') + "&";
  if (size == 0) return 0;
  const bool validStart = data[0] & 0x80;
  std::string body = validStart ? kValidStart : "";
  body.append(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto fields = parseUrlEncoded(body);
  for (const auto& [name, value] : fields) {
    if (name.empty()) fuzz::violated("a field without a name");
  }
  const auto answer = fuzz::parseAnswer(
      sandbox
          .answer(fuzz::makeRequest("POST", kPaths[(data[0] & 0x7F) % kPaths.size()], body,
                                    {{"Content-Type", "application/x-www-form-urlencoded"}}))
          .bytes);
  if (answer.status == 302) {
    fuzz::expectLoopbackRedirect(answer);
  } else if (answer.status != 200 && answer.status != 400 && answer.status != 401 &&
             answer.status != 413) {
    fuzz::violated("an unexpected status");
  }
  return 0;
}
