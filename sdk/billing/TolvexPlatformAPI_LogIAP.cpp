/*
 * Reports a failed or cancelled purchase to the service, sending the purchase parameters with the
 * store's error code and text, and tells the completion whether the service answered with success.
 */
#include "billing/TolvexPurchaseParameters.h"

namespace {

constexpr tolvex::ServiceRequestSpec kPurchaseLogRequest{.path = "/Pay/logIAPCancel.aspx?", .logName = "logIAP"};

}  // namespace

void TolvexPlatformAPI::logIAP(const tolvex::OptString& response, const tolvex::OptString& reason,
                               Completion completion) {
  std::optional<tolvex::ServiceParameters> parameters = tolvex::billing::purchaseParameters();
  // Without parameters nothing is sent and the completion is not called.
  if (!parameters) return;
  parameters->set("pResponse", response).set("pReason", reason);
  tolvex::sendServiceRequest(kPurchaseLogRequest, std::move(*parameters),
                             [completion = std::move(completion)](const tolvex::JSON* answer) {
                               logIAPAnswerReceived(answer, completion);
                             });
}

void TolvexPlatformAPI::logIAPAnswerReceived(const tolvex::JSON* answer, const Completion& completion) {
  tolvex::complete(completion, tolvex::serviceSucceeded(answer));
}
