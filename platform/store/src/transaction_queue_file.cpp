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

// Thrown only within this parser and caught in parseTransactionQueue. The text is a fragment such
// as "has no "date" number", which the callers complete with the entry and the file.
struct Malformed {
  std::string what;
};

// An empty text counts as missing, so no transaction is read without an identifier or a product.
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

// An empty receipt is refused as well, since textMember takes no empty text.
std::vector<std::uint8_t> receiptMember(const nlohmann::json& entry) {
  auto bytes = platform::base64Decode(textMember(entry, "receipt"));
  if (!bytes) throw Malformed{"has a \"receipt\" that is not Base64"};
  return std::move(*bytes);
}

// The description may be empty, but it has to be there.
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
  if (const auto accepted = entry.find("receiptAccepted"); accepted != entry.end()) {
    if (!accepted->is_boolean() || (accepted->get<bool>() && transaction.transactionState != TransactionState::purchased)) {
      throw Malformed{"has a \"receiptAccepted\" that is not true of a purchase, or false"};
    }
    transaction.receiptAccepted = accepted->get<bool>();
  }
  return transaction;
}

nlohmann::json setAsideEntry(const char* list, const std::string& problem, const nlohmann::json& entry) {
  return {{"list", list}, {"problem", problem}, {"entry", entry}};
}

// The list's transactions; each entry that cannot be read, or repeats an
// identifier, goes to the queue's set-aside entries instead, and its problem
// to `problems`.
std::vector<PaymentTransaction> readList(const nlohmann::json& document, const char* name, bool finishedPurchases,
                                         TransactionQueue& queue, std::vector<std::string>& problems) {
  std::vector<PaymentTransaction> transactions;
  const auto list = document.find(name);
  if (list == document.end()) return transactions;
  const auto setAside = [&](const std::string& problem, const nlohmann::json& entry) {
    problems.push_back(problem);
    queue.setAside.push_back(setAsideEntry(name, problem, entry));
  };
  if (!list->is_array()) {
    setAside(fmt::format("\"{}\" is not an array", name), *list);
    return transactions;
  }
  std::set<std::string> identifiers;
  std::size_t index = 0;
  for (const auto& entry : *list) {
    try {
      PaymentTransaction transaction = readTransaction(entry, finishedPurchases);
      if (!identifiers.insert(transaction.transactionIdentifier).second) {
        setAside(fmt::format("\"{}\" repeats the transaction {}", name, transaction.transactionIdentifier), entry);
      } else {
        transactions.push_back(std::move(transaction));
      }
    } catch (const Malformed& malformed) {
      setAside(fmt::format("\"{}\" entry {} {}", name, index, malformed.what), entry);
    }
    ++index;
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
  if (!finishedPurchase && transaction.receiptAccepted) entry["receiptAccepted"] = true;
  return entry;
}


QueueLoad unusable(std::string problem, bool laterVersion = false) {
  QueueLoad loaded;
  loaded.problem = std::move(problem);
  loaded.laterVersion = laterVersion;
  return loaded;
}

}  // namespace

QueueLoad parseTransactionQueue(std::string_view text) {
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return unusable("is not JSON");
  if (!document.is_object()) return unusable("is not a JSON object");
  const auto version = document.find("version");
  if (version != document.end() && version->is_number_integer() && version->get<long long>() > kQueueVersion) {
    return unusable(fmt::format("is of version {}, later than {}", version->dump(), kQueueVersion), true);
  }
  if (version == document.end() || !version->is_number_integer() || version->get<long long>() != kQueueVersion) {
    return unusable(fmt::format("is not of version {}", kQueueVersion));
  }
  QueueLoad loaded;
  TransactionQueue queue;
  // Kept as they were, whatever they hold.
  if (const auto kept = document.find("setAside"); kept != document.end()) {
    if (kept->is_array()) {
      queue.setAside.assign(kept->begin(), kept->end());
    } else {
      queue.setAside.push_back(setAsideEntry("setAside", "\"setAside\" is not an array", *kept));
    }
  }
  queue.unfinished = readList(document, "transactions", false, queue, loaded.entriesSetAside);
  queue.purchases = readList(document, "purchases", true, queue, loaded.entriesSetAside);
  loaded.queue = std::move(queue);
  return loaded;
}

std::string serializeTransactionQueue(const TransactionQueue& queue) {
  nlohmann::ordered_json transactions = nlohmann::ordered_json::array();
  for (const auto& transaction : queue.unfinished) transactions.push_back(writeTransaction(transaction, false));
  nlohmann::ordered_json purchases = nlohmann::ordered_json::array();
  for (const auto& purchase : queue.purchases) purchases.push_back(writeTransaction(purchase, true));
  nlohmann::ordered_json document{
      {"version", kQueueVersion}, {"transactions", transactions}, {"purchases", purchases}};
  if (!queue.setAside.empty()) document["setAside"] = queue.setAside;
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
  if (loaded.queue) {
    for (const std::string& problem : loaded.entriesSetAside) {
      report(fmt::format("the store's transaction queue {}: {}; the entry is kept in its \"setAside\" list and no "
                         "longer delivered",
                         path_.string(), problem));
    }
    // Saved at once: the entry is set aside, and said so, once.
    if (!loaded.entriesSetAside.empty() && !common::landed(save(*loaded.queue))) {
      report(fmt::format("the store's transaction queue {} cannot be written", path_.string()));
    }
    return std::move(*loaded.queue);
  }
  if (loaded.laterVersion) {
    report(fmt::format("the store's transaction queue {} {}; it is left as it is and the store takes no payment",
                       path_.string(), loaded.problem));
    return std::nullopt;
  }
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

common::FileReplacement TransactionQueueFile::save(const TransactionQueue& queue) const {
  return common::replaceFile(path_, serializeTransactionQueue(queue));
}

}  // namespace tolvex::store
