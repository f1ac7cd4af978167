#pragma once

// What the answer fuzzers share: the SDK on its detached host with a delegate
// that takes every event, and an input split into a
// byte of flags and the answer body, decoded and logged as the transport does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tolvex/TolvexSDK.h"
#include "net/TolvexNetwork.h"
#include "net/TolvexServiceRequest.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"

namespace tolvex::fuzzing {

// Equal, with numbers of the same kind and members in the same order: JSON's
// own == takes 200 unsigned and 200 signed for one value.
inline bool sameJSON(const JSON& a, const JSON& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !sameJSON(*x, *y)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!sameJSON(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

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
  // The quick reader must never give what the JSON library would not.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto plain = parsePlainJSON(text)) {
    const JSON parsed = JSON::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !sameJSON(*plain, parsed)) {
      std::fprintf(stderr, "property violated: the quick reader and JSON::parse disagree\n");
      std::abort();
    }
  }
  logServiceAnswer({.path = "/fuzz.aspx?", .logName = "fuzz"}, input.decoded());
  return input;
}

}  // namespace tolvex::fuzzing
