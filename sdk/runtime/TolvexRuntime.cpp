#include "runtime/TolvexRuntime.h"

#include "runtime/TolvexDetachedHost.h"
#include "runtime/SdkState.h"

namespace tolvex {
namespace {

struct Runtime {
  std::shared_ptr<platform::Host> host = makeDetachedHost();
  TolvexSettings settings;
};

// Never destroyed: SDK singletons may still reach the host while the process exits.
Runtime& runtime() {
  static Runtime* const instance = new Runtime();
  return *instance;
}

}  // namespace

void installRuntime(std::shared_ptr<platform::Host> host, TolvexSettings settings) {
  Runtime& current = runtime();
  current.host = host ? std::move(host) : makeDetachedHost();
  current.settings = std::move(settings);
  // The device record comes from the host in use: made on a host that is now
  // gone (the detached one, say), its identifier would not be the device's.
  state().deviceInfo.reset();
}

platform::Host& host() { return *runtime().host; }

const TolvexSettings& settings() { return runtime().settings; }

std::string platformBaseURL() {
  switch (state().serviceMode) {
    case kServiceModeAlpha:
      return settings().alphaBaseURL;
    case kServiceModeBeta:
    case kServiceModeReal:
      return settings().serviceBaseURL;
    default:
      return std::string();
  }
}

}  // namespace tolvex
