#pragma once

// What the answer fuzzers share: the SDK on its detached host with a delegate
// that takes every event, and an input split into a
// byte of flags and the answer body, decoded and logged as the transport does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tolvex/TolvexSDK.h"
#include "net/TolvexNetwork.h"
#include "net/TolvexServiceRequest.h"
#include "util/TolvexLog.h"

namespace tolvex::fuzzing {

struct AnswerInput {
  std::uint8_t flags = 0;
  std::optional<JSON> answer;

  [[nodiscard]] bool flag(int bit) const { return (flags >> bit) & 1U; }
  [[nodiscard]] const JSON* decoded() const { return answer ? &*answer : nullptr; }
};

inline AnswerInput takeAnswer(const std::uint8_t* data, std::size_t size) {
  static const bool delegateSet = [] {
    auto delegate = std::make_shared<TolvexSDKDelegate>();
#define TOLVEX_TAKE_EVENT_(name, argument, logLine, message) delegate->name = [](const auto&...) {};
    TOLVEX_SDK_EVENTS(TOLVEX_TAKE_EVENT_)
#undef TOLVEX_TAKE_EVENT_
    TolvexSDK::setDelgate(delegate);
    return true;
  }();
  (void)delegateSet;
  TolvexLog::sharedManager().resetForTesting();

  AnswerInput input;
  if (size > 0) {
    input.flags = data[0];
    ++data;
    --size;
  }
  std::string error;
  input.answer = TolvexNetwork::decodeJSON(TolvexNetwork::Bytes(data, data + size), &error);
  logServiceAnswer({.path = "/fuzz.aspx?", .logName = "fuzz"}, input.decoded());
  return input;
}

}  // namespace tolvex::fuzzing
