/*
 * On start, hands over the root controller, then requests the logo.
 */
#include "LogoScene.h"

#include "TolvexBridge.h"

namespace sample {

void LogoScene::start() {
  TolvexBridge::SetGameRootViewController();
  TolvexBridge::ShowLogoPopup(false);
}

}  // namespace sample
