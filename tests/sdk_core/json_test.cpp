// Reading integers the way the service's answers need: leniently, and never
// past the 64-bit range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "util/TolvexJSON.h"

namespace tolvex::test {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct TextCase {
  const char* text;
  std::int64_t expected;
};

// Leading blanks and one sign are accepted, reading stops at the first character that is not a
// digit, and text without digits gives 0. One past the limit, 9223372036854775808, stays at kMax.
// The last row has more digits than kMax but is worth 42, so length alone must not decide an
// overflow.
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

// Fractions are cut toward zero: -12.9 gives -12, not -13. 1e300 has to be compared with the
// limits before any cast, because converting an out-of-range double to an integer is undefined in
// C++. A string is read as text, while booleans, null, arrays and objects give 0.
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

// The quick reader gives what JSON::parse gives, kinds of numbers and member
// order included, or nothing, leaving the text to JSON::parse.
TEST(PlainJSONTest, ReadsThePlainSubsetAsTheLibraryDoesAndLeavesTheRest) {
  // 9999999999999999999 is above the signed maximum but has 19 digits and is still read. The
  // 20-digit numbers in the second list are left, even those that fit 64 unsigned bits.
  const std::vector<std::string> read{
      R"({"code":200,"userkey":"U0000000001","linktoken":"T0123456789"})",
      " \t\r\n{ \"b\" : [ 1 , -2 , 0 , -0 , true , false , null , { } , [ ] ] , \"a\" : \"\" } \n",
      "[]", "{}", "7", "-9223372036854775808", "9999999999999999999", R"("x y ~!")",
      R"([{"cIdp":"3","cUserId":"1000000001","cEmail":"player@example.test"},{"cIdp":5}])",
  };
  for (const std::string& text : read) {
    SCOPED_TRACE(text);
    const auto plain = parsePlainJSON(text);
    ASSERT_TRUE(plain);
    const JSON parsed = JSON::parse(text);
    EXPECT_EQ(plain->dump(), parsed.dump());
    // dump() prints a signed and an unsigned 7 alike, so the kind needs its own check. It covers
    // only the outermost value.
    EXPECT_EQ(plain->type(), parsed.type());
  }
  EXPECT_TRUE(parsePlainJSON("200")->is_number_unsigned());
  // In nlohmann's library is_number_integer also holds for unsigned numbers, so this line alone
  // does not prove that "-0" is signed.
  EXPECT_TRUE(parsePlainJSON("-0")->is_number_integer());
  EXPECT_TRUE((*parsePlainJSON(R"({"a":[1,-1]})"))["a"][1].is_number_integer());

  // Being left does not mean being invalid. "1.5", escapes and non-ASCII text are good JSON that
  // the full parser reads, while "01", "{" or "[1,]" are errors that it will report. Repeated keys
  // are left too, so that the library decides which one counts.
  const std::vector<std::string> left{
      R"({"a":"\u0041"})", R"({"a":"\n"})", "{\"a\":\"\xea\xb2\x8c\"}", "\xef\xbb\xbf{}", "1.5", "1e3", "-",
      "01", "-9223372036854775809", "18446744073709551615", "12345678901234567890", R"({"a":1,"a":2})",
      "{\"a\":\"tab\there\"}", "{", "[1,]", "{\"a\" 1}", "tru", "nulls", "{} {}", "", " ", "\"open", "[1 2]",
  };
  for (const std::string& text : left) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parsePlainJSON(text));
  }
}

}  // namespace
}  // namespace tolvex::test
