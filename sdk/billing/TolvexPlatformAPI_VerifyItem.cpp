#include "billing/TolvexPurchaseParameters.h"

namespace {

constexpr tolvex::ServiceRequestSpec kReceiptCheckRequest{.path = "/Pay/chkReceipt.aspx?", .logName = "verifyItem"};

}  // namespace

void TolvexPlatformAPI::verifyItem(Completion completion) {
  std::optional<tolvex::ServiceParameters> parameters = tolvex::billing::purchaseParameters();
  if (!parameters) return;
  parameters->set("pReceipt", TolvexBilling::sharedInstance().purchaseReceipt());
  tolvex::sendServiceRequest(kReceiptCheckRequest, std::move(*parameters),
                             [completion = std::move(completion)](const tolvex::JSON* answer) {
                               verifyItemAnswerReceived(answer, completion);
                             });
}

void TolvexPlatformAPI::verifyItemAnswerReceived(const tolvex::JSON* answer, const Completion& completion) {
  tolvex::complete(completion, tolvex::serviceSucceeded(answer));
}
