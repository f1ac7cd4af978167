#include "http_request.h"

#include "http_text.h"

#include <algorithm>
#include <optional>

namespace tolvex::sandbox {
namespace {

// A chunk-size line is a hex number and perhaps extensions, which are ignored.
constexpr std::size_t kMaxChunkSizeLine = 1024;

bool isTokenChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
           return isTokenChar(static_cast<unsigned char>(c));
         });
}

// Calls fn for each non-empty, trimmed member of a comma-separated list.
template <typename Fn>
void forEachListMember(std::string_view list, Fn&& fn) {
  // Without a comma, substr takes the rest as the last member and the list is then emptied. For
  // example "a,, b" yields "a" and "b".
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (const auto member = trimmed(list.substr(0, comma)); !member.empty()) fn(member);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Marks the end of the digits for readChunkSize().
  return -1;
}

std::string_view withoutCarriageReturn(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

std::vector<std::string_view> headerValues(const HttpRequest& request, std::string_view name) {
  std::vector<std::string_view> values;
  for (const auto& [field, value] : request.headers) {
    if (equalsIgnoringCase(field, name)) values.emplace_back(value);
  }
  return values;
}

std::string_view headerValue(const HttpRequest& request, std::string_view name) {
  for (const auto& [field, value] : request.headers) {
    if (equalsIgnoringCase(field, name)) return value;
  }
  return {};
}

void HttpRequestParser::append(std::string_view bytes) {
  if (stage_ == Stage::Failed) return;
  compact();
  buffer_.append(bytes);
}

void HttpRequestParser::compact() {
  // Dropping consumed bytes only once they are the larger part keeps the cost linear.
  if (consumed_ == 0 || (consumed_ < buffer_.size() && consumed_ * 2 < buffer_.size())) return;
  buffer_.erase(0, consumed_);
  // Every reader leaves scanned_ at or beyond consumed_, so this cannot wrap. lineStart_ is kept
  // up only while a head is read and may lie behind consumed_, hence the clamp below.
  scanned_ -= consumed_;
  lineStart_ = lineStart_ >= consumed_ ? lineStart_ - consumed_ : 0;
  consumed_ = 0;
}

HttpRequestParser::Result HttpRequestParser::next(HttpRequest& request) {
  // One call may pass through several stages. Bytes after a complete request stay in the buffer
  // for the next call, which is how pipelined requests come out one by one.
  for (;;) {
    bool progressed = false;
    switch (stage_) {
      case Stage::Head: progressed = readHead(); break;
      case Stage::FixedBody: progressed = readBody(Stage::Done); break;
      case Stage::ChunkSize: progressed = readChunkSize(); break;
      case Stage::ChunkData: progressed = readBody(Stage::ChunkEnd); break;
      case Stage::ChunkEnd: progressed = readChunkEnd(); break;
      case Stage::Trailers: progressed = readTrailers(); break;
      case Stage::Done:
        request = std::exchange(current_, HttpRequest{});
        stage_ = Stage::Head;
        headStarted_ = false;
        continueRequested_ = false;
        return Result::Complete;
      case Stage::Failed: return Result::Failed;
    }
    if (!progressed) return Result::NeedMore;
  }
}

// Returns true because entering Failed counts as progress: next() then loops once more and reports
// the failure.
bool HttpRequestParser::fail(int status) {
  failureStatus_ = status;
  stage_ = Stage::Failed;
  continueRequested_ = false;
  return true;
}

// The line is a view into buffer_ and must not be used after the next append(). When no line end
// is found, scanned_ moves to the end so that the next search covers new bytes only.
bool HttpRequestParser::takeLine(std::string_view& line) {
  const auto newline = buffer_.find('\n', scanned_);
  if (newline == std::string::npos) {
    scanned_ = buffer_.size();
    return false;
  }
  line = withoutCarriageReturn(std::string_view(buffer_).substr(consumed_, newline - consumed_));
  consumed_ = scanned_ = newline + 1;
  return true;
}

bool HttpRequestParser::readHead() {
  if (!headStarted_) {
    // Blank lines before a request line are tolerated.
    while (consumed_ < buffer_.size() && (buffer_[consumed_] == '\r' || buffer_[consumed_] == '\n')) {
      ++consumed_;
    }
    scanned_ = lineStart_ = consumed_;
    // With nothing but line ends so far, headStarted_ stays false and midRequest() does not report
    // a request.
    if (consumed_ == buffer_.size()) return false;
    headStarted_ = true;
  }
  for (;;) {
    const auto newline = buffer_.find('\n', scanned_);
    const std::size_t end = newline == std::string::npos ? buffer_.size() : newline + 1;
    // An unfinished line counts too, so a head that never ends is refused. With a limit of 65536,
    // the 65537th byte gives 431.
    if (end - consumed_ > limits_.maxHeadBytes) return fail(431);
    if (newline == std::string::npos) {
      scanned_ = buffer_.size();
      return false;
    }
    scanned_ = newline + 1;
    const auto line = withoutCarriageReturn(
        std::string_view(buffer_).substr(lineStart_, newline - lineStart_));
    if (line.empty()) {
      // The text passed on stops before the blank line. It holds at least the request line,
      // because leading line ends were skipped above; parseHead() relies on this when it takes
      // lines.front().
      const int status =
          parseHead(std::string_view(buffer_).substr(consumed_, lineStart_ - consumed_));
      consumed_ = scanned_;
      return status == 0 || fail(status);
    }
    lineStart_ = scanned_;
  }
}

int HttpRequestParser::parseHead(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const auto newline = head.find('\n');
    lines.push_back(withoutCarriageReturn(head.substr(0, newline)));
    if (newline == std::string_view::npos) break;
    head.remove_prefix(newline + 1);
  }

  const std::string_view requestLine = lines.front();
  const auto firstSpace = requestLine.find(' ');
  const auto secondSpace = requestLine.find(' ', firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) return 400;
  const auto method = requestLine.substr(0, firstSpace);
  const auto target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
  const auto version = requestLine.substr(secondSpace + 1);
  if (!isToken(method) || target.empty() ||
      std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return 400;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return 400;
  current_.method = method;
  current_.target = target;
  current_.version = version;
  if (target.size() > limits_.maxTargetBytes) return 414;

  std::optional<std::string_view> contentLength;
  bool chunked = false;
  bool otherCoding = false;
  bool expectContinue = false;
  bool close = false;
  bool keepAlive = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto colon = line.find(':');
    // A line starting with white space would continue the previous one, which is obsolete.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return 400;
    const auto name = line.substr(0, colon);
    const auto value = trimmed(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          return (u < 0x20 && c != '\t') || u == 0x7F;
        })) {
      return 400;
    }
    if (equalsIgnoringCase(name, "Content-Length")) {
      if (contentLength && *contentLength != value) return 400;
      contentLength = value;
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      forEachListMember(value, [&](std::string_view coding) {
        (equalsIgnoringCase(coding, "chunked") && !chunked ? chunked : otherCoding) = true;
      });
      if (value.empty()) otherCoding = true;
    } else if (equalsIgnoringCase(name, "Expect")) {
      expectContinue = equalsIgnoringCase(value, "100-continue");
    } else {
      if (equalsIgnoringCase(name, "Connection")) {
        forEachListMember(value, [&](std::string_view option) {
          close = close || equalsIgnoringCase(option, "close");
          keepAlive = keepAlive || equalsIgnoringCase(option, "keep-alive");
        });
      }
      current_.headers.emplace_back(name, value);
    }
  }
  const bool http11 = version == "HTTP/1.1";
  current_.keepAlive = !close && (http11 || keepAlive);

  // Either framing alone is unambiguous; both together is how requests get smuggled.
  if (chunked || otherCoding) {
    if (contentLength || !http11) return 400;
    if (otherCoding || !chunked) return 501;
    stage_ = Stage::ChunkSize;
  } else if (contentLength) {
    if (contentLength->empty()) return 400;
    std::size_t length = 0;
    bool tooLarge = false;
    for (const char c : *contentLength) {
      if (c < '0' || c > '9') return 400;
      length = length * 10 + static_cast<std::size_t>(c - '0');
      tooLarge = tooLarge || length > limits_.maxBodyBytes;
      if (tooLarge) length = limits_.maxBodyBytes + 1;  // keeps the product small
    }
    if (tooLarge) return 413;
    remaining_ = length;
    stage_ = length > 0 ? Stage::FixedBody : Stage::Done;
  } else {
    stage_ = Stage::Done;
  }
  continueRequested_ = expectContinue && http11 && stage_ != Stage::Done;
  return 0;
}

bool HttpRequestParser::readBody(Stage afterwards) {
  // Takes what is there and no more. With 10 bytes remaining and 4 buffered, 4 are appended and
  // the stage waits for 6.
  const std::size_t take = std::min(remaining_, buffer_.size() - consumed_);
  current_.body.append(buffer_, consumed_, take);
  consumed_ += take;
  // Lets takeLine() resume after the data, so a newline inside a chunk is never taken for a line
  // end.
  scanned_ = consumed_;
  remaining_ -= take;
  if (remaining_ > 0) return false;
  stage_ = afterwards;
  return true;
}

bool HttpRequestParser::readChunkSize() {
  std::string_view line;
  // Without a line end this yields false and waits, unless the unfinished line is already too
  // long; fail() then makes it true.
  if (!takeLine(line)) return buffered() > kMaxChunkSizeLine && fail(400);
  std::size_t size = 0;
  std::size_t digits = 0;
  bool tooLarge = false;
  // The size is pinned above the limit as in parseHead(). For "1a;x=1" the loop stops after two
  // digits with size 26, and the rest is accepted because it starts with a semicolon.
  for (; digits < line.size() && hexDigit(line[digits]) >= 0; ++digits) {
    size = size * 16 + static_cast<std::size_t>(hexDigit(line[digits]));
    tooLarge = tooLarge || size > limits_.maxBodyBytes;
    if (tooLarge) size = limits_.maxBodyBytes + 1;
  }
  const auto rest = trimmed(line.substr(digits));
  if (digits == 0 || (!rest.empty() && rest.front() != ';')) return fail(400);
  // Limits the sum of all chunks before this one's data is read: with a limit of 100 and 90 bytes
  // collected, a chunk of 11 gives 413.
  if (tooLarge || current_.body.size() + size > limits_.maxBodyBytes) return fail(413);
  // The zero-sized chunk ends the body; trailers or a lone blank line follow it.
  if (size == 0) {
    trailerBytes_ = 0;
    stage_ = Stage::Trailers;
  } else {
    remaining_ = size;
    stage_ = Stage::ChunkData;
  }
  return true;
}

// A single buffered byte may be the CR whose LF is still on its way, so only two or more without a
// newline are an error.
bool HttpRequestParser::readChunkEnd() {
  std::string_view line;
  // Only CRLF may follow a chunk's data.
  if (!takeLine(line)) return buffered() > 1 && fail(400);
  if (!line.empty()) return fail(400);
  stage_ = Stage::ChunkSize;
  return true;
}

bool HttpRequestParser::readTrailers() {
  std::string_view line;
  while (takeLine(line)) {
    // Trailer lines are counted and dropped. The total lasts across calls, and the 2 stands for
    // the line end that takeLine() removed.
    trailerBytes_ += line.size() + 2;
    if (trailerBytes_ > limits_.maxHeadBytes) return fail(431);
    if (line.empty()) {
      stage_ = Stage::Done;
      return true;
    }
  }
  // Adds the unfinished line to the total, so a trailer without a line end cannot grow past the
  // limit either.
  return trailerBytes_ + buffered() > limits_.maxHeadBytes && fail(431);
}

}  // namespace tolvex::sandbox
