#pragma once

#include <string>
#include <string_view>

#include "engine/Component.h"

namespace sample {

// The logo scene: hands the SDK the game's root screen and asks for the logo
// screen; when the logo is done the listener loads the next scene.
class LogoScene final : public engine::Component {
 public:
  static constexpr std::string_view kClassName = "LogoScene";

  explicit LogoScene(std::string nextSceneName = {}) : nextSceneName_(std::move(nextSceneName)) {}

  [[nodiscard]] std::string_view className() const override { return kClassName; }
  void start() override;

  [[nodiscard]] const std::string& nextSceneName() const { return nextSceneName_; }
  void setNextSceneName(std::string name) { nextSceneName_ = std::move(name); }

 private:
  std::string nextSceneName_;
};

}  // namespace sample
