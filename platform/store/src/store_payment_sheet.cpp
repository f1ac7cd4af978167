#include "store_payment_sheet.h"

#include <utility>

namespace tolvex::store {

std::weak_ptr<StorePaymentSheet> StorePaymentSheet::present(platform::ScreenHost& screens,
                                                            const platform::ScreenRef& root,
                                                            const platform::StoreProduct& product, Outcome outcome) {
  if (!root) return {};
  platform::ScreenRef presenter = root;
  while (auto above = screens.presentedBy(presenter)) presenter = std::move(above);
  platform::ScreenRef view = screens.createScreen("Views", "StorePayment");
  if (!view) return {};
  view->setText("labelProduct", product.localizedTitle);
  view->setText("labelPrice", product.price + " " + product.currencyCode);
  view->setPresentationStyle(platform::PresentationStyle::overCurrentContext);
  auto sheet = std::make_shared<StorePaymentSheet>(screens, view, std::move(outcome));
  view->setActionHandler([weak = std::weak_ptr<StorePaymentSheet>(sheet)](const platform::Action& action) {
    if (const auto self = weak.lock()) self->handle(action);
  });
  // The view is the sheet's only owner: the host lets go of both together.
  view->setOwner(sheet);
  if (screens.present(presenter, view, true) != platform::Presentation::presented) {
    sheet->outcome_ = {};
    view->setOwner(nullptr);
    return {};
  }
  return sheet;
}

StorePaymentSheet::StorePaymentSheet(platform::ScreenHost& screens, platform::ScreenRef view, Outcome outcome)
    : screens_(screens), view_(std::move(view)), outcome_(std::move(outcome)) {}

StorePaymentSheet::~StorePaymentSheet() {
  if (outcome_.dismissedUndecided) outcome_.dismissedUndecided();
}

void StorePaymentSheet::handle(const platform::Action& action) {
  const bool confirmed = action.name == "pushBuy:";
  if (!confirmed && action.name != "pushCancel:") return;
  // Dismissing releases the sheet: hold it for the call.
  const auto self = shared_from_this();
  // Taken out before close empties it, so the choice can still be reported and the destructor
  // stays silent. Reporting comes last, when the sheet is closed and the callback can present the
  // next one.
  const Outcome outcome = std::exchange(outcome_, {});
  close();
  if (outcome.decided) outcome.decided(confirmed);
}

void StorePaymentSheet::close() {
  outcome_ = {};
  screens_.dismiss(view_, true);
}

}  // namespace tolvex::store
