// Arbitrary bytes as what a browser sends the sign-in's loopback listener,
// in chunks of every size: the reader decides once and for good, the way the
// bytes are split never changes what it decides, and only a GET of the
// callback path with a well-formed query is a redirect.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_platform.h"
#include "tolvex/desktop/loopback_redirect_listener.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::desktop::RedirectRequestReader;
  using tolvex::fuzzing::require;
  FuzzedDataProvider input(data, size);
  const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  RedirectRequestReader whole;
  const auto decided = whole.add(bytes);
  RedirectRequestReader chunked;
  auto status = RedirectRequestReader::Status::incomplete;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const auto next = chunked.add(std::string_view(bytes).substr(at, chunk));
    require(status == RedirectRequestReader::Status::incomplete || next == status, "a decision stays");
    status = next;
  }
  require(status == decided, "the split does not change the decision");
  if (decided == RedirectRequestReader::Status::redirect) {
    require(chunked.query() == whole.query(), "the split does not change the query");
    require(bytes.starts_with("GET /callback"), "only a GET of the callback is a redirect");
    require(bytes.find("\r\n\r\n") != std::string::npos, "a redirect is a whole request");
  }
  return 0;
}
