// Arbitrary bytes as the body of an account-status answer.
#include "account/TolvexPlatformAPI.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::fuzzing::AnswerInput input = tolvex::fuzzing::takeAnswer(data, size);
  const auto user = TolvexUser::create();
  if (input.flag(0)) user->setFacebookEmail("earlier@example.test");
  TolvexPlatformAPI::accountStatusAnswerReceived(user, input.decoded(), [](bool) {});
  return 0;
}
