/*
 * Turns the service's answer to a login into one SDK login event, and hands the banner, agreement
 * and support calls on to the classes that do the work. TolvexPlatformAPI calls in after storing a
 * successful answer's result in the user record, so the record in the shared SDK state is read
 * here for the new platform UID. A missing answer, a link check and the result code are tried in
 * that order, and the first that applies decides the event.
 */
#include "account/TolvexManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "billing/TolvexBilling.h"
#include "net/TolvexServiceRequest.h"
#include "promotion/TolvexPromotion.h"
#include "support/TolvexSupport.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexPlatformTypes.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "util/TolvexLog.h"
#include "util/TolvexPlatformTypeCache.h"

namespace {

// "code" as the service sent it: a text unquoted, any other value as JSON.
tolvex::OptString receivedCodeText(const tolvex::JSON& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto code = answer.find("code");
  if (code == answer.end()) return std::nullopt;
  if (code->is_string()) return code->get<std::string>();
  // The replace handler turns bytes that are not valid UTF-8 into replacement characters, where
  // the library's default would throw. Both {"code":200} and {"code":"200"} give the text 200.
  return code->dump(-1, ' ', false, tolvex::JSON::error_handler_t::replace);
}

// Clamps because a plain cast would wrap: 3000000000 is reported as 2147483647, while -1000 passes
// unchanged.
std::int32_t eventCode(std::int64_t code) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(code, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void TolvexManager::showBanner(const std::string& code) { TolvexPromotion::showBanner(code); }
void TolvexManager::showAgreementView() { TolvexSupport::showAgreementView(); }
void TolvexManager::showSupportView() { TolvexSupport::showSupportView(); }

TolvexManager& TolvexManager::sharedManager() {
  static TolvexManager* const instance = new TolvexManager();  // never destroyed
  return *instance;
}

void TolvexManager::excuteLoginEvent(const tolvex::JSON* answer) {
  tolvex::settlePlatformType();
  if (!answer) {
    tolvex::raiseEvent(&TolvexSDKDelegate::didFailedLogin, tolvex::kLoginErrorNoAnswer);
    return;
  }
  tolvex::SdkState& sdk = tolvex::state();
  TolvexLog::pushLog("[excuteLoginEvent] isCheckLinked : %d", sdk.isCheckLinked);
  // A link check ends here whatever code the answer carries: a non-empty platform UID alone
  // decides isLinked, and the cached identity and the old platform name stay as they were.
  if (sdk.isCheckLinked) {
    if (const auto user = sdk.userInfo) user->setIsLinked(!tolvex::isEmpty(user->platformUID()));
    tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedLoginForLink);
    return;
  }
  const auto codeText = tolvex::deferred([answer] { return receivedCodeText(*answer); });
  TolvexLog::pushLog("[excuteLoginEvent] code : %@", codeText);
  const std::int64_t code = tolvex::serviceResultCode(*answer);
  if (code == tolvex::kServiceSuccessCode) {
    if (const auto user = sdk.userInfo) {
      // The identity is cached before the event is raised, so a didFinishedLogin handler finds it
      // up to date. The old platform name comes from the provider cached one line earlier.
      user->setCachedPlatformUID(user->platformUID());
      user->setCachedProvider(user->provider());
      sdk.oldPlatformName = std::string(tolvex::platformNameForProvider(tolvex::textOrEmpty(user->cachedProvider())));
      TolvexLog::pushLog("[excuteLoginEvent] cachedPlatformUID : %@",
                         tolvex::deferred([&user] { return user->cachedPlatformUID(); }));
    }
    tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedLogin);
    // Purchases belong to an account: a paid purchase waiting for its check
    // (the service did not answer for good, or the process ended first) is
    // checked now, when its check can succeed.
    TolvexBilling::signedIn();
    return;
  }
  if (tolvex::raiseEvent(&TolvexSDKDelegate::didFailedLogin, eventCode(code))) {
    TolvexLog::pushLog("[excuteLoginEvent] failed login : %@", codeText);
  }
}
