/*
 * Asks the service which Facebook and Google identities are linked to the current account and
 * writes them into the user record. The request captures the record, and the answer handler
 * replaces its four identity members as a whole, then raises the event and runs the completion. A
 * request without an answer leaves the record untouched.
 */
#include "account/TolvexPlatformAPI.h"
#include "runtime/SdkState.h"
#include "tolvex/TolvexUser.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexPlatformTypes.h"
#include "util/TolvexLog.h"

namespace {

constexpr tolvex::ServiceRequestSpec kAccountStatusRequest{.path = "/data/auth/authState.aspx?",
                                                           .withVersionPrefix = false,
                                                           .logName = "getAccountStatus"};

// A linked identity's member as text; absent, null or another kind gives "".
std::string identityText(const tolvex::JSON& identity, std::string_view member) {
  return tolvex::textOrEmpty(tolvex::memberText(identity, member));
}

void takeLinkedIdentity(TolvexUser& user, const tolvex::JSON& identity) {
  if (!identity.is_object()) return;
  const std::string idp = identityText(identity, "cIdp");
  const std::string userID = identityText(identity, "cUserId");
  // An entry counts only with both a provider and a user ID; otherwise it is passed over and the
  // rest of the list is still read.
  if (idp.empty() || userID.empty()) return;
  const std::string email = identityText(identity, "cEmail");
  if (idp == tolvex::kProviderFacebook) {
    user.setFacebookID(userID);
    // A missing email leaves the member as it is. With one Facebook entry of user ID "42" and no
    // email, the ID becomes "42" and the email stays "" from the clearing in
    // accountStatusAnswerReceived.
    if (!email.empty()) user.setFacebookEmail(email);
  } else if (idp == tolvex::kProviderGooglePlus) {
    user.setGooglePlusID(userID);
    if (!email.empty()) user.setGooglePlusEmail(email);
  }
  TolvexLog::pushLog("[getAccountStatus] idp : %@ userID : %@ email : %@", idp, userID, email);
}

}  // namespace

void TolvexPlatformAPI::getAccountLinkStatus(Completion completion) {
  // The answer updates this record even if the SDK's current one is replaced meanwhile.
  const std::shared_ptr<TolvexUser> user = tolvex::state().userInfo;
  if (!user) return;
  tolvex::ServiceParameters parameters;
  parameters.set("pUserKey", user->platformUID());
  tolvex::sendServiceRequest(kAccountStatusRequest, std::move(parameters),
                             [user, completion = std::move(completion)](const tolvex::JSON* answer) {
                               accountStatusAnswerReceived(user, answer, completion);
                             });
}

void TolvexPlatformAPI::accountStatusAnswerReceived(const std::shared_ptr<TolvexUser>& user,
                                                    const tolvex::JSON* answer, const Completion& completion) {
  // Failure is told through the completion alone; no event is raised.
  if (!answer || !user) {
    tolvex::complete(completion, false);
    return;
  }
  // Cleared before the list is read, so a provider that is no longer linked disappears: if Google
  // was linked and the answer lists only Facebook, the Google ID and email end up empty.
  user->setFacebookID("");
  user->setGooglePlusID("");
  user->setFacebookEmail("");
  user->setGooglePlusEmail("");
  // Anything but an array lists no identities.
  if (answer->is_array()) {
    for (const tolvex::JSON& identity : *answer) takeLinkedIdentity(*user, identity);
  }
  // The event comes before the completion, so its handlers see the refreshed record first.
  tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedGetAccountLinkStatus);
  tolvex::complete(completion, true);
}
