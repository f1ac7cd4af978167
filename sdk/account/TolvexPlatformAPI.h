#pragma once

#include "tolvex/tolvex_export.h"

#include <memory>

#include "tolvex/TolvexUser.h"
#include "net/TolvexServiceRequest.h"
#include "util/TolvexJSON.h"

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

  TolvexPlatformAPI(const TolvexPlatformAPI&) = delete;
  TolvexPlatformAPI& operator=(const TolvexPlatformAPI&) = delete;

 private:
  TolvexPlatformAPI() = default;
};
