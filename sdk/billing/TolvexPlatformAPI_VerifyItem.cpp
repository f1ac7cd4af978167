/*
 * Has the service check the recorded receipt and reduces its answer to accepted, refused or
 * undecided. checkReceipt builds the request from the purchase record, so the record must describe
 * the right purchase when it is called; receiptVerdict maps the answer, and verifyItem narrows the
 * verdict to a yes or no.
 */
#include "billing/TolvexPurchaseParameters.h"

namespace {

constexpr tolvex::ServiceRequestSpec kReceiptCheckRequest{.path = "/Pay/chkReceipt.aspx?", .logName = "verifyItem"};

// The service's codes for a receipt refused for good: it is forged,
// malformed or not of this purchase (403), or another player spent it (409).
constexpr std::int64_t kReceiptRefused = 403;
constexpr std::int64_t kReceiptSpentByAnother = 409;

}  // namespace

void TolvexPlatformAPI::checkReceipt(ReceiptCheckCompletion completion) {
  std::optional<tolvex::ServiceParameters> parameters = tolvex::billing::purchaseParameters();
  if (!parameters) return;
  // Read at the time of the call, not when the answer arrives, so the record may describe another
  // purchase by then.
  parameters->set("pReceipt", TolvexBilling::sharedInstance().purchaseReceipt());
  tolvex::sendServiceRequest(kReceiptCheckRequest, std::move(*parameters),
                             [completion = std::move(completion)](const tolvex::JSON* answer) {
                               if (completion) completion(receiptVerdict(answer));
                             });
}

TolvexPlatformAPI::ReceiptVerdict TolvexPlatformAPI::receiptVerdict(const tolvex::JSON* answer) {
  // A missing answer says nothing about the receipt. Refused would make PurchaseChecks finish a
  // paid transaction, while undecided keeps it waiting for another check.
  if (!answer) return ReceiptVerdict::undecided;
  switch (tolvex::serviceResultCode(*answer)) {
    case tolvex::kServiceSuccessCode:
      return ReceiptVerdict::accepted;
    case kReceiptRefused:
    case kReceiptSpentByAnother:
      return ReceiptVerdict::refused;
    default:
      return ReceiptVerdict::undecided;
  }
}

void TolvexPlatformAPI::verifyItem(Completion completion) {
  checkReceipt([completion = std::move(completion)](ReceiptVerdict verdict) {
    // Refused and undecided both come out as false here; a caller that must tell them apart uses
    // checkReceipt.
    tolvex::complete(completion, verdict == ReceiptVerdict::accepted);
  });
}

void TolvexPlatformAPI::verifyItemAnswerReceived(const tolvex::JSON* answer, const Completion& completion) {
  tolvex::complete(completion, receiptVerdict(answer) == ReceiptVerdict::accepted);
}
