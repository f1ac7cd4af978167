/*
 * Answers lookups between platform types, display names and provider codes from one fixed table.
 * The public functions scan it through find, the provider ones by way of withProvider, and turn a
 * miss into kNoPlatformName or kPlatformNone, so callers never handle a null row. The table is
 * constant, so the returned names stay valid for the whole run.
 */
#include "runtime/TolvexPlatformTypes.h"

#include <array>

#include "tolvex/TolvexTypes.h"

namespace tolvex {
namespace {

struct Platform {
  std::int32_t type;
  std::string_view name;
  // Empty: no provider code maps to the type (sign-in does not support it).
  std::string_view providerCode;
};

constexpr std::array<Platform, 4> kPlatforms = {{
    {kPlatformFacebook, "Facebook", kProviderFacebook},
    {kPlatformGooglePlus, "Google Plus", kProviderGooglePlus},
    {kPlatformGuest, "Guest", kProviderGuest},
    {kPlatformGameCenter, "Game Center", ""},
}};

template <typename Matches>
const Platform* find(Matches matches) {
  for (const Platform& platform : kPlatforms) {
    if (matches(platform)) return &platform;
  }
  return nullptr;
}

const Platform* withProvider(std::string_view code) {
  // Game Center's row holds an empty code, so without this check an empty provider code would
  // match it and answer "Game Center" instead of the platform-less state.
  if (code.empty()) return nullptr;
  return find([code](const Platform& platform) { return platform.providerCode == code; });
}

}  // namespace

std::string_view platformName(std::int32_t platformType) {
  const Platform* found = find([platformType](const Platform& platform) { return platform.type == platformType; });
  return found ? found->name : kNoPlatformName;
}

std::string_view platformNameForProvider(std::string_view providerCode) {
  const Platform* found = withProvider(providerCode);
  return found ? found->name : kNoPlatformName;
}

std::int32_t platformTypeNamed(std::string_view name) {
  const Platform* found = find([name](const Platform& platform) { return platform.name == name; });
  return found ? found->type : kPlatformNone;
}

std::int32_t platformTypeForProvider(std::string_view providerCode) {
  const Platform* found = withProvider(providerCode);
  return found ? found->type : kPlatformNone;
}

}  // namespace tolvex
