/*
 * Hands a mail draft to an external program as command-line arguments. compose writes the
 * attachments into a private temporary directory, adds their paths to the arguments and launches
 * the program, whose exit code decides the result. The directories stay until the destructor
 * removes them, as a mail client may still be reading the files after the launched program exits.
 * A failure before or at launch is posted to the run loop, not reported from inside compose.
 */
#include "tolvex/linux/xdg_email_composer.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "tolvex/common/atomic_file.h"
#include "executable_search.h"

namespace tolvex::linux_host {
namespace {

// A name the mail client can show, which cannot leave its directory.
std::string safeFileName(std::string name) {
  // "../x" becomes ".._x", an ordinary name; only an empty name, "." and ".." need replacing
  // whole.
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\0'; }, '_');
  if (name.empty() || name == "." || name == "..") {
    return "attachment";
  }
  return name;
}

std::filesystem::path tempRoot() {
  std::error_code error;
  auto root = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : root;
}

}  // namespace

XdgEmailComposer::XdgEmailComposer(platform::RunLoop& loop, std::string executable)
    : loop_(loop), launcher_(loop), executable_(std::move(executable)) {}

XdgEmailComposer::~XdgEmailComposer() {
  for (const auto& dir : attachmentDirs_) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

bool XdgEmailComposer::canSendMail() const { return executableOnPath(executable_); }

void XdgEmailComposer::compose(const platform::ScreenRef& /*presenter*/, platform::MailDraft draft,
                               std::function<void(platform::MailResult)> finished) {
  auto done = std::make_shared<std::function<void(platform::MailResult)>>(std::move(finished));
  const auto fail = [this, &done] { loop_.post([done] { (*done)(platform::MailResult::failed); }); };

  // A recipient starting with '-' could be read as an option, so the whole draft fails before a
  // file is written.
  const bool optionLike = std::any_of(draft.recipients.begin(), draft.recipients.end(),
                                      [](const std::string& recipient) { return recipient.starts_with('-'); });
  const auto files = optionLike ? std::nullopt : writeAttachments(draft.attachments);
  if (!files) {
    fail();
    return;
  }
  std::vector<std::string> argv{executable_, "--utf8"};
  if (!draft.subject.empty()) {
    argv.insert(argv.end(), {std::string("--subject"), std::move(draft.subject)});
  }
  if (!draft.body.empty()) {
    argv.insert(argv.end(), {std::string("--body"), std::move(draft.body)});
  }
  for (const auto& file : *files) {
    argv.insert(argv.end(), {std::string("--attach"), file});
  }
  argv.insert(argv.end(), draft.recipients.begin(), draft.recipients.end());

  const bool started = launcher_.launch(argv, [done](int exitCode) {
    (*done)(exitCode == 0 ? platform::MailResult::sent : platform::MailResult::failed);
  });
  if (!started) {
    fail();
  }
}

std::optional<std::vector<std::string>> XdgEmailComposer::writeAttachments(
    const std::vector<platform::MailAttachment>& attachments) {
  std::vector<std::string> files;
  if (attachments.empty()) {
    return files;
  }
  // mkdtemp replaces the six X's in place, so afterwards `dir` holds the real name.
  std::string dir = (tempRoot() / "tolvex-mail-XXXXXX").string();
  // mkdtemp makes the directory 0700.
  if (::mkdtemp(dir.data()) == nullptr) {
    return std::nullopt;
  }
  // Recorded before anything is written into it, so the destructor also clears up after an
  // attachment that fails.
  attachmentDirs_.emplace_back(dir);
  // One subdirectory each, so equal names do not collide and keep their name.
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const auto slot = std::filesystem::path(dir) / std::to_string(i + 1);
    const auto file = slot / safeFileName(attachments[i].fileName);
    const auto& data = attachments[i].data;
    if (::mkdir(slot.c_str(), 0700) != 0 ||
        !common::writeNewPrivateFile(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
      return std::nullopt;
    }
    files.push_back(file.string());
  }
  return files;
}

}  // namespace tolvex::linux_host
