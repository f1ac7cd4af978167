#pragma once

#include "util/TolvexJSON.h"

// The login flow's singleton of class operations: schedules sign-ins, runs
// sign-outs and turns service answers into the SDK's login events.
class TolvexManager {
 public:
  static TolvexManager& sharedManager();

  // Raises didFinishedLogin, didFailedLogin or didFinishedLoginForLink for a
  // login answer; none stands for a login that got no usable answer.
  static void excuteLoginEvent(const tolvex::JSON* answer);

  TolvexManager(const TolvexManager&) = delete;
  TolvexManager& operator=(const TolvexManager&) = delete;

 private:
  TolvexManager() = default;
};
