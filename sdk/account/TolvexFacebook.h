#pragma once

#include "tolvex/tolvex_export.h"

#include <memory>

#include "account/TolvexSocialObject.h"

// Facebook sign-in: the sign-in client's token, then the Graph profile, then
// the platform login.
class TOLVEX_EXPORT TolvexFacebook final : public TolvexSocialObject, public std::enable_shared_from_this<TolvexFacebook> {
 public:
  static std::shared_ptr<TolvexFacebook> create();

  void login();
  void logout();
  void getMyProfile();

 private:
  TolvexFacebook() = default;
};
