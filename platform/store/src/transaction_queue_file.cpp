#include "tolvex/store/transaction_queue_file.h"

#include <cmath>
#include <cstring>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "tolvex/common/atomic_file.h"
#include "tolvex/platform/base64.h"

namespace tolvex::store {
namespace {

using platform::PaymentTransaction;
using platform::TransactionState;

constexpr int kQueueVersion = 1;

struct Malformed {
  std::string what;
};

std::string textMember(const nlohmann::json& entry, const char* name) {
  const auto found = entry.find(name);
  if (found == entry.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    throw Malformed{fmt::format("has no \"{}\" text", name)};
  }
  return found->get<std::string>();
}

double dateMember(const nlohmann::json& entry) {
  const auto found = entry.find("date");
  if (found == entry.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
    throw Malformed{"has no \"date\" number"};
  }
  return found->get<double>();
}

std::vector<std::uint8_t> receiptMember(const nlohmann::json& entry) {
  auto bytes = platform::base64Decode(textMember(entry, "receipt"));
  if (!bytes) throw Malformed{"has a \"receipt\" that is not Base64"};
  return std::move(*bytes);
}

platform::StoreError errorMember(const nlohmann::json& entry) {
  const auto found = entry.find("error");
  if (found == entry.end() || !found->is_object()) throw Malformed{"has no \"error\" object"};
  const auto code = found->find("code");
  const auto description = found->find("description");
  if (code == found->end() || !code->is_number_integer() || description == found->end() || !description->is_string()) {
    throw Malformed{"has an \"error\" without an integer \"code\" and a \"description\" text"};
  }
  return {code->get<long>(), description->get<std::string>()};
}

PaymentTransaction readTransaction(const nlohmann::json& entry, bool finishedPurchase) {
  if (!entry.is_object()) throw Malformed{"is not an object"};
  PaymentTransaction transaction;
  transaction.transactionIdentifier = textMember(entry, "transactionIdentifier");
  transaction.productIdentifier = textMember(entry, "productIdentifier");
  transaction.transactionDate = dateMember(entry);
  if (finishedPurchase) {
    transaction.transactionState = TransactionState::purchased;
  } else {
    const auto state = entry.find("state");
    if (state == entry.end() || !state->is_number_integer()) throw Malformed{"has no integer \"state\""};
    const auto value = state->get<long long>();
    if (value != static_cast<int>(TransactionState::purchased) && value != static_cast<int>(TransactionState::failed) &&
        value != static_cast<int>(TransactionState::restored)) {
      throw Malformed{"has a \"state\" other than 1, 2 or 3"};
    }
    transaction.transactionState = static_cast<TransactionState>(value);
  }
  if (transaction.transactionState == TransactionState::failed) {
    transaction.error = errorMember(entry);
  } else {
    transaction.transactionReceipt = receiptMember(entry);
  }
  return transaction;
}

std::vector<PaymentTransaction> readList(const nlohmann::json& document, const char* name, bool finishedPurchases) {
  const auto list = document.find(name);
  if (list == document.end() || !list->is_array()) throw Malformed{fmt::format("holds no \"{}\" array", name)};
  std::vector<PaymentTransaction> transactions;
  std::set<std::string> identifiers;
  for (const auto& entry : *list) {
    try {
      transactions.push_back(readTransaction(entry, finishedPurchases));
    } catch (const Malformed& malformed) {
      throw Malformed{fmt::format("\"{}\" entry {} {}", name, transactions.size(), malformed.what)};
    }
    if (!identifiers.insert(transactions.back().transactionIdentifier).second) {
      throw Malformed{fmt::format("\"{}\" repeats the transaction {}", name, transactions.back().transactionIdentifier)};
    }
  }
  return transactions;
}

nlohmann::ordered_json writeTransaction(const PaymentTransaction& transaction, bool finishedPurchase) {
  nlohmann::ordered_json entry{{"transactionIdentifier", transaction.transactionIdentifier},
                               {"productIdentifier", transaction.productIdentifier}};
  if (!finishedPurchase) entry["state"] = static_cast<int>(transaction.transactionState);
  entry["date"] = transaction.transactionDate;
  if (transaction.transactionState == TransactionState::failed) {
    const platform::StoreError error = transaction.error.value_or(platform::StoreError{});
    entry["error"] = {{"code", error.code}, {"description", error.localizedDescription}};
  } else {
    entry["receipt"] = platform::base64Encode(transaction.transactionReceipt);
  }
  return entry;
}

}  // namespace

QueueLoad parseTransactionQueue(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return {std::nullopt, "is not JSON"};
  if (!document.is_object()) return {std::nullopt, "is not a JSON object"};
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer() || version->get<long long>() != kQueueVersion) {
    return {std::nullopt, fmt::format("is not of version {}", kQueueVersion)};
  }
  try {
    TransactionQueue queue;
    queue.unfinished = readList(document, "transactions", false);
    queue.purchases = readList(document, "purchases", true);
    return {std::move(queue), {}};
  } catch (const Malformed& malformed) {
    return {std::nullopt, malformed.what};
  }
}

std::string serializeTransactionQueue(const TransactionQueue& queue) {
  nlohmann::ordered_json transactions = nlohmann::ordered_json::array();
  for (const auto& transaction : queue.unfinished) transactions.push_back(writeTransaction(transaction, false));
  nlohmann::ordered_json purchases = nlohmann::ordered_json::array();
  for (const auto& purchase : queue.purchases) purchases.push_back(writeTransaction(purchase, true));
  const nlohmann::ordered_json document{
      {"version", kQueueVersion}, {"transactions", transactions}, {"purchases", purchases}};
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<TransactionQueue> TransactionQueueFile::load(const common::Warn& warn) const {
  const auto contents = common::readWholeFile(path_);
  if (contents.outcome == common::FileContents::Outcome::missing) return TransactionQueue{};
  const auto report = [&](const std::string& problem) {
    if (warn) warn(problem);
  };
  if (contents.outcome == common::FileContents::Outcome::failed) {
    report(fmt::format("the store's transaction queue {} cannot be read ({}); the store takes no payment",
                       path_.string(), contents.error));
    return std::nullopt;
  }
  QueueLoad loaded = parseTransactionQueue(contents.bytes);
  if (loaded.queue) return std::move(*loaded.queue);
  const auto aside = common::setFileAside(path_);
  if (!aside) {
    report(fmt::format("the store's transaction queue {} {} and cannot be set aside; the store takes no payment",
                       path_.string(), loaded.problem));
    return std::nullopt;
  }
  report(fmt::format("the store's transaction queue {} {}; it was kept as {} and the store starts with an empty queue",
                     path_.string(), loaded.problem, aside->string()));
  return TransactionQueue{};
}

bool TransactionQueueFile::save(const TransactionQueue& queue) const {
  return common::replaceFileAtomically(path_, serializeTransactionQueue(queue));
}

}  // namespace tolvex::store
