/*
 * Starts, ends and restores a sign-in on top of TolvexManager, with tolvex::state() as the shared
 * memory between the calls. RestoreLogin makes the saved record current, derives the old platform
 * name and the platform type from it, and then asks for the link status.
 */
#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "tolvex/TolvexUser.h"
#include "runtime/TolvexPlatformTypes.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexSDK.h"
#include "util/TolvexLog.h"
#include "util/TolvexPlatformTypeCache.h"

std::int32_t TolvexSDK::Login(std::int32_t platformType) {
  tolvex::SdkState& sdk = tolvex::state();
  // Both flags are written before the manager runs, so the login it starts sees this call's values
  // and not those of an earlier link.
  sdk.isLoginLink = false;
  sdk.isCheckLinked = false;
  return TolvexManager::login(platformType);
}

std::int32_t TolvexSDK::LoginForLink(std::int32_t platformType, bool checkLinked) {
  tolvex::SdkState& sdk = tolvex::state();
  sdk.isLoginLink = true;
  sdk.isCheckLinked = checkLinked;
  return TolvexManager::login(platformType);
}

bool TolvexSDK::Logout() { return TolvexManager::logout(); }

void TolvexSDK::GetAccountLinkStatus() { TolvexPlatformAPI::getAccountLinkStatus({}); }

void TolvexSDK::RestoreLogin() {
  tolvex::SdkState& sdk = tolvex::state();
  sharedManager();
  const auto before = sdk.userInfoBefore;
  if (!before) return;
  TolvexLog::pushLog("[RestoreLogin] (%@)User(Before) : %@", before->description(),
                     tolvex::deferred([&] { return before->toMaskedJSONString(); }));
  // Only a login takes a snapshot. Restoring the blank record made at start
  // would cache a guest sign-in the player never chose.
  if (tolvex::isEmpty(before->platformUID())) {
    TolvexLog::pushLog("[RestoreLogin] no login to restore.");
    return;
  }
  // Restores a copy, so later edits of the current user leave the snapshot as it was.
  sdk.userInfo = before->copy();
  const auto restored = sdk.userInfo;
  // The old name comes from cachedProvider(), the type below from provider(); the two are separate
  // values of the record.
  sdk.oldPlatformName = getPlatformName(restored->cachedProvider());
  const std::int32_t platformType = getPlatformTypeForProvider(restored->provider());
  TolvexLog::pushLog("[RestoreLogin] platformType : %d", platformType);
  tolvex::adoptPlatformType(platformType);
  TolvexLog::pushLog("[RestoreLogin] (%@)Retored User : %@", restored->description(),
                     tolvex::deferred([&] { return restored->toMaskedJSONString(); }));
  GetAccountLinkStatus();
}
