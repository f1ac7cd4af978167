#pragma once

#include "http_front_end.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tolvex::sandbox {

// From inside a route, for a long poll with nothing to say yet: the answer
// the route writes now is held back, for at most `duration`, and `onHeld`
// gets what serves the request again before that (see HttpAnswer::Hold).
void holdAnswer(std::chrono::milliseconds duration, std::function<void(const RequestWaker&)> onHeld);

// For the server, after routing a request on this thread: the hold its route
// asked for, once.
std::optional<HttpAnswer::Hold> takeHeldAnswer();

}  // namespace tolvex::sandbox
