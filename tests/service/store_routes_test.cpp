/*
 * Tests for the store routes, which check signed purchase receipts and record failed payments. A
 * typical test signs in a guest, signs a payload with the test key, posts it as Base64 to the
 * check route and compares the code in the JSON answer; a PurchaseStore on the same database then
 * shows what was kept. The fixture gives each of its tests an in-process sandbox with a key, a
 * catalog and an application, while tests that need another setup build their own. The last test
 * runs the real program twice on one database file to cover its options and a restart.
 */
#include "command_line.h"
#include "in_process_sandbox.h"
#include "purchase_store.h"
#include "receipt_checking.h"
#include "sandbox_process.h"
#include "scratch_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvex/platform/base64.h"
#include "tolvex/store/store_receipt.h"

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kCheck = "/Pay/chkReceipt.aspx";
const std::string kReport = "/Pay/logIAPCancel.aspx";
constexpr const char* kKey = "receipt-key-for-tests";
// Prices are decimal text; a catalog with a JSON number as price is refused, as
// ACatalogThatCannotBeUsedIsAUsageError shows.
constexpr const char* kCatalog = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW", "title": "100 gems"},
  {"identifier": "com.example.pass", "price": "0.99", "currency": "USD"}]})";

constexpr const char* kApplication = "org.tolvex.sample";

ReceiptChecking checking(std::string key = kKey, const char* catalog = kCatalog) {
  return ReceiptChecking{std::move(key), store::parseStoreCatalog(catalog, "the test catalog").catalog, kApplication};
}

// The defaults describe a purchase that the fixture's setup accepts, so a test states only what
// differs. Unless another id is given, the transaction is sbx-1, so two default payloads are the
// same purchase to the server.
store::ReceiptPayload payload(std::string transaction = "sbx-1", std::string product = "com.example.gems100",
                              std::string price = "1200", std::string currency = "KRW") {
  return {std::move(transaction), std::move(product), std::move(price), std::move(currency), "2026-03-02T09:30:00Z",
          "org.tolvex.sample"};
}

// The default purchase, dated and of the application given.
store::ReceiptPayload dated(std::string purchaseDate, std::string application = kApplication) {
  store::ReceiptPayload changed = payload();
  changed.purchaseDate = std::move(purchaseDate);
  changed.application = std::move(application);
  return changed;
}

std::string receiptText(const store::ReceiptPayload& signedPayload, const std::string& key = kKey) {
  // Signing can yield nothing. The empty string then makes the calling test fail on its answer
  // instead of dereferencing a missing value here.
  const auto bytes = store::signReceipt(signedPayload, key);
  return bytes ? platform::base64Encode(*bytes) : std::string();
}

json with(json body, const json& changes) {
  // Null in changes stands for removal: update first writes the null into the body, and the loop
  // then erases that key. Changing pAmount to null therefore sends a request without pAmount, not
  // one with a null value.
  body.update(changes);
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it->is_null()) body.erase(it.key());
  }
  return body;
}

class SandboxStoreRoutes : public ::testing::Test {
 protected:
  struct SignedIn {
    std::string userKey;
    std::string token;
  };
  SignedIn guest(const std::string& deviceId, const std::string& gameKey = "10001") {
    const json login = sandbox.post("/v1/login.aspx", json{{"pGameIdx", gameKey}, {"pIDP", "1"}, {"pDeviceId", deviceId}});
    // EXPECT does not stop the helper, so a failed login is reported and the test goes on with
    // empty strings.
    EXPECT_EQ(login.value("code", 0), 200) << login;
    return {login.value("userkey", ""), login.value("linktoken", "")};
  }
  // What the SDK sends for a paid purchase of `signedPayload`'s product.
  json check(const SignedIn& player, const std::string& receipt, const json& changes = json::object()) {
    // The members agree with the defaults of payload(): the amount 1200.00 is the receipt's price
    // 1200. The changes are applied last, so a test can replace or remove any of them.
    return sandbox.post(kCheck, with({{"pGameIdx", "10001"},
                                      {"pUserKey", player.userKey},
                                      {"pLinkToken", player.token},
                                      {"pMarket", "1"},
                                      {"pReceipt", receipt},
                                      {"pProductId", "com.example.gems100"},
                                      {"pAmount", "1200.00"},
                                      {"pCurrency", "KRW"}},
                                     changes));
  }
  // Reads through a separate store on the sandbox's database, so a test sees what was stored and
  // not just what was answered.
  std::vector<Purchase> purchases() { return PurchaseStore(sandbox.database(), systemSeconds).purchases(); }

  // gtest builds the fixture anew for each test, so purchases do not carry over from one to the
  // next.
  InProcessSandbox sandbox{false, {}, checking()};
};

// An answer that is not a JSON object gives 0, which matches none of the expected codes.
int codeOf(const json& answer) { return answer.is_object() ? answer.value("code", 0) : 0; }

TEST_F(SandboxStoreRoutes, AcceptsASignedReceiptOnceAndHoldsThePurchase) {
  const SignedIn player = guest("device-a");
  const json answer = check(player, receiptText(payload()));
  EXPECT_EQ(codeOf(answer), 200) << answer;
  EXPECT_EQ(answer.value("transactionId", ""), "sbx-1");
  const std::vector<Purchase> held = purchases();
  ASSERT_EQ(held.size(), 1U);
  EXPECT_EQ(held[0].transactionId, "sbx-1");
  EXPECT_EQ(held[0].accountKey, player.userKey);
  EXPECT_EQ(held[0].gameKey, "10001");
  EXPECT_EQ(held[0].productId, "com.example.gems100");
  // This is the receipt's price as it was signed, not the request's 1200.00.
  EXPECT_EQ(held[0].price, "1200");
  EXPECT_EQ(held[0].currency, "KRW");
  EXPECT_EQ(held[0].purchaseDate, "2026-03-02T09:30:00Z");
  EXPECT_EQ(held[0].application, "org.tolvex.sample");
}

// A client may resend a check whose answer it lost: the same player gets the same answer.
TEST_F(SandboxStoreRoutes, TheSamePlayerCheckingAgainIsAcceptedAgainAndAnotherIsRefused) {
  const SignedIn player = guest("device-a");
  const std::string receipt = receiptText(payload());
  ASSERT_EQ(codeOf(check(player, receipt)), 200);
  EXPECT_EQ(codeOf(check(player, receipt)), 200);
  // The receipt is still valid, so only the account that redeemed sbx-1 first stands in the way.
  const json replay = check(guest("device-b"), receipt);
  EXPECT_EQ(codeOf(replay), 409) << replay;
  EXPECT_THAT(replay.value("message", ""), HasSubstr("another account"));
  EXPECT_EQ(purchases().size(), 1U);
}

TEST_F(SandboxStoreRoutes, AnAmountWithoutTheRequestsPriceIsCheckedAgainstTheReceiptAlone) {
  // A purchase the SDK checks after a restart knows its product, not its price.
  const json answer = check(guest("device-a"), receiptText(payload()), {{"pAmount", nullptr}, {"pCurrency", nullptr}});
  EXPECT_EQ(codeOf(answer), 200) << answer;
}

TEST_F(SandboxStoreRoutes, AnAmountOfAnyNumberOfDecimalsIsThePriceItWrites) {
  const SignedIn player = guest("device-a");
  const std::string receipt = receiptText(payload());
  // Leading and trailing zeros do not change a price, so the comparison must be by value and not
  // by text. One receipt can serve all five amounts because the same player may check it again.
  for (const char* amount : {"1200", "1200.0", "1200.00", "1200.000", "01200.0000000"}) {
    SCOPED_TRACE(amount);
    const json answer = check(player, receipt, {{"pAmount", amount}});
    EXPECT_EQ(codeOf(answer), 200) << answer;
  }
  // This purchase gets its own transaction id because sbx-1 is already held.
  const json pass = check(player, receiptText(payload("sbx-2", "com.example.pass", "0.99", "USD")),
                          {{"pProductId", "com.example.pass"}, {"pAmount", "0.990"}, {"pCurrency", "USD"}});
  EXPECT_EQ(codeOf(pass), 200) << pass;
}

// The receipt vouches for the price at the time of payment: a catalog whose
// price has changed since does not refuse it.
TEST(SandboxStoreRoutesRepriced, AReceiptPaidBeforeAPriceChangeIsAccepted) {
  // The catalog now asks 1500 USD while the receipt says 1200 KRW. The product must still be
  // listed, but its current price and currency are not held against the receipt.
  InProcessSandbox sandbox{false, {}, checking(kKey, R"({"products": [
    {"identifier": "com.example.gems100", "price": "1500", "currency": "USD"}]})")};
  const json login = sandbox.post("/v1/login.aspx", json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", "d"}});
  const json answer = sandbox.post(kCheck, json{{"pGameIdx", "10001"},
                                                {"pUserKey", login.value("userkey", "")},
                                                {"pLinkToken", login.value("linktoken", "")},
                                                {"pReceipt", receiptText(payload())},
                                                {"pProductId", "com.example.gems100"},
                                                {"pAmount", "1200.00"},
                                                {"pCurrency", "KRW"}});
  EXPECT_EQ(codeOf(answer), 200) << answer;
  const auto held = PurchaseStore(sandbox.database(), systemSeconds).purchases();
  ASSERT_EQ(held.size(), 1U);
  EXPECT_EQ(held[0].price, "1200") << "what was paid";
}

TEST_F(SandboxStoreRoutes, APurchaseDateWithinTheClocksSkewIsAccepted) {
  // Two minutes ahead is accepted here and an hour ahead is refused with 425 below, so the
  // tolerated skew lies between the two.
  const json answer = check(guest("device-a"), receiptText(dated(store::utcTimestamp(static_cast<double>(systemSeconds() + 120)))));
  EXPECT_EQ(codeOf(answer), 200) << answer;
}

TEST(SandboxStoreRoutesAnyApplication, WithoutAnApplicationReceiptsOfAnyAreAccepted) {
  ReceiptChecking any = checking();
  // Clearing the application lifts the restriction; with it set, a receipt of com.example.other is
  // refused with 403.
  any.application.reset();
  InProcessSandbox sandbox{false, {}, any};
  const json login = sandbox.post("/v1/login.aspx", json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", "d"}});
  const json answer = sandbox.post(kCheck, json{{"pGameIdx", "10001"},
                                                {"pUserKey", login.value("userkey", "")},
                                                {"pLinkToken", login.value("linktoken", "")},
                                                {"pReceipt", receiptText(dated("2026-03-02T09:30:00Z", "com.example.other"))},
                                                {"pProductId", "com.example.gems100"}});
  EXPECT_EQ(codeOf(answer), 200) << answer;
}

TEST_F(SandboxStoreRoutes, RefusesWhatTheReceiptDoesNotVouchFor) {
  const SignedIn player = guest("device-a");
  struct Case {
    const char* name;
    std::string receipt;
    json changes;
    int code;
  };
  const std::string good = receiptText(payload());
  std::string tampered = receiptText(payload());
  // Puts a different character in the middle that still belongs to the Base64 alphabet. The text
  // therefore decodes, and the refusal is 403 for the receipt and not 400 for bad Base64.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  // The codes tell the refusals apart: 400 for a missing or unusable member, 401 for no player or
  // a token that is not live, 403 for a receipt that is invalid or disagrees with the request, 404
  // for an unknown product or game, and 425 for a date too far ahead. The row for the unsold
  // product also changes pProductId, so that request and receipt agree and only the catalog can
  // object. An amount of 1200.001 must not be rounded to 1200.
  const std::vector<Case> cases = {
      {"another key", receiptText(payload(), "someone-elses-key"), json::object(), 403},
      {"a changed byte", tampered, json::object(), 403},
      {"a product the catalog does not sell", receiptText(payload("sbx-4", "com.example.gold")),
       {{"pProductId", "com.example.gold"}}, 404},
      {"another application", receiptText(dated("2026-03-02T09:30:00Z", "com.example.other")), json::object(), 403},
      {"a purchase date that is no date", receiptText(dated("2026-03-02 09:30:00")), json::object(), 403},
      {"a purchase date that does not exist", receiptText(dated("2026-02-30T09:30:00Z")), json::object(), 403},
      {"a purchase date an hour ahead", receiptText(dated(store::utcTimestamp(static_cast<double>(systemSeconds() + 3600)))),
       json::object(), 425},
      {"another product than the receipt's", good, {{"pProductId", "com.example.pass"}}, 403},
      {"another amount than the receipt's", good, {{"pAmount", "1100.00"}}, 403},
      {"another currency than the receipt's", good, {{"pCurrency", "USD"}}, 403},
      {"an amount that is no price", good, {{"pAmount", "1,200"}}, 400},
      {"an amount a thousandth off", good, {{"pAmount", "1200.001"}}, 403},
      {"no Base64", "not*base64", json::object(), 400},
      {"Base64 of no receipt", platform::base64Encode(std::vector<std::uint8_t>{'{', '}'}), json::object(), 403},
      {"no receipt", good, {{"pReceipt", nullptr}}, 400},
      {"no product", good, {{"pProductId", nullptr}}, 400},
      {"another market", good, {{"pMarket", "2"}}, 400},
      {"no player", good, {{"pUserKey", nullptr}, {"pLinkToken", nullptr}}, 401},
      {"a token that is not live", good, {{"pLinkToken", "stale"}}, 401},
      {"a key without its token", good, {{"pLinkToken", nullptr}}, 400},
      {"an unknown game", good, {{"pGameIdx", "99999"}}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json answer = check(player, c.receipt, c.changes);
    EXPECT_EQ(codeOf(answer), c.code) << answer;
    EXPECT_TRUE(answer.contains("message")) << answer;
  }
  // None of the refused checks may leave a purchase behind.
  EXPECT_TRUE(purchases().empty());
}

TEST_F(SandboxStoreRoutes, BadBodiesGetAJsonError) {
  // An empty body is not taken for an empty object, and valid JSON that is not an object is
  // refused too. The last body is an object, but its pGameIdx cannot be read as text.
  for (const std::string body : {"", "not json", "[1]", R"({"pGameIdx": {"a": 1}})"}) {
    SCOPED_TRACE(body);
    for (const std::string& path : {kCheck, kReport}) {
      const json answer = sandbox.post(path, body);
      EXPECT_EQ(codeOf(answer), 400) << answer;
    }
  }
}

TEST_F(SandboxStoreRoutes, StoresEachReportOfAFailedPayment) {
  const SignedIn player = guest("device-a");
  const json signedIn = sandbox.post(kReport, json{{"pGameIdx", "10001"},
                                                   {"pUserKey", player.userKey},
                                                   {"pLinkToken", player.token},
                                                   {"pMarket", "1"},
                                                   {"pProductId", "com.example.gems100"},
                                                   {"pAmount", "1200.00"},
                                                   {"pCurrency", "KRW"},
                                                   {"pResponse", "2"},
                                                   {"pReason", "The payment was cancelled."}});
  EXPECT_EQ(codeOf(signedIn), 200) << signedIn;
  // A report without a player is accepted and kept with no account. That differs from naming a
  // player with a wrong token, which gives 401 below.
  const json anonymous = sandbox.post(kReport, json{{"pGameIdx", "10001"}, {"pMarket", "1"}, {"pResponse", "5"}});
  EXPECT_EQ(codeOf(anonymous), 200) << anonymous;
  EXPECT_EQ(codeOf(sandbox.post(kReport, json{{"pGameIdx", "10001"}, {"pUserKey", player.userKey}, {"pLinkToken", "x"}})),
            401);
  EXPECT_EQ(codeOf(sandbox.post(kReport, json{{"pGameIdx", "99999"}})), 404);

  const auto reports = PurchaseStore(sandbox.database(), systemSeconds).reports();
  // Four reports were posted but two are held: those answered with 401 and 404 are not stored.
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(reports[0].accountKey, player.userKey);
  EXPECT_EQ(reports[0].productId, "com.example.gems100");
  // The amount is kept as it was sent, decimals included.
  EXPECT_EQ(reports[0].amount, "1200.00");
  EXPECT_EQ(reports[0].currency, "KRW");
  EXPECT_EQ(reports[0].response, "2");
  EXPECT_EQ(reports[0].reason, "The payment was cancelled.");
  // A missing player reads back as no value, while the missing reason below reads back as an empty
  // string.
  EXPECT_EQ(reports[1].accountKey, std::nullopt);
  EXPECT_EQ(reports[1].response, "5");
  EXPECT_EQ(reports[1].reason, "");
}

TEST(SandboxStoreRoutesUnconfigured, RefusesEveryReceiptWithoutAKeyAndACatalog) {
  // Three incomplete setups: nothing set, a key without a catalog, and a catalog with an empty
  // key. An empty key must count as no key at all.
  for (ReceiptChecking unconfigured : {ReceiptChecking{}, ReceiptChecking{kKey, std::nullopt}, checking("")}) {
    InProcessSandbox sandbox{false, {}, std::move(unconfigured)};
    const json login = sandbox.post("/v1/login.aspx", json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", "d"}});
    const json answer = sandbox.post(kCheck, json{{"pGameIdx", "10001"},
                                                  {"pUserKey", login.value("userkey", "")},
                                                  {"pLinkToken", login.value("linktoken", "")},
                                                  {"pReceipt", receiptText(payload())},
                                                  {"pProductId", "com.example.gems100"}});
    // The receipt is signed with the usual key and names a product of the test catalog, so the 503
    // comes from the setup alone.
    EXPECT_EQ(codeOf(answer), 503) << answer;
  }
}

TEST(SandboxStoreOptions, ACatalogThatCannotBeUsedIsAUsageError) {
  tolvex::testing::TempDir dir("tolvex-store-options");
  const auto malformed = dir.path() / "catalog.json";
  // The file is valid JSON, but its price is the number 12 where text is expected. It must give
  // the same error type as a missing file, with the path in the message so that the user can tell
  // which file is meant.
  tolvex::testing::writeFile(malformed, R"({"products": [{"identifier": "a", "price": 12}]})");
  for (const auto& path : {malformed, dir.path() / "missing.json"}) {
    SCOPED_TRACE(path.string());
    try {
      receiptCheckingFrom(kKey, path.string());
      ADD_FAILURE() << "no UsageError";
    } catch (const UsageError& error) {
      EXPECT_THAT(error.what(), HasSubstr(path.string()));
    }
  }
}

// The real binary: the options reach the check, and what it accepted is still
// held after a restart on the same database.
TEST(SandboxStoreBinary, ARedeemedReceiptStaysRedeemedAcrossARestart) {
  tolvex::testing::TempDir dir("tolvex-store-binary");
  const auto catalog = dir.path() / "catalog.json";
  tolvex::testing::writeFile(catalog, kCatalog);
  tolvex::testing::SandboxOptions options;
  options.databasePath = (dir.path() / "sandbox.db").string();
  options.extraArguments = {"--store-receipt-key", kKey, "--store-catalog", catalog.string(), "--store-application",
                            kApplication};
  const std::string receipt = receiptText(payload());
  // Signs the device in and posts one check, returning the answer's code. The shared receipt is
  // sent unless another one is passed.
  const auto checkAs = [&](tolvex::testing::SandboxProcess& sandbox, const std::string& device,
                           const std::string& checked = std::string()) {
    // The port is asked for at each call, as the restarted process may listen on another one.
    httplib::Client client("127.0.0.1", sandbox.port());
    const auto login = client.Post("/v1/login.aspx?", json{{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pDeviceId", device}}.dump(), "");
    const json signedIn = login ? json::parse(login->body, nullptr, false) : json();
    const auto result = client.Post(kCheck + "?",
                                    json{{"pGameIdx", "10001"},
                                         {"pUserKey", signedIn.value("userkey", "")},
                                         {"pLinkToken", signedIn.value("linktoken", "")},
                                         {"pReceipt", checked.empty() ? receipt : checked},
                                         {"pProductId", "com.example.gems100"}}
                                        .dump(),
                                    "");
    // With exceptions turned off, a body that does not parse gives a discarded value, for which
    // codeOf returns 0. No response at all gives -1.
    return result ? codeOf(json::parse(result->body, nullptr, false)) : -1;
  };
  {
    tolvex::testing::SandboxProcess sandbox(options);
    std::string error;
    ASSERT_TRUE(sandbox.start(&error)) << error;
    EXPECT_EQ(checkAs(sandbox, "device-a"), 200);
    // The process is stopped before its log is read and before the second one opens the same
    // database file.
    sandbox.stop();
    EXPECT_THAT(sandbox.log(), Not(HasSubstr(receipt)));
  }
  tolvex::testing::SandboxProcess again(options);
  std::string error;
  ASSERT_TRUE(again.start(&error)) << error;
  // The 409 shows that the purchase was read back from the file. Device a then signs in again and
  // is still recognised as the account that holds it.
  EXPECT_EQ(checkAs(again, "device-b"), 409);
  EXPECT_EQ(checkAs(again, "device-a"), 200);
  // This payload also carries sbx-1, which device a already holds, and is still refused: a known
  // transaction does not excuse a receipt of another application.
  EXPECT_EQ(checkAs(again, "device-a", receiptText(dated("2026-03-02T09:30:00Z", "com.example.other"))), 403)
      << "--store-application reaches the check";
}

}  // namespace
}  // namespace tolvex::sandbox::testing
