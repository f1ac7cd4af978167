/*
 * Mails a log file from the documents folder through the host's composer, presented on the game
 * root screen. sendLogFileToEmail saves the text first and stops if that fails, in which case the
 * delegate is not called; otherwise the draft is built from the file on disk.
 */
#include <fstream>
#include <iterator>

#include "runtime/TolvexRuntime.h"
#include "runtime/SdkState.h"
#include "util/TolvexUtil.h"

void TolvexUtil::sendLogFileToEmail(const std::string& fileName, const std::string& text, MailDelegate delegate) {
  if (saveStreamToFile(fileName, text)) sendToEMailForLogFile(fileName, std::move(delegate));
}

void TolvexUtil::sendToEMailForLogFile(const std::string& fileName, MailDelegate delegate) {
  tolvex::platform::Host& host = tolvex::host();
  tolvex::platform::MailDraft draft;
  draft.subject = "[TolvexSDK] Log file";
  // With no support address configured, the draft starts without a recipient.
  if (const std::string& support = tolvex::settings().supportEmail; !support.empty()) {
    draft.recipients.push_back(support);
  }
  std::ifstream file(documentsDirectory() / fileName, std::ios::binary);
  if (file) {
    draft.attachments.push_back({std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), "text/plain",
                                 fileName});
  }
  draft.body = "Log file is attached.";
  draft.bodyIsHTML = false;

  const tolvex::ScreenRef root = tolvex::state().gameRootViewController;
  // Whatever the root screen presents is closed first to make room for the composer, even when it
  // turns out that no mail can be sent.
  host.screens().dismissPresented(root, true);
  if (!host.mail().canSendMail()) return;
  host.mail().compose(root, std::move(draft), [delegate = std::move(delegate)](tolvex::platform::MailResult result) {
    if (delegate) delegate(result);
  });
}

void TolvexUtil::dismissMailComposer() {
  tolvex::host().screens().dismissPresented(tolvex::state().gameRootViewController, true);
}
