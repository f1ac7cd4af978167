#include "net/TolvexCurlEngine.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "net/TolvexCurlLibrary.h"
#include "runtime/TolvexRuntime.h"

namespace tolvex::net {

CurlEngine& CurlEngine::shared() {
  static CurlEngine engine;
  return engine;
}

HttpEngine& HttpEngine::shared() { return CurlEngine::shared(); }

CurlEngine::CurlEngine() { resetMulti(); }

CurlEngine::~CurlEngine() {
  if (!multi_) return;
  detached_ = true;
  for (const auto& [easy, transfer] : transfers_) curl().multi_remove_handle(multi_, easy);
  transfers_.clear();
  curl().multi_cleanup(multi_);
}

void CurlEngine::resetMulti() {
  if (multi_) {
    detached_ = true;
    for (const auto& [easy, transfer] : transfers_) curl().multi_remove_handle(multi_, easy);
    transfers_.clear();
    handOver_.clear();
    curl().multi_cleanup(multi_);
    detached_ = false;
  }
  ++generation_;
  timer_.reset();
  multi_ = CurlLibrary::get() ? curl().multi_init() : nullptr;
  if (!multi_) return;
  curl().multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlEngine::onSocket);
  curl().multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl().multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlEngine::onTimer);
  curl().multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

void CurlEngine::followHostLoop() {
  platform::RunLoop& loop = tolvex::host().runLoop();
  if (&loop == loop_) return;
  // A new host was installed: what ran on the old loop cannot finish there.
  resetMulti();
  loop_ = &loop;
}

void CurlEngine::start(HTTPRequest request, double timeoutSeconds, TolvexNetwork::Handler handler) {
  startTransfer(std::make_unique<HTTPTransfer>(std::move(request), std::move(handler), timeoutSeconds));
}

bool CurlEngine::perform(HTTPRequest request, double timeoutSeconds, const TolvexNetwork::Handler& handler) {
  bool answered = false;
  HTTPTransfer transfer(
      std::move(request),
      [&](const TolvexHTTPResponse* response, const TolvexNetwork::Bytes* data, const tolvex::JSON* json,
          const std::string* error) {
        answered = response != nullptr;
        if (handler) handler(response, data, json, error);
      },
      timeoutSeconds);
  transfer.finish(transfer.easy() ? curl().easy_perform(transfer.easy()) : CURLE_FAILED_INIT);
  return answered;
}

void CurlEngine::startTransfer(std::unique_ptr<HTTPTransfer> transfer) {
  followHostLoop();
  CURL* easy = transfer->easy();
  // Adding the handle asks for the timer at once, and the call below answers
  // that: only the time-out libcurl asks for last is set on the loop.
  starting_ = true;
  askedTimeout_.reset();
  const bool added = multi_ && easy && curl().multi_add_handle(multi_, easy) == CURLM_OK;
  if (added) {
    transfers_.emplace_back(easy, std::move(transfer));
    // Connect and send now rather than at the loop's next turn: the caller's
    // work after the send then overlaps the round trip. What ends at once (a
    // refused connection) is handed over later: never inside the send call.
    int running = 0;
    curl().multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  }
  starting_ = false;
  if (askedTimeout_) setTimer(*askedTimeout_);
  if (!added) {
    failLater(std::move(transfer));
    return;
  }
  Finished finished = takeCompleted();
  if (finished.empty()) return;
  const bool handOverPending = !handOver_.empty();
  std::move(finished.begin(), finished.end(), std::back_inserter(handOver_));
  if (handOverPending) return;
  loop_->post([this, generation = generation_] {
    if (generation_ != generation) return;
    Finished due = std::move(handOver_);
    handOver_.clear();
    finish(due);
  });
}

void CurlEngine::failLater(std::unique_ptr<HTTPTransfer> transfer) {
  // Never from inside the send call: the caller expects its completion later.
  std::shared_ptr<HTTPTransfer> failed(std::move(transfer));
  loop_->post([failed] { failed->finish(CURLE_FAILED_INIT); });
}

int CurlEngine::onSocket(CURL* /*easy*/, curl_socket_t socket, int what, void* engine, void* /*socketData*/) {
  auto* self = static_cast<CurlEngine*>(engine);
  if (self->detached_) return 0;
  if (what == CURL_POLL_REMOVE) {
    self->loop_->unwatch(socket);
    return 0;
  }
  unsigned events = 0;
  if (what & CURL_POLL_IN) events |= platform::kIoReadable;
  if (what & CURL_POLL_OUT) events |= platform::kIoWritable;
  const std::uint32_t generation = self->generation_;
  self->loop_->watch(socket, events, [self, socket, generation](unsigned ready) {
    if (self->generation_ != generation) return;
    int flags = 0;
    if (ready & platform::kIoReadable) flags |= CURL_CSELECT_IN;
    if (ready & platform::kIoWritable) flags |= CURL_CSELECT_OUT;
    if (ready & platform::kIoError) flags |= CURL_CSELECT_ERR;
    self->drive(socket, flags);
  });
  return 0;
}

int CurlEngine::onTimer(CURLM* /*multi*/, long timeoutMs, void* engine) {
  auto* self = static_cast<CurlEngine*>(engine);
  if (self->detached_) return 0;
  if (self->starting_) {
    self->askedTimeout_ = timeoutMs;
  } else {
    self->setTimer(timeoutMs);
  }
  return 0;
}

void CurlEngine::setTimer(long timeoutMs) {
  // A timer that comes due earlier than asked, or when none is needed any
  // more, is left on: its call only has libcurl look at its time-outs and ask
  // again, which costs less than taking a timer off the loop and putting
  // another on for every transfer.
  if (timeoutMs < 0) return;
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (timer_ && timerDue_ <= due) return;
  if (timer_) loop_->cancel(*timer_);
  timerDue_ = due;
  // Real time: a test's virtual clock must not hold back network time-outs.
  timer_ = loop_->postAfterRealTime(static_cast<double>(timeoutMs) / 1000.0, [this, generation = generation_] {
    if (generation_ != generation) return;
    timer_.reset();
    drive(CURL_SOCKET_TIMEOUT, 0);
  });
}

void CurlEngine::drive(curl_socket_t socket, int events) {
  int running = 0;
  curl().multi_socket_action(multi_, socket, events, &running);
  auto finished = takeCompleted();
  finish(finished);
}

CurlEngine::Finished CurlEngine::takeCompleted() {
  // Every finished transfer comes out before any handler runs: a handler may start new requests.
  Finished finished;
  int remaining = 0;
  while (CURLMsg* message = curl().multi_info_read(multi_, &remaining)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    curl().multi_remove_handle(multi_, easy);
    const auto found = std::find_if(transfers_.begin(), transfers_.end(), [easy](const auto& t) { return t.first == easy; });
    if (found == transfers_.end()) continue;
    finished.emplace_back(std::move(found->second), result);
    // Their order does not matter: the last takes the place of the one that ended.
    std::iter_swap(found, std::prev(transfers_.end()));
    transfers_.pop_back();
  }
  return finished;
}

void CurlEngine::finish(Finished& finished) {
  for (auto& [transfer, result] : finished) transfer->finish(result);
}

}  // namespace tolvex::net
