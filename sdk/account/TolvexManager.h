#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <string>

#include "util/TolvexJSON.h"

// The login flow's singleton of class operations: schedules sign-ins, runs
// sign-outs and turns service answers into the SDK's login events.
class TOLVEX_EXPORT TolvexManager {
 public:
  static TolvexManager& sharedManager();

  // Prepares and schedules a login; answers the platform type it will use.
  // 10000 asks for an automatic login with the cached platform type.
  static std::int32_t login(std::int32_t platformType);
  // Starts the sign-in of that platform: guest, Google or Facebook.
  static void excuteLogin(std::int32_t platformType);
  static void loginGuest();
  // Signs out of the platform of the cached type; always answers true.
  static bool logout();

  // Shows the banners of a placement code.
  static void showBanner(const std::string& code);
  // The terms agreement (at once when agreed before) and the support menu.
  static void showAgreementView();
  static void showSupportView();

  // Raises didFinishedLogin, didFailedLogin or didFinishedLoginForLink for a
  // login answer; none stands for a login that got no usable answer.
  static void excuteLoginEvent(const tolvex::JSON* answer);

  TolvexManager(const TolvexManager&) = delete;
  TolvexManager& operator=(const TolvexManager&) = delete;

 private:
  TolvexManager() = default;
};
