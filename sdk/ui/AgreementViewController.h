#pragma once

#include <memory>
#include <string>

#include "support/TolvexSupportScreens.h"
#include "ui/TolvexScreenController.h"

// The terms screen: three consent items, of which the first two are required,
// in a portrait and a landscape set of controls sharing the same ticks.
class AgreementViewController final : public tolvex::ui::ScreenController, public tolvex::AgreementScreen {
 public:
  static constexpr const char* kIdentifier = "AgreementView";

  static std::shared_ptr<AgreementViewController> create();
  // The full text of a terms kind (1: the terms of service, 3: the privacy
  // policy) in the device's language. The device record is made on first
  // use, so there always is one: the links work before the first login too.
  static std::string termsPageURL(int termsType);

  tolvex::platform::Presentation presentOn(const tolvex::ScreenRef& presenter, bool animated) override {
    return ScreenController::presentOn(presenter, animated);
  }

  void initControls();
  void updateOrientation();
  void updateControls();
  void deviceOrientationDidChange();
  void pushCheck(int item);
  void pushSelectAll();
  void pushText(int item);
  // Records the agreement and the night-push choice, then closes; once the
  // screen has gone, didAgreedTerms follows.
  void pushAgree();

  [[nodiscard]] bool isChecked1() const { return isChecked1_; }
  [[nodiscard]] bool isChecked2() const { return isChecked2_; }
  [[nodiscard]] bool isChecked3() const { return isChecked3_; }
  [[nodiscard]] bool isAgreedAll() const { return isAgreedAll_; }

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override;
  void viewDidAppear() override;
  void viewDidDisappear() override;
  void handleAction(const tolvex::platform::Action& action) override;
  bool& checkOf(int item);

  bool isChecked1_ = false;
  bool isChecked2_ = false;
  bool isChecked3_ = false;
  bool isAgreedAll_ = false;
  bool agreed_ = false;
};
