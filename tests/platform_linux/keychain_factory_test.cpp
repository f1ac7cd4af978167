/*
 * Checks which store makeKeychainStore settles on when the session bus is absent, unreachable,
 * silent or served by a working Secret Service. Several tests run the factory in a helper process:
 * probeWithBus passes it a bus address, a fallback file and perhaps an application id, then parses
 * the lines it prints into a ProbeResult. SilentSecretService supplies a bus on which the factory
 * has to time out. The LinuxSecretServiceKeychain fixture guards the tests that need a real
 * service, and those use ids from uniqueAppId because they write to the keyring of whoever runs
 * them.
 */
#include "tolvex/linux/keychain_factory.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "scoped_env.h"
#include "test_files.h"
#include "tolvex/common/file_keychain_store.h"
#include "tolvex/common/keychain_backend.h"
#include "tolvex/linux/secret_service_keychain_store.h"

namespace tolvex::linux_host {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using tolvex::testing::PipedProcess;
using ::testing::HasSubstr;

// Searches PATH the way a shell would, one directory at a time: with "/a:/b" it tries "/a/name",
// then "/b/name". An unset PATH counts as empty, so nothing is found.
bool executableFound(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    // Without a colon left, substr(0, npos) takes the whole remainder, so the last directory is
    // tried too.
    if (::access((std::string(dirs.substr(0, colon)) + "/" + name).c_str(), X_OK) == 0) {
      return true;
    }
    // The last directory needs its own case: npos + 1 wraps to 0, and substr(0) would hand back
    // the same text and loop forever.
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return false;
}

// Turns a missing Secret Service from a skip into a failure. Only the exact value "1" counts;
// "true" or an unset variable leaves the skip in place.
bool secretServiceRequired() {
  const char* required = std::getenv("TOLVEX_REQUIRE_SECRET_SERVICE");
  return required != nullptr && std::string(required) == "1";
}

// The process id and a random number keep concurrent runs, and items left by an earlier run, out
// of each other's way in a shared keyring. The name only makes a leftover item traceable to its
// test.
std::string uniqueAppId(const std::string& name) {
  return fmt::format("org.tolvex.test.{}.{}.{}", name, ::getpid(), std::random_device{}());
}

// Runs the factory inside the test process, with the variable unset for as long as noBus lives.
// The single warning has to name the variable, so that a user can tell why the file was chosen.
TEST(LinuxKeychainFactory, WithoutASessionBusFallsBackToTheFileStore) {
  const ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  TempDir dir;
  const auto path = dir.path() / "keychain.json";
  std::vector<std::string> warnings;
  auto store =
      makeKeychainStore("org.tolvex.test", path, {}, [&](const std::string& line) { warnings.push_back(line); });
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(common::keychainBackendName(*store), "file");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_THAT(warnings[0], HasSubstr("DBUS_SESSION_BUS_ADDRESS"));
  ASSERT_TRUE(store->write("k", "v"));
  // Reading through a second store opened on the same path shows that the value reached the file
  // and was not just held in memory.
  EXPECT_EQ(common::FileKeychainStore(path).read("k"), "v");
}

// What one probe run printed. A field keeps its default when its line never came: uuid stays empty
// without an application id, and an empty backend matches neither expected name, so a probe that
// died early fails its test.
struct ProbeResult {
  std::string backend;
  std::vector<std::string> warnings;
  std::string uuid;
  bool libsecretLoaded = false;
};

// Runs the factory in a fresh process on the given bus address (none: no
// bus); with an application id it also reads or mints the device identifier.
ProbeResult probeWithBus(const std::optional<std::string>& busAddress, const std::filesystem::path& fallbackPath,
                         const std::optional<std::string>& appId = std::nullopt) {
  // The probe tells its modes apart by argument count: the path alone makes it use a fixed id with
  // no durable keys, while a second argument becomes the id and makes "uuid" durable.
  std::vector<std::string> argv{TOLVEX_KEYCHAIN_PROBE, fallbackPath.string()};
  if (appId) argv.push_back(*appId);
  PipedProcess probe(argv, {{"DBUS_SESSION_BUS_ADDRESS", busAddress}});
  ProbeResult result;
  // Past the factory's own deadlines, so only a hung factory runs out.
  constexpr double kPatience = 30;
  // The patience applies to each line, not to the whole run. The loop ends when no further line
  // comes, and whatever was parsed until then is returned.
  while (const auto line = probe.readLine(kPatience)) {
    if (line->starts_with("backend ")) {
      // The offsets here and below are the prefix lengths including the space: 8 for "backend "
      // and "warning ", 5 for "uuid ", 10 for "libsecret ". "backend file" thus leaves "file".
      result.backend = line->substr(8);
    } else if (line->starts_with("warning ")) {
      result.warnings.push_back(line->substr(8));
    } else if (line->starts_with("uuid ")) {
      result.uuid = line->substr(5);
    } else if (line->starts_with("libsecret ")) {
      result.libsecretLoaded = line->substr(10) == "yes";
    }
  }
  return result;
}

// For tests that need neither an identifier nor a prepared file. Passing two arguments selects the
// overload above, and dir stays in place until that call has returned its result.
ProbeResult probeWithBus(const std::string& busAddress) {
  const TempDir dir;
  return probeWithBus(busAddress, dir.path() / "keychain.json");
}

// A private bus whose Secret Service owns its name and never answers.
class SilentSecretService {
 public:
  // Start order matters: the bus first, since its printed address is what the service is given,
  // then the service. A constructor cannot report failure to the test, so each failed step leaves
  // address_ empty, which the tests assert on.
  SilentSecretService() {
    const auto config = dir_.path() / "bus.conf";
    // No service directories: nothing may be activated in the silent one's place.
    testing::writeFile(config,
                       fmt::format(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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
)",
                                   (dir_.path() / "bus").string()));
    // With --nofork the daemon stays the very process started here instead of a detached one, and
    // --print-address=1 puts its address on standard output, where readLine picks it up.
    bus_.emplace(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
    const auto address = bus_->readLine(10);
    if (!address) return;
    service_.emplace(std::vector<std::string>{TOLVEX_SILENT_SECRET_SERVICE},
                     std::map<std::string, std::optional<std::string>>{{"DBUS_SESSION_BUS_ADDRESS", *address}});
    // The address is published only after "ready". Handed out earlier, it could lead a probe to a
    // bus where nobody owns the service name yet, and the factory would fall back for a different
    // reason than silence.
    if (service_->readLine(10) == "ready") address_ = *address;
  }
  // None when the bus or the service did not start.
  [[nodiscard]] const std::optional<std::string>& address() const { return address_; }

 private:
  // Members are destroyed in reverse order, so the service goes before its bus, and the bus before
  // the directory holding its socket and configuration.
  TempDir dir_;
  std::optional<PipedProcess> bus_;
  std::optional<PipedProcess> service_;
  std::optional<std::string> address_;
};

// libsecret (with GIO and GLib) is loaded only once there is a bus to ask.
TEST(LinuxKeychainFactory, WithoutASessionBusLibsecretIsNeverLoaded) {
  const TempDir dir;
  // Passing an application id makes the probe read and store an identifier as well, and it reports
  // libsecret last. The check therefore covers using the store, not just choosing it.
  const auto result = probeWithBus(std::nullopt, dir.path() / "keychain.json", uniqueAppId("nobus"));
  EXPECT_EQ(result.backend, "file");
  EXPECT_FALSE(result.uuid.empty());
  EXPECT_FALSE(result.libsecretLoaded);
}

// Here an address is set but no socket exists behind it. The warning differs from the one for a
// missing variable, which the word "unavailable" pins down.
TEST(LinuxKeychainFactory, WithAnUnusableBusFallsBackToTheFileStore) {
  const auto result = probeWithBus("unix:path=/nonexistent/tolvex-test-bus");
  EXPECT_EQ(result.backend, "file");
  ASSERT_EQ(result.warnings.size(), 1U);
  EXPECT_THAT(result.warnings[0], HasSubstr("unavailable"));
}

// The factory must give up on its deadline rather than wait for D-Bus's own.
TEST(LinuxKeychainFactory, SilentSecretServiceFallsBackAfterTheDeadline) {
  if (!executableFound("dbus-daemon")) {
    GTEST_SKIP() << "no dbus-daemon here";
  }
  const SilentSecretService silent;
  // With dbus-daemon installed, a bus or service that fails to start is a failure and no longer a
  // reason to skip.
  ASSERT_TRUE(silent.address().has_value());
  const auto result = probeWithBus(*silent.address());
  EXPECT_EQ(result.backend, "file");
  ASSERT_EQ(result.warnings.size(), 1U);
  EXPECT_THAT(result.warnings[0], HasSubstr("did not answer"));
}

// The file stops in the middle of a JSON object and cannot be parsed. Exactly two warnings are
// allowed although the probe goes on to read and write the identifier, so later use must not
// repeat either one. Their order is left open.
TEST(LinuxKeychainFactory, ACorruptFallbackFileAndTheFallbackAreOneWarningEach) {
  const TempDir dir;
  const auto path = dir.path() / "keychain.json";
  testing::writeFile(path, "{\"uuid\": ");
  const auto result = probeWithBus(std::nullopt, path, uniqueAppId("corrupt"));
  EXPECT_EQ(result.backend, "file");
  ASSERT_EQ(result.warnings.size(), 2U);
  EXPECT_THAT(result.warnings, ::testing::Contains(HasSubstr(".corrupt-")));
  EXPECT_THAT(result.warnings, ::testing::Contains(HasSubstr("DBUS_SESSION_BUS_ADDRESS")));
}

// Runs its tests only where the factory really picks the Secret Service of the current session.
class LinuxSecretServiceKeychain : public ::testing::Test {
 protected:
  // Needs the variable to be set, as a null pointer cannot become a string. SetUp ensures it:
  // without a bus address the factory picks the file, and the test body does not run.
  static std::string keyringBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

  // Asks the factory itself whether the service is usable instead of repeating its checks. Both a
  // skip and a fatal failure in SetUp keep the test body from running. The last warning received
  // serves as the reason.
  void SetUp() override {
    TempDir dir;
    std::string reason;
    auto store = makeKeychainStore(uniqueAppId("probe"), dir.path() / "unused.json", {},
                                   [&](const std::string& line) { reason = line; });
    if (common::keychainBackendName(*store) == "secret-service") {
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
  // The NUL is appended as a character because one inside the literal would end the conversion to
  // std::string early. A store treating values as C strings would lose "after".
  const std::string awkward = std::string("line\nbreak \"quoted\" 비밀 and a NUL:") + '\0' + "after";
  EXPECT_EQ(store.read("missing"), std::nullopt);
  ASSERT_TRUE(store.write("token", "first"));
  // A second write under the same key has to replace the first. Had it added another item, the
  // single remove below would leave one behind, and the read after it would still find a value.
  ASSERT_TRUE(store.write("token", "second"));
  ASSERT_TRUE(store.write("awkward", awkward));
  EXPECT_EQ(store.read("token"), "second");
  EXPECT_EQ(store.read("awkward"), awkward);
  EXPECT_TRUE(store.remove("token"));
  EXPECT_TRUE(store.remove("awkward"));
  EXPECT_EQ(store.read("token"), std::nullopt);
  EXPECT_TRUE(store.remove("token"));  // a missing item counts as removed
}

// Both stores use the key "token", so only the application id separates them. The last read
// matters as much as the first: a remove that ignored the id would delete the other application's
// item.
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

// The device identifier must stay the same whichever backend each run
// picks: found in either store, copied to the one in use.
TEST_F(LinuxSecretServiceKeychain, DeviceIdentifierSurvivesEveryChangeOfBackend) {
  if (!executableFound("dbus-daemon")) {
    GTEST_SKIP() << "no dbus-daemon here";
  }
  const SilentSecretService silentService;
  ASSERT_TRUE(silentService.address().has_value());
  // The bus given to one run: none at all, the real session bus, or the silent one.
  enum class Bus { none, keyring, silent };
  struct Switch {
    std::string name;
    std::vector<Bus> runs;
  };
  // Each row is a chain of runs sharing one application id and one fallback file, as successive
  // starts of one installation would. The last row starts from the file and changes backend at
  // each step.
  const std::vector<Switch> switches{
      {"file, then the Secret Service", {Bus::none, Bus::keyring}},
      {"the Secret Service, then no bus", {Bus::keyring, Bus::none}},
      {"the Secret Service, then a silent one", {Bus::keyring, Bus::silent}},
      {"back and forth", {Bus::silent, Bus::keyring, Bus::none, Bus::keyring, Bus::silent}},
  };
  for (const auto& change : switches) {
    SCOPED_TRACE(change.name);
    const TempDir dir;
    const auto appId = uniqueAppId("switch");
    std::set<std::string> identifiers;
    for (const Bus bus : change.runs) {
      const auto address = bus == Bus::none      ? std::nullopt
                           : bus == Bus::keyring ? std::optional(keyringBus())
                                                 : silentService.address();
      const auto result = probeWithBus(address, dir.path() / "keychain.json", appId);
      EXPECT_EQ(result.backend, bus == Bus::keyring ? "secret-service" : "file");
      // The silent bus still loads libsecret, as the factory has to ask before it can give up;
      // only the run without a bus stays clear of it.
      EXPECT_EQ(result.libsecretLoaded, bus != Bus::none);
      EXPECT_EQ(result.warnings.size(), bus == Bus::keyring ? 0U : 1U);
      ASSERT_FALSE(result.uuid.empty());
      // A set drops repeats, so five runs that agree leave one entry, and a freshly minted
      // identifier in any run would make it two.
      identifiers.insert(result.uuid);
    }
    EXPECT_EQ(identifiers.size(), 1U);
    SecretServiceKeychainStore keyring(appId);
    // Every row has a keyring run, so the keyring must end up holding the identifier even where
    // the file had it first. Removing it leaves no test item in the user's keyring.
    EXPECT_EQ(keyring.read("uuid"), *identifiers.begin());
    EXPECT_TRUE(keyring.remove("uuid"));
  }
}

// Another application storing and deleting its items while the factory
// looks at the service must not send this one to the file.
TEST_F(LinuxSecretServiceKeychain, OtherApplicationsChangingItemsCauseNoFallback) {
  const auto neighbour = uniqueAppId("neighbour");
  {
    // The neighbour never stops by itself. The enclosing block destroys this object before the
    // cleanup, since a neighbour still running would write the items back.
    PipedProcess churn({TOLVEX_KEYCHAIN_PROBE, "--churn", neighbour});
    ASSERT_EQ(churn.readLine(30), "ready");
    const TempDir dir;
    constexpr int kProbes = 60;
    // A clash depends on timing, so one probe proves little; sixty give the factory many chances
    // to look while an item is vanishing.
    for (int i = 0; i < kProbes; ++i) {
      const auto result = probeWithBus(keyringBus(), dir.path() / "keychain.json");
      ASSERT_EQ(result.backend, "secret-service") << "probe " << i << ": " << ::testing::PrintToString(result.warnings);
    }
  }
  SecretServiceKeychainStore leftovers(neighbour);
  // The count and the "item" names must match those churn uses in the probe. Results are ignored
  // because the neighbour may have been stopped between a remove and the write that follows it.
  for (int i = 0; i < 40; ++i) {
    leftovers.remove(fmt::format("item{}", i));
  }
}

}  // namespace
}  // namespace tolvex::linux_host
