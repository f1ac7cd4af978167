// The desktop host with no browser that can open the sign-in page: the
// player hears of it at once, not when the sign-in times out.
#include <stdlib.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "scratch_files.h"
#include "tolvex/tolvex_bridge.h"
#include "tolvex/tolvex_host.h"

namespace {

using ::testing::HasSubstr;

std::string failedLogin;

void recordMessage(const char* /*object*/, const char* method, const char* text, void* /*context*/) {
  if (std::string(method) == "didFailedLogin") failedLogin = text;
}

std::string logText() {
  char* text = tolvex_host_log_text();
  std::string copy = text ? text : "";
  free(text);
  return copy;
}

TEST(DesktopBrowserFailure, AGoogleSignInWithoutABrowserFailsAtOnceSayingWhy) {
  const tolvex::testing::TempDir directory("tolvex-no-browser");
  // An opener that finds no application for the address, as xdg-open does on a machine without a browser.
  const auto bin = directory.path() / "bin";
  std::filesystem::create_directories(bin);
  tolvex::testing::writeFile(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  ASSERT_EQ(setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1), 0);
  const auto settings = directory.path() / "settings.json";
  tolvex::testing::writeFile(settings, R"({"dataDir": ")" + (directory.path() / "data").string() +
                                           R"(", "pushChannelURL": ""})");

  ASSERT_EQ(tolvex_host_start(settings.c_str(), 0), TOLVEX_HOST_STARTED) << logText();
  tolvex_host_set_message_handler(recordMessage, nullptr);
  iosSetGameRootViewController();
  iosInitSDK("10001", TOLVEX_MODE_ALPHA);
  const auto started = std::chrono::steady_clock::now();
  iosLogin(TOLVEX_PLATFORM_GOOGLE);
  for (int turn = 0; failedLogin.empty() && turn < 500; ++turn) tolvex_host_run_for(0.02);
  EXPECT_EQ(failedLogin, "-1002") << logText();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8)) << "well before the 25 s time-out";
  EXPECT_THAT(logText(), HasSubstr("no application handles the address"));
}

}  // namespace
