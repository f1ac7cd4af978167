/*
 * Reports the player's night-push choice to the service and tells the caller only whether an
 * answer arrived, a null answer counting as failure.
 */
#include "account/TolvexPlatformAPI.h"
#include "runtime/SdkState.h"

namespace {

constexpr tolvex::ServiceRequestSpec kAgreeTermsRequest{.path = "/agreement.aspx?", .logName = "agreeTerms"};

}  // namespace

void TolvexPlatformAPI::agreeTerms(bool agreedNightPush, AgreeTermsHandler handler) {
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  tolvex::ServiceParameters parameters;
  // With no user record the request goes out without pIDP.
  if (user) parameters.set("pIDP", user->provider());
  parameters.setFlag("pIsNightPush", agreedNightPush);
  // The answer's content is not read: only whether one arrived.
  tolvex::sendServiceRequest(kAgreeTermsRequest, std::move(parameters), [handler = std::move(handler)](const tolvex::JSON* answer) {
    if (handler) handler(answer != nullptr);
  });
}
