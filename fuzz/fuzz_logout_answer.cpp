// Arbitrary bytes as the body of a logout answer, with and without a current record.
#include "account/TolvexPlatformAPI.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::fuzzing::AnswerInput input = tolvex::fuzzing::takeAnswer(data, size);
  TolvexSDK::sharedManager().setUserInfo(input.flag(0) ? nullptr : TolvexUser::create());
  TolvexPlatformAPI::logoutAnswerReceived(input.decoded(), [](bool) {});
  return 0;
}
