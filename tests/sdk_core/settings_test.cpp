// The settings file: what a first program needs of it, and what the sandbox
// prints for a game to point at it.
#include "tolvex/TolvexSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "sandbox_process.h"

namespace {

// Settings that name only a data folder must parse, and the fields left out must stay empty
// instead of being given a made-up value.
TEST(Settings, AGameWithoutAnyNeedsNoFileAndKeepsItsOwnApplicationId) {
  std::string error;
  const auto onlyData = TolvexSettings::parse(R"({"dataDir": "/tmp/game"})", "first.json", &error);
  ASSERT_TRUE(onlyData) << error;
  EXPECT_EQ(onlyData->appId, "") << "named after the program when the host starts, never the sample's";
  EXPECT_EQ(onlyData->resourcesDir, "") << "found beside the library when the host starts";
}

// A failed set must leave the old value in place, so every bad attempt is followed by a check that
// appId still holds the one good value.
TEST(Settings, SetNamesTheKeyOrTheBadValueAndKeepsTheSetting) {
  TolvexSettings settings;
  std::string error;
  EXPECT_TRUE(settings.set("appId", "com.example.game", &error));
  EXPECT_EQ(settings.appId, "com.example.game");
  // The pairs cover an unknown key and three refused application ids: empty, holding a slash, and
  // starting with a dot.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"colour", "blue"}, {"appId", ""}, {"appId", "a/b"}, {"appId", ".hidden"}}) {
    SCOPED_TRACE(key + "=" + value);
    EXPECT_FALSE(settings.set(key, value, &error));
    // For an unknown key the error must contain that key; for a refused value it must contain the
    // key the value was meant for.
    EXPECT_NE(error.find(key == "colour" ? "colour" : "appId"), std::string::npos) << error;
    EXPECT_EQ(settings.appId, "com.example.game");
  }
}

// The sandbox and the SDK agree out of the box: what the sandbox prints for
// its defaults is what the SDK assumes without settings.
TEST(SandboxSettings, ThePrintedSettingsPointTheSDKAtTheSandboxTheOptionsStart) {
  const auto defaults = tolvex::testing::runProcess({tolvex::testing::sandboxBinaryPath(), "--print-settings"});
  ASSERT_EQ(defaults.exitCode, 0) << defaults.err;
  std::string error;
  const auto printed = TolvexSettings::parse(defaults.out, "printed", &error);
  ASSERT_TRUE(printed) << error << defaults.out;
  const TolvexSettings sdk;
  // The list holds pointers to members, so one loop can compare the same field in both objects. A
  // new address setting is not covered until it is added here.
  for (const auto field : {&TolvexSettings::alphaBaseURL, &TolvexSettings::serviceBaseURL, &TolvexSettings::graphBaseURL,
                           &TolvexSettings::facebookBaseURL, &TolvexSettings::googleBaseURL,
                           &TolvexSettings::externalIpURL, &TolvexSettings::pushChannelURL,
                           &TolvexSettings::reachabilityHost, &TolvexSettings::storeCatalog}) {
    EXPECT_EQ((*printed).*field, sdk.*field);
  }

  // Every option differs from its default, so an option that is ignored shows up as an old value
  // below.
  const auto other = tolvex::testing::runProcess({tolvex::testing::sandboxBinaryPath(), "--print-settings", "--port",
                                                  "9001", "--bind", "127.0.0.2", "--store-catalog", "catalog.json",
                                                  "--store-receipt-key", "k3y"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  const auto moved = TolvexSettings::parse(other.out, "printed", &error);
  ASSERT_TRUE(moved) << error << other.out;
  // The bind address and the port both go into the base URLs, and the Google one adds its own
  // path. The reachability host is the bare address without scheme or port.
  EXPECT_EQ(moved->serviceBaseURL, "http://127.0.0.2:9001");
  EXPECT_EQ(moved->googleBaseURL, "http://127.0.0.2:9001/dev/google");
  EXPECT_EQ(moved->reachabilityHost, "127.0.0.2");
  // The catalog was given as a relative name but must be printed as a full path, because a game
  // may read the settings from another folder.
  EXPECT_EQ(moved->storeCatalog, (std::filesystem::current_path() / "catalog.json").string());
  EXPECT_EQ(moved->storeReceiptKey, "k3y");
}

}  // namespace
