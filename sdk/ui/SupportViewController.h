#pragma once

#include <memory>

#include "support/TolvexSupportScreens.h"
#include "ui/TolvexWebPageController.h"

// The service's support menu for the current player.
class SupportViewController final : public tolvex::ui::WebPageController, public tolvex::SupportScreen {
 public:
  static constexpr const char* kIdentifier = "SupportView";

  static std::shared_ptr<SupportViewController> create();
  // The menu's address: the game key and the player's user key, percent-encoded.
  static std::string supportPageURL();

  tolvex::platform::Presentation presentOn(const tolvex::ScreenRef& presenter, bool animated) override {
    return ScreenController::presentOn(presenter, animated);
  }

 private:
  friend class tolvex::ui::ScreenController;
  explicit SupportViewController(tolvex::ScreenRef view) : WebPageController(std::move(view), "SupportViewController") {}

  void loadWebview() override;
};
