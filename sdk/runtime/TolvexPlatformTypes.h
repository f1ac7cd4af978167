#pragma once

#include <cstdint>
#include <string_view>

namespace tolvex {

// The service's provider codes, as the user record keeps them and requests send them ("pIDP").
inline constexpr std::string_view kProviderGuest = "1";
inline constexpr std::string_view kProviderFacebook = "3";
inline constexpr std::string_view kProviderGooglePlus = "5";

// The name of the platform-less state.
inline constexpr std::string_view kNoPlatformName = "Not yet logined.";

// One table for platform type, platform name and provider code; these answer from it.
std::string_view platformName(std::int32_t platformType);
std::string_view platformNameForProvider(std::string_view providerCode);
// Names compare exactly; anything unknown is kPlatformNone.
std::int32_t platformTypeNamed(std::string_view name);
std::int32_t platformTypeForProvider(std::string_view providerCode);

}  // namespace tolvex
