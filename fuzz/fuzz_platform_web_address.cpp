// Arbitrary text through the web-address parser: it never crashes, what it
// accepts is an http(s) address whose host is the one written in it, and
// the letter case of a text never changes the verdict or the origin.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvex/platform/web_address.h"

namespace {

// Aborting is what makes libFuzzer report the input, and since it never returns, callers may rely
// on the checked condition afterwards.
void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Only ASCII letters change, whatever the locale; bytes of multi-byte characters pass through as
// they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string mapped(std::string_view text, char (*each)(char)) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), each);
  return result;
}

// Takes the original text with the address parsed from it; the scheme and host are compared with a
// lower-cased copy, so both must come out of the parser in lower case.
void checkAccepted(std::string_view text, const tolvex::platform::WebAddress& address) {
  using tolvex::platform::parseWebAddress;
  if (address.scheme != "http" && address.scheme != "https") fail("a scheme other than http(s)");
  const std::string lowered = mapped(text, lower);
  const std::string prefix = address.scheme + "://";
  if (!lowered.starts_with(prefix)) fail("the text does not start with its scheme and \"//\"");
  if (std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // count as control characters.
        return byte <= 0x20 || byte == 0x7F;
      })) {
    fail("a space or a control character passed");
  }
  if (address.host.empty()) fail("no host");
  if (address.port < 0 || address.port > 65535) fail("a port out of range");
  // The host is the one written after the user part, nothing a browser could read otherwise.
  const std::string authority = lowered.substr(prefix.size(), lowered.find_first_of("/?#", prefix.size()) - prefix.size());
  const std::string afterUser = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
  if (!afterUser.starts_with(address.host)) fail("the host is not the one written");
  if (std::any_of(address.host.begin(), address.host.end(), [](char c) {
        return std::string_view("%\\@/?#").find(c) != std::string_view::npos;
      })) {
    fail("the host holds a character that ends or encodes a host");
  }
  // The origin must be a fixed point: parsing it again gives the same origin.
  const auto again = parseWebAddress(address.origin());
  if (!again || again->origin() != address.origin()) fail("the origin is not a web address of the same origin");
  if (!tolvex::platform::isWebViewAddress(text)) fail("a web address a web view would refuse");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::platform::parseWebAddress;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Starts as none, the value that must go with an accepted address; any other value must go with
  // a refusal.
  tolvex::platform::WebAddressProblem problem = tolvex::platform::WebAddressProblem::none;
  const auto address = parseWebAddress(text, &problem);
  if (address.has_value() != (problem == tolvex::platform::WebAddressProblem::none)) {
    fail("the verdict and the problem disagree");
  }
  // Runs for accepted texts too, so none also needs a description.
  if (tolvex::platform::describeProblem(problem) == nullptr) fail("a problem without words");
  // Upper-casing also changes the path and query, so only the verdict and origin are compared.
  const auto shouted = parseWebAddress(mapped(text, upper));
  if (address.has_value() != shouted.has_value() || (address && address->origin() != shouted->origin())) {
    fail("letter case changed the verdict or the origin");
  }
  if (address) checkAccepted(text, *address);
  return 0;
}
