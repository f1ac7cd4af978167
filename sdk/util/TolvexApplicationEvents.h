#pragma once

#include <functional>
#include <vector>

#include "util/TolvexJSON.h"

namespace tolvex {

// The application's lifecycle notifications, posted by the host and observed
// by the SDK.
enum class ApplicationEvent { didFinishLaunching, didEnterBackground, willEnterForeground, didBecomeActive };

class ApplicationEvents {
 public:
  using Observer = std::function<void(const JSON& userInfo)>;

  static ApplicationEvents& shared();

  void addObserver(ApplicationEvent event, Observer observer);
  void post(ApplicationEvent event, const JSON& userInfo = JSON::object());
  void removeAllObservers();

 private:
  struct Entry {
    ApplicationEvent event;
    Observer observer;
  };
  std::vector<Entry> observers_;
};

}  // namespace tolvex
