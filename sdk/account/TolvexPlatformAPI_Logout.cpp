#include "account/TolvexPlatformAPI.h"
#include "core/TolvexEvents.h"
#include "core/TolvexSDK.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace {

constexpr tolvex::ServiceRequestSpec kLogoutRequest{.path = "/logout.aspx?", .withVersionPrefix = true, .logName = "logout"};

tolvex::ServiceParameters logoutParameters(const TolvexUser& user) {
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user.platformUID())
      .set("pLinkToken", user.gameToken())
      .set("pTolvex_Ver", TolvexSDK::sharedManager().sdkVersion())
      .set("pGame_Ver", TolvexUtil::getAppVersion());
  if (const auto device = TolvexSDK::getDevice()) parameters.set("pDeviceId", device->mobileID());
  return parameters;
}

}  // namespace

void TolvexPlatformAPI::logout(Completion completion) {
  const std::shared_ptr<TolvexUser> user = TolvexSDK::getUser();
  if (!user) return;
  tolvex::sendServiceRequest(kLogoutRequest, logoutParameters(*user),
                             [completion = std::move(completion)](const tolvex::JSON* answer) {
                               logoutAnswerReceived(answer, completion);
                             });
}

void TolvexPlatformAPI::logoutAnswerReceived(const tolvex::JSON* answer, const Completion& completion) {
  if (!tolvex::serviceSucceeded(answer)) {
    tolvex::raiseEvent(&TolvexSDKDelegate::didFailedLogout);
    tolvex::complete(completion, false);
    return;
  }
  // The record current now, not the one the request was sent for.
  const std::shared_ptr<TolvexUser> user = TolvexSDK::getUser();
  if (!user) return;
  user->updateToken("");
  user->clearUserProfile();
  TolvexSDK::sharedManager().setPlatformType(tolvex::kPlatformNone);
  TolvexUtil::setCacheData("platformtype", TolvexUtil::CacheValue(std::to_string(tolvex::kPlatformNone)));
  TolvexLog::pushLog("[logout] successed");
  tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedLogout);
  TolvexSDK::updateAccountInfoViewController();
  tolvex::complete(completion, true);
}
