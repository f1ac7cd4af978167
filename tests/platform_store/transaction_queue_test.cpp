#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "scratch_files.h"
#include "tolvex/store/transaction_queue_file.h"

namespace tolvex::store {
namespace {

using platform::PaymentTransaction;
using platform::TransactionState;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Lives in this namespace and not beside StoreError, so the templates of the test library would
// not find it. That is why the comparison below is written out inside EXPECT_TRUE.
bool operator==(const platform::StoreError& a, const platform::StoreError& b) {
  return a.code == b.code && a.localizedDescription == b.localizedDescription;
}

void expectSame(const std::vector<PaymentTransaction>& got, const std::vector<PaymentTransaction>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].transactionIdentifier, want[i].transactionIdentifier);
    EXPECT_EQ(got[i].transactionState, want[i].transactionState);
    EXPECT_EQ(got[i].productIdentifier, want[i].productIdentifier);
    EXPECT_EQ(got[i].transactionReceipt, want[i].transactionReceipt);
    EXPECT_EQ(got[i].error.has_value(), want[i].error.has_value());
    if (got[i].error && want[i].error) {
      EXPECT_TRUE(*got[i].error == *want[i].error);
    }
    EXPECT_DOUBLE_EQ(got[i].transactionDate, want[i].transactionDate);
    EXPECT_EQ(got[i].receiptAccepted, want[i].receiptAccepted);
  }
}

TransactionQueue sampleQueue() {
  TransactionQueue queue;
  queue.unfinished.push_back({"sbx-1", TransactionState::purchased, "gems", {'{', '}', 0, 0xff}, std::nullopt, 1772443800.5});
  queue.unfinished.push_back(
      {"sbx-2", TransactionState::failed, "gems", {}, platform::StoreError{2, "The payment was cancelled."}, 1772443801});
  queue.unfinished.push_back({"sbx-3", TransactionState::restored, "pass", {'r'}, std::nullopt, 1772443802});
  queue.unfinished.push_back({"sbx-4", TransactionState::purchased, "pass", {'a'}, std::nullopt, 1772443803, true});
  queue.purchases.push_back({"sbx-0", TransactionState::purchased, "pass", {'p'}, std::nullopt, 1772440000});
  return queue;
}

TEST(TransactionQueueText, ReadsBackWhatItWrote) {
  const TransactionQueue queue = sampleQueue();
  const QueueLoad loaded = parseTransactionQueue(serializeTransactionQueue(queue));
  ASSERT_TRUE(loaded.queue) << loaded.problem;
  expectSame(loaded.queue->unfinished, queue.unfinished);
  expectSame(loaded.queue->purchases, queue.purchases);
}

TEST(TransactionQueueText, AFileItCannotUseAsAWholeIsRefused) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{", "is not JSON"},
      {"[]", "is not a JSON object"},
      {R"({"transactions": [], "purchases": []})", "version"},
      {R"({"version": 0, "transactions": [], "purchases": []})", "version"},
      {R"({"version": "1", "transactions": [], "purchases": []})", "version"},
  };
  for (const auto& [text, says] : cases) {
    SCOPED_TRACE(text);
    const QueueLoad loaded = parseTransactionQueue(text);
    EXPECT_FALSE(loaded.queue.has_value());
    EXPECT_FALSE(loaded.laterVersion);
    EXPECT_THAT(loaded.problem, HasSubstr(says));
  }
  const QueueLoad later = parseTransactionQueue(R"({"version": 2, "transactions": [], "purchases": []})");
  EXPECT_FALSE(later.queue.has_value());
  EXPECT_TRUE(later.laterVersion) << "a later version's file is left to that version";
}

// One entry it would not have written is set aside alone, kept as it was;
// the paid entry beside it is still read.
TEST(TransactionQueueText, AnEntryItWouldNotHaveWrittenIsSetAsideAlone) {
  constexpr const char* kEntry = R"("transactionIdentifier": "t", "productIdentifier": "p", "date": 1)";
  constexpr const char* kPaid =
      R"({"transactionIdentifier": "paid", "productIdentifier": "p", "date": 1, "state": 1, "receipt": "eA=="})";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("{") + kEntry + R"(, "state": 0, "receipt": "eA=="})", "\"state\""},
      {std::string("{") + kEntry + R"(, "state": 4, "receipt": "eA=="})", "\"state\""},
      {std::string("{") + kEntry + R"(, "state": "1", "receipt": "eA=="})", "\"state\""},
      {std::string("{") + kEntry + R"(, "state": 1})", "\"receipt\""},
      {std::string("{") + kEntry + R"(, "state": 1, "receipt": "e"})", "not Base64"},
      {std::string("{") + kEntry + R"(, "state": 2})", "\"error\""},
      {std::string("{") + kEntry + R"(, "state": 2, "error": {"code": "2", "description": "x"}})", "\"error\""},
      {std::string("{") + kEntry + R"(, "state": 3, "receipt": "eA==", "receiptAccepted": true})", "\"receiptAccepted\""},
      {std::string("{") + kEntry + R"(, "state": 1, "receipt": "eA==", "receiptAccepted": 1})", "\"receiptAccepted\""},
      {R"({"transactionIdentifier": "", "productIdentifier": "p", "date": 1, "state": 2, "error": {"code": 2, "description": ""}})",
       "\"transactionIdentifier\""},
      {R"({"transactionIdentifier": "t", "productIdentifier": "p", "state": 2, "error": {"code": 2, "description": ""}})",
       "\"date\""},
      {"[1, 2]", "is not an object"},
      {kPaid, "repeats the transaction paid"},
  };
  for (const auto& [entryText, says] : cases) {
    SCOPED_TRACE(entryText);
    const std::string text =
        std::string(R"({"version": 1, "purchases": [], "transactions": [)") + kPaid + ", " + entryText + "]}";
    const QueueLoad loaded = parseTransactionQueue(text);
    ASSERT_TRUE(loaded.queue.has_value()) << loaded.problem;
    ASSERT_THAT(loaded.queue->unfinished, SizeIs(1));
    EXPECT_EQ(loaded.queue->unfinished[0].transactionIdentifier, "paid");
    ASSERT_THAT(loaded.entriesSetAside, SizeIs(1));
    EXPECT_THAT(loaded.entriesSetAside[0], HasSubstr(says));
    ASSERT_THAT(loaded.queue->setAside, SizeIs(1));
    EXPECT_EQ(loaded.queue->setAside[0]["list"], "transactions");
    EXPECT_EQ(loaded.queue->setAside[0]["entry"], nlohmann::json::parse(entryText));

    // Written back as it was, and read again without a new problem.
    const QueueLoad again = parseTransactionQueue(serializeTransactionQueue(*loaded.queue));
    ASSERT_TRUE(again.queue.has_value());
    EXPECT_THAT(again.entriesSetAside, ::testing::IsEmpty());
    EXPECT_EQ(again.queue->setAside, loaded.queue->setAside);
    EXPECT_THAT(again.queue->unfinished, SizeIs(1));
  }
}

TEST(TransactionQueueText, AListThatIsNotAnArrayIsSetAsideWholeAndAMissingOneIsEmpty) {
  const QueueLoad loaded = parseTransactionQueue(R"({"version": 1, "purchases": {"odd": true}})");
  ASSERT_TRUE(loaded.queue.has_value()) << loaded.problem;
  EXPECT_TRUE(loaded.queue->unfinished.empty());
  ASSERT_THAT(loaded.queue->setAside, SizeIs(1));
  EXPECT_EQ(loaded.queue->setAside[0]["entry"], nlohmann::json({{"odd", true}}));
}

class TransactionQueueFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> namesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
    return names;
  }

  testing::TempDir dir_{"tolvex-queue"};
  std::filesystem::path path_ = dir_.path() / "store-transactions.json";
  TransactionQueueFile file_{path_};
  std::vector<std::string> warnings_;
  common::Warn warn_ = [this](const std::string& line) { warnings_.push_back(line); };
};

// On a first start there is no file yet. That is normal, so it gives an empty queue and no
// warning.
TEST_F(TransactionQueueFileTest, AMissingFileIsAnEmptyQueue) {
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->unfinished.empty());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(TransactionQueueFileTest, SavedQueuesLoadBackAndLeaveNoTemporaryFile) {
  ASSERT_EQ(file_.save(sampleQueue()), common::FileReplacement::replaced);
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  expectSame(queue->unfinished, sampleQueue().unfinished);
  EXPECT_EQ(namesInDir(), std::vector<std::string>{"store-transactions.json"});
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
}

TEST_F(TransactionQueueFileTest, AnUnusableFileIsKeptAsideWithAWarningAndTheQueueStartsEmpty) {
  // Cut off inside an entry: even the transaction that can still be made out is not taken over.
  const std::string damaged = R"({"version": 1, "transactions": [{"transactionIdentifier": "sbx-1")";
  testing::writeFile(path_, damaged);
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->unfinished.empty());
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr(path_.string()));
  EXPECT_THAT(warnings_[0], HasSubstr("is not JSON"));
  const auto names = namesInDir();
  // One file means that the damaged one was renamed and not copied, so the next save finds its
  // path free.
  ASSERT_THAT(names, SizeIs(1));
  EXPECT_THAT(names[0], HasSubstr("store-transactions.json.corrupt-"));
  // The contents are unchanged, so the lost transactions can still be looked up by hand.
  EXPECT_EQ(testing::readFile(dir_.path() / names[0]), damaged);
}

TEST_F(TransactionQueueFileTest, AnEntrySetAsideIsSaidOnceAndKeptInTheFile) {
  const std::string text = R"({"version": 1, "purchases": [], "transactions": [
    {"transactionIdentifier": "paid", "productIdentifier": "p", "date": 1, "state": 1, "receipt": "eA=="},
    {"transactionIdentifier": "odd", "productIdentifier": "p", "date": 1, "state": 9}]})";
  testing::writeFile(path_, text);
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  ASSERT_THAT(queue->unfinished, SizeIs(1));
  EXPECT_EQ(queue->unfinished[0].transactionIdentifier, "paid");
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("\"transactions\" entry 1"));
  EXPECT_THAT(warnings_[0], HasSubstr("no longer delivered"));
  EXPECT_EQ(namesInDir(), std::vector<std::string>{"store-transactions.json"}) << "nothing set aside but the entry";
  const auto onDisk = nlohmann::json::parse(testing::readFile(path_));
  ASSERT_THAT(onDisk["setAside"], SizeIs(1));
  EXPECT_EQ(onDisk["setAside"][0]["entry"]["transactionIdentifier"], "odd");

  warnings_.clear();
  const auto again = file_.load(warn_);
  ASSERT_TRUE(again);
  EXPECT_THAT(warnings_, ::testing::IsEmpty());
  EXPECT_THAT(again->setAside, SizeIs(1));
}

TEST_F(TransactionQueueFileTest, AFileOfALaterVersionIsLeftAsItIs) {
  const std::string later = R"({"version": 2, "transactions": [{"what": "only version 2 knows"}]})";
  testing::writeFile(path_, later);
  EXPECT_FALSE(file_.load(warn_).has_value());
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("left as it is"));
  EXPECT_EQ(testing::readFile(path_), later);
  EXPECT_EQ(namesInDir(), std::vector<std::string>{"store-transactions.json"});
}

}  // namespace
}  // namespace tolvex::store
