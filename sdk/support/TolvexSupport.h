#pragma once

#include "tolvex/tolvex_export.h"

// The terms agreement and the support page. Holds the agreement's outcome,
// kept in memory for this run of the app.
class TOLVEX_EXPORT TolvexSupport {
 public:
  static TolvexSupport& sharedInstance();

  // Raises didAgreedTerms at once when the player has agreed on this device;
  // otherwise shows the terms screen over the game's root screen.
  static void showAgreementView();
  // Shows the support menu of the current player over the game's root screen.
  static void showSupportView();

  // Whether the last showAgreementView found no agreement on this device.
  [[nodiscard]] bool isFirstTime() const { return isFirstTime_; }
  void setIsFirstTime(bool firstTime) { isFirstTime_ = firstTime; }
  // The player's consent to night-time push messages; the login request sends it.
  [[nodiscard]] bool isAgreedNightPush() const { return isAgreedNightPush_; }
  void setIsAgreedNightPush(bool agreed) { isAgreedNightPush_ = agreed; }

  TolvexSupport(const TolvexSupport&) = delete;
  TolvexSupport& operator=(const TolvexSupport&) = delete;

 private:
  TolvexSupport() = default;

  bool isFirstTime_ = false;
  bool isAgreedNightPush_ = false;
};
