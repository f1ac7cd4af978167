/*
 * Reports a stage of a banner's showing to the service, identified by the current user and the
 * banner's ID. The answer goes to the optional handler.
 */
#include "account/TolvexPlatformAPI.h"
#include "promotion/TolvexBanner.h"
#include "runtime/SdkState.h"

namespace {

constexpr tolvex::ServiceRequestSpec kBannerActionRequest{.path = "/Promotion/Action.aspx?",
                                                          .logName = "sendBannerAction"};

}  // namespace

void TolvexPlatformAPI::sendBannerAction(std::int32_t stage, const std::shared_ptr<TolvexBanner>& banner,
                                         AnswerHandler handler) {
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  // Without a user or a banner nothing is sent and the handler is not called.
  if (!user || !banner) return;
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user->platformUID())
      .set("pLinkToken", user->gameToken())
      .set("pIDP", user->provider())
      .set("pPMIdx", banner->bannerID())
      .setAlways("pStage", std::to_string(stage));
  // The answer is handed on unread.
  tolvex::sendServiceRequest(kBannerActionRequest, std::move(parameters), [handler = std::move(handler)](const tolvex::JSON* answer) {
    // An empty handler is allowed, for callers that do not need the answer.
    if (handler) handler(answer);
  });
}
