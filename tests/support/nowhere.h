#pragma once

namespace tolvex::testing {

// An address nothing listens on, for settings that must lead nowhere.
inline constexpr const char* kNowhere = "http://127.0.0.1:9";

}  // namespace tolvex::testing
