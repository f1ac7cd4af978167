#pragma once

#include <cstdint>
#include <optional>

namespace tolvex {

// The cache entry "platformtype": the platform type of the current sign-in as
// decimal text, -1 when signed out.
std::optional<std::int32_t> cachedPlatformType();
void cachePlatformType(std::int32_t platformType);

// The facade's platform type and its cache entry, set together.
void adoptPlatformType(std::int32_t platformType);

}  // namespace tolvex
