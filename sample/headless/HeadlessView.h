#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sample::headless {

// What the headless host shows at one moment (tolvex_headless_state): the
// presented screens with their controls, the open alerts, pending sign-ins.
class HeadlessView {
 public:
  static HeadlessView now();

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] bool holds(const std::string& text) const { return text_.find(text) != std::string::npos; }

  // Identifiers, bottom first.
  [[nodiscard]] std::vector<std::string> screens() const;
  [[nodiscard]] bool isPresented(const std::string& screen) const;
  // Whether the topmost screen of that identifier shows the control.
  [[nodiscard]] bool controlShown(const std::string& screen, const std::string& control) const;
  // Each open alert as "title / message [buttons]".
  [[nodiscard]] std::vector<std::string> alerts() const;
  [[nodiscard]] bool alertHolds(const std::string& text) const;
  // The title itself, or for "TEXT*" the first button beginning with TEXT of
  // the newest alert that has one.
  [[nodiscard]] std::string alertButton(const std::string& wanted) const;
  [[nodiscard]] bool signInPending(const std::string& provider) const;

 private:
  explicit HeadlessView(std::string text);
  [[nodiscard]] const nlohmann::json& list(const char* name) const;

  std::string text_;
  nlohmann::json json_;
};

}  // namespace sample::headless
