#pragma once

// The harness of a C walk-through: a real tolvex-sandbox of the test's own
// and a settings file pointing the program at it. Header-only: each harness
// names the SDK's resources as TOLVEX_RESOURCES_DIR (see
// tolvex_add_walkthrough_test).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"
#include "game_settings.h"
#include "sandbox_process.h"
#include "scratch_files.h"

namespace tolvex::testing {

class WalkthroughHarness : public ::testing::Test {
 protected:
  explicit WalkthroughHarness(const std::string& folder) : dir_(folder) {}

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sandbox_.start(&error)) << error;
    settings_ = dir_.path() / "settings.json";
    auto settings = gameSettings(sandbox_.baseURL(), dir_.path() / "data", TOLVEX_RESOURCES_DIR);
    addSettings(settings);
    writeFile(settings_, settings.dump(2));
  }
  // What a harness adds to the settings file.
  virtual void addSettings(nlohmann::json& /*settings*/) {}

  // The program (by the path it was built at) with the settings file and the arguments.
  [[nodiscard]] std::vector<std::string> command(const std::string& program,
                                                 const std::vector<std::string>& arguments = {}) const {
    auto line = cProgramCommand(program);
    line.push_back(settings_.string());
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
  }
  // Runs it to its end, a minute at most.
  [[nodiscard]] ProcessResult walk(const std::string& program, const std::vector<std::string>& arguments) const {
    return runProcess(command(program, arguments), std::chrono::seconds(60));
  }

  SandboxProcess sandbox_;
  TempDir dir_;
  std::filesystem::path settings_;
};

}  // namespace tolvex::testing
