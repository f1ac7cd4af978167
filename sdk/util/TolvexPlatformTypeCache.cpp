/*
 * Keeps the platform type in the SDK state and, as decimal text, in a cache entry that can be read
 * back.
 */
#include "util/TolvexPlatformTypeCache.h"

#include <fmt/format.h>

#include "runtime/SdkState.h"
#include "util/TolvexUtil.h"

namespace tolvex {
namespace {

constexpr const char* kPlatformTypeKey = "platformtype";

}  // namespace

std::optional<std::int32_t> cachedPlatformType() {
  const auto cached = TolvexUtil::getCacheData(kPlatformTypeKey);
  // A missing entry gives none, so callers can tell it from a stored 0 or -1.
  if (!cached) return std::nullopt;
  return static_cast<std::int32_t>(TolvexUtil::integerValue(*cached));
}

void cachePlatformType(std::int32_t platformType) {
  TolvexUtil::setCacheData(kPlatformTypeKey, TolvexUtil::CacheValue(fmt::format("{}", platformType)));
}

void adoptPlatformType(std::int32_t platformType) {
  state().platformType = platformType;
  cachePlatformType(platformType);
}

}  // namespace tolvex
