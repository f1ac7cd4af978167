#include "account/TolvexSocialObject.h"

#include <fmt/format.h>

#include "core/TolvexSDK.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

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
  if (const auto user = TolvexSDK::getUser()) user->updateToken(token);
}

void TolvexSocialObject::clearToken() {
  const auto user = TolvexSDK::getUser();
  if (!user) return;
  user->updateToken(std::string());
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(fmt::format("{}", tolvex::kPlatformNone)));
  TolvexLog::pushLog("[clearToken] clear all user token.");
}
