#include "core/TolvexRuntime.h"

#include "core/TolvexDetachedHost.h"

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
}

platform::Host& host() { return *runtime().host; }

const TolvexSettings& settings() { return runtime().settings; }

}  // namespace tolvex
