#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/TolvexPlatformAPI.h"
#include "billing/TolvexBilling.h"
#include "tolvex/TolvexTypes.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/store.h"

namespace tolvex::billing {

// The paid transactions of the store's queue, from the payment until the
// game has taken their outcome. A transaction stays unfinished in the queue
// until the service answers its receipt check for good; a check that decides
// nothing is tried again at the next sign-in, and while the game runs after
// a growing pause (5 s, doubled each time, at most 5 min). An accepted
// receipt is marked in the queue, and its transaction finished only once the
// game has taken didFinishedBilling 0, so that a kill before that tells the
// success again at the next start and one after it never does. Checks go
// one at a time, each with the player signed in at that moment.
class PurchaseChecks {
 public:
  static PurchaseChecks& shared();

  // A purchased transaction the store reported; the purchase record holds
  // what is known of its purchase (product, price, currency, receipt).
  void paid(const platform::PaymentTransaction& transaction);
  // A purchased transaction whose receipt the service accepted before.
  void accepted(const platform::PaymentTransaction& transaction);
  // Someone signed in: what waits is checked at once, and a success nobody
  // has taken yet is told again.
  void signedIn();

  // Forgets everything, as a new process would; for tests only.
  void resetForTesting();

 private:
  struct Waiting {
    platform::PaymentTransaction transaction;
    // What the purchase record said of it when the store reported it.
    TolvexBilling::Purchase purchase;
    int undecidedChecks = 0;
    double dueAt = 0;  // on the loop's clock
    bool failureRaised = false;

    [[nodiscard]] const std::string& identifier() const { return transaction.transactionIdentifier; }
  };

  PurchaseChecks() = default;
  void checkNext();
  void send(const Waiting& waiting);
  void answered(const std::string& transactionIdentifier, TolvexPlatformAPI::ReceiptVerdict verdict);
  void tellSuccess(const platform::PaymentTransaction& transaction);
  void taken(const platform::PaymentTransaction& transaction);
  void wakeAt(double dueAt);

  std::vector<Waiting> waiting_;
  std::optional<std::string> inFlight_;
  // Accepted, their success not taken: nobody answered the event.
  std::vector<platform::PaymentTransaction> untold_;
  // Accepted, their success passed on to the game and not yet taken.
  std::set<std::string> telling_;
  std::optional<platform::TimerId> timer_;
  // Moved on by a reset: answers and timers of before it find nothing to do.
  std::uint64_t generation_ = 0;
};

}  // namespace tolvex::billing
