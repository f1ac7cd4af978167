#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/headless/headless_screen.h"
#include "tolvex/platform/screen_host.h"

namespace tolvex::headless {

// Screens from a JSON definition set ("<set>.json" in the resources folder:
// identifier → {"controls": [...], "actions": [...]}), a presentation chain,
// and alerts a test can answer.
class HeadlessScreenHost final : public platform::ScreenHost {
 public:
  struct OpenAlert {
    platform::AlertId id;
    std::string presenter;  // identifier of the presenting screen; empty for a system alert
    platform::AlertSpec spec;
    platform::AlertPressHandler onPress;
  };

  explicit HeadlessScreenHost(std::filesystem::path resourcesDir);
  ~HeadlessScreenHost() override;
  HeadlessScreenHost(const HeadlessScreenHost&) = delete;
  HeadlessScreenHost& operator=(const HeadlessScreenHost&) = delete;

  platform::ScreenRef createScreen(const std::string& definitionSet, const std::string& identifier) override;
  void present(const platform::ScreenRef& presenter, const platform::ScreenRef& screen, bool animated) override;
  void dismissPresented(const platform::ScreenRef& presenter, bool animated) override;
  [[nodiscard]] platform::ScreenRef presentedBy(const platform::ScreenRef& presenter) const override;
  platform::AlertId showAlert(const platform::ScreenRef& presenter, platform::AlertSpec alert,
                              platform::AlertPressHandler onPress) override;
  void dismissAlert(platform::AlertId id, bool animated) override;

  // The presented screens, bottom first (the root is not among them).
  [[nodiscard]] std::vector<std::shared_ptr<HeadlessScreen>> presentedScreens() const;
  // The topmost presented screen of that identifier, or none.
  [[nodiscard]] std::shared_ptr<HeadlessScreen> findPresented(const std::string& identifier) const;
  [[nodiscard]] const std::vector<OpenAlert>& alerts() const { return alerts_; }
  // Presses the button of that title on the newest open alert that has one;
  // false when no open alert has it.
  bool pressAlert(const std::string& title);
  // What a person sees: presented screens with their controls and actions, open alerts.
  [[nodiscard]] nlohmann::json state() const;

 private:
  struct Definition {
    std::vector<std::string> controls;
    std::vector<std::string> actions;
  };
  const std::map<std::string, Definition>* definitions(const std::string& definitionSet);

  std::filesystem::path resourcesDir_;
  std::map<std::string, std::map<std::string, Definition>> definitionSets_;
  // Each presentation: presenter → presented, in the order they were made.
  std::vector<std::pair<platform::ScreenRef, std::shared_ptr<HeadlessScreen>>> chain_;
  std::vector<OpenAlert> alerts_;
  platform::AlertId lastAlertId_ = 0;
};

}  // namespace tolvex::headless
