#pragma once

#include <functional>
#include <memory>

#include "tolvex/platform/screen_host.h"
#include "tolvex/platform/store.h"

namespace tolvex::store {

// The store's own payment sheet ("StorePayment" in the definition set
// "Views"): the product, its price, buy and cancel. The user's choice closes
// it and is reported once, at once. Its view owns it: a sheet dismissed from
// below (the screen it covers went away) reports that instead, from inside
// the screen host's dismissal.
class StorePaymentSheet : public std::enable_shared_from_this<StorePaymentSheet> {
 public:
  struct Outcome {
    std::function<void(bool confirmed)> decided;
    std::function<void()> dismissedUndecided;
  };

  // Presents the sheet over the topmost screen above `root`; none when the
  // sheet cannot be made or presented.
  static std::weak_ptr<StorePaymentSheet> present(platform::ScreenHost& screens, const platform::ScreenRef& root,
                                                  const platform::StoreProduct& product, Outcome outcome);

  StorePaymentSheet(platform::ScreenHost& screens, platform::ScreenRef view, Outcome outcome);
  ~StorePaymentSheet();
  StorePaymentSheet(const StorePaymentSheet&) = delete;
  StorePaymentSheet& operator=(const StorePaymentSheet&) = delete;
  // Closes the sheet without reporting a choice (the store is going away).
  void close();

 private:
  void handle(const platform::Action& action);

  platform::ScreenHost& screens_;
  platform::ScreenRef view_;
  Outcome outcome_;
};

}  // namespace tolvex::store
