#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/linux/process_launcher.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/run_loop.h"

namespace tolvex::linux_host {

// Hands drafts to the desktop's mail client with
// `xdg-email --utf8 [--subject S] [--body B] [--attach FILE]... RECIPIENT...`
// (each an argument of its own, no shell). finished runs on the loop's
// thread: sent when xdg-email exits 0, failed otherwise. The body goes as
// given (xdg-email has no HTML mode). Attachments are written to a private
// temp directory (0700) that stays until the composer is destroyed, since
// the mail client may read them after xdg-email has exited.
class XdgEmailComposer final : public platform::MailComposer {
 public:
  explicit XdgEmailComposer(platform::RunLoop& loop, std::string executable = "xdg-email");
  ~XdgEmailComposer() override;
  XdgEmailComposer(const XdgEmailComposer&) = delete;
  XdgEmailComposer& operator=(const XdgEmailComposer&) = delete;

  // Whether the executable is found (on PATH unless it names a path).
  [[nodiscard]] bool canSendMail() const override;
  // A recipient starting with "-" (it would read as an option) fails the draft.
  void compose(const platform::ScreenRef& presenter, platform::MailDraft draft,
               std::function<void(platform::MailResult)> finished) override;

 private:
  std::optional<std::vector<std::string>> writeAttachments(const std::vector<platform::MailAttachment>& attachments);

  platform::RunLoop& loop_;
  ProcessLauncher launcher_;
  std::string executable_;
  std::vector<std::filesystem::path> attachmentDirs_;
};

}  // namespace tolvex::linux_host
