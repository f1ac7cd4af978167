#pragma once

#include <memory>

#include "tolvex/TolvexTypes.h"
#include "ui/TolvexScreenController.h"

// A screen of one button per placement code of the sample game: while it is
// open, banners are presented over it.
class BannerTestViewController final : public tolvex::ui::ScreenController {
 public:
  static constexpr const char* kIdentifier = "BannerTestView";

  // Made presented over the current context, as the facade shows it.
  static std::shared_ptr<BannerTestViewController> create();

  void initControls() {}
  // The placement code of the sender's tag (1 "login", 2 "main", 3 "shop", 4 "ingame").
  void pushButtons(int tag);
  void pushClose();

  // The SDK's root as it was when this screen was shown.
  [[nodiscard]] const tolvex::ScreenRef& oldGameRootViewController() const { return oldGameRootViewController_; }

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override { initControls(); }
  void viewDidAppear() override;
  void viewDidDisappear() override;
  void handleAction(const tolvex::platform::Action& action) override;

  tolvex::ScreenRef oldGameRootViewController_;
};
