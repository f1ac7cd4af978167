#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "runtime/SdkState.h"

namespace {

constexpr tolvex::ServiceRequestSpec kPurchaseLogRequest{.path = "/Pay/logIAPCancel.aspx?", .logName = "logIAP"};

}  // namespace

void TolvexPlatformAPI::logIAP(const tolvex::OptString& response, const tolvex::OptString& reason,
                               Completion completion) {
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  if (!user) return;
  const TolvexBilling& billing = TolvexBilling::sharedInstance();
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user->platformUID())
      .set("pLinkToken", user->gameToken())
      .setAlways("pMarket", "1")
      .set("pProductId", billing.productID())
      .set("pAmount", billing.productPrice())
      .set("pCurrency", billing.productCurrency())
      .set("pResponse", response)
      .set("pReason", reason);
  tolvex::sendServiceRequest(kPurchaseLogRequest, parameters,
                             [completion = std::move(completion)](const tolvex::JSON* answer) {
                               logIAPAnswerReceived(answer, completion);
                             });
}

void TolvexPlatformAPI::logIAPAnswerReceived(const tolvex::JSON* answer, const Completion& completion) {
  tolvex::complete(completion, tolvex::serviceSucceeded(answer));
}
