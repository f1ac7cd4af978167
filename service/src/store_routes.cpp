// The sandbox store's side of the service: the receipt check, which accepts a
// receipt the store signed for a signed-in player of the game once (and
// again for the same player, whose client may resend a check), and the
// reports of failed and cancelled payments. The check's codes tell the
// client what to do with the paid purchase: 200 accepted; 403 and 409
// refused for good; any other (400, 401, 404, 425, 503) decides nothing and
// the client checks again.
#include "command_line.h"
#include "purchase_store.h"
#include "receipt_checking.h"
#include "routes.h"

#include <fmt/format.h>

#include <memory>

#include "tolvex/platform/base64.h"
#include "tolvex/store/decimal_text.h"
#include "tolvex/store/store_receipt.h"

namespace tolvex::sandbox {
namespace {

using nlohmann::json;

// The only market the sandbox store stands for.
constexpr const char* kStoreMarket = "1";

// A missing, null or empty "pMarket" passes; only a client that names another market gets the 400.
void requireStoreMarket(const ServiceRequest& request) {
  if (const std::string market = request.optional("pMarket"); !market.empty() && market != kStoreMarket) {
    throw ServiceError(400, fmt::format("\"pMarket\" \"{}\" is not the sandbox store's market \"1\"", market));
  }
}

// A price the client sent, when it sent one, checked against the receipt's.
void requireSameAmount(const ServiceRequest& request, const store::ReceiptPayload& receipt) {
  if (const std::string amount = request.optional("pAmount"); !amount.empty()) {
    if (!store::isAmountText(amount)) throw ServiceError(400, "\"pAmount\" is not a decimal amount");
    if (!store::sameAmount(amount, receipt.price)) {
      throw ServiceError(403, fmt::format("the receipt was paid {}, not {}", receipt.price, amount));
    }
  }
  if (const std::string currency = request.optional("pCurrency"); !currency.empty() && currency != receipt.currency) {
    throw ServiceError(403, fmt::format("the receipt was paid in {}, not {}", receipt.currency, currency));
  }
}

// Turns "pReceipt" into a payload whose signature has been checked with the configured key; the
// later checks and the stored purchase take their values from it. A missing or undecodable receipt
// is a 400, a receipt that fails verification a 403 with the verifier's reason.
store::ReceiptPayload verifiedReceipt(const ServiceRequest& request, const ReceiptChecking& checking) {
  const auto bytes = platform::base64Decode(request.required("pReceipt"));
  if (!bytes) throw ServiceError(400, "\"pReceipt\" is not standard Base64");
  store::ReceiptCheck check = store::verifyReceipt(*bytes, checking.receiptKey);
  if (!check.payload) throw ServiceError(403, "the receipt is refused: " + check.problem);
  return std::move(*check.payload);
}

// The receipt is of the product the client names and of this game's application.
void requireOwnProduct(const ServiceRequest& request, const store::ReceiptPayload& receipt,
                       const ReceiptChecking& checking) {
  const std::string productId = request.required("pProductId");
  if (productId != receipt.productIdentifier) {
    throw ServiceError(403, fmt::format("the receipt is for \"{}\", not \"{}\"", receipt.productIdentifier, productId));
  }
  if (checking.application && receipt.application != *checking.application) {
    throw ServiceError(403, fmt::format("the receipt is of the application \"{}\", not \"{}\"", receipt.application,
                                        *checking.application));
  }
}

// How far ahead of this clock a store's may run.
constexpr std::int64_t kPurchaseDateSkewSeconds = 5 * 60;
// "Too Early": the receipt is good, only not yet; the client checks it again later.
constexpr int kNotYetValid = 425;

// A purchase date that is a date, and not later than now beyond the skew.
void requirePastPurchaseDate(const store::ReceiptPayload& receipt, std::int64_t now) {
  const auto paidAt = store::parseUtcTimestamp(receipt.purchaseDate);
  if (!paidAt) throw ServiceError(403, fmt::format("the receipt's purchase date \"{}\" is not a date", receipt.purchaseDate));
  if (*paidAt > now + kPurchaseDateSkewSeconds) {
    throw ServiceError(kNotYetValid, fmt::format("the receipt is dated {}, in the future", receipt.purchaseDate));
  }
}

// A product the catalog sells. Its price there may have changed since: the
// receipt vouches for the price at the time of payment.
void requireCatalogProduct(const store::ReceiptPayload& receipt, const store::StoreCatalog& catalog) {
  if (!catalog.find(receipt.productIdentifier)) {
    throw ServiceError(404, fmt::format("the store sells no \"{}\"", receipt.productIdentifier));
  }
}

json checkReceipt(AccountStore& accounts, PurchaseStore& purchases, const ReceiptChecking& checking, const Clock& clock,
                  const ServiceRequest& request) {
  const std::string gameKey = requireGame(request, accounts);
  if (checking.receiptKey.empty() || !checking.catalog) {
    throw ServiceError(503, "receipts are not checked: start the sandbox with --store-receipt-key and --store-catalog");
  }
  const auto account = signedInAccount(request, gameKey, accounts);
  if (!account) throw ServiceError(401, "a receipt is checked for a signed-in player: \"pUserKey\" and \"pLinkToken\"");
  requireStoreMarket(request);
  const store::ReceiptPayload receipt = verifiedReceipt(request, checking);
  requireOwnProduct(request, receipt, checking);
  requireSameAmount(request, receipt);
  requirePastPurchaseDate(receipt, clock());
  requireCatalogProduct(receipt, *checking.catalog);
  const json accepted{{"code", 200}, {"transactionId", receipt.transactionIdentifier}};
  if (const auto redeemed = purchases.purchase(receipt.transactionIdentifier)) {
    // A check sent again by the same player (a retried request) is the same purchase.
    if (redeemed->gameKey == gameKey && redeemed->accountKey == *account) return accepted;
    throw ServiceError(409, "the receipt was redeemed by another account");
  }
  purchases.addPurchase({receipt.transactionIdentifier, gameKey, *account, receipt.productIdentifier, receipt.price,
                         receipt.currency, receipt.purchaseDate, receipt.application, 0});
  return accepted;
}

// Unlike checkReceipt, this does not demand a signed-in player: the result of signedInAccount goes
// into the report as it comes.
json reportPurchase(AccountStore& accounts, PurchaseStore& purchases, const ServiceRequest& request) {
  PurchaseReport report;
  report.gameKey = requireGame(request, accounts);
  report.accountKey = signedInAccount(request, report.gameKey, accounts);
  requireStoreMarket(request);
  // The texts are kept as the client sent them, with "" for a missing one; the amount is not
  // tested for being a price.
  report.productId = request.optional("pProductId");
  report.amount = request.optional("pAmount");
  report.currency = request.optional("pCurrency");
  report.response = request.optional("pResponse");
  report.reason = request.optional("pReason");
  purchases.addReport(report);
  return {{"code", 200}};
}

}  // namespace

ReceiptChecking receiptCheckingFrom(const std::string& receiptKey, const std::optional<std::string>& catalogPath,
                                    const std::optional<std::string>& application) {
  ReceiptChecking checking{receiptKey, std::nullopt, application};
  if (catalogPath) {
    store::CatalogLoad loaded = store::loadStoreCatalog(*catalogPath);
    if (!loaded.catalog) throw UsageError(loaded.problem);
    checking.catalog = std::move(loaded.catalog);
  }
  return checking;
}

void registerStoreRoutes(RouteContext& context, const ReceiptChecking& checking) {
  using Access = Database::Access;
  AccountStore& accounts = context.accounts;
  PurchaseStore& purchases = context.purchases;
  const auto settings = std::make_shared<const ReceiptChecking>(checking);
  addServiceRoute(context, "/Pay/chkReceipt.aspx", Access::Write,
                  [&accounts, &purchases, settings](const ServiceRequest& r) {
                    return checkReceipt(accounts, purchases, *settings, systemSeconds, r);
                  });
  addServiceRoute(context, "/Pay/logIAPCancel.aspx", Access::Write,
                  [&accounts, &purchases](const ServiceRequest& r) { return reportPurchase(accounts, purchases, r); });
}

}  // namespace tolvex::sandbox
