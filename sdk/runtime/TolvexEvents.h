#pragma once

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

}  // namespace tolvex
