#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex::sandbox {

struct HttpLimits {
  std::size_t maxHeadBytes = 64 * 1024;    // request line and headers; also chunk trailers
  std::size_t maxBodyBytes = 1024 * 1024;  // the body without its chunked framing
  std::size_t maxTargetBytes = 8 * 1024;   // of the request line's target
};

// One complete request with its framing resolved.
struct HttpRequest {
  std::string method;
  std::string target;
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  // As received, less Content-Length, Transfer-Encoding and Expect.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool keepAlive = true;

  bool operator==(const HttpRequest&) const = default;

  // The target before its query, as it came (percent-encoded).
  std::string_view path() const { return std::string_view(target).substr(0, target.find('?')); }
};

// The values of every header named `name` (in any case), in the order they came.
std::vector<std::string_view> headerValues(const HttpRequest& request, std::string_view name);
// The first of them, or "".
std::string_view headerValue(const HttpRequest& request, std::string_view name);

// Reads requests from a byte stream that arrives in pieces of any size. Sizes
// are checked as the bytes come, so an oversized head or body, chunked or not,
// is refused before it is read whole. Work per call is proportional to the new
// bytes. After a failure the stream cannot be trusted: answer and close.
class HttpRequestParser {
 public:
  enum class Result { NeedMore, Complete, Failed };

  explicit HttpRequestParser(HttpLimits limits = {}) : limits_(limits) {}

  void append(std::string_view bytes);
  // Parses what has arrived; on Complete `request` is the next request.
  Result next(HttpRequest& request);

  // After Failed: 400, 413, 431 or 501.
  int failureStatus() const { return failureStatus_; }
  // True once for a request whose head asked for "100 Continue" and whose body is awaited.
  bool takeContinueRequest() { return std::exchange(continueRequested_, false); }
  // Bytes received and not yet consumed.
  std::size_t buffered() const { return buffer_.size() - consumed_; }
  // Whether part of a request has been parsed (blank lines between requests do not count).
  bool midRequest() const { return stage_ != Stage::Head || headStarted_; }
  // The request being read: method and target once its head is complete.
  const HttpRequest& current() const { return current_; }

 private:
  enum class Stage { Head, FixedBody, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

  // Each reader returns whether the stage moved on; false waits for more bytes.
  bool readHead();
  bool readBody(Stage afterwards);
  bool readChunkSize();
  bool readChunkEnd();
  bool readTrailers();
  bool fail(int status);
  // The status to fail with, or 0 when the head is acceptable.
  int parseHead(std::string_view head);
  // The next line without its line end; false until a whole line has arrived.
  bool takeLine(std::string_view& line);
  void compact();

  HttpLimits limits_;
  std::string buffer_;
  std::size_t consumed_ = 0;  // bytes of buffer_ that are done with
  std::size_t scanned_ = 0;   // where the search for the next line end resumes
  Stage stage_ = Stage::Head;
  bool headStarted_ = false;
  std::size_t lineStart_ = 0;  // in the head: start of the line being searched
  std::size_t remaining_ = 0;  // bytes left of the fixed body or of the chunk
  std::size_t trailerBytes_ = 0;
  bool continueRequested_ = false;
  int failureStatus_ = 0;
  HttpRequest current_;
};

}  // namespace tolvex::sandbox
