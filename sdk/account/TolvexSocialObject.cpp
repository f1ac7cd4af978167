/*
 * Holds a provider's type and name and passes tokens on to the SDK's current user record. The
 * token is not kept in the object, so short-lived provider objects can all work on the same
 * record.
 */
#include "account/TolvexSocialObject.h"

#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexLog.h"
#include "util/TolvexPlatformTypeCache.h"

TolvexSocialObject TolvexSocialObject::init() {
  TolvexSocialObject object;
  object.clear();
  return object;
}

void TolvexSocialObject::clear() {
  platformType_ = tolvex::kPlatformNone;
  platformName_.clear();
  clearToken();
}

void TolvexSocialObject::updateToken(const tolvex::OptString& token) {
  if (const auto user = tolvex::state().userInfo) user->updateToken(token);
}

void TolvexSocialObject::clearToken() {
  const auto user = tolvex::state().userInfo;
  // Without a record the cached platform type is left as it is too.
  if (!user) return;
  user->updateToken(std::string());
  tolvex::cachePlatformType(tolvex::kPlatformNone);
  TolvexLog::pushLog("[clearToken] clear all user token.");
}
