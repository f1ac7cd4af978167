#pragma once

#include "tolvex/tolvex_export.h"

#include <memory>
#include <string>

#include "tolvex/TolvexTypes.h"

#include "account/TolvexSocialObject.h"

// Facebook sign-in: the sign-in client's token, then the Graph profile, then
// the platform login.
class TOLVEX_EXPORT TolvexFacebook final : public TolvexSocialObject, public std::enable_shared_from_this<TolvexFacebook> {
 public:
  static std::shared_ptr<TolvexFacebook> create();

  void login();
  void logout();
  void getMyProfile();
  // The Graph profile answer (none without a JSON answer), as the request hands
  // it over: a profile with an "id" is signed in, anything else fails the login.
  static void myProfileReceived(const tolvex::JSON* answer, const std::string* error);

 private:
  TolvexFacebook() = default;
};
