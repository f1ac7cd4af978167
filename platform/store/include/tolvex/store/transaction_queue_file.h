#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvex/common/warn.h"
#include "tolvex/platform/store.h"

namespace tolvex::store {

// What the sandbox store keeps across runs: the transactions decided but not
// finished yet (purchased, failed, restored), and the purchases finished,
// which a restore delivers again.
struct TransactionQueue {
  std::vector<platform::PaymentTransaction> unfinished;
  std::vector<platform::PaymentTransaction> purchases;
};

struct QueueLoad {
  std::optional<TransactionQueue> queue;
  std::string problem;
};

// The file's text:
//   {"version": 1,
//    "transactions": [{"transactionIdentifier", "productIdentifier", "state": 1|2|3,
//                      "date", "receipt": "<Base64>" (1, 3), "error": {"code", "description"} (2)}],
//    "purchases": [{"transactionIdentifier", "productIdentifier", "date", "receipt"}]}
// Identifiers are unique within each list.
QueueLoad parseTransactionQueue(std::string_view text);
std::string serializeTransactionQueue(const TransactionQueue& queue);

// The queue's file, replaced atomically on every save so that a crash leaves
// the old or the new queue, never a mix.
class TransactionQueueFile {
 public:
  explicit TransactionQueueFile(std::filesystem::path path) : path_(std::move(path)) {}

  // A missing file is an empty queue. One that cannot be used is set aside
  // next to itself (its transactions are kept there, only no longer
  // delivered), warned about, and read as empty. None, with a warning, when
  // the file can be neither read nor set aside: it must then stay as it is.
  std::optional<TransactionQueue> load(const common::Warn& warn) const;
  bool save(const TransactionQueue& queue) const;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tolvex::store
