// Reading integers the way the service's answers need: leniently, and never
// past the 64-bit range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "util/TolvexJSON.h"

namespace tolvex::test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct TextCase {
  const char* text;
  std::int64_t expected;
};

// Leading blanks and a sign are accepted, and reading stops at the first character that does not
// fit, so "  -17 apples" gives -17. Text without digits gives 0. Saturation depends on the value,
// not the length: the long run of zeros before 42 does no harm, while 9223372036854775808, one
// past kMax, is held at kMax.
TEST(LenientIntegerTest, TextGivesItsLeadingIntegerAndSaturatesAtTheLimits) {
  for (const TextCase& c : {
           TextCase{"200", 200},
           TextCase{"  -17 apples", -17},
           TextCase{"+5", 5},
           TextCase{"abc", 0},
           TextCase{"", 0},
           TextCase{"-", 0},
           TextCase{"9223372036854775807", kMax},
           TextCase{"9223372036854775808", kMax},
           TextCase{"9223372036854775809", kMax},
           TextCase{"99999999999999999999999", kMax},
           TextCase{"-9223372036854775808", kMin},
           TextCase{"-9223372036854775809", kMin},
           TextCase{"-99999999999999999999999", kMin},
           TextCase{"00000000000000000000000000042", 42},
       }) {
    EXPECT_EQ(lenientIntegerFromText(c.text), c.expected) << '"' << c.text << '"';
  }
}

struct ValueCase {
  const char* json;
  std::int64_t expected;
};

// Fractions are cut toward zero, so -12.9 gives -12. Values such as 1e300 must be limited before
// the conversion, because converting an out-of-range double to an integer is undefined in C++. A
// JSON string is read like plain text, and booleans, null, arrays and objects give 0.
TEST(LenientIntegerTest, NumbersKeepTheirIntegerPartAndSaturateAtTheLimits) {
  for (const ValueCase& c : {
           ValueCase{"200", 200},
           ValueCase{"-3", -3},
           ValueCase{"12.9", 12},
           ValueCase{"-12.9", -12},
           ValueCase{"18446744073709551615", kMax},  // unsigned: would wrap to -1
           ValueCase{"9223372036854775808", kMax},
           ValueCase{"1e300", kMax},
           ValueCase{"-1e300", kMin},
           ValueCase{"\"77\"", 77},
           ValueCase{"true", 0},
           ValueCase{"null", 0},
           ValueCase{"[1]", 0},
           ValueCase{"{\"code\": 1}", 0},
       }) {
    EXPECT_EQ(lenientInteger(JSON::parse(c.json)), c.expected) << c.json;
  }
}

}  // namespace
}  // namespace tolvex::test
