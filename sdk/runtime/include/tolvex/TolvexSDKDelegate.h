#pragma once

/// @file
/// The receiver of the SDK's events, for a C++ game.

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <functional>
#include <string>

#include "tolvex/tolvex_events.h"

/// The callback of an event without an argument (see tolvex_events.h).
#define TOLVEX_EVENT_CALLBACK_NONE std::function<void()>
/// The callback of an event with a result code.
#define TOLVEX_EVENT_CALLBACK_CODE std::function<void(std::int32_t code)>
/// The callback of an event with a text.
#define TOLVEX_EVENT_CALLBACK_TEXT std::function<void(const std::string& text)>

/// The receiver of the SDK's events: one callback per event of
/// tolvex_events.h, named as the event, whose table tells when each comes
/// and what its argument is. An empty callback counts as not
/// implemented and its events are dropped. didFinishedLogin and
/// didFailedLogin are the two a host application is expected to implement.
/// Thread: every callback runs on the main thread, never inside the call
/// that started the work it reports.
struct TOLVEX_EXPORT TolvexSDKDelegate {
/// One member per event: its callback, named as the event.
#define TOLVEX_DELEGATE_MEMBER_(name, argument, logLine, message) TOLVEX_EVENT_CALLBACK_##argument name;
  TOLVEX_SDK_EVENTS(TOLVEX_DELEGATE_MEMBER_)
#undef TOLVEX_DELEGATE_MEMBER_
};
