#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_files.h"
#include "tolvex/store/transaction_queue_file.h"

namespace tolvex::store {
namespace {

using platform::PaymentTransaction;
using platform::TransactionState;
using ::testing::HasSubstr;
using ::testing::SizeIs;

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
  }
}

TransactionQueue sampleQueue() {
  TransactionQueue queue;
  queue.unfinished.push_back({"sbx-1", TransactionState::purchased, "gems", {'{', '}', 0, 0xff}, std::nullopt, 1772443800.5});
  queue.unfinished.push_back(
      {"sbx-2", TransactionState::failed, "gems", {}, platform::StoreError{2, "The payment was cancelled."}, 1772443801});
  queue.unfinished.push_back({"sbx-3", TransactionState::restored, "pass", {'r'}, std::nullopt, 1772443802});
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

TEST(TransactionQueueText, RefusesWhatItWouldNotHaveWritten) {
  constexpr const char* kEntry = R"("transactionIdentifier": "t", "productIdentifier": "p", "date": 1)";
  const std::string withState = std::string(R"({"version": 1, "purchases": [], "transactions": [{)") + kEntry;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{", "is not JSON"},
      {"[]", "is not a JSON object"},
      {R"({"transactions": [], "purchases": []})", "version"},
      {R"({"version": 2, "transactions": [], "purchases": []})", "version"},
      {R"({"version": 1, "purchases": []})", "\"transactions\""},
      {R"({"version": 1, "transactions": [], "purchases": {}})", "\"purchases\""},
      {withState + R"(, "state": 0, "receipt": "eA=="}]})", "\"state\""},
      {withState + R"(, "state": 4, "receipt": "eA=="}]})", "\"state\""},
      {withState + R"(, "state": "1", "receipt": "eA=="}]})", "\"state\""},
      {withState + R"(, "state": 1}]})", "\"receipt\""},
      {withState + R"(, "state": 1, "receipt": "e"}]})", "not Base64"},
      {withState + R"(, "state": 2}]})", "\"error\""},
      {withState + R"(, "state": 2, "error": {"code": "2", "description": "x"}}]})", "\"error\""},
      {std::string(R"({"version": 1, "purchases": [], "transactions": [{"transactionIdentifier": "", "productIdentifier": "p", "date": 1, "state": 2, "error": {"code": 2, "description": ""}}]})"),
       "\"transactionIdentifier\""},
      {std::string(R"({"version": 1, "purchases": [], "transactions": [{"transactionIdentifier": "t", "productIdentifier": "p", "state": 2, "error": {"code": 2, "description": ""}}]})"),
       "\"date\""},
      {std::string(R"({"version": 1, "transactions": [], "purchases": [{)") + kEntry + R"(, "receipt": "eA=="}, {)" +
           kEntry + R"(, "receipt": "eA=="}]})",
       "repeats the transaction t"},
  };
  for (const auto& [text, says] : cases) {
    SCOPED_TRACE(text);
    const QueueLoad loaded = parseTransactionQueue(text);
    EXPECT_FALSE(loaded.queue.has_value());
    EXPECT_THAT(loaded.problem, HasSubstr(says));
  }
}

class TransactionQueueFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> namesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    return names;
  }

  testing::TempDir dir_{"tolvex-queue"};
  std::filesystem::path path_ = dir_.path() / "store-transactions.json";
  TransactionQueueFile file_{path_};
  std::vector<std::string> warnings_;
  common::Warn warn_ = [this](const std::string& line) { warnings_.push_back(line); };
};

TEST_F(TransactionQueueFileTest, AMissingFileIsAnEmptyQueue) {
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->unfinished.empty());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(TransactionQueueFileTest, SavedQueuesLoadBackAndLeaveNoTemporaryFile) {
  ASSERT_TRUE(file_.save(sampleQueue()));
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  expectSame(queue->unfinished, sampleQueue().unfinished);
  EXPECT_EQ(namesInDir(), std::vector<std::string>{"store-transactions.json"});
  EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(TransactionQueueFileTest, AnUnusableFileIsKeptAsideWithAWarningAndTheQueueStartsEmpty) {
  const std::string damaged = R"({"version": 1, "transactions": [{"transactionIdentifier": "sbx-1")";
  testing::writeFile(path_, damaged);
  const auto queue = file_.load(warn_);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->unfinished.empty());
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr(path_.string()));
  EXPECT_THAT(warnings_[0], HasSubstr("is not JSON"));
  const auto names = namesInDir();
  ASSERT_THAT(names, SizeIs(1));
  EXPECT_THAT(names[0], HasSubstr("store-transactions.json.corrupt-"));
  EXPECT_EQ(testing::readFile(dir_.path() / names[0]), damaged);
}

}  // namespace
}  // namespace tolvex::store
