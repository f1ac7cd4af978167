#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Gui.h"
#include "engine/Resources.h"

namespace sample {

// The main scene: initialises the SDK, answers its results with alerts and
// offers the test panel, a button per feature.
class SampleMainScene final : public engine::Component {
 public:
  static constexpr std::string_view kClassName = "SampleMainScene";
  // The text asset shown at the top of the panel.
  static constexpr const char* kInfoTextAsset = "SampleInfo";
  static constexpr const char* kProductIdentifier = "org.tolvex.sample.crystals.100";
  static constexpr const char* kLocalPushMessage = "Your crystals are ready to collect.";
  static constexpr int kLocalPushDelaySeconds = 5;

  // The service-mode buttons, alpha, beta and real, and their modes.
  static constexpr std::array<std::string_view, 3> kModeLabels = {"ALPHA", "BETA", "REAL"};

  explicit SampleMainScene(engine::Texture accountInfoIcon) : accountInfoIcon_(std::move(accountInfoIcon)) {}

  [[nodiscard]] std::string_view className() const override { return kClassName; }
  void start() override;
  void onGui(engine::Gui& gui) override;

  // Unset when the info asset is missing.
  [[nodiscard]] const std::optional<std::string>& infoText() const { return infoText_; }
  // The mode whose button holds the selected style: -1, 0 or 1.
  [[nodiscard]] int selectedMode() const;

  // The info text made of an asset's text.
  [[nodiscard]] static std::string infoTextFrom(const std::string& asset);

 private:
  enum class ModeStyle { normal, selected };

  void subscribe();
  void loadInfoText();
  void synchroniseMode();
  void selectMode(int mode);
  void drawModeButtons(engine::Gui& gui);
  void drawRows(engine::Gui& gui);
  void drawCornerButtons(engine::Gui& gui);

  bool firstFrame_ = true;
  std::array<ModeStyle, 3> modeStyles_{ModeStyle::normal, ModeStyle::normal, ModeStyle::normal};
  std::optional<std::string> infoText_;
  engine::Texture accountInfoIcon_;
  engine::GuiStyle normalStyle_;
  engine::GuiStyle selectedStyle_;
  engine::GuiStyle infoStyle_;
  engine::GuiStyle boxButtonStyle_;
};

}  // namespace sample
