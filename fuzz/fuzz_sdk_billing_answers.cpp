// Arbitrary bytes as the body of a receipt-check or purchase-log answer: the
// completion is told once, and told of success exactly when the answer is an
// object whose "code" reads as 200; a missing completion is simply not called.
#include "account/TolvexPlatformAPI.h"
#include "fuzz_answer.h"
#include "fuzz_platform.h"
#include "util/TolvexJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::fuzzing::AnswerInput input = tolvex::fuzzing::takeAnswer(data, size);
  const auto handler =
      input.flag(0) ? &TolvexPlatformAPI::logIAPAnswerReceived : &TolvexPlatformAPI::verifyItemAnswerReceived;
  const tolvex::JSON* answer = input.decoded();
  const bool accepted = answer && answer->is_object() && tolvex::lenientMemberInteger(*answer, "code") == 200;
  int calls = 0;
  bool told = false;
  handler(answer, [&](bool succeeded) {
    ++calls;
    told = succeeded;
  });
  tolvex::fuzzing::require(calls == 1, "the completion is told once");
  tolvex::fuzzing::require(told == accepted, "success exactly for a code of 200");
  handler(answer, nullptr);
  return 0;
}
