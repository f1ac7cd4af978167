/*
 * Declares the log screen, whose button actions arrive through handleAction and whose text passes
 * through one control.
 */
#pragma once

#include <memory>
#include <string>

#include "ui/TolvexScreenController.h"

// The log screen: shows the buffer, reloads, clears and mails it.
class LogViewController final : public tolvex::ui::ScreenController {
 public:
  static constexpr const char* kIdentifier = "LogViewer";
  static constexpr const char* kTextControl = "textviewLog";

  static std::shared_ptr<LogViewController> create();

  // Adds to the text already shown instead of replacing it; null counts as empty.
  void setTextLog(const tolvex::OptString& text);
  void pushReloadLogs();
  void pushClearLogs();
  void pushClose();
  void pushSendToEMail();

 private:
  friend class tolvex::ui::ScreenController;
  using ScreenController::ScreenController;

  void viewDidLoad() override;
  void handleAction(const tolvex::platform::Action& action) override;
};
