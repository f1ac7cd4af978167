/*
 * Signs the account out at the platform service and empties the user record once that has
 * succeeded. logout() sends the platform UID, game token and device id; logoutAnswerReceived()
 * leaves the record alone on failure, so a later attempt can send the same values again.
 * TolvexManager uses the completion to run the provider's own sign-out.
 */
#include "account/TolvexPlatformAPI.h"
#include "runtime/TolvexEvents.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "tolvex/TolvexDevice.h"
#include "util/TolvexDeviceRecord.h"
#include "util/TolvexLog.h"
#include "util/TolvexPlatformTypeCache.h"
#include "util/TolvexUtil.h"

namespace {

constexpr tolvex::ServiceRequestSpec kLogoutRequest{.path = "/logout.aspx?", .withVersionPrefix = true, .logName = "logout"};

tolvex::ServiceParameters logoutParameters(const TolvexUser& user) {
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user.platformUID())
      .set("pLinkToken", user.gameToken())
      .set("pTolvex_Ver", tolvex::state().sdkVersion)
      .set("pGame_Ver", TolvexUtil::getAppVersion());
  parameters.set("pDeviceId", tolvex::currentDevice()->mobileID());
  return parameters;
}

}  // namespace

void TolvexPlatformAPI::logout(Completion completion) {
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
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
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  if (!user) return;
  // Record and platform type are reset before the event, so a delegate that starts a new login
  // from it does not have its state wiped by these lines afterwards.
  user->updateToken("");
  user->clearUserProfile();
  tolvex::adoptPlatformType(tolvex::kPlatformNone);
  TolvexLog::pushLog("[logout] successed");
  tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedLogout);
  tolvex::updateAccountInfoViewController();
  // Comes last: for Google and Facebook it runs the provider's logout(), which drops the
  // provider's session after the service's.
  tolvex::complete(completion, true);
}
