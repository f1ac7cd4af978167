/*
 * Moves paid transactions through the receipt check and on to the game. paid stores a transaction
 * with a copy of its purchase record, checkNext sends the first one that is due, and answered acts
 * on the verdict: accepted leads to tellSuccess, refused finishes the transaction, undecided sets
 * a later time. Once a verdict is handled checkNext runs again, which keeps the line moving. The
 * generation number ties callbacks to the state they were made for.
 */
#include "billing/TolvexPurchaseChecks.h"

#include <algorithm>
#include <cmath>

#include "billing/TolvexBilling.h"
#include "billing/TolvexPurchaseParameters.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexRuntime.h"
#include "util/TolvexLog.h"

namespace tolvex::billing {
namespace {

using platform::PaymentTransaction;
using Verdict = TolvexPlatformAPI::ReceiptVerdict;

constexpr double kFirstPauseSeconds = 5;
constexpr double kLongestPauseSeconds = 300;

// Expects a count of at least 1. The first undecided check gives 5 * 2^0 = 5 s, the second 10 s,
// the sixth 160 s; the seventh would give 320 s and is held at 300 s.
double pauseAfter(int undecidedChecks) {
  return std::min(kLongestPauseSeconds, kFirstPauseSeconds * std::pow(2.0, undecidedChecks - 1));
}

platform::StoreClient& store() { return host().store(); }

// Puts a transaction's purchase into the record for the check that reads it,
// and the record back as it was after: it describes the last purchase
// started, which may be another one by now.
class RecordedFor {
 public:
  // The old record is copied in the initializer, before the body overwrites it.
  explicit RecordedFor(const TolvexBilling::Purchase& purchase) : saved_(TolvexBilling::sharedInstance().purchase()) {
    TolvexBilling::sharedInstance().setPurchase(purchase);
  }
  ~RecordedFor() { TolvexBilling::sharedInstance().setPurchase(saved_); }
  RecordedFor(const RecordedFor&) = delete;
  RecordedFor& operator=(const RecordedFor&) = delete;

 private:
  TolvexBilling::Purchase saved_;
};

void raiseFailure() { raiseEvent(&TolvexSDKDelegate::didFinishedBilling, kBillingFailed); }

}  // namespace

PurchaseChecks& PurchaseChecks::shared() {
  static PurchaseChecks* const instance = new PurchaseChecks();  // never destroyed
  return *instance;
}

void PurchaseChecks::paid(const PaymentTransaction& transaction) {
  // The same unfinished transaction may be reported again; a second entry would have its receipt
  // checked twice.
  if (std::ranges::find(waiting_, transaction.transactionIdentifier, &Waiting::identifier) != waiting_.end()) return;
  waiting_.push_back({transaction, TolvexBilling::sharedInstance().purchase()});
  checkNext();
}

void PurchaseChecks::accepted(const PaymentTransaction& transaction) { tellSuccess(transaction); }

void PurchaseChecks::signedIn() {
  // Zero cancels any pause left from an undecided check, so checkNext finds these entries due.
  for (Waiting& waiting : waiting_) waiting.dueAt = 0;
  checkNext();
  // A copy: telling may add to it again, or take from it.
  const auto untold = untold_;
  for (const PaymentTransaction& transaction : untold) tellSuccess(transaction);
}

void PurchaseChecks::resetForTesting() {
  waiting_.clear();
  inFlight_.reset();
  untold_.clear();
  telling_.clear();
  timer_.reset();
  ++generation_;
}

void PurchaseChecks::checkNext() {
  if (inFlight_ || waiting_.empty()) return;
  if (!playerSignedIn()) {
    TolvexLog::pushLog("[TolvexBilling] %d paid purchases wait for a sign-in to be checked",
                       static_cast<std::int32_t>(waiting_.size()));
    return;
  }
  const double now = host().runLoop().now();
  // Takes the first due entry in order of arrival, not the one overdue longest.
  const auto due = std::ranges::find_if(waiting_, [now](const Waiting& waiting) { return waiting.dueAt <= now; });
  if (due == waiting_.end()) {
    // Nothing is due, so one timer is set for the earliest entry: with the clock at 100 and due
    // times 130 and 110, it fires at 110.
    wakeAt(std::ranges::min_element(waiting_, {}, &Waiting::dueAt)->dueAt);
    return;
  }
  send(*due);
}

void PurchaseChecks::send(const Waiting& waiting) {
  // Copied because the entry may move within the vector, or be gone, by the time the answer comes.
  const std::string identifier = waiting.transaction.transactionIdentifier;
  inFlight_ = identifier;
  // Lasts until this method returns, which is long enough because checkReceipt reads the record
  // while it builds the request.
  const RecordedFor recorded(waiting.purchase);
  TolvexBilling::verifyItem([this, identifier, generation = generation_](Verdict verdict) {
    if (generation == generation_) answered(identifier, verdict);
  });
}

void PurchaseChecks::answered(const std::string& transactionIdentifier, Verdict verdict) {
  inFlight_.reset();
  const auto found = std::ranges::find(waiting_, transactionIdentifier, &Waiting::identifier);
  if (found == waiting_.end()) return;
  // Copied before the switch, since erasing the entry invalidates the iterator while the
  // transaction is still needed.
  const PaymentTransaction transaction = found->transaction;
  switch (verdict) {
    case Verdict::accepted: {
      waiting_.erase(found);
      TolvexLog::pushLog("[TolvexBilling] receipt accepted : %@", transactionIdentifier);
      // Marked before the game is told, so that after a kill in between the store reports the
      // transaction as accepted and it is not checked again. If marking fails, the success is told
      // all the same.
      if (!store().markReceiptAccepted(transaction)) {
        TolvexLog::pushLog("[TolvexBilling] the acceptance of %@ could not be recorded; a kill now checks it again",
                           transactionIdentifier);
      }
      tellSuccess(transaction);
      break;
    }
    case Verdict::refused: {
      // Read before the erase. A game that already heard of a failure when a check was undecided
      // is not told a second time.
      const bool failureRaised = found->failureRaised;
      waiting_.erase(found);
      TolvexLog::pushLog("[TolvexBilling] receipt refused for good : %@", transactionIdentifier);
      store().finishTransaction(transaction);
      if (!failureRaised) raiseFailure();
      break;
    }
    case Verdict::undecided: {
      found->undecidedChecks += 1;
      const double pause = pauseAfter(found->undecidedChecks);
      found->dueAt = host().runLoop().now() + pause;
      TolvexLog::pushLog("[TolvexBilling] receipt check undecided : %@; checked again in %d s or at the next sign-in",
                         transactionIdentifier, static_cast<std::int32_t>(pause));
      // The game hears of the failed attempt once; the success comes later.
      if (!std::exchange(found->failureRaised, true)) raiseFailure();
      break;
    }
  }
  checkNext();
}

void PurchaseChecks::tellSuccess(const PaymentTransaction& transaction) {
  const std::string& identifier = transaction.transactionIdentifier;
  // The success has been passed on and not yet taken, so telling it again would raise the event
  // twice.
  if (telling_.contains(identifier)) return;
  std::erase_if(untold_, [&identifier](const PaymentTransaction& untold) {
    return untold.transactionIdentifier == identifier;
  });
  // Entered before the event is raised, so that taken finds the entry even if the game takes the
  // success during the call.
  telling_.insert(identifier);
  const bool delivered = raiseTakenEvent(
      [this, transaction, generation = generation_] {
        if (generation == generation_) taken(transaction);
      },
      &TolvexSDKDelegate::didFinishedBilling, kBillingSucceeded);
  // Nobody received the event: the transaction stays unfinished and is kept for the next sign-in,
  // which tells it again.
  if (!delivered) {
    telling_.erase(identifier);
    untold_.push_back(transaction);
  }
}

void PurchaseChecks::taken(const PaymentTransaction& transaction) {
  telling_.erase(transaction.transactionIdentifier);
  TolvexLog::pushLog("[TolvexBilling] success taken by the game : %@", transaction.transactionIdentifier);
  store().finishTransaction(transaction);
}

void PurchaseChecks::wakeAt(double dueAt) {
  platform::RunLoop& loop = host().runLoop();
  // Replaces the earlier timer, so at most one is pending. A due time already past gives a delay
  // of 0.
  if (timer_) loop.cancel(*timer_);
  timer_ = loop.postAfter(std::max(0.0, dueAt - loop.now()), [this, generation = generation_] {
    if (generation != generation_) return;
    timer_.reset();
    checkNext();
  });
}

}  // namespace tolvex::billing
