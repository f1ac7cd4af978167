/*
 * Shows the logo that suits the orientation, then reports the end and closes itself. viewDidLoad
 * starts following rotation, picks the first image and sets the timer that ends in
 * finishedShowLogo.
 */
#include "ui/LogoViewController.h"

#include <cstdint>
#include <utility>

#include "runtime/SdkState.h"
#include "runtime/TolvexEvents.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/host.h"

namespace {

using tolvex::platform::DeviceOrientation;

int deviceOrientation() { return static_cast<int>(tolvex::host().screens().deviceOrientation()); }

}  // namespace

std::shared_ptr<LogoViewController> LogoViewController::create() {
  return instantiate<LogoViewController>(kIdentifier);
}

void LogoViewController::viewDidLoad() {
  observeOrientation([this] { deviceOrientationDidChange(); });
  setLogoImageFromOrientation(deviceOrientation());
  after(kDisplaySeconds, [this] { finishedShowLogo(); });
}

void LogoViewController::deviceOrientationDidChange() {
  // Fixing the rotation stops later changes only; viewDidLoad picks the first image without asking
  // it.
  if (fixedRotation_) return;
  const int orientation = deviceOrientation();
  // A device lying flat is neither portrait nor landscape, so the logo last chosen stays.
  if (orientation == static_cast<int>(DeviceOrientation::faceUp) ||
      orientation == static_cast<int>(DeviceOrientation::faceDown)) {
    return;
  }
  setLogoImageFromOrientation(orientation);
}

void LogoViewController::setLogoImageFromOrientation(int orientation) {
  const std::int32_t setting = tolvex::state().screenOrientation;
  // Zero means no setting. A setting of 1 with the device at 3 gives 1, the portrait logo; with a
  // setting of 0 the same device gets the landscape one.
  const int used = setting != 0 ? setting : orientation;
  const bool landscape = used == 3 || used == 4;
  view()->setHidden("imageLogoH", !landscape);
  view()->setHidden("imageLogoV", landscape);
}

void LogoViewController::finishedShowLogo() {
  // One event per presented screen, however the timer and the screen fare.
  if (std::exchange(finished_, true)) return;
  tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedShowLogo);
  dismiss(false);
}
