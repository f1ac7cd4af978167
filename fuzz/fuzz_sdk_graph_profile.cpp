// Arbitrary bytes as the Graph profile answer of a Facebook sign-in: either
// the profile's identity reaches the user record and a login goes out, or the
// login fails; never a crash, never a half-taken profile.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "account/TolvexFacebook.h"
#include "tolvex/TolvexUser.h"
#include "fuzz_answer.h"
#include "fuzz_options.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tolvex::fuzzing::defaultMaxLen(argc, argv, 1 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tolvex::fuzzing::AnswerInput input = tolvex::fuzzing::takeAnswer(data, size);
  const auto user = TolvexSDK::getUser();
  user->clearUserProfile();
  user->setProvider(std::string("1"));
  const std::string error = "not JSON";
  TolvexFacebook::myProfileReceived(input.decoded(), input.decoded() ? nullptr : &error);
  const bool named = input.decoded() && input.decoded()->is_object() && tolvex::memberText(*input.decoded(), "id");
  if ((user->provider() == std::string("3")) != named) {
    std::fprintf(stderr, "the record took a profile it should not have, or left one out\n");
    std::abort();
  }
  if (named && user->uid() != tolvex::memberText(*input.decoded(), "id")) {
    std::fprintf(stderr, "the record's id is not the profile's\n");
    std::abort();
  }
  return 0;
}
