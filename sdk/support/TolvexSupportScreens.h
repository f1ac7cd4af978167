#pragma once

#include "runtime/TolvexScreenMaker.h"

namespace tolvex {

// The screens the support feature presents, made through ScreenMaker<...>.
class AgreementScreen : public PresentableScreen {};
class SupportScreen : public PresentableScreen {};

// The cache entry that records the player's agreement on this device.
inline constexpr const char* kAgreeTermsKey = "agreeterms";

}  // namespace tolvex
