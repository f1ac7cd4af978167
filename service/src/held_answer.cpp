#include "held_answer.h"

#include <utility>

namespace tolvex::sandbox {
namespace {

// A request is routed start to finish on one thread.
thread_local std::optional<HttpAnswer::Hold> askedHold;

}  // namespace

void holdAnswer(std::chrono::milliseconds duration, std::function<void(const RequestWaker&)> onHeld) {
  askedHold = HttpAnswer::Hold{duration, std::move(onHeld), {}};
}

std::optional<HttpAnswer::Hold> takeHeldAnswer() { return std::exchange(askedHold, std::nullopt); }

}  // namespace tolvex::sandbox
