#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::windows_host {

// Hands drafts to the user's mail program as a mailto: address (RFC 6068)
// opened with ShellExecuteW: recipients, subject and body percent-encoded.
// A mailto: address cannot carry files, so each attachment is saved in a
// folder of its own under the temp folder and the body ends with where it
// is, for the user to attach. finished runs on the loop's thread: sent when
// the mail program was started, failed otherwise (what the user does there
// is not known). Addresses longer than mail programs take (32,000
// characters) fail the draft.
class MailtoComposer final : public platform::MailComposer {
 public:
  explicit MailtoComposer(platform::RunLoop& loop);

  // Whether a program is registered for mailto: addresses.
  [[nodiscard]] bool canSendMail() const override;
  void compose(const platform::ScreenRef& presenter, platform::MailDraft draft,
               std::function<void(platform::MailResult)> finished) override;

  // The address compose() opens for the draft, the files saved; none when an
  // attachment cannot be saved.
  std::optional<std::string> mailtoAddress(platform::MailDraft draft);

 private:
  std::optional<std::vector<std::filesystem::path>> saveAttachments(const std::vector<platform::MailAttachment>& attachments);

  platform::RunLoop& loop_;
};

}  // namespace tolvex::windows_host
