#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/common/file_replacement.h"
#include "tolvex/common/warn.h"
#include "tolvex/platform/store.h"

namespace tolvex::store {

// What the sandbox store keeps across runs: the transactions decided but not
// finished yet (purchased, failed, restored), the purchases finished, which a
// restore delivers again, and the entries that could not be read, kept as
// they were.
struct TransactionQueue {
  std::vector<platform::PaymentTransaction> unfinished;
  std::vector<platform::PaymentTransaction> purchases;
  // Each {"list", "problem", "entry"}: an entry of "transactions" or
  // "purchases" that could not be read, set aside alone so that the paid
  // entries beside it are still delivered. Never delivered, never dropped.
  std::vector<nlohmann::json> setAside;
};

struct QueueLoad {
  std::optional<TransactionQueue> queue;
  // Why the file as a whole cannot be used, when there is no queue.
  std::string problem;
  // The file is of a later version than this one reads: it must stay as it is.
  bool laterVersion = false;
  // What was wrong with each entry this read set aside.
  std::vector<std::string> entriesSetAside;
};

// The file's text:
//   {"version": 1,
//    "transactions": [{"transactionIdentifier", "productIdentifier", "state": 1|2|3,
//                      "date", "receipt": "<Base64>" (1, 3), "error": {"code", "description"} (2),
//                      "receiptAccepted": true (1, optional)}],
//    "purchases": [{"transactionIdentifier", "productIdentifier", "date", "receipt"}],
//    "setAside": [{"list", "problem", "entry"}] (optional)}
// An entry that is not of this form, or repeats an identifier of its list,
// is set aside; a list that is missing is empty, one that is not an array is
// set aside whole.
QueueLoad parseTransactionQueue(std::string_view text);
std::string serializeTransactionQueue(const TransactionQueue& queue);

// The queue's file, replaced atomically on every save so that a crash leaves
// the old or the new queue, never a mix.
class TransactionQueueFile {
 public:
  explicit TransactionQueueFile(std::filesystem::path path) : path_(std::move(path)) {}

  // A missing file is an empty queue. Each entry set aside is warned about,
  // and the file saved with it in "setAside". A file that cannot be used as
  // a whole is set aside next to itself (its transactions are kept there,
  // only no longer delivered), warned about, and read as empty. None, with a
  // warning, when the file cannot be read, is of a later version, or can be
  // neither used nor set aside: it must then stay as it is.
  std::optional<TransactionQueue> load(const common::Warn& warn) const;
  [[nodiscard]] common::FileReplacement save(const TransactionQueue& queue) const;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tolvex::store
