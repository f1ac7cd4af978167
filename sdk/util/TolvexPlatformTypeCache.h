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

// A sign-in starts: the facade's type and the cache entry read -1 at once,
// but the entry reaches the disk only if the sign-in ends without a type of
// its own (settlePlatformType), so that a sign-in writes the entry once.
void resetPlatformTypeForSignIn();
// A sign-in ended: a reset it left in memory is written.
void settlePlatformType();

}  // namespace tolvex
