/*
 * Shows the log buffer in a text control and acts on the screen's buttons. The control holds a
 * snapshot: lines logged after loading appear only once pushReloadLogs fetches the buffer again.
 */
#include "ui/LogViewController.h"

#include "util/TolvexLog.h"
#include "util/TolvexUtil.h"

std::shared_ptr<LogViewController> LogViewController::create() { return instantiate<LogViewController>(kIdentifier); }

void LogViewController::viewDidLoad() {
  view()->setText(kTextControl, std::string());
  setTextLog(TolvexLog::sharedManager().logText());
}

void LogViewController::handleAction(const tolvex::platform::Action& action) {
  if (action.name == "pushReloadLogs:") {
    pushReloadLogs();
  } else if (action.name == "pushClearLogs:") {
    pushClearLogs();
  } else if (action.name == "pushClose:") {
    pushClose();
  } else if (action.name == "pushSendToEMail:") {
    pushSendToEMail();
  }
}

void LogViewController::setTextLog(const tolvex::OptString& text) {
  // Appends to what the control already holds, so a caller that wants a fresh view must empty it
  // first. On an empty control the text "a" ends up between two line breaks; null text adds just
  // the two breaks.
  view()->setText(kTextControl, view()->text(kTextControl) + "\n" + tolvex::textOrEmpty(text) + "\n");
  view()->scrollToEnd(kTextControl);
}

void LogViewController::pushReloadLogs() {
  view()->setText(kTextControl, std::string());
  setTextLog(TolvexLog::sharedManager().logText());
}

void LogViewController::pushClearLogs() {
  TolvexLog::clearLogs();
  // The control holds its own copy, so clearing the buffer alone would leave the old lines on
  // screen.
  view()->setText(kTextControl, std::string());
}

void LogViewController::pushClose() { dismiss(true); }

void LogViewController::pushSendToEMail() {
  // As the facade does when it is the mail delegate: close the composer, whatever the result.
  TolvexUtil::sendLogFileToEmail("log.txt", TolvexLog::sharedManager().logText(),
                                 [](tolvex::platform::MailResult) { TolvexUtil::dismissMailComposer(); });
}
