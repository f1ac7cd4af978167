#pragma once

#include <memory>

#include "ui/TolvexScreenController.h"

// Sign-in with Facebook, Google or as a guest; each button closes the screen
// before the sign-in starts, whose result arrives as SDK events.
class LoginViewController final : public tolvex::ui::ScreenController {
 public:
  static constexpr const char* kIdentifier = "LoginView";
  // A Google sign-in waits for the screen to have begun closing.
  static constexpr double kGoogleSignInDelaySeconds = 0.5;

  static std::shared_ptr<LoginViewController> create();

  void setWait(bool wait);
  void pushLoginFacebook();
  void pushLoginGooglePlus();
  void pushLoginGuest();
  void pushClose();

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override { setWait(false); }
  void handleAction(const tolvex::platform::Action& action) override;
};
