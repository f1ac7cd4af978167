// Sign-in, logout and linked-identity listing.
#include "routes.h"

#include <fmt/format.h>

namespace tolvex::sandbox {
namespace {

using nlohmann::json;

// A guest is known by its device id and has no email; a provider user is known by the user id,
// with an optional email. This makes pDeviceId mandatory for guests only, as deviceFactsOf reads
// it as optional.
Identity identityOf(const ServiceRequest& request) {
  const std::string idp = request.required("pIDP");
  if (idp == kGuestIdp) return {idp, request.required("pDeviceId"), ""};
  if (idp == kFacebookIdp || idp == kGoogleIdp) {
    return {idp, request.required("pUserId"), request.optional("pEmail")};
  }
  throw ServiceError(400, fmt::format("unknown pIDP \"{}\"", idp));
}

// Only pIsNightPush is checked, and an empty value passes; the other facts are taken as sent.
DeviceFacts deviceFactsOf(const ServiceRequest& request) {
  const std::string nightPush = request.optional("pIsNightPush");
  if (nightPush != "" && nightPush != "0" && nightPush != "1") {
    throw ServiceError(400, "\"pIsNightPush\" must be \"0\" or \"1\"");
  }
  // The values fill DeviceFacts by position, so their order here must follow the order the type
  // expects.
  return {request.optional("pDeviceId"),   request.optional("pPushKey"),
          nightPush,                       request.optional("pOS"),
          request.optional("pOS_Ver"),     request.optional("pMarket"),
          request.optional("pDeviceType"), request.optional("pLanguage"),
          request.optional("pCountry"),    request.optional("pCarrier"),
          request.optional("pGMT"),        request.optional("pGame_Ver"),
          request.optional("pTolvex_Ver")};
}

// Serves three cases: a lookup that only reports the account, linking the identity to an account
// the caller names, and a plain sign-in that creates the account when there is none. The last two
// end alike, with the device recorded and a token issued.
json login(AccountStore& accounts, const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  const Identity identity = identityOf(request);
  // An identity without an account is no error here: it gets code 200 with an empty userkey. The
  // lookup ends before the device facts are read, so a wrong pIsNightPush does not fail it.
  if (request.flag("pCheckAcc")) {
    return {{"code", 200}, {"userkey", accounts.accountOf(gameKey, identity).value_or("")}};
  }
  // Validated before anything is written.
  const DeviceFacts device = deviceFactsOf(request);

  std::string accountKey;
  if (request.flag("pIsLink")) {
    accountKey = request.required("pCurrUserKey");
    // Both failures throw, so neither the device record nor the token below is reached unless the
    // link was made.
    switch (accounts.link(gameKey, identity, accountKey)) {
      case LinkOutcome::UnknownAccount:
        throw ServiceError(404, fmt::format("unknown pCurrUserKey \"{}\"", accountKey));
      case LinkOutcome::Conflict:
        throw ServiceError(409, "this identity already belongs to another account");
      case LinkOutcome::Linked:
        break;
    }
  } else {
    accountKey = accounts.findOrCreateAccount(gameKey, identity);
  }
  accounts.recordDevice(accountKey, device);
  return {{"code", 200}, {"userkey", accountKey}, {"linktoken", accounts.issueToken(accountKey)}};
}

json logout(AccountStore& accounts, const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  const std::string accountKey = request.required("pUserKey");
  const std::string token = request.required("pLinkToken");
  // The account is checked before the token, so that an unknown account answers 404 and not the
  // 401 of a bad token.
  if (!accounts.hasAccount(gameKey, accountKey)) {
    throw ServiceError(404, fmt::format("unknown pUserKey \"{}\"", accountKey));
  }
  // Revoking is also the token check: false means there was no such live token, so no separate
  // lookup comes first.
  if (!accounts.revokeToken(accountKey, token)) {
    throw ServiceError(401, "pLinkToken is not a live token of this account");
  }
  return {{"code", 200}};
}

// Answers a bare array without the code field that login and logout send; an account with no
// provider identities gives an empty one.
json authState(AccountStore& accounts, const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  json identities = json::array();
  for (const auto& identity :
       accounts.providerIdentities(gameKey, request.required("pUserKey"))) {
    identities.push_back(
        json{{"cIdp", identity.idp}, {"cUserId", identity.subject}, {"cEmail", identity.email}});
  }
  return identities;
}

}  // namespace

void registerAccountRoutes(RouteContext& context) {
  using Access = Database::Access;
  AccountStore& accounts = context.accounts;
  // A returning player's login only reads, alongside other readers.
  addServiceRoute(context, "/v1/login.aspx", Access::ReadFirst,
                  [&accounts](const ServiceRequest& r) { return login(accounts, r); });
  addServiceRoute(context, "/v1/logout.aspx", Access::Write,
                  [&accounts](const ServiceRequest& r) { return logout(accounts, r); });
  addServiceRoute(context, "/data/auth/authState.aspx", Access::Read,
                  [&accounts](const ServiceRequest& r) { return authState(accounts, r); });
}

}  // namespace tolvex::sandbox
