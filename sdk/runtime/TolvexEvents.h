#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "runtime/SdkState.h"
#include "tolvex/TolvexSDKDelegate.h"

namespace tolvex {

// Delivers an event to the SDK's delegate at once. With no delegate, or one
// that does not implement the event, the event is dropped. Answers whether it
// was delivered.
template <typename Callback, typename... Args>
bool raiseEvent(Callback TolvexSDKDelegate::*event, Args&&... args) {
  // Holding the delegate keeps it alive if the event replaces it.
  const std::shared_ptr<TolvexSDKDelegate> delegate = state().delegate;
  if (!delegate) return false;
  const auto handler = (*delegate).*event;
  if (!handler) return false;
  handler(std::forward<Args>(args)...);
  return true;
}

// For a delegate that passes an event on instead of handling it (the
// engine's message queue): takes over telling the raiser that the game has
// taken the event, to be called once the receiver there has returned, and
// never when the event is dropped. Empty for an event raised by raiseEvent.
inline std::function<void()> passEventOn() { return std::exchange(state().eventTaken, {}); }

// Raises the event as raiseEvent does; `taken` runs once the game has taken
// it: when the delegate's call returns, or later, from whoever the delegate
// passed it on to (passEventOn). It never runs for an event nobody answered.
template <typename Callback, typename... Args>
bool raiseTakenEvent(std::function<void()> taken, Callback TolvexSDKDelegate::*event, Args&&... args) {
  // Events raised from inside the delegate's call have acknowledgements of their own.
  std::function<void()> outer = std::exchange(state().eventTaken, std::move(taken));
  const bool delivered = raiseEvent(event, std::forward<Args>(args)...);
  const std::function<void()> own = std::exchange(state().eventTaken, std::move(outer));
  if (delivered && own) own();
  return delivered;
}

}  // namespace tolvex
