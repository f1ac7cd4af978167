#include "util/TolvexApplicationEvents.h"

namespace tolvex {

ApplicationEvents& ApplicationEvents::shared() {
  static ApplicationEvents* const instance = new ApplicationEvents();
  return *instance;
}

void ApplicationEvents::addObserver(ApplicationEvent event, Observer observer) {
  observers_.push_back({event, std::move(observer)});
}

void ApplicationEvents::post(ApplicationEvent event, const JSON& userInfo) {
  // Observers may register more observers while they run: walk a copy.
  const std::vector<Entry> current = observers_;
  for (const Entry& entry : current) {
    if (entry.event == event) entry.observer(userInfo);
  }
}

void ApplicationEvents::removeAllObservers() { observers_.clear(); }

}  // namespace tolvex
