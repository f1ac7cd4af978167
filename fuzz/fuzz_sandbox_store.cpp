// Bodies of the receipt check and the purchase log through the whole server,
// with a receipt key and a catalog, where "USER" and "TOKEN" in the input
// stand for a player signed in at the start and "RECEIPT" for a receipt the
// store signed for 100 gems. Every answer is the JSON error or success shape
// with an HTTP status equal to its code; a check is accepted only for a
// receipt that verifies under the key, for the product it names at the
// catalog's price, and then holds exactly that purchase for that player; a
// refused check holds nothing, and a purchase log holds one report exactly
// when it is accepted.
#include "fuzz_sandbox.h"

#include <nlohmann/json.hpp>

#include "tolvex/platform/base64.h"
#include "tolvex/store/decimal_text.h"
#include "tolvex/store/store_receipt.h"

using namespace tolvex::sandbox;

namespace {

constexpr const char* kKey = "fuzz-receipt-key";
constexpr const char* kCatalog = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW"},
  {"identifier": "com.example.pass", "price": "0.99", "currency": "USD"}]})";

struct Player {
  std::string userKey;
  std::string token;
};

// The sandbox of fuzz_sandbox.h, checking receipts, with one signed-in player.
class StoreSandbox {
 public:
  StoreSandbox() : sandbox_(ReceiptChecking{kKey, tolvex::store::parseStoreCatalog(kCatalog, "fuzz").catalog}) {
    const auto login = nlohmann::json::parse(
        post("/v1/login.aspx?", R"({"pGameIdx": "10001", "pIDP": "1", "pDeviceId": "fuzz-device"})").body);
    player_ = {login.value("userkey", ""), login.value("linktoken", "")};
    if (player_.userKey.empty() || player_.token.empty()) fuzz::violated("no player to check receipts for");
    const auto receipt = tolvex::store::signReceipt(
        {"sbx-fuzz", "com.example.gems100", "1200", "KRW", "2026-03-02T09:30:00Z", "org.tolvex.sample"}, kKey);
    receipt_ = tolvex::platform::base64Encode(*receipt);
  }

  fuzz::ParsedAnswer post(const std::string& target, std::string body) {
    return fuzz::parseAnswer(sandbox_.server()
                                 .answer(fuzz::makeRequest("POST", target, std::move(body), {{"Host", "127.0.0.1:8080"}}))
                                 .bytes);
  }

  // Answers the request, checks what it stored against the answer, and rolls it back.
  template <typename Check>
  void answerRolledBack(const std::string& target, std::string body, Check check) {
    try {
      sandbox_.database().write([&](Transaction&) {
        const auto answer = post(target, std::move(body));
        PurchaseStore& purchases = sandbox_.stores().purchases;
        check(answer, purchases.purchases(), purchases.reports());
        throw fuzz::RollBack{};
      });
    } catch (const fuzz::RollBack&) {
    }
  }

  // One pass, so that a value put in is never taken for a placeholder.
  std::string substituted(std::string_view text) const {
    const std::pair<std::string_view, const std::string*> placeholders[] = {
        {"RECEIPT", &receipt_}, {"USER", &player_.userKey}, {"TOKEN", &player_.token}};
    std::string out;
    while (!text.empty()) {
      bool replaced = false;
      for (const auto& [placeholder, value] : placeholders) {
        if (text.starts_with(placeholder)) {
          out += *value;
          text.remove_prefix(placeholder.size());
          replaced = true;
          break;
        }
      }
      if (!replaced) {
        out += text.front();
        text.remove_prefix(1);
      }
    }
    return out;
  }

  [[nodiscard]] const Player& player() const { return player_; }

 private:
  fuzz::Sandbox sandbox_;
  Player player_;
  std::string receipt_;
};

std::string textMember(const nlohmann::json& body, const char* name) {
  const auto found = body.find(name);
  if (found == body.end()) return {};
  return found->is_string() ? found->get<std::string>() : found->dump();
}

void checkReceiptAnswer(const nlohmann::json& body, const nlohmann::json& answer, const std::vector<Purchase>& held) {
  if (answer["code"] != 200) {
    if (!held.empty()) fuzz::violated("a refused check holds a purchase");
    return;
  }
  if (held.size() != 1) fuzz::violated("an accepted check holds no purchase");
  const auto bytes = tolvex::platform::base64Decode(textMember(body, "pReceipt"));
  if (!bytes) fuzz::violated("accepted a receipt that is not Base64");
  const auto verified = tolvex::store::verifyReceipt(*bytes, kKey);
  if (!verified.payload) fuzz::violated("accepted a receipt that does not verify");
  const auto& receipt = *verified.payload;
  const Purchase& purchase = held.front();
  if (purchase.transactionId != receipt.transactionIdentifier || answer.value("transactionId", "") != purchase.transactionId) {
    fuzz::violated("held another transaction than the receipt's");
  }
  if (purchase.productId != receipt.productIdentifier || textMember(body, "pProductId") != receipt.productIdentifier) {
    fuzz::violated("accepted a receipt for another product");
  }
  const bool catalogPrice = (receipt.productIdentifier == "com.example.gems100" &&
                             tolvex::store::samePrice(receipt.price, "1200") && receipt.currency == "KRW") ||
                            (receipt.productIdentifier == "com.example.pass" &&
                             tolvex::store::samePrice(receipt.price, "0.99") && receipt.currency == "USD");
  if (!catalogPrice) fuzz::violated("accepted a price the catalog does not have");
  if (const std::string amount = textMember(body, "pAmount"); !amount.empty() && !tolvex::store::samePrice(amount, receipt.price)) {
    fuzz::violated("accepted another amount than the receipt's");
  }
  if (const std::string currency = textMember(body, "pCurrency"); !currency.empty() && currency != receipt.currency) {
    fuzz::violated("accepted another currency than the receipt's");
  }
  if (purchase.gameKey != "10001") fuzz::violated("held for another game");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::defaultMaxLen(argc, argv, 16 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StoreSandbox sandbox;
  if (size == 0) return 0;
  const bool check = data[0] % 2 == 0;
  const std::string text = sandbox.substituted({reinterpret_cast<const char*>(data) + 1, size - 1});
  sandbox.answerRolledBack(
      check ? "/Pay/chkReceipt.aspx?" : "/Pay/logIAPCancel.aspx?", text,
      [&](const fuzz::ParsedAnswer& answer, const std::vector<Purchase>& held, const std::vector<PurchaseReport>& reports) {
        const auto json = nlohmann::json::parse(answer.body, nullptr, false);
        if (!json.is_object() || !json.contains("code") || !json["code"].is_number_integer()) {
          fuzz::violated("the answer has no code");
        }
        if (json["code"].get<int>() != answer.status) fuzz::violated("the code differs from the status");
        if (check) {
          if (!reports.empty()) fuzz::violated("a check stored a report");
          const auto body = nlohmann::json::parse(text, nullptr, false);
          checkReceiptAnswer(body.is_object() ? body : nlohmann::json::object(), json, held);
          if (json["code"] == 200 && held.front().accountKey != sandbox.player().userKey) {
            fuzz::violated("held for another player than the signed-in one");
          }
        } else {
          if (!held.empty()) fuzz::violated("a purchase log held a purchase");
          if (reports.size() != (json["code"] == 200 ? 1U : 0U)) fuzz::violated("a report stored unlike its answer");
        }
      });
  return 0;
}
