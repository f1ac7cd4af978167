#pragma once

#include <memory>
#include <optional>

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"

namespace tolvex::billing {

// A player is signed in: the service can say whose purchase a receipt is.
inline bool playerSignedIn() {
  const std::shared_ptr<TolvexUser> user = state().userInfo;
  return user && !isEmpty(user->platformUID()) && !isEmpty(user->gameToken());
}

// What both purchase requests send of the player and of the purchase record;
// none while nobody is signed in.
inline std::optional<ServiceParameters> purchaseParameters() {
  const std::shared_ptr<TolvexUser> user = state().userInfo;
  if (!user) return std::nullopt;
  const TolvexBilling& billing = TolvexBilling::sharedInstance();
  ServiceParameters parameters;
  parameters.set("pUserKey", user->platformUID())
      .set("pLinkToken", user->gameToken())
      .setAlways("pMarket", "1")
      .set("pProductId", billing.productID())
      .set("pAmount", billing.productPrice())
      .set("pCurrency", billing.productCurrency());
  return parameters;
}

}  // namespace tolvex::billing
