#include <fmt/format.h>

#include "account/TolvexFacebook.h"
#include "account/TolvexGooglePlus.h"
#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "core/TolvexEvents.h"
#include "core/TolvexRuntime.h"
#include "core/TolvexSDK.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

// Time given to push registration so that the login can carry the push key.
constexpr double kLoginDelaySeconds = 2.0;

void cachePlatformType(std::int32_t type) {
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(fmt::format("{}", type)));
}

std::optional<std::int32_t> cachedPlatformType() {
  const auto cached = TolvexUtil::getCacheData("platformtype");
  if (!cached) return std::nullopt;
  return static_cast<std::int32_t>(TolvexUtil::integerValue(*cached));
}

}  // namespace

std::int32_t TolvexManager::login(std::int32_t platformType) {
  const auto cached = cachedPlatformType();
  const bool automatic = platformType == tolvex::kLoginAutomatic;
  if (automatic) {
    platformType = cached && *cached != tolvex::kPlatformNone ? *cached : tolvex::kPlatformNone;
  } else {
    TolvexSDK::sharedManager().setPlatformType(tolvex::kPlatformNone);
    cachePlatformType(tolvex::kPlatformNone);
  }
  TolvexLog::pushLog("[login] type : %d", platformType);

  bool waitForPushToken = false;
  if (const auto user = TolvexSDK::getUser()) {
    TolvexLog::pushLog("[login] user : %@", user->toMaskedJSONString());
    if (tolvex::isEmpty(user->pushToken())) {
      TolvexLog::pushLog("[login] pushToken is null.");
      waitForPushToken = true;
    }
  }
  if (!automatic && !waitForPushToken) {
    excuteLogin(platformType);
    return platformType;
  }
  TolvexLog::pushLog("[login] isAuto : %d", 1);
  tolvex::host().runLoop().postAfter(kLoginDelaySeconds, [platformType] { excuteLogin(platformType); });
  return platformType;
}

void TolvexManager::excuteLogin(std::int32_t platformType) {
  switch (platformType) {
    case tolvex::kPlatformGuest:
      loginGuest();
      break;
    case tolvex::kPlatformGooglePlus:
      TolvexGooglePlus().login();
      break;
    case tolvex::kPlatformFacebook:
      TolvexFacebook::create()->login();
      break;
    default:
      break;
  }
}

void TolvexManager::loginGuest() {
  const auto user = TolvexSDK::getUser();
  if (!user) return;
  user->clearUserProfile();
  user->setProvider(std::string("1"));
  TolvexPlatformAPI::login([user](bool succeeded) {
    if (succeeded) {
      TolvexSDK::sharedManager().setPlatformType(tolvex::kPlatformGuest);
      cachePlatformType(tolvex::kPlatformGuest);
    } else {
      user->clearUserProfile();
    }
  });
}

bool TolvexManager::logout() {
  const auto cached = cachedPlatformType();
  const std::int32_t type = cached.value_or(tolvex::kPlatformNone);
  TolvexLog::pushLog("[logout] type : %d", type);
  switch (type) {
    case tolvex::kPlatformGuest:
      TolvexPlatformAPI::logout({});
      return true;
    case tolvex::kPlatformGooglePlus:
      TolvexPlatformAPI::logout([](bool succeeded) {
        if (succeeded) TolvexGooglePlus().logout();
      });
      return true;
    case tolvex::kPlatformFacebook:
      TolvexPlatformAPI::logout([](bool succeeded) {
        if (succeeded) TolvexFacebook::create()->logout();
      });
      return true;
    default:
      tolvex::raiseEvent(&TolvexSDKDelegate::didFailedLogout);
      TolvexLog::pushLog("[logout] platform type is none.");
      return true;
  }
}
