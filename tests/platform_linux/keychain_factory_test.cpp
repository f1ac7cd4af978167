#include "tolvex/linux/keychain_factory.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string_view>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "scoped_env.h"
#include "test_files.h"
#include "tolvex/linux/file_keychain_store.h"
#include "tolvex/linux/keychain_backend.h"
#include "tolvex/linux/secret_service_keychain_store.h"

namespace tolvex::linux_host {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using ::testing::HasSubstr;

bool executableFound(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    if (::access((std::string(dirs.substr(0, colon)) + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return false;
}

bool secretServiceRequired() {
  const char* required = std::getenv("TOLVEX_REQUIRE_SECRET_SERVICE");
  return required != nullptr && std::string(required) == "1";
}

std::string uniqueAppId(const std::string& name) {
  return fmt::format("org.tolvex.test.{}.{}.{}", name, ::getpid(), std::random_device{}());
}

TEST(LinuxKeychainFactory, WithoutASessionBusFallsBackToTheFileStore) {
  const ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  std::vector<std::string> warnings;
  auto store = makeKeychainStore("org.tolvex.test", path, [&](const std::string& line) { warnings.push_back(line); });
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(keychainBackendName(*store), "file");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_THAT(warnings[0], HasSubstr("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(store->write("k", "v"));
  EXPECT_EQ(FileKeychainStore(path).read("k"), "v");
}

struct ProbeResult {
  std::string backend;
  std::vector<std::string> warnings;
};

// Runs the factory in a fresh process on the given bus address.
ProbeResult probeWithBus(const std::string& busAddress) {
  const TempDir dir;
  testing::ChildProcess probe({TOLVEX_KEYCHAIN_PROBE, (dir.path() / "keychain.json").string()},
                              {{"DBUS_SESSION_BUS_ADDRESS", busAddress}});
  ProbeResult result;
  // Past the factory's own deadlines, so only a hung factory runs out.
  constexpr double kPatience = 30;
  while (const auto line = probe.readLine(kPatience)) {
    if (line->starts_with("backend ")) {
      result.backend = line->substr(8);
    } else if (line->starts_with("warning ")) {
      result.warnings.push_back(line->substr(8));
    }
  }
  return result;
}

TEST(LinuxKeychainFactory, WithAnUnusableBusFallsBackToTheFileStore) {
  const auto result = probeWithBus("unix:path=/nonexistent/tolvex-test-bus");
  EXPECT_EQ(result.backend, "file");
  ASSERT_EQ(result.warnings.size(), 1U);
  EXPECT_THAT(result.warnings[0], HasSubstr("unavailable"));
}

// A private bus whose Secret Service owns its name and never answers: the
// factory must give up on its deadline rather than wait for D-Bus's own.
TEST(LinuxKeychainFactory, SilentSecretServiceFallsBackAfterTheDeadline) {
  if (!executableFound("dbus-daemon")) {
    GTEST_SKIP() << "no dbus-daemon here";
  }
  const TempDir dir;
  const auto config = dir.path() / "bus.conf";
  // No service directories: nothing may be activated in the silent one's place.
  testing::writeFile(config, fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)", (dir.path() / "bus").string()));
  testing::ChildProcess bus({"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
  const auto address = bus.readLine(10);
  ASSERT_TRUE(address.has_value());
  testing::ChildProcess silent({TOLVEX_SILENT_SECRET_SERVICE}, {{"DBUS_SESSION_BUS_ADDRESS", *address}});
  ASSERT_EQ(silent.readLine(10), "ready");

  const auto result = probeWithBus(*address);
  EXPECT_EQ(result.backend, "file");
  ASSERT_EQ(result.warnings.size(), 1U);
  EXPECT_THAT(result.warnings[0], HasSubstr("did not answer"));
}

class LinuxSecretServiceKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    TempDir dir;
    std::string reason;
    auto store = makeKeychainStore(uniqueAppId("probe"), dir.path() / "unused.json",
                                   [&](const std::string& line) { reason = line; });
    if (keychainBackendName(*store) == "secret-service") {
      return;
    }
    if (secretServiceRequired()) {
      FAIL() << "TOLVEX_REQUIRE_SECRET_SERVICE=1 but the factory fell back: " << reason;
    }
    GTEST_SKIP() << "no usable Secret Service here: " << reason;
  }
};

TEST_F(LinuxSecretServiceKeychain, ItemsRoundTripAndRemove) {
  SecretServiceKeychainStore store(uniqueAppId("roundtrip"));
  const std::string awkward = std::string("line\nbreak \"quoted\" 비밀 and a NUL:") + '\0' + "after";
  EXPECT_EQ(store.read("missing"), std::nullopt);
  ASSERT_TRUE(store.write("token", "first"));
  ASSERT_TRUE(store.write("token", "second"));
  ASSERT_TRUE(store.write("awkward", awkward));
  EXPECT_EQ(store.read("token"), "second");
  EXPECT_EQ(store.read("awkward"), awkward);
  EXPECT_TRUE(store.remove("token"));
  EXPECT_TRUE(store.remove("awkward"));
  EXPECT_EQ(store.read("token"), std::nullopt);
  EXPECT_TRUE(store.remove("token"));  // a missing item counts as removed
}

TEST_F(LinuxSecretServiceKeychain, ApplicationsDoNotSeeEachOthersItems) {
  SecretServiceKeychainStore first(uniqueAppId("first"));
  SecretServiceKeychainStore second(uniqueAppId("second"));
  ASSERT_TRUE(first.write("token", "for first"));
  EXPECT_EQ(second.read("token"), std::nullopt);
  ASSERT_TRUE(second.write("token", "for second"));
  EXPECT_EQ(first.read("token"), "for first");
  EXPECT_TRUE(first.remove("token"));
  EXPECT_EQ(second.read("token"), "for second");
  EXPECT_TRUE(second.remove("token"));
}

}  // namespace
}  // namespace tolvex::linux_host
