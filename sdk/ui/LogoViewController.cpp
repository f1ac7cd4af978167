/*
 * Shows one of two logo images over the game and takes the screen away after a fixed time. The
 * first presentation picks the image and starts both the orientation watch and the timer. The
 * timer only dismisses; the event is raised from viewDidDisappear, once the screen has left.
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
  if (fixedRotation_) return;
  const int orientation = deviceOrientation();
  // A device lying flat tells nothing about portrait or landscape, so the image shown last stays.
  if (orientation == static_cast<int>(DeviceOrientation::faceUp) ||
      orientation == static_cast<int>(DeviceOrientation::faceDown)) {
    return;
  }
  setLogoImageFromOrientation(orientation);
}

void LogoViewController::setLogoImageFromOrientation(int orientation) {
  const std::int32_t setting = tolvex::state().screenOrientation;
  // With a setting of 3 and the device at 1, used is 3 and imageLogoH shows; with a setting of 0
  // the device's 1 counts and imageLogoV shows.
  const int used = setting != 0 ? setting : orientation;
  const bool landscape = used == 3 || used == 4;
  view()->setHidden("imageLogoH", !landscape);
  view()->setHidden("imageLogoV", landscape);
}

void LogoViewController::finishedShowLogo() { dismiss(false); }

void LogoViewController::viewDidDisappear() {
  // One event per screen, however it went: the game may show its next screen from it.
  if (std::exchange(finished_, true)) return;
  tolvex::raiseEvent(&TolvexSDKDelegate::didFinishedShowLogo);
}
