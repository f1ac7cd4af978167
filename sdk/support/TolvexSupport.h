#pragma once

#include "tolvex/tolvex_export.h"

// The outcome of the terms agreement, kept in memory for this run of the app.
class TOLVEX_EXPORT TolvexSupport {
 public:
  static TolvexSupport& sharedInstance();

  // The player's consent to night-time push messages; the login request sends it.
  [[nodiscard]] bool isAgreedNightPush() const { return isAgreedNightPush_; }
  void setIsAgreedNightPush(bool agreed) { isAgreedNightPush_ = agreed; }

  TolvexSupport(const TolvexSupport&) = delete;
  TolvexSupport& operator=(const TolvexSupport&) = delete;

 private:
  TolvexSupport() = default;

  bool isAgreedNightPush_ = false;
};
