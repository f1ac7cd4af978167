// Arbitrary bytes as the sandbox store's transaction queue file: loading
// never crashes; a file it can use reads back the same once saved, each entry
// it cannot read is warned about once and kept in the file, a file of a later
// version is left as it is, and one it cannot use at all is kept aside byte
// for byte, with one warning, before the queue starts empty; a save then
// leaves the queue file and nothing else.
#include <nlohmann/json.hpp>

#include "fuzz_options.h"
#include "fuzz_platform.h"
#include "tolvex/store/transaction_queue_file.h"

using tolvex::fuzzing::require;
using tolvex::platform::PaymentTransaction;

namespace {

bool sameTransactions(const std::vector<PaymentTransaction>& a, const std::vector<PaymentTransaction>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool sameError = a[i].error.has_value() == b[i].error.has_value() &&
                           (!a[i].error || (a[i].error->code == b[i].error->code &&
                                            a[i].error->localizedDescription == b[i].error->localizedDescription));
    if (a[i].transactionIdentifier != b[i].transactionIdentifier || a[i].transactionState != b[i].transactionState ||
        a[i].productIdentifier != b[i].productIdentifier || a[i].transactionReceipt != b[i].transactionReceipt ||
        a[i].transactionDate != b[i].transactionDate || a[i].receiptAccepted != b[i].receiptAccepted || !sameError) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  tolvex::fuzzing::defaultMaxLen(argc, argv, 64 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = tolvex::fuzzing::freshFile("store-transactions.json", data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto parsed = tolvex::store::parseTransactionQueue(bytes);
  std::vector<std::string> warnings;
  const tolvex::store::TransactionQueueFile file(path);
  const auto queue = file.load([&warnings](const std::string& line) { warnings.push_back(line); });
  if (parsed.laterVersion) {
    require(!queue.has_value() && warnings.size() == 1U, "a later version's file is refused with one warning");
    require(tolvex::fuzzing::fileText(path) == bytes, "a later version's file is left as it is");
    return 0;
  }
  require(queue.has_value(), "a file that can be read is used or set aside");
  if (!parsed.queue) {
    require(warnings.size() == 1U, "one warning exactly for an unusable file");
    const auto names = tolvex::fuzzing::namesIn(path.parent_path());
    require(names.size() == 1 && names[0].starts_with("store-transactions.json.corrupt-"), "the file is set aside");
    require(tolvex::fuzzing::fileText(path.parent_path() / names[0]) == bytes, "set aside byte for byte");
    require(queue->unfinished.empty() && queue->purchases.empty(), "the queue starts empty");
    return 0;
  }
  require(warnings.size() == parsed.entriesSetAside.size(), "one warning for each entry set aside");
  require(queue->setAside.size() >= parsed.entriesSetAside.size(), "every entry set aside is kept");
  if (parsed.entriesSetAside.empty()) {
    require(tolvex::fuzzing::fileText(path) == bytes, "a file without a bad entry is not rewritten by a read");
  }
  require(tolvex::common::landed(file.save(*queue)), "what was read can be saved");
  require(tolvex::fuzzing::namesIn(path.parent_path()) == std::vector<std::string>{"store-transactions.json"},
          "a save leaves no temporary file");
  warnings.clear();
  const auto reread = file.load([&warnings](const std::string& line) { warnings.push_back(line); });
  require(reread && warnings.empty() && sameTransactions(reread->unfinished, queue->unfinished) &&
              sameTransactions(reread->purchases, queue->purchases) && reread->setAside == queue->setAside,
          "a saved queue reads back the same, its entries set aside included");
  return 0;
}
