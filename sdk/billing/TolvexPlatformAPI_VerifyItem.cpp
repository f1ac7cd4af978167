#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "runtime/SdkState.h"

namespace {

constexpr tolvex::ServiceRequestSpec kReceiptCheckRequest{.path = "/Pay/chkReceipt.aspx?", .logName = "verifyItem"};

}  // namespace

void TolvexPlatformAPI::verifyItem(Completion completion) {
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  if (!user) return;
  const TolvexBilling& billing = TolvexBilling::sharedInstance();
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user->platformUID())
      .set("pLinkToken", user->gameToken())
      .setAlways("pMarket", "1")
      .set("pReceipt", billing.purchaseReceipt())
      .set("pProductId", billing.productID())
      .set("pAmount", billing.productPrice())
      .set("pCurrency", billing.productCurrency());
  tolvex::sendServiceRequest(kReceiptCheckRequest, parameters,
                             [completion = std::move(completion)](const tolvex::JSON* answer) {
                               verifyItemAnswerReceived(answer, completion);
                             });
}

void TolvexPlatformAPI::verifyItemAnswerReceived(const tolvex::JSON* answer, const Completion& completion) {
  tolvex::complete(completion, tolvex::serviceSucceeded(answer));
}
