#pragma once

#include <functional>
#include <vector>

namespace sample {

// A multicast event: every subscriber is called, in the order they subscribed.
template <class... Arguments>
class TolvexEvent {
 public:
  using Handler = std::function<void(Arguments...)>;

  TolvexEvent& operator+=(Handler handler) {
    if (handler) handlers_.push_back(std::move(handler));
    return *this;
  }
  void clear() { handlers_.clear(); }
  [[nodiscard]] bool hasSubscribers() const { return !handlers_.empty(); }
  [[nodiscard]] std::size_t subscriberCount() const { return handlers_.size(); }

  void raise(Arguments... arguments) const {
    // A handler may subscribe or clear while the event is raised: the callers are those of now.
    const std::vector<Handler> handlers = handlers_;
    for (const Handler& handler : handlers) handler(arguments...);
  }

 private:
  std::vector<Handler> handlers_;
};

}  // namespace sample
