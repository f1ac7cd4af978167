// What a login leaves on disk: the platform type written at most once, and
// no file at all when nothing changed.
#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login_flow_test.h"
#include "tolvex/platform/reachability.h"

namespace tolvex::flowtest {
namespace {

using headless::SignInOutcome;
using StorageTest = LoginFlowTest;

// Counts the times preferences.json in the folder is replaced (each atomic
// write renames a new file onto it).
class PreferencesReplacements {
 public:
  explicit PreferencesReplacements(const std::filesystem::path& dataDir)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dataDir.c_str(), IN_MOVED_TO) < 0) ADD_FAILURE() << "inotify";
  }
  ~PreferencesReplacements() { ::close(fd_); }
  PreferencesReplacements(const PreferencesReplacements&) = delete;
  PreferencesReplacements& operator=(const PreferencesReplacements&) = delete;

  // Replacements since the last call.
  int take() {
    int replaced = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && std::string(event->name) == "preferences.json") ++replaced;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return replaced;
  }

 private:
  int fd_;
};

TEST_F(StorageTest, AGuestLoginWritesThePlatformTypeOnceAndNothingWhenItIsUnchanged) {
  PreferencesReplacements replacements(dataDir());
  signInAsGuest();
  EXPECT_EQ(replacements.take(), 1) << "-1 at the start and 1000 at the end are one write";
  signInAsGuest();
  EXPECT_EQ(replacements.take(), 0) << "the file already holds 1000";
  EXPECT_EQ(cachedPlatformType(), "1000");

  signInWithFacebook(facebookToken(kFacebookUser));
  EXPECT_EQ(replacements.take(), 1);
  signInAsGuest();
  EXPECT_EQ(replacements.take(), 1);
  restart();
  EXPECT_EQ(cachedPlatformType(), "1000");
}

// A login that ends without a platform type of its own leaves -1 on disk, as
// if the reset at its start had been written at once.
TEST_F(StorageTest, ALoginThatEndsWithoutATypeLeavesMinusOneForTheNextStart) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::function<void(StorageTest&)> end;
    const char* event;
  };
  const std::vector<Case> cases{
      {"Facebook sign-in cancelled", kPlatformFacebook,
       [](StorageTest& test) { ASSERT_TRUE(test.host().facebookClient().finish(SignInOutcome::cancel, "")); },
       "didFailedLogin:-1002"},
      {"Google sign-in failed", kPlatformGooglePlus,
       [](StorageTest& test) { ASSERT_TRUE(test.host().googleClient().finish(SignInOutcome::error, {})); },
       "didFailedLogin:-1002"},
      {"guest without network", kPlatformGuest, nullptr, "didFailedLogin:-1000"},
      {"a type nothing signs in with", kPlatformGameCenter, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    initSDK(kServiceModeAlpha, tracingDelegate());
    TolvexSDK::applicationDidRegisterForRemoteNotificationsWithDeviceToken(kPushTokenBytes);
    trace.clear();
    signInAsGuest();
    host().setReachabilityStatus(c.type == kPlatformGuest ? platform::kNotReachable : platform::kReachableViaWiFi);
    ASSERT_EQ(TolvexSDK::Login(c.type), c.type);
    if (c.end) c.end(*this);
    if (c.event) {
      ASSERT_TRUE(waitForTrace(2));
      EXPECT_EQ(trace.back(), c.event);
    }
    restart();
    EXPECT_EQ(cachedPlatformType(), "-1");
  }
}

}  // namespace
}  // namespace tolvex::flowtest
