/*
 * Drives a sandbox store through product requests, payments, restarts and restores, with a fixed
 * clock, a simulated run loop and headless screens around it. A test usually opens the store with
 * start, calls it, pumps the loop so that queued work runs, and presses a button on the payment
 * sheet. It then checks what the observer, the warnings and the store's state show. The queue file
 * outlasts the store object, so a second start within a test plays the next run of the host on the
 * same data.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "scratch_files.h"
#include "tolvex/headless/headless_screen_host.h"
#include "tolvex/platform/base64.h"
#include "tolvex/store/sandbox_store.h"
#include "tolvex/store/store_receipt.h"
#include "tolvex/system/services.h"

namespace tolvex::store {
namespace {

using platform::PaymentTransaction;
using platform::TransactionState;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// The store signs with this key and verifyReceipt has to be given the same one.
constexpr const char* kKey = "receipt-key";
// The two products differ in what the sheet shows: the first has a title and the price "1200 KRW",
// the second has no title and the price "0.99 USD". Tests tell by these texts which payment a
// sheet belongs to.
constexpr const char* kCatalog = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW", "title": "100 gems"},
  {"identifier": "com.example.pass", "price": "0.99", "currency": "USD"}]})";

// Time stands still until a test changes now. The start value is 2026-03-02T09:30:00Z, and with an
// offset of 0 local time is the same as UTC.
class FixedClock final : public platform::WallClock {
 public:
  double now = 1772443800;
  double unixTime() const override { return now; }
  int utcOffsetSeconds(double) const override { return 0; }
};

// What the queue told it: "purchasing com.example.gems100", "restore finished"...
class RecordingObserver final : public platform::PaymentTransactionObserver {
 public:
  void paymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) override {
    for (const auto& transaction : transactions) {
      // Each update is kept twice: as a short text, for checks of the order, and as a full copy,
      // for its receipt, error and identifier.
      events.push_back(std::string(platform::transactionStateName(transaction.transactionState)) + " " +
                       transaction.productIdentifier);
      updates.push_back(transaction);
    }
  }
  void paymentQueueRestoreCompletedTransactionsFailedWithError(const platform::StoreError& error) override {
    events.push_back("restore failed " + std::to_string(error.code));
  }
  void paymentQueueRestoreCompletedTransactionsFinished() override { events.push_back("restore finished"); }

  // Searches from the newest update back, so of two failures the later one is found; null if there
  // was none. The pointer leads into updates and may dangle after the next update or once the
  // observer is emptied, so a test that goes on from there takes a copy.
  [[nodiscard]] const PaymentTransaction* last(TransactionState state) const {
    for (auto it = updates.rbegin(); it != updates.rend(); ++it) {
      if (it->transactionState == state) return &*it;
    }
    return nullptr;
  }

  std::vector<std::string> events;
  std::vector<PaymentTransaction> updates;
};

// Both fields stay empty until the answer comes, which tells "not answered yet" from an answer
// without products. The store is given the address of the request and answers later, so the object
// has to live until the loop has been pumped.
class RecordingRequest final : public platform::ProductsRequestDelegate {
 public:
  void productsRequestDidReceiveResponse(const platform::ProductsResponse& answer) override { response = answer; }
  void requestDidFailWithError(const platform::StoreError& failure) override { error = failure; }
  std::optional<platform::ProductsResponse> response;
  std::optional<platform::StoreError> error;
};

class SandboxStoreTest : public ::testing::Test {
 protected:
  SandboxStoreTest() { testing::writeFile(catalogFile_, kCatalog); }
  // The store uses the loop, the clock, the screens and the observer of this fixture, so it goes
  // while they are all still there.
  ~SandboxStoreTest() override { store_.reset(); }

  // Returned by value, so a test can spoil one field, such as the receipt key, and leave the
  // others as they are.
  SandboxStore::Settings settings() const { return {catalogFile_, kKey, queueFile_, "org.tolvex.test"}; }
  // A new process on the same data folder: the old store is gone first.
  SandboxStore& start(SandboxStore::Settings settings) {
    store_.reset();
    // Afterwards the list holds only what the new store warns of. The observer is not emptied
    // here: a test that wants only the new store's updates has to reset it before calling start.
    warnings_.clear();
    // The root screen is handed over as a function and not as a pointer, so a store that is
    // already running sees a later change of root_.
    store_ = std::make_unique<SandboxStore>(
        std::move(settings), SandboxStore::Services{loop_, clock_, screens_, [this] { return root_; }},
        [this](const std::string& line) { warnings_.push_back(line); });
    store_->addTransactionObserver(&observer_);
    // Transactions left in the queue file are delivered on the loop, so they have reached the
    // observer by the time start returns. The returned reference ends with the next start.
    pump();
    return *store_;
  }
  SandboxStore& start() { return start(settings()); }

  // Several turns, so that work which one turn puts on the loop is also done before the call
  // returns.
  void pump() {
    for (int turn = 0; turn < 4; ++turn) loop_.tick();
  }
  // Gets the product from the store as a game would. If the request fails or finds nothing, the
  // result has only the identifier, so a payment can still be tried. The request is a local, which
  // is enough because the pump comes before the return.
  platform::StoreProduct product(const std::string& identifier) {
    RecordingRequest request;
    store_->startProductsRequest({identifier}, &request);
    pump();
    return request.response && !request.response->products.empty() ? request.response->products.front()
                                                                     : platform::StoreProduct{identifier, "", "", ""};
  }
  // Null when no payment sheet is up, which is how tests see that it has closed.
  std::shared_ptr<headless::HeadlessScreen> sheet() const { return screens_.findPresented("StorePayment"); }
  // False when there is no sheet or the sheet does not take the action. The local pointer keeps
  // the screen alive while its own button closes it, and the pump lets the outcome reach the
  // observer and the next payment's sheet open.
  bool press(const std::string& action) {
    const auto shown = sheet();
    const bool pressed = shown && shown->press(action);
    pump();
    return pressed;
  }

  // The order of the members matters: the file paths need the folder, the screens need the loop
  // and the root needs the screens. They are destroyed in reverse, so the folder goes last.
  testing::TempDir dir_{"tolvex-store"};
  std::filesystem::path catalogFile_ = dir_.path() / "catalog.json";
  std::filesystem::path queueFile_ = dir_.path() / "data" / "store-transactions.json";
  system::RunLoop loop_{system::RunLoop::ClockMode::simulated};
  FixedClock clock_;
  headless::HeadlessScreenHost screens_{TOLVEX_RESOURCES_DIR, &loop_};
  std::shared_ptr<headless::HeadlessScreen> root_ = screens_.makeBareScreen("GameRoot");
  RecordingObserver observer_;
  std::vector<std::string> warnings_;
  std::unique_ptr<SandboxStore> store_;
};

TEST_F(SandboxStoreTest, AnswersProductRequestsFromTheCatalogOnTheLoop) {
  SandboxStore& store = start();
  EXPECT_TRUE(store.canMakePayments());
  EXPECT_THAT(warnings_, IsEmpty());
  RecordingRequest request;
  // One identifier is in the catalog and one is not: the unknown one is listed as invalid and does
  // not fail the request for the other.
  store.startProductsRequest({"com.example.pass", "com.example.gold"}, &request);
  EXPECT_FALSE(request.response.has_value()) << "answered inside the call";
  pump();
  ASSERT_TRUE(request.response);
  ASSERT_THAT(request.response->products, SizeIs(1));
  EXPECT_EQ(request.response->products[0].price, "0.99");
  EXPECT_EQ(request.response->products[0].currencyCode, "USD");
  EXPECT_THAT(request.response->invalidProductIdentifiers, ElementsAre("com.example.gold"));
}

TEST_F(SandboxStoreTest, WithoutAUsableCatalogProductRequestsFailWithItsProblem) {
  // The malformed catalog has a product without price and currency. The missing one has an empty
  // text here, so its file is never written. Either way the file's path has to appear in the
  // warning at the start and in the error of each request.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"malformed", R"({"products": [{"identifier": "a"}]})"}, {"missing", ""}}) {
    SCOPED_TRACE(name);
    SandboxStore::Settings broken = settings();
    broken.catalogFile = dir_.path() / (name + ".json");
    if (!text.empty()) testing::writeFile(broken.catalogFile, text);
    SandboxStore& store = start(broken);
    ASSERT_THAT(warnings_, SizeIs(1));
    EXPECT_THAT(warnings_[0], HasSubstr(broken.catalogFile.string()));
    RecordingRequest request;
    store.startProductsRequest({"com.example.pass"}, &request);
    pump();
    EXPECT_FALSE(request.response.has_value());
    ASSERT_TRUE(request.error);
    EXPECT_THAT(request.error->localizedDescription, HasSubstr(broken.catalogFile.string()));
  }
}

TEST_F(SandboxStoreTest, AConfirmedPaymentIsPurchasedWithAReceiptSignedForItsProduct) {
  SandboxStore& store = start();
  store.addPayment(product("com.example.gems100"));
  pump();
  EXPECT_THAT(observer_.events, ElementsAre("purchasing com.example.gems100"));
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->text("labelProduct"), "100 gems");
  EXPECT_EQ(sheet()->text("labelPrice"), "1200 KRW");
  // The time moves on while the sheet is open, so the receipt shows which moment it takes:
  // 09:30:00 plus 30 seconds gives 09:30:30, the time of the press and not of addPayment.
  clock_.now += 30;
  ASSERT_TRUE(press("pushBuy:"));
  EXPECT_FALSE(sheet()) << "the sheet closes on the user's choice";
  EXPECT_THAT(observer_.events, ElementsAre("purchasing com.example.gems100", "purchased com.example.gems100"));

  const PaymentTransaction* purchased = observer_.last(TransactionState::purchased);
  ASSERT_NE(purchased, nullptr);
  const ReceiptCheck check = verifyReceipt(purchased->transactionReceipt, kKey);
  ASSERT_TRUE(check.payload) << check.problem;
  EXPECT_EQ(check.payload->transactionIdentifier, purchased->transactionIdentifier);
  EXPECT_EQ(check.payload->productIdentifier, "com.example.gems100");
  EXPECT_EQ(check.payload->price, "1200");
  EXPECT_EQ(check.payload->currency, "KRW");
  EXPECT_EQ(check.payload->purchaseDate, "2026-03-02T09:30:30Z");
  EXPECT_EQ(check.payload->application, "org.tolvex.test");
  // A purchase stays in the queue and in its file until it is finished; this is what lets a later
  // start deliver it again.
  EXPECT_THAT(store.transactions(), SizeIs(1));
  EXPECT_THAT(testing::readFile(queueFile_), HasSubstr(purchased->transactionIdentifier));
}

TEST_F(SandboxStoreTest, ACancelledPaymentFailsWithTheUserCancelCode) {
  SandboxStore& store = start();
  store.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushCancel:"));
  const PaymentTransaction* failed = observer_.last(TransactionState::failed);
  ASSERT_NE(failed, nullptr);
  // A cancelled payment still reaches the observer as a transaction. Its error code sets it apart
  // from other failures, and it has no receipt.
  ASSERT_TRUE(failed->error);
  EXPECT_EQ(failed->error->code, platform::kStoreErrorPaymentCancelled);
  EXPECT_TRUE(failed->transactionReceipt.empty());
}

TEST_F(SandboxStoreTest, AFailureAskedForTakesTheNextConfirmedPaymentOnly) {
  SandboxStore& store = start();
  // The failure is set up before any payment exists and waits, visible in the state, for the next
  // one confirmed. That payment uses it up, so the second purchase below goes through.
  store.failNextPayment({3, ""});
  EXPECT_EQ(store.state()["failNextPayment"]["code"], 3);
  store.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  const PaymentTransaction* failed = observer_.last(TransactionState::failed);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error->code, 3);
  // An empty description is passed on as it is, without a text put in its place.
  EXPECT_EQ(failed->error->localizedDescription, "");
  store.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  EXPECT_NE(observer_.last(TransactionState::purchased), nullptr);
}

TEST_F(SandboxStoreTest, PaymentsWaitForTheSheetOneAfterAnother) {
  SandboxStore& store = start();
  store.addPayment(product("com.example.gems100"));
  store.addPayment(product("com.example.pass"));
  pump();
  // Both payments are already reported as purchasing, but only the first has a sheet. Deciding it
  // makes room for the second, whose sheet is up when press returns.
  ASSERT_THAT(screens_.presentedScreens(), SizeIs(1));
  EXPECT_EQ(sheet()->text("labelProduct"), "100 gems");
  ASSERT_TRUE(press("pushCancel:"));
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->text("labelPrice"), "0.99 USD");
  ASSERT_TRUE(press("pushBuy:"));
  EXPECT_THAT(observer_.events, ElementsAre("purchasing com.example.gems100", "purchasing com.example.pass",
                                            "failed com.example.gems100", "purchased com.example.pass"));
}

// The sheet goes over what the game shows. When that goes (a banner's timer
// closing it), the sheet goes along, then comes back over what is shown now,
// as a system sheet stays: the player still decides. Only a sheet that has
// nothing left to come back on cancels its payment.
TEST_F(SandboxStoreTest, ASheetTakenAlongByTheScreenBelowItComesBackForThePlayerToDecide) {
  SandboxStore& store = start();
  const auto cover = screens_.makeBareScreen("Cover");
  screens_.present(root_, cover, false);
  store.addPayment(product("com.example.gems100"));
  pump();
  ASSERT_TRUE(sheet());
  EXPECT_EQ(screens_.presentedBy(cover), sheet());
  // The root presents the cover and the cover presents the sheet, so this call takes both away.
  // The pump lets the store present the sheet once more, now over the root, with no failure
  // reported in between.
  screens_.dismissPresented(root_, false);
  pump();
  ASSERT_TRUE(sheet()) << "the payment still waits for the player";
  EXPECT_EQ(screens_.presentedBy(root_), sheet());
  EXPECT_EQ(observer_.last(TransactionState::failed), nullptr);
  ASSERT_TRUE(press("pushBuy:"));
  EXPECT_THAT(observer_.events, ElementsAre("purchasing com.example.gems100", "purchased com.example.gems100"));
}

TEST_F(SandboxStoreTest, ASheetWithNothingToComeBackOnCancelsItsPayment) {
  SandboxStore& store = start();
  store.addPayment(product("com.example.gems100"));
  pump();
  ASSERT_TRUE(sheet());
  // With root_ null the store's lookup finds no screen to present on. The old root is kept in
  // gone, as it is needed for the dismissal and is put back for the second payment.
  const auto gone = std::exchange(root_, nullptr);
  screens_.dismissPresented(gone, false);
  pump();
  const PaymentTransaction* failed = observer_.last(TransactionState::failed);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error->code, platform::kStoreErrorPaymentCancelled);
  root_ = gone;
  store.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(sheet()) << "the next payment has a sheet of its own";
  EXPECT_EQ(screens_.presentedBy(root_), sheet());
}

TEST_F(SandboxStoreTest, WithoutAReceiptKeyNoPaymentIsTaken) {
  SandboxStore::Settings noKey = settings();
  // A catalog without a key counts as an incomplete setup and is warned of, unlike settings that
  // have neither.
  noKey.receiptKey.clear();
  SandboxStore& store = start(noKey);
  EXPECT_FALSE(store.canMakePayments());
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("storeReceiptKey"));
  store.addPayment(product("com.example.pass"));
  pump();
  // The payment is turned down before the user is asked, yet the observer still gets a failed
  // transaction with a code of its own.
  EXPECT_FALSE(sheet());
  const PaymentTransaction* failed = observer_.last(TransactionState::failed);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error->code, platform::kStoreErrorPaymentNotAllowed);
}

TEST_F(SandboxStoreTest, AHostWithoutAStoreSetsNothingAndWarnsOfNothing) {
  SandboxStore& store = start(SandboxStore::Settings{{}, {}, queueFile_, "org.tolvex.test"});
  EXPECT_FALSE(store.canMakePayments());
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(SandboxStoreTest, APaymentNotFinishedIsDeliveredAgainAtTheNextStartUntilFinished) {
  start().addPayment(product("com.example.gems100"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  // A copy, because the observer is emptied below and the pointer from last would then lead
  // nowhere.
  const PaymentTransaction paid = *observer_.last(TransactionState::purchased);

  observer_ = RecordingObserver();
  SandboxStore& next = start();
  ASSERT_THAT(observer_.updates, SizeIs(1));
  EXPECT_EQ(observer_.updates[0].transactionIdentifier, paid.transactionIdentifier);
  EXPECT_EQ(observer_.updates[0].transactionState, TransactionState::purchased);
  EXPECT_EQ(observer_.updates[0].transactionReceipt, paid.transactionReceipt);
  // An observer added again is already told; another one is told too.
  next.addTransactionObserver(&observer_);
  RecordingObserver other;
  next.addTransactionObserver(&other);
  pump();
  EXPECT_THAT(observer_.updates, SizeIs(1));
  EXPECT_THAT(other.updates, SizeIs(1));
  // This observer ends with the test body while the fixture's store lives on, so the store must no
  // longer hold its address.
  next.removeTransactionObserver(&other);

  next.finishTransaction(paid);
  EXPECT_THAT(next.transactions(), IsEmpty());
  observer_ = RecordingObserver();
  // Finishing also took the transaction out of the file, so a third store finds nothing to
  // deliver.
  start();
  EXPECT_THAT(observer_.updates, IsEmpty());
}

// The service's acceptance outlives the process: the transaction comes
// again marked until it is finished, and then never again.
TEST_F(SandboxStoreTest, AnAcceptedReceiptIsMarkedInTheQueueUntilTheTransactionIsFinished) {
  start().addPayment(product("com.example.gems100"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  const PaymentTransaction paid = *observer_.last(TransactionState::purchased);
  EXPECT_FALSE(paid.receiptAccepted);
  EXPECT_TRUE(store_->markReceiptAccepted(paid));
  EXPECT_TRUE(store_->markReceiptAccepted(paid)) << "marking twice is marking once";
  // The mark is in the store's queue; the copy in paid was taken earlier and still says false.
  EXPECT_EQ(store_->state()["transactions"][0]["receiptAccepted"], true);

  observer_ = RecordingObserver();
  SandboxStore& next = start();
  ASSERT_THAT(observer_.updates, SizeIs(1));
  EXPECT_EQ(observer_.updates[0].transactionIdentifier, paid.transactionIdentifier);
  EXPECT_TRUE(observer_.updates[0].receiptAccepted);
  EXPECT_EQ(observer_.updates[0].transactionReceipt, paid.transactionReceipt);

  next.finishTransaction(observer_.updates[0]);
  EXPECT_FALSE(next.markReceiptAccepted(paid)) << "no longer in the queue";
  observer_ = RecordingObserver();
  // A finished purchase has left the queue but is still known to a new store, which can restore
  // it. The restored transaction has to be accepted anew, so the old mark does not come back with
  // it.
  start().restoreCompletedTransactions();
  pump();
  ASSERT_THAT(observer_.updates, SizeIs(1));
  EXPECT_EQ(observer_.updates[0].transactionState, TransactionState::restored);
  EXPECT_FALSE(observer_.updates[0].receiptAccepted);
}

TEST_F(SandboxStoreTest, OnlyAPurchaseIsMarkedAccepted) {
  start().addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushCancel:"));
  EXPECT_FALSE(store_->markReceiptAccepted(*observer_.last(TransactionState::failed)));
  // This one has the right state but an identifier the queue does not know; the cancelled payment
  // above was in the queue but is no purchase. Either is enough to refuse the mark.
  PaymentTransaction unknown;
  unknown.transactionIdentifier = "sbx-unknown";
  unknown.transactionState = TransactionState::purchased;
  EXPECT_FALSE(store_->markReceiptAccepted(unknown));
}

// As the SDK does: each transaction is finished while the observer is told of it.
class FinishingObserver final : public platform::PaymentTransactionObserver {
 public:
  explicit FinishingObserver(platform::StoreClient& store) : store_(store) {}
  void paymentQueueUpdatedTransactions(const std::vector<PaymentTransaction>& transactions) override {
    for (const auto& transaction : transactions) {
      std::string entry = transaction.productIdentifier;
      // Only a failed transaction gets a code after its product: "com.example.pass 2" is the
      // payment cancelled on the sheet.
      if (transaction.error) entry.append(" ").append(std::to_string(transaction.error->code));
      seen.push_back(std::move(entry));
      // This changes the queue while the store is still telling of it, so a store that walked its
      // live queue could skip the next transaction.
      store_.finishTransaction(transaction);
    }
  }
  void paymentQueueRestoreCompletedTransactionsFailedWithError(const platform::StoreError&) override {}
  void paymentQueueRestoreCompletedTransactionsFinished() override {}
  std::vector<std::string> seen;

 private:
  platform::StoreClient& store_;
};

TEST_F(SandboxStoreTest, AnObserverFinishingWhatItIsToldOfIsToldOfEveryTransaction) {
  SandboxStore& first = start();
  first.addPayment(product("com.example.gems100"));
  first.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  ASSERT_TRUE(press("pushCancel:"));
  SandboxStore& next = start();
  // The recording observer finishes nothing, so both transactions are still queued for the
  // finishing one.
  next.removeTransactionObserver(&observer_);
  FinishingObserver finishing(next);
  next.addTransactionObserver(&finishing);
  pump();
  EXPECT_THAT(finishing.seen, ElementsAre("com.example.gems100", "com.example.pass 2"));
  EXPECT_THAT(next.transactions(), IsEmpty());
  next.removeTransactionObserver(&finishing);
}

TEST_F(SandboxStoreTest, ARestoreDeliversThePurchasesFinishedBefore) {
  SandboxStore& store = start();
  store.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  const PaymentTransaction paid = *observer_.last(TransactionState::purchased);
  store.finishTransaction(paid);
  observer_ = RecordingObserver();
  store.restoreCompletedTransactions();
  pump();
  EXPECT_THAT(observer_.events, ElementsAre("restored com.example.pass", "restore finished"));
  EXPECT_EQ(observer_.updates[0].transactionReceipt, paid.transactionReceipt);

  SandboxStore::Settings noKey = settings();
  noKey.receiptKey.clear();
  start(noKey).restoreCompletedTransactions();
  // Emptied between the call and the pump: what start delivered is dropped, while the failure,
  // which comes only from the loop, is still recorded.
  observer_ = RecordingObserver();
  pump();
  EXPECT_THAT(observer_.events, ElementsAre("restore failed 4"));
}

TEST_F(SandboxStoreTest, ADamagedQueueIsSetAsideAndTheStoreGoesOn) {
  // JSON that breaks off in the middle of a name. The store warns once, saying under which name
  // the damaged file was kept, and then takes payments as usual.
  testing::writeFile(queueFile_, "{\"version\": 1, \"transac");
  SandboxStore& store = start();
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("kept as"));
  EXPECT_TRUE(store.canMakePayments());
  store.addPayment(product("com.example.pass"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  EXPECT_NE(observer_.last(TransactionState::purchased), nullptr);
}

TEST_F(SandboxStoreTest, WithoutItsPaymentSheetAPaymentFails) {
  // This host takes its resources from the test's folder, which has no payment sheet in it, so the
  // store cannot show one.
  headless::HeadlessScreenHost bare{dir_.path(), &loop_};
  // Built by hand, as start would tie the store to screens_. The null in place of the warning
  // function means that nobody listens to warnings.
  store_ = std::make_unique<SandboxStore>(
      settings(), SandboxStore::Services{loop_, clock_, bare, [this] { return root_; }}, nullptr);
  store_->addTransactionObserver(&observer_);
  store_->addPayment(product("com.example.pass"));
  pump();
  const PaymentTransaction* failed = observer_.last(TransactionState::failed);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error->code, platform::kStoreErrorUnknown);
  EXPECT_THAT(failed->error->localizedDescription, HasSubstr("payment sheet"));
  store_.reset();  // before the screen host it uses
}

TEST_F(SandboxStoreTest, TheStateShowsTheQueueButNeverAReceipt) {
  SandboxStore& store = start();
  store.addPayment(product("com.example.gems100"));
  pump();
  ASSERT_TRUE(press("pushBuy:"));
  const auto state = store.state();
  EXPECT_EQ(state["canMakePayments"], true);
  // The catalog appears as its number of products, the two in kCatalog.
  EXPECT_EQ(state["catalog"], 2);
  ASSERT_THAT(state["transactions"], SizeIs(1));
  EXPECT_EQ(state["transactions"][0]["state"], "purchased");
  // A receipt would stand in JSON as text, so its base64 form is looked for, along with the word
  // "signature" in case the parts were written out.
  const std::string receipt = platform::base64Encode(observer_.last(TransactionState::purchased)->transactionReceipt);
  EXPECT_THAT(state.dump(), Not(HasSubstr("signature")));
  EXPECT_THAT(state.dump(), Not(HasSubstr(receipt)));
}

}  // namespace
}  // namespace tolvex::store
