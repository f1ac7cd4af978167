#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/TolvexServiceRequest.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexJSON.h"

class TolvexBanner;

// The platform-service requests. Each operation sends one request and
// interprets its answer; the completion (which may be empty) is told whether
// the request succeeded.
//
// Each request's answer handling is a function of its own that takes the
// decoded answer, or none when the request got no JSON answer: the transport
// calls it on the main thread, and tests and fuzzers can call it directly.
class TOLVEX_EXPORT TolvexPlatformAPI {
 public:
  using Completion = tolvex::ServiceCompletion;

  static TolvexPlatformAPI& sharedManager();

  // --- Login ---
  // Signs the current user record in. Without network: didFailedLogin -1000.
  static void login(Completion completion);
  // Updates the record the request was sent for, calls the completion, then
  // raises the login event.
  static void loginAnswerReceived(const std::shared_ptr<TolvexUser>& user, const tolvex::JSON* answer,
                                  const Completion& completion);

  // --- Logout ---
  static void logout(Completion completion);
  // Clears the record current at answer time on success.
  static void logoutAnswerReceived(const tolvex::JSON* answer, const Completion& completion);

  // --- Account status ---
  // Refreshes the linked Facebook and Google identities of the current record.
  static void getAccountLinkStatus(Completion completion);
  static void accountStatusAnswerReceived(const std::shared_ptr<TolvexUser>& user, const tolvex::JSON* answer,
                                          const Completion& completion);

  // --- Banners ---
  // The banner list answer (none without a JSON answer) and the placement code it was asked for.
  using BannerListHandler = std::function<void(const tolvex::JSON* answer, const std::string& code)>;
  using AnswerHandler = std::function<void(const tolvex::JSON* answer)>;
  // Fetches the banners of a placement code; nothing is sent for an empty code.
  static void requestBanner(const std::string& code, BannerListHandler handler);
  // Reports what the user did with a banner (stage 1: touched); nothing without a banner.
  static void sendBannerAction(std::int32_t stage, const std::shared_ptr<TolvexBanner>& banner, AnswerHandler handler);

  // --- Billing ---
  // What a receipt check's answer means for the paid purchase. Accepted:
  // "code" 200. Refused for good: 403 (the receipt is forged, malformed, or
  // not of this product, price or game) and 409 (spent by another player).
  // Anything else, no answer included, decides nothing: the purchase is
  // checked again.
  enum class ReceiptVerdict { accepted, refused, undecided };
  using ReceiptCheckCompletion = std::function<void(ReceiptVerdict verdict)>;
  // Has the service check the purchase record's receipt.
  static void checkReceipt(ReceiptCheckCompletion completion);
  static ReceiptVerdict receiptVerdict(const tolvex::JSON* answer);
  // The same check; the completion is told whether the answer's "code" is 200.
  static void verifyItem(Completion completion);
  static void verifyItemAnswerReceived(const tolvex::JSON* answer, const Completion& completion);
  // Reports a failed or cancelled payment: the store's error code and its
  // description. The completion may be empty.
  static void logIAP(const tolvex::OptString& response, const tolvex::OptString& reason, Completion completion);
  static void logIAPAnswerReceived(const tolvex::JSON* answer, const Completion& completion);

  // --- Terms ---
  // Whether a decoded answer arrived.
  using AgreeTermsHandler = std::function<void(bool answered)>;
  // Reports the night-push consent on its own (the login request also sends it).
  static void agreeTerms(bool agreedNightPush, AgreeTermsHandler handler);

  TolvexPlatformAPI(const TolvexPlatformAPI&) = delete;
  TolvexPlatformAPI& operator=(const TolvexPlatformAPI&) = delete;

 private:
  TolvexPlatformAPI() = default;
};
