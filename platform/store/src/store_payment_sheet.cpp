#include "store_payment_sheet.h"

#include <utility>

namespace tolvex::store {

std::shared_ptr<StorePaymentSheet> StorePaymentSheet::present(platform::ScreenHost& screens,
                                                              const platform::ScreenRef& root,
                                                              const platform::StoreProduct& product, Decided decided) {
  if (!root) return nullptr;
  platform::ScreenRef presenter = root;
  while (auto above = screens.presentedBy(presenter)) presenter = std::move(above);
  platform::ScreenRef view = screens.createScreen("Views", "StorePayment");
  if (!view) return nullptr;
  view->setText("labelProduct", product.localizedTitle);
  view->setText("labelPrice", product.price + " " + product.currencyCode);
  view->setPresentationStyle(platform::PresentationStyle::overCurrentContext);
  auto sheet = std::make_shared<StorePaymentSheet>(screens, presenter, view, std::move(decided));
  view->setActionHandler([weak = std::weak_ptr<StorePaymentSheet>(sheet)](const platform::Action& action) {
    if (const auto self = weak.lock()) self->handle(action);
  });
  view->setOwner(sheet);
  screens.present(presenter, view, true);
  if (screens.presentedBy(presenter) != view) {
    view->setOwner(nullptr);
    return nullptr;
  }
  return sheet;
}

StorePaymentSheet::StorePaymentSheet(platform::ScreenHost& screens, platform::ScreenRef presenter,
                                     platform::ScreenRef view, Decided decided)
    : screens_(screens), presenter_(std::move(presenter)), view_(std::move(view)), decided_(std::move(decided)) {}

void StorePaymentSheet::handle(const platform::Action& action) {
  const bool confirmed = action.name == "pushBuy:";
  if (!confirmed && action.name != "pushCancel:") return;
  // Dismissing releases the sheet: hold it for the call.
  const auto self = shared_from_this();
  Decided decided = std::exchange(decided_, nullptr);
  close();
  if (decided) decided(confirmed);
}

void StorePaymentSheet::close() {
  decided_ = nullptr;
  if (screens_.presentedBy(presenter_) == view_) screens_.dismissPresented(presenter_, true);
}

}  // namespace tolvex::store
