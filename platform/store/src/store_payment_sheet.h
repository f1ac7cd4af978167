#pragma once

#include <functional>
#include <memory>

#include "tolvex/platform/screen_host.h"
#include "tolvex/platform/store.h"

namespace tolvex::store {

// The store's own payment sheet ("StorePayment" in the definition set
// "Views"): the product, its price, buy and cancel. The user's choice closes
// it and is reported once.
class StorePaymentSheet : public std::enable_shared_from_this<StorePaymentSheet> {
 public:
  using Decided = std::function<void(bool confirmed)>;

  // Presents the sheet over the topmost screen above `root`; none when the
  // sheet cannot be made or presented.
  static std::shared_ptr<StorePaymentSheet> present(platform::ScreenHost& screens, const platform::ScreenRef& root,
                                                    const platform::StoreProduct& product, Decided decided);

  StorePaymentSheet(platform::ScreenHost& screens, platform::ScreenRef presenter, platform::ScreenRef view,
                    Decided decided);
  // Closes the sheet without a choice (the store is going away).
  void close();

 private:
  void handle(const platform::Action& action);

  platform::ScreenHost& screens_;
  platform::ScreenRef presenter_;
  platform::ScreenRef view_;
  Decided decided_;
};

}  // namespace tolvex::store
