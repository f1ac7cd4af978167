#pragma once

#include <memory>

#include "ui/TolvexScreenController.h"

// Links a second identity to the signed-in account: a check-only link login
// with the other provider, or an alert when the same one is chosen.
class AccountLinkViewController final : public tolvex::ui::ScreenController {
 public:
  static constexpr const char* kIdentifier = "AccountLink";
  static constexpr const char* kSameProviderMessage =
      "동일한 소셜 서비스간 연동은 불가합니다 다른 소셜 서비스를 선택해 주세요";
  static constexpr const char* kSameProviderButton = "예";

  static std::shared_ptr<AccountLinkViewController> create();

  void pushLoginFacebook();
  void pushLoginGooglePlus();
  void pushClose();

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void handleAction(const tolvex::platform::Action& action) override;
  void showSameProviderAlert();
};
