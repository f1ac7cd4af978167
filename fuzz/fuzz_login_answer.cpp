// Arbitrary bytes as the body of a login answer, through the login's answer
// handling and the login event, under every combination of the link flags.
#include "account/TolvexPlatformAPI.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::fuzzing::AnswerInput input = tolvex::fuzzing::takeAnswer(data, size);
  TolvexSDK& sdk = TolvexSDK::sharedManager();
  sdk.setIsCheckLinked(input.flag(0));
  sdk.setIsLoginLink(input.flag(1));
  const auto user = TolvexUser::create();
  if (input.flag(2)) user->setCachedPlatformUID("cached-key");
  // The event reads the SDK's current record, which may be another one or none.
  sdk.setUserInfo(input.flag(3) ? nullptr : (input.flag(4) ? TolvexUser::create() : user));
  TolvexPlatformAPI::loginAnswerReceived(user, input.decoded(), [](bool) {});
  return 0;
}
