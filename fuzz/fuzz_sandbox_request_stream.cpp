// The HTTP request reader: the same requests and the same failure whether the
// bytes come at once or in pieces.
#include "http_request.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_sandbox.h"

using namespace tolvex::sandbox;

namespace {

struct Outcome {
  std::vector<HttpRequest> requests;
  HttpRequestParser::Result last = HttpRequestParser::Result::NeedMore;
  int failure = 0;
  bool operator==(const Outcome&) const = default;
};

// Pieces of the sizes in `sizes`, in turn (0 means the rest).
Outcome parse(std::string_view stream, const std::vector<std::size_t>& sizes) {
  HttpRequestParser parser;
  Outcome outcome;
  for (std::size_t at = 0, piece = 0; at < stream.size();) {
    const std::size_t size = sizes[piece++ % sizes.size()];
    const std::string_view bytes = stream.substr(at, size ? size : stream.size());
    at += bytes.size();
    parser.append(bytes);
    HttpRequest request;
    while ((outcome.last = parser.next(request)) == HttpRequestParser::Result::Complete) {
      outcome.requests.push_back(std::move(request));
    }
    if (outcome.last == HttpRequestParser::Result::Failed) break;
  }
  if (outcome.last == HttpRequestParser::Result::Failed) outcome.failure = parser.failureStatus();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::defaultMaxLen(argc, argv, 1024 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the piece sizes; the rest is the stream.
  const std::vector<std::size_t> sizes = {1u + data[0] % 7u, 1u + data[1] * 31u, 1u};
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Outcome whole = parse(stream, {0});
  if (!(parse(stream, sizes) == whole)) fuzz::violated("pieces read differently from the whole");
  return 0;
}
