/*
 * Sends the login request for the current user record and applies its answer. The record, the
 * device and the SDK state supply the parameters; a successful answer is written back to the same
 * record, and TolvexManager::excuteLoginEvent then raises the matching event. The isCheckLinked
 * flag in the shared state shapes the request, the record update and the event, so it must not
 * change while a login is under way.
 */
#include <string>

#include "account/TolvexManager.h"
#include "account/TolvexPlatformAPI.h"
#include "runtime/TolvexEvents.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "support/TolvexSupport.h"
#include "tolvex/TolvexDevice.h"
#include "tolvex/platform/reachability.h"
#include "util/TolvexLog.h"
#include "util/TolvexDeviceRecord.h"
#include "util/TolvexMask.h"
#include "util/TolvexPlatformTypeCache.h"
#include "util/TolvexUtil.h"

namespace {

// No answer log line without an answer: the login event reports that case.
constexpr tolvex::ServiceRequestSpec kLoginRequest{
    .path = "/login.aspx?", .withVersionPrefix = true, .logName = "login", .logsMissingAnswer = false};

tolvex::ServiceParameters loginParameters(const TolvexUser& user, const TolvexDevice& device) {
  const tolvex::SdkState& sdk = tolvex::state();
  tolvex::ServiceParameters parameters;
  parameters.setAlways("pOS", "1")
      .setAlways("pMarket", "1")
      .set("pTolvex_Ver", sdk.sdkVersion)
      .set("pUserId", user.uid())
      .set("pEmail", user.email())
      .set("pDeviceId", device.mobileID())
      .set("pIDP", user.provider())
      .set("pOS_Ver", device.osVersion())
      .set("pLanguage", device.locale())
      .set("pCountry", device.country())
      .set("pCarrier", device.carrierName())
      .set("pPushKey", user.pushToken())
      .set("pDeviceType", device.mobileModel())
      .setAlways("pGMT", std::to_string(TolvexUtil::getCurrentGMTRegion()))
      .set("pGame_Ver", TolvexUtil::getAppVersion());
  // The two modes exclude each other and the check wins: with both flags set, only pCheckAcc is
  // sent. Linking also names the account to link to, by its cached UID.
  if (sdk.isCheckLinked) {
    parameters.setFlag("pCheckAcc", true);
  } else if (sdk.isLoginLink) {
    parameters.setFlag("pIsLink", true).set("pCurrUserKey", user.cachedPlatformUID());
  }
  parameters.setFlag("pIsNightPush", user.isAgreedNightPush());
  return parameters;
}

tolvex::OptString maskedToken(const tolvex::OptString& token) {
  // An absent token stays absent, so the log can tell it from a masked one.
  if (!token) return std::nullopt;
  return tolvex::maskSecret(*token);
}

void takeLoginResult(TolvexUser& user, const tolvex::JSON& answer) {
  user.setPlatformUID(tolvex::memberText(answer, "userkey"));
  user.setGameToken(tolvex::memberText(answer, "linktoken"));
  user.setIsLinked(!tolvex::isEmpty(user.platformUID()));
  // Fills the cached UID only when there is none. With "A" cached and "B" answered it is still "A"
  // here; an ordinary successful login then gets "B" from excuteLoginEvent, while a link check
  // returns before that and keeps "A".
  if (tolvex::isEmpty(user.cachedPlatformUID())) user.setCachedPlatformUID(user.platformUID());
  TolvexLog::pushLog("[login] successed - platformUID : %@, gameToken : %@, isLinked : %d",
                     tolvex::deferred([&] { return user.platformUID(); }),
                     tolvex::deferred([&] { return maskedToken(user.gameToken()); }), user.isLinked());
  // A link check must not replace the snapshot of the last real login.
  if (tolvex::state().isCheckLinked) return;
  // Stored as a copy because the live record goes on changing: the completion and excuteLoginEvent
  // both run after this.
  const std::shared_ptr<TolvexUser> snapshot = user.copy();
  tolvex::state().userInfoBefore = snapshot;
  TolvexLog::pushLog("[login] (%@)User(Before) : %@", tolvex::deferred([&] { return snapshot->description(); }),
                     tolvex::deferred([&] { return snapshot->toMaskedJSONString(); }));
}

}  // namespace

void TolvexPlatformAPI::login(Completion completion) {
  // Without a network no request is made, so the platform type is settled and the failure raised
  // here, as excuteLoginEvent would do for an answer.
  if (TolvexUtil::checkNetworkStatus() == tolvex::platform::kNotReachable) {
    TolvexLog::pushLog("[login] Network is not connected.");
    tolvex::settlePlatformType();
    tolvex::raiseEvent(&TolvexSDKDelegate::didFailedLogin, tolvex::kLoginErrorNoNetwork);
    tolvex::complete(completion, false);
    return;
  }
  // The answer updates this record even if the SDK's current one is replaced meanwhile.
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  if (!user) return;
  const std::shared_ptr<TolvexDevice> device = tolvex::currentDevice();
  user->setGameID(tolvex::state().gameKey);
  // Must come before loginParameters, which reads the night-push consent from the record.
  user->setIsAgreedNightPush(TolvexSupport::sharedInstance().isAgreedNightPush());
  // The record is copied into the handler, not moved: the order in which arguments are evaluated
  // is not fixed, and loginParameters still dereferences it.
  tolvex::sendServiceRequest(kLoginRequest, loginParameters(*user, *device),
                             [user, completion = std::move(completion)](const tolvex::JSON* answer) {
                               loginAnswerReceived(user, answer, completion);
                             });
}

void TolvexPlatformAPI::loginAnswerReceived(const std::shared_ptr<TolvexUser>& user, const tolvex::JSON* answer,
                                            const Completion& completion) {
  if (!answer) {
    TolvexManager::excuteLoginEvent(nullptr);
    tolvex::complete(completion, false);
    return;
  }
  const bool succeeded = tolvex::serviceSucceeded(answer);
  if (succeeded && user) takeLoginResult(*user, *answer);
  // The completion runs before the event because it finishes the login state: for a guest it
  // adopts the platform type or clears the profile, and event handlers should find that done.
  // Without an answer the order is reversed.
  tolvex::complete(completion, succeeded);
  TolvexManager::excuteLoginEvent(answer);
}
