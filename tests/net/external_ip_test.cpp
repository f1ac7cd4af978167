#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "tolvex/TolvexSDK.h"
#include "net/TolvexNetwork.h"
#include "local_servers.h"
#include "sdk_fixture.h"
#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

namespace tolvex::testing {
namespace {

// The raw body the server sends and the address the device must hold afterwards.
struct AddressCase {
  const char* name;
  std::string body;
  std::string expected;
};

class ExternalIpTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ExternalIpTest, TakesTheAddressWithoutLineEnds) {
  ScriptedServer server([](const ReceivedRequest&) { return ScriptedServer::Answer{200, GetParam().body, "text/plain", {}}; });
  SdkFixture env({.baseURL = server.baseURL()});
  const auto device = TolvexSDK::getDevice();
  ASSERT_EQ(device->externalIpAddress(), "0.0.0.0");

  TolvexUtil::getExternalIpAddress();
  // An answer that must leave the default gets a second to do harm.
  const bool changes = GetParam().expected != "0.0.0.0";
  // For answers that keep the default the condition cannot come true, so pumpUntil is expected to
  // return false after one second. The others get up to 20 seconds and must return true.
  EXPECT_EQ(env.pumpUntil([&] { return device->externalIpAddress() != "0.0.0.0"; }, changes ? 20 : 1), changes);
  ASSERT_EQ(server.requests().size(), 1U);
  EXPECT_EQ(server.requests().front().method, "POST");
  EXPECT_EQ(server.requests().front().path, "/ip");
  EXPECT_EQ(device->externalIpAddress(), GetParam().expected);
  EXPECT_NE(TolvexLog::sharedManager().logText().find("[getExternalIpAddress] started..."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExternalIpTest,
                         ::testing::Values(AddressCase{"Address", "203.0.113.7\n", "203.0.113.7"},
                                           AddressCase{"BetweenLineEnds", "\n198.51.100.2\r\n",
                                                       "198.51.100.2"},
                                           AddressCase{"NotUtf8KeepsTheDefault", "\xff\xfe", "0.0.0.0"},
                                           AddressCase{"EmptyKeepsTheDefault", "\n", "0.0.0.0"}),
                         CaseName());

TEST(ExternalIpFailureTest, NoAnswerKeepsTheDefault) {
  SdkFixture env({.baseURL = "http://127.0.0.1:" + std::to_string(refusingPort())});
  bool failed = false;
  // The address does not change on a failure, so the observer supplies the event to wait for.
  TolvexNetwork::setNetworkErrorObserverForTesting([&] { failed = true; });
  TolvexUtil::getExternalIpAddress();
  ASSERT_TRUE(env.pumpUntil([&] { return failed; }));
  EXPECT_EQ(TolvexSDK::getDevice()->externalIpAddress(), "0.0.0.0");
}

}  // namespace
}  // namespace tolvex::testing
