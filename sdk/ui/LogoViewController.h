#pragma once

#include <memory>

#include "ui/TolvexScreenController.h"

// The publisher's logo over the game for 3.5 seconds, then didFinishedShowLogo.
class LogoViewController final : public tolvex::ui::ScreenController {
 public:
  static constexpr const char* kIdentifier = "LogoView";
  static constexpr double kDisplaySeconds = 3.5;

  static std::shared_ptr<LogoViewController> create();

  [[nodiscard]] bool fixedRotation() const { return fixedRotation_; }
  void setFixedRotation(bool fixed) { fixedRotation_ = fixed; }

  void deviceOrientationDidChange();
  // Shows the landscape logo for orientations 3 and 4 and the portrait one
  // otherwise; the SDK's screenOrientation, when set, wins over the value.
  void setLogoImageFromOrientation(int orientation);
  // The display time is over: the screen goes, and once it has gone,
  // didFinishedShowLogo follows.
  void finishedShowLogo();

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override;
  void viewDidDisappear() override;
  void handleAction(const tolvex::platform::Action& /*action*/) override {}

  bool fixedRotation_ = false;
  bool finished_ = false;
};
