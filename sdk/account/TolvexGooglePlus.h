#pragma once

#include "tolvex/tolvex_export.h"

#include "account/TolvexSocialObject.h"

// Google sign-in; its outcome arrives through the sign-in client's callbacks,
// which the facade receives.
class TOLVEX_EXPORT TolvexGooglePlus final : public TolvexSocialObject {
 public:
  TolvexGooglePlus() = default;

  void login();
  void logout();
};
