// The desktop host's keychain as composed for the SDK: the device identifier
// outlives a change of backend between runs, the sign-in clients' secrets
// never reach the fallback file, and each fallback is one start-up warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "scratch_files.h"
#include "tolvex/desktop/desktop_host.h"
#include "tolvex/headless/headless_screen_host.h"
#include "tolvex/common/file_keychain_store.h"

namespace tolvex::desktop {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Requests are dropped and done is not called, so a host built on this reaches no network and gets
// no reply.
class NoHttp final : public platform::HttpExchange {
 public:
  void send(platform::HttpExchangeRequest /*request*/,
            std::function<void(const platform::HttpExchangeResponse&)> /*done*/) override {}
};

// Hosts started within one test share the directory and the application id, so starting one after
// another stands for successive runs of the same game. The bus variable decides which backend a
// run gets.
class DesktopHostKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because the pointer from getenv need not outlive an unsetenv. If the
    // variable was not set, bus_ stays empty and restoreBus leaves the environment alone.
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) bus_ = bus;
  }
  // A failed ASSERT can leave a test while the bus variable is unset. Restoring it here keeps that
  // from reaching the next test in the process.
  void TearDown() override { restoreBus(); }

  [[nodiscard]] std::filesystem::path keychainFile() const { return dir_.path() / "data" / "keychain.json"; }
  [[nodiscard]] std::filesystem::path preferencesFile() const { return dir_.path() / "config" / "preferences.json"; }

  [[nodiscard]] std::unique_ptr<DesktopHost> startHost() const {
    DesktopHost::Options options;
    options.appId = appId_;
    options.preferencesFile = preferencesFile();
    options.keychainFallbackFile = keychainFile();
    return std::make_unique<DesktopHost>(options, std::make_unique<headless::HeadlessScreenHost>(dir_.path()), nullptr,
                                         std::make_unique<NoHttp>());
  }
  // A run on a machine without a session bus: the host cannot reach the Secret Service.
  static void withoutBus() { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
  void restoreBus() const {
    if (bus_) ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->c_str(), 1);
  }
  // False, with the test skipped (or failed where one is required), when
  // this host has no Secret Service.
  static bool usesSecretService(const DesktopHost& host) {
    if (host.keychainBackend() == "secret-service") return true;
    // With the variable at exactly "1" a fallback is a failure, so a machine meant to have the
    // service cannot pass by skipping.
    const char* required = std::getenv("TOLVEX_REQUIRE_SECRET_SERVICE");
    if (required != nullptr && std::string(required) == "1") {
      ADD_FAILURE() << "TOLVEX_REQUIRE_SECRET_SERVICE=1 but the host fell back: "
                    << ::testing::PrintToString(host.startupWarnings());
    } else {
      // GTEST_SKIP returns without a value, which does not compile in a function returning bool,
      // so it sits in a lambda of its own. The caller still has to return when it gets false.
      [] { GTEST_SKIP() << "no usable Secret Service here"; }();
    }
    return false;
  }

  testing::TempDir dir_{"tolvex-desktop-test"};
  // The process id and a random number keep test runs apart in the session's shared Secret
  // Service. The value is fixed for the fixture's life, so later hosts of one test look under the
  // same id.
  std::string appId_ = fmt::format("org.tolvex.test.desktop.{}.{}", ::getpid(), std::random_device{}());
  std::optional<std::string> bus_;
};

TEST_F(DesktopHostKeychain, TheDeviceIdentifierAloneIsAlsoKeptInTheFallbackFile) {
  const auto host = startHost();
  if (!usesSecretService(*host)) return;
  auto& keychain = host->keychain();
  ASSERT_TRUE(keychain.write("uuid", "device-1"));
  ASSERT_TRUE(keychain.write("signin.google", R"({"accessToken": "secret"})"));
  ASSERT_TRUE(keychain.write("signin.facebook", R"({"accessToken": "secret"})"));
  // A second store on the same path reads what is really in the file, without going through the
  // host's keychain.
  common::FileKeychainStore file(keychainFile());
  EXPECT_EQ(file.read("uuid"), "device-1");
  EXPECT_EQ(file.read("signin.google"), std::nullopt);
  EXPECT_EQ(file.read("signin.facebook"), std::nullopt);
  EXPECT_TRUE(host->startupWarnings().empty());
  // Entries in the Secret Service outlive the temporary directory, so they are removed by hand.
  for (const auto* key : {"uuid", "signin.google", "signin.facebook"}) {
    EXPECT_TRUE(keychain.remove(key));
  }
}

// In one process: the bus check comes before GLib is touched, so a host
// without the variable never reaches the service.
TEST_F(DesktopHostKeychain, TheDeviceIdentifierSurvivesRunsOnEitherBackend) {
  // This host serves as a probe for the backend and is gone at the end of the statement, before
  // the bus variable changes.
  if (!usesSecretService(*startHost())) return;
  withoutBus();
  {
    // The block ends the run: the host is destroyed before the environment is switched for the
    // next one.
    const auto host = startHost();
    ASSERT_EQ(host->keychainBackend(), "file");
    ASSERT_TRUE(host->keychain().write("uuid", "minted-on-file"));
  }
  restoreBus();
  {
    const auto host = startHost();
    ASSERT_EQ(host->keychainBackend(), "secret-service");
    // The service was not given this value, as the write happened on the file backend. It has to
    // come over from the fallback file.
    EXPECT_EQ(host->keychain().read("uuid"), "minted-on-file");
    ASSERT_TRUE(host->keychain().write("signin.google", R"({"accessToken": "secret"})"));
  }
  withoutBus();
  {
    const auto host = startHost();
    EXPECT_EQ(host->keychain().read("uuid"), "minted-on-file");
    // The file run sees the identifier but not the sign-in secret, which was written while the
    // service was in use.
    EXPECT_EQ(host->keychain().read("signin.google"), std::nullopt);
  }
  restoreBus();
  // The last host is back on the service, so the removals below reach the entries stored there.
  const auto host = startHost();
  EXPECT_EQ(host->keychain().read("uuid"), "minted-on-file");
  EXPECT_TRUE(host->keychain().remove("uuid"));
  EXPECT_TRUE(host->keychain().remove("signin.google"));
}

TEST_F(DesktopHostKeychain, EachFallbackAndSetAsideFileIsOneStartupWarning) {
  std::filesystem::create_directories(keychainFile().parent_path());
  std::filesystem::create_directories(preferencesFile().parent_path());
  // Both files are cut-off JSON. The temporary streams close at the end of their statements, so
  // the text is on disk before the host starts.
  std::ofstream(keychainFile()) << R"({"uuid": "trunc)";
  std::ofstream(preferencesFile()) << "[1, 2";
  withoutBus();
  const auto host = startHost();
  const auto warnings = host->startupWarnings();
  // The three are the unreadable preferences, the keychain file set aside under a ".corrupt-"
  // name, and the missing bus.
  ASSERT_EQ(warnings.size(), 3U) << ::testing::PrintToString(warnings);
  EXPECT_THAT(warnings, Contains(HasSubstr(preferencesFile().string())));
  EXPECT_THAT(warnings, Contains(HasSubstr(keychainFile().string() + ".corrupt-")));
  EXPECT_THAT(warnings, Contains(HasSubstr("DBUS_SESSION_BUS_ADDRESS")));
  // Nothing is salvaged from the cut-off entry, and the count below shows that reading does not
  // add a warning.
  EXPECT_EQ(host->keychain().read("uuid"), std::nullopt);
  EXPECT_EQ(host->startupWarnings().size(), 3U);
}

}  // namespace
}  // namespace tolvex::desktop
