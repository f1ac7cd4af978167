/*
 * Creates the shared TolvexPlatformAPI on the first call and returns it thereafter.
 */
#include "account/TolvexPlatformAPI.h"

TolvexPlatformAPI& TolvexPlatformAPI::sharedManager() {
  static TolvexPlatformAPI* const instance = new TolvexPlatformAPI();  // never destroyed
  return *instance;
}
