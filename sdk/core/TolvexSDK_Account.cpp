#include <fmt/format.h>

#include "account/TolvexManager.h"
#include "core/TolvexSDK.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

std::int32_t TolvexSDK::Login(std::int32_t platformType) {
  TolvexSDK& sdk = sharedManager();
  sdk.isLoginLink_ = false;
  sdk.isCheckLinked_ = false;
  return TolvexManager::login(platformType);
}

std::int32_t TolvexSDK::LoginForLink(std::int32_t platformType, bool checkLinked) {
  TolvexSDK& sdk = sharedManager();
  sdk.isLoginLink_ = true;
  sdk.isCheckLinked_ = checkLinked;
  return TolvexManager::login(platformType);
}

bool TolvexSDK::Logout() { return TolvexManager::logout(); }

void TolvexSDK::RestoreLogin() {
  TolvexSDK& sdk = sharedManager();
  TolvexLog::pushLog("[RestoreLogin] (%@)User(Before) : %@", sdk.userInfoBefore_->description(),
                     sdk.userInfoBefore_->toMaskedJSONString());
  sdk.userInfo_ = sdk.userInfoBefore_->copy();
  sdk.oldPlatformName_ = getPlatformName(sdk.userInfo_->cachedProvider());
  const std::int32_t platformType = getPlatformTypeForProvider(sdk.userInfo_->provider());
  TolvexLog::pushLog("[RestoreLogin] platformType : %d", platformType);
  sdk.platformType_ = platformType;
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(fmt::format("{}", platformType)));
  TolvexLog::pushLog("[RestoreLogin] (%@)Retored User : %@", sdk.userInfo_->description(),
                     sdk.userInfo_->toMaskedJSONString());
  GetAccountLinkStatus();
}
