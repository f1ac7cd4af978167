/*
 * Builds alert descriptions and hands them to the host's screens, in two families. The showAlert
 * overloads name no presenting screen, while the showAlertController overloads do nothing without
 * one, so their handler is then not called. Buttons are a list whose order matters: the tagged
 * showAlert reports the index of the pressed one, the controller family its text. Callbacks are
 * wrapped so that an empty one can be passed.
 */
#include "runtime/TolvexRuntime.h"
#include "util/TolvexUtil.h"

namespace {

using tolvex::platform::AlertSpec;
using tolvex::platform::AlertStyle;

constexpr double kSelfClosingAlertSeconds = 3.0;

tolvex::platform::ScreenHost& screens() { return tolvex::host().screens(); }

void showSystemAlert(const std::string& title, const std::string& message) {
  // There is no callback, so the caller is not told when the single button is pressed.
  screens().showAlert(nullptr, AlertSpec{title, message, {TolvexUtil::getLocalString(std::string("TEXT_OK"))}},
                      nullptr);
}

// An alert controller: a title, no message, the non-empty button texts in order.
void presentAlertController(const std::string& title, std::initializer_list<std::string> buttons, AlertStyle style,
                            const tolvex::ScreenRef& presenter, TolvexUtil::AlertHandler handler) {
  if (!presenter) return;
  AlertSpec alert{title, std::string(), {}, style};
  for (const std::string& button : buttons) {
    // Dropping an empty text does not confuse the handler, which gets the pressed text and no
    // index: {"Yes", "", "No"} shows Yes and No.
    if (!button.empty()) alert.buttons.push_back(button);
  }
  screens().showAlert(presenter, std::move(alert),
                      [handler = std::move(handler)](std::size_t, const std::string& pressed) {
                        if (handler) handler(pressed);
                      });
}

}  // namespace

void TolvexUtil::showAlert(const std::string& message) { showSystemAlert(std::string(), message); }

void TolvexUtil::showAlert(const std::string& title, const std::string& message) { showSystemAlert(title, message); }

void TolvexUtil::showAlert(const std::string& message, const std::string& stringOK, const std::string& stringCancel,
                           int tag, AlertViewDelegate delegate) {
  // The ok text goes in even when it is empty, which keeps index 0 for it and index 1 for a cancel
  // text.
  AlertSpec alert{std::string(), message, {stringOK}};
  alert.tag = tag;
  if (!stringCancel.empty()) alert.buttons.push_back(stringCancel);
  // The tag is captured as well as set on the alert, because the callback receives only an index
  // and a text and the delegate needs both tag and index.
  screens().showAlert(nullptr, std::move(alert),
                      [tag, delegate = std::move(delegate)](std::size_t index, const std::string&) {
                        if (delegate) delegate(tag, index);
                      });
}

void TolvexUtil::showAlertController(const std::string& title, const tolvex::ScreenRef& viewController) {
  if (!viewController) return;
  // This alert has no buttons, so it is left to the timer below to close it; the id is kept to
  // name this very alert then.
  const tolvex::platform::AlertId id =
      screens().showAlert(viewController, AlertSpec{title, std::string(), {}}, nullptr);
  // The id is captured by value because the task runs three seconds later, when this call has long
  // returned.
  tolvex::host().runLoop().postAfter(kSelfClosingAlertSeconds, [id] { screens().dismissAlert(id, true); });
}

void TolvexUtil::showAlertController(const std::string& title, const std::string& stringOK,
                                     const tolvex::ScreenRef& viewController, AlertHandler handler) {
  presentAlertController(title, {stringOK}, AlertStyle::alert, viewController, std::move(handler));
}

void TolvexUtil::showAlertController(const std::string& title, const std::string& stringOK,
                                     const std::string& stringCancel, const tolvex::ScreenRef& viewController,
                                     AlertHandler handler) {
  presentAlertController(title, {stringOK, stringCancel}, AlertStyle::alert, viewController, std::move(handler));
}

void TolvexUtil::showAlertController(const std::string& title, const std::string& stringOK,
                                     const std::string& stringCancel, AlertStyle style,
                                     const tolvex::ScreenRef& viewController, AlertHandler handler) {
  presentAlertController(title, {stringOK, stringCancel}, style, viewController, std::move(handler));
}

void TolvexUtil::showAlertController(const std::string& title, const std::string& stringOK,
                                     const std::string& stringCancel1, const std::string& stringCancel2,
                                     const tolvex::ScreenRef& viewController, AlertHandler handler) {
  // Either cancel text may be empty; the remaining buttons keep their order.
  presentAlertController(title, {stringOK, stringCancel1, stringCancel2}, AlertStyle::alert, viewController,
                         std::move(handler));
}
