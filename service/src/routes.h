#pragma once

#include "account_store.h"
#include "agreement_store.h"
#include "database.h"
#include "dev_identity_store.h"
#include "promotion_store.h"
#include "purchase_store.h"
#include "push_store.h"
#include "receipt_checking.h"
#include "request_recorder.h"
#include "route_table.h"
#include "service_protocol.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvex::sandbox {

// What a route group needs. Adding a group is one file with one register
// function, called from SandboxServer.
struct RouteContext {
  RouteTable& routes;
  Database& database;
  AccountStore& accounts;
  DevIdentityStore& devIdentities;
  PromotionStore& promotions;
  AgreementStore& agreements;
  PurchaseStore& purchases;
  PushStore& pushes;
  RequestRecorder* recorder;  // null unless --record-requests

  // Routes for exactly `path`, each request served in one transaction (a
  // read-only one for GET and HEAD), so that a request is stored whole or not at all.
  void get(std::string_view path, Route route);
  void post(std::string_view path, Route route);
};

void registerAccountRoutes(RouteContext& context);
void registerContentPageRoutes(RouteContext& context);
void registerDevIdentityRoutes(RouteContext& context);
void registerPromotionRoutes(RouteContext& context);
// POST /dev/push answers only a sender who shows `senderKey` (none: nobody).
void registerPushRoutes(RouteContext& context, const std::string& senderKey);
// "/Pay/chkReceipt.aspx" and "/Pay/logIAPCancel.aspx".
void registerStoreRoutes(RouteContext& context, const ReceiptChecking& checking);
void registerSandboxRoutes(RouteContext& context);

// The error object for a failure of the request itself (unknown path, body too large...).
nlohmann::json httpErrorAnswer(int status);
// The same for a request to `path`: an OAuth endpoint answers in its own
// error form (RFC 6749 section 5.2).
nlohmann::json httpErrorAnswer(std::string_view path, int status);

// Answers the result of `handler` (200 when it returns), or the error object of
// the ServiceError it throws, which also rolls back what the handler stored.
// Records the request when recording.
using ServiceHandler = std::function<nlohmann::json(const ServiceRequest&)>;
void addServiceRoute(RouteContext& context, std::string_view path, Database::Access access,
                     ServiceHandler handler);

// The registered game named by "pGameIdx"; ServiceError 400/404 otherwise.
std::string requireGame(const ServiceRequest& request, AccountStore& accounts);

// The signed-in account the request names ("pUserKey" with a live
// "pLinkToken" of the game, checked as logout checks it); none for a player
// who is not signed in; ServiceError 400 for one without the other, 401 for a
// token that is not live.
std::optional<std::string> signedInAccount(const ServiceRequest& request, const std::string& gameKey,
                                           AccountStore& accounts);

}  // namespace tolvex::sandbox
