/*
 * Starts and ends Google sign-in through the host's client. A token the client already holds is
 * copied to the user record first, but signIn() runs either way, and the platform login is not
 * started here.
 */
#include "account/TolvexGooglePlus.h"

#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "tolvex/platform/host.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

void TolvexGooglePlus::login() {
  if (!tolvex::state().gameRootViewController) return;
  auto& client = tolvex::host().google();
  if (const auto user = client.currentUser(); user && !user->accessToken.empty()) {
    TolvexLog::pushLog("[login] already logined.");
    TolvexLog::pushLog("[login] google accessToken : %@", tolvex::maskSecret(user->accessToken));
    updateToken(user->accessToken);
  }
  client.signIn();
}

void TolvexGooglePlus::logout() {
  tolvex::host().google().disconnect();
  clearToken();
  TolvexLog::pushLog("[logout] start to logout");
}
