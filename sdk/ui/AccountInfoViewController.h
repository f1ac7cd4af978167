#pragma once

#include <memory>

#include "ui/TolvexScreenController.h"

// The signed-in account's state, with sign-out, identity linking and the
// link status request. While open it is the SDK's root screen, so the
// screens and sign-ins started from it are presented over it.
class AccountInfoViewController final : public tolvex::ui::ScreenController {
 public:
  static constexpr const char* kIdentifier = "AccountInfo";

  static std::shared_ptr<AccountInfoViewController> create();
  // Presents a new account-info screen on the SDK's root screen; while it is
  // shown it is the root and the registered account-info screen.
  static void presentOnGameRoot();

  void updateControls();
  void pushClose();
  void pushLogout();
  void pushAccountLink();
  void pushGetAccountLink();

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override;
  void viewDidAppear() override;
  void viewDidDisappear() override;
  void handleAction(const tolvex::platform::Action& action) override;
};
