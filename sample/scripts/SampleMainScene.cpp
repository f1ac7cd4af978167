/*
 * Draws an immediate-mode test panel and shows SDK results as alerts. At start it initialises the
 * SDK, subscribes to the listener's events and loads the info text; onGui then rebuilds the styles
 * and draws the label, mode buttons, rows and corner buttons on each call. A pressed button writes
 * a console line and calls TolvexBridge, and results come back through TolvexEventListener's
 * events. Modes, labels, button positions and styles share one index, so their order must match.
 */
#include "SampleMainScene.h"

#include <cmath>
#include <functional>

#include "TolvexBridge.h"
#include "TolvexEventListener.h"
#include "Text.h"
#include "engine/Engine.h"
#include "tolvex/tolvex_bridge.h"

namespace sample {
namespace {

using engine::Rect;

constexpr int kFontSize = 50;
constexpr int kInfoFontSize = 35;
constexpr std::array<int, 3> kModes = {TOLVEX_MODE_ALPHA, TOLVEX_MODE_BETA, TOLVEX_MODE_REAL};
constexpr std::array<float, 3> kModeButtonLefts = {10, 160, 310};

const char* const kInfoPrefix = "Tolvex SDK sample\n";
const char* const kInfoSuffix = "\nTap a row to try a feature.";
// Markup of the asset that the panel's label does not draw.
constexpr std::array<std::string_view, 2> kInfoMarkup = {"<b>", "</b>"};

// The trim matters when the last field is empty: "platformUID : " is shown as "platformUID :".
void alert(const std::string& text) { TolvexBridge::ShowAlert(trimmed(text)); }

void consoleLine(const std::string& text) { engine::Engine::current().console().log(text); }

// An unknown mode falls back to index 0, the alpha button, so the result can index modeStyles_
// without a check.
std::size_t modeIndex(int mode) {
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == mode) return i;
  }
  return 0;
}

// Drops the fraction: on a screen 1000 high, a row is 76 high, from 1000 / 13 = 76.9.
float wholePoints(float value) { return std::floor(value); }

}  // namespace

void SampleMainScene::start() {
  // Init clears every event, so it has to run before subscribe, or the handlers would be lost. It
  // also keeps a second start from doubling them.
  TolvexBridge::Init();
  subscribe();
  loadInfoText();
}

// The events are static and TolvexEvent cannot remove a single handler, so these capture nothing:
// one that captured this could be called after the component is gone.
void SampleMainScene::subscribe() {
  using Listener = TolvexEventListener;
  Listener::didFinishedLogin += [] {
    consoleLine("SampleMainScene - signed in");
    if (const auto profile = TolvexBridge::GetUserProfile()) {
      alert("Signed in\nprovider : " + textOrEmpty(profile->provider()) + "\nid : " + textOrEmpty(profile->id()) +
            "\nplatformUID : " + textOrEmpty(profile->platformUID()));
    }
  };
  Listener::didFinishedLoginForLink += [] {
    consoleLine("SampleMainScene - signed in for a link");
    TolvexBridge::ShowLinkResult();
  };
  Listener::didFinishedGetAccountLinkStatus += [] {
    consoleLine("SampleMainScene - link status");
    if (const auto profile = TolvexBridge::GetUserProfile()) {
      alert("Linked accounts\nplatformUID : " + textOrEmpty(profile->platformUID()) + "\nfacebookID : " +
            textOrEmpty(profile->facebookID()) + "\ngooglePlusID : " + textOrEmpty(profile->googlePlusID()));
    }
  };
  Listener::didFailedLogin += [](const std::string& code) {
    consoleLine("SampleMainScene - sign-in failed");
    alert("Sign-in failed, code " + code);
  };
  Listener::didFinishedBilling += [](const std::string& code) {
    consoleLine("SampleMainScene - purchase finished");
    alert("Purchase finished, code " + code);
  };
  Listener::didFinishedLogout += [] {
    consoleLine("SampleMainScene - signed out");
    alert("Signed out.");
  };
  Listener::didAgreedTerms += [] {
    consoleLine("SampleMainScene - terms agreed");
    alert("Thank you for agreeing to the terms.");
  };
  Listener::didReceivePushUrl += [](const std::string& url) {
    consoleLine("SampleMainScene - push link");
    alert("Push link : " + url);
  };
  Listener::didReceivedBannerLink += [](const std::string& link) {
    consoleLine("SampleMainScene - banner link");
    alert("Banner link : " + link);
  };
  Listener::didFinishedBanner += [](const std::string&) { consoleLine("SampleMainScene - banner closed"); };
}

std::string SampleMainScene::infoTextFrom(const std::string& asset) {
  std::string text = asset;
  for (const std::string_view markup : kInfoMarkup) {
    // The search resumes at the cut itself, because the text behind it has moved up: of two
    // adjacent tags at 0, the second is found at 0 again.
    for (auto at = text.find(markup); at != std::string::npos; at = text.find(markup, at))
      text.erase(at, markup.size());
  }
  return trimmed(kInfoPrefix + text + kInfoSuffix);
}

// A missing asset leaves infoText_ unset, and onGui then draws an empty label.
void SampleMainScene::loadInfoText() {
  if (const auto asset = engine().resources().loadText(kInfoTextAsset)) infoText_ = infoTextFrom(*asset);
}

int SampleMainScene::selectedMode() const {
  for (std::size_t i = 0; i < modeStyles_.size(); ++i) {
    if (modeStyles_[i] == ModeStyle::selected) return kModes[i];
  }
  // Reached when no button is selected yet, as before the first onGui call.
  return TOLVEX_MODE_ALPHA;
}

void SampleMainScene::selectMode(int mode) {
  // Resetting every style first leaves exactly one button selected afterwards.
  modeStyles_.fill(ModeStyle::normal);
  modeStyles_[modeIndex(mode)] = ModeStyle::selected;
}

// Asks the SDK for its mode by name, marks the matching button and sends the number back. An empty
// or unknown name becomes alpha, and the SDK is then set to alpha.
void SampleMainScene::synchroniseMode() {
  // The mode cached by the panel wins over the settings' mode from now on.
  const int mode = TolvexBridge::serviceModeFromName(TolvexBridge::GetServiceMode());
  selectMode(mode);
  TolvexBridge::SetServiceMode(mode);
}

void SampleMainScene::onGui(engine::Gui& gui) {
  engine::GuiSkin& skin = gui.skin();
  // The skin is held by reference, so these sizes also reach buttons drawn with gui.skin().button.
  // The copies below must come after them to inherit size 50.
  skin.button.fontSize = kFontSize;
  skin.box.fontSize = kFontSize;
  normalStyle_ = skin.button;
  normalStyle_.name = "normal";
  normalStyle_.alignment = engine::TextAnchor::middleCenter;
  selectedStyle_ = skin.box;
  selectedStyle_.name = "selected";
  infoStyle_ = skin.label;
  infoStyle_.name = "info";
  infoStyle_.alignment = engine::TextAnchor::upperCenter;
  infoStyle_.textColor = engine::colors::red;
  infoStyle_.fontSize = kInfoFontSize;
  boxButtonStyle_ = skin.box;
  boxButtonStyle_.name = "boxButton";
  boxButtonStyle_.alignment = engine::TextAnchor::middleLeft;

  // Done once: later calls keep the mode picked on the panel instead of reading the SDK's again.
  if (firstFrame_) {
    firstFrame_ = false;
    synchroniseMode();
  }

  const engine::Size screen = engine().screenSize();
  // Saved because the draw methods below change the shared colours and leave them changed; onGui
  // restores them between sections.
  const engine::Color content = gui.contentColor;
  const engine::Color background = gui.backgroundColor;
  gui.contentColor = engine::colors::red;
  gui.label(Rect{0, screen.height * 0.31f, screen.width, wholePoints(screen.height / 14)}, infoText_.value_or(""),
            infoStyle_);
  gui.contentColor = content;

  drawModeButtons(gui);
  gui.contentColor = content;
  gui.backgroundColor = background;
  drawRows(gui);
  gui.backgroundColor = background;
  drawCornerButtons(gui);
}

void SampleMainScene::drawModeButtons(engine::Gui& gui) {
  gui.backgroundColor = engine::colors::black;
  gui.contentColor = engine::colors::black;
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    const engine::GuiStyle& style = modeStyles_[i] == ModeStyle::selected ? selectedStyle_ : normalStyle_;
    const std::string label(kModeLabels[i]);
    if (gui.button(Rect{kModeButtonLefts[i], 10, 160, 120}, label, style)) {
      consoleLine(label);
      selectMode(kModes[i]);
      TolvexBridge::SetServiceMode(kModes[i]);
    }
  }
}

void SampleMainScene::drawRows(engine::Gui& gui) {
  struct Row {
    float top;
    const char* label;
    std::function<void()> action;
  };
  // Static, so the function objects are built once and not on every draw. Tops are fractions of
  // the screen height: 0.35 of 1000 is 350.
  static const std::array<Row, 7> rows = {{
      {0.35f, "Login", [] { TolvexBridge::ShowLoginPopup(); }},
      {0.42f, "Logout", [] { TolvexBridge::Logout(); }},
      {0.49f, "Local Push",
       [] {
         TolvexBridge::SendLocalPushNotification(kLocalPushDelaySeconds, kLocalPushMessage);
         // The 5 is written out here and has to change together with kLocalPushDelaySeconds.
         TolvexBridge::ShowAlert("A local notification is on its way: it is due in 5 seconds.");
       }},
      {0.56f, "Purchase", [] { TolvexBridge::PurchaseItem(kProductIdentifier); }},
      {0.63f, "Banner Test", [] { TolvexBridge::ShowBannerTestPopup(); }},
      {0.70f, "Support", [] { TolvexBridge::ShowSupportView(); }},
      {0.77f, "Terms", [] { TolvexBridge::ShowAgreementView(); }},
  }};
  const engine::Size screen = engine().screenSize();
  gui.backgroundColor = engine::colors::clear;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The first row keeps the default button style.
    const engine::GuiStyle& style = i == 0 ? gui.skin().button : normalStyle_;
    if (gui.button(Rect{0, screen.height * row.top, screen.width, wholePoints(screen.height / 13)}, row.label, style)) {
      consoleLine(row.label);
      row.action();
    }
  }
}

// Positions count from the bottom and right edges. On a height of 1000, Clear Cache spans 830 to
// 900 and Log Viewer 920 to 990; the icon keeps a margin of 138 - 128 = 10.
void SampleMainScene::drawCornerButtons(engine::Gui& gui) {
  const engine::Size screen = engine().screenSize();
  if (gui.button(Rect{20, screen.height - 170, 300, 70}, "Clear Cache", boxButtonStyle_)) {
    consoleLine("Clear Cache");
    TolvexBridge::ClearAllCacheData();
  }
  if (gui.button(Rect{20, screen.height - 80, 300, 70}, "Log Viewer", boxButtonStyle_)) {
    consoleLine("Log Viewer");
    TolvexBridge::ShowLogViewer();
  }
  if (gui.button(Rect{screen.width - 138, screen.height - 138, 128, 128}, accountInfoIcon_, gui.skin().button)) {
    consoleLine("Account Info");
    TolvexBridge::ShowAccountInfo();
  }
}

}  // namespace sample
