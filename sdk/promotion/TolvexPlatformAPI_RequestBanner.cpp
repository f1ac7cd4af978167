/*
 * Asks the service for the banners of one placement code on behalf of the current user. The answer
 * goes to the handler together with the code it was requested for.
 */
#include "account/TolvexPlatformAPI.h"
#include "runtime/SdkState.h"

namespace {

constexpr tolvex::ServiceRequestSpec kBannerListRequest{.path = "/Promotion/Info.aspx?", .logName = "requestBanner"};

}  // namespace

void TolvexPlatformAPI::requestBanner(const std::string& code, BannerListHandler handler) {
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  if (!user || code.empty()) return;
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user->platformUID())
      .set("pLinkToken", user->gameToken())
      .set("pIDP", user->provider())
      .setAlways("pCode", code);
  tolvex::sendServiceRequest(kBannerListRequest, std::move(parameters),
                             [code, handler = std::move(handler)](const tolvex::JSON* answer) {
                               // The answer is passed on as it came, null included, so the handler
                               // has to test it before reading.
                               if (handler) handler(answer, code);
                             });
}
