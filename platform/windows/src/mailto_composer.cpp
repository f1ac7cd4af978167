/*
 * Hands a mail draft to the user's mail program as a mailto: address. compose() has
 * mailtoAddress() build the address, which first has saveAttachments() write the attachments to
 * files, since the address can only name them in the body. A failure in any step comes back as an
 * empty optional and ends as a failed result, delivered through the run loop.
 */
#include "tolvex/windows/mailto_composer.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <array>
#include <memory>

#include "tolvex/common/atomic_file.h"
#include "tolvex/common/crypto.h"
#include "tolvex/common/url_encoding.h"
#include "tolvex/common/windows_text.h"
#include "tolvex/platform/path_text.h"

namespace tolvex::windows_host {
namespace {

// Compared with the finished address, after percent-encoding has lengthened it; a longer one is
// reported as failed without starting anything.
constexpr std::size_t kMaxAddressLength = 32000;

// A name the mail program can show, which cannot leave its folder.
std::string safeFileName(std::string name) {
  // Separators and the drive colon become underscores: "a/b:c.txt" is saved as "a_b_c.txt".
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; }, '_');
  if (name.empty() || name == "." || name == "..") return "attachment";
  return name;
}

std::optional<std::filesystem::path> newPrivateFolder() {
  std::error_code error;
  const auto root = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  std::array<unsigned char, 6> random{};
  if (!common::randomBytes(random)) return std::nullopt;
  auto folder = root / ("tolvex-mail-" + common::hexText(random));
  // create_directory answers false for a folder that already exists, so a name collision fails
  // rather than sharing someone else's folder.
  if (!std::filesystem::create_directory(folder, error) || error) return std::nullopt;
  return folder;
}

}  // namespace

MailtoComposer::MailtoComposer(platform::RunLoop& loop) : loop_(loop) {}

bool MailtoComposer::canSendMail() const {
  wchar_t program[MAX_PATH] = {};
  DWORD length = MAX_PATH;
  return AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L"mailto", L"open", program, &length) == S_OK;
}

std::optional<std::vector<std::filesystem::path>> MailtoComposer::saveAttachments(
    const std::vector<platform::MailAttachment>& attachments) {
  std::vector<std::filesystem::path> files;
  // No attachments is a success with an empty list and creates no folder; nullopt is kept for
  // failures.
  if (attachments.empty()) return files;
  const auto folder = newPrivateFolder();
  if (!folder) return std::nullopt;
  // One folder each, so equal names do not collide and keep their name.
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const auto slot = *folder / std::to_string(i + 1);
    const auto file = slot / platform::pathFromText(safeFileName(attachments[i].fileName));
    const auto& data = attachments[i].data;
    std::error_code error;
    if (!std::filesystem::create_directory(slot, error) ||
        !common::writeNewPrivateFile(file, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
      return std::nullopt;
    }
    files.push_back(file);
  }
  return files;
}

// The draft is taken by value because its body is extended with the paths of the saved files.
std::optional<std::string> MailtoComposer::mailtoAddress(platform::MailDraft draft) {
  const auto files = saveAttachments(draft.attachments);
  if (!files) return std::nullopt;
  for (const auto& file : *files) {
    if (!draft.body.empty()) draft.body.append("\n\n");
    draft.body.append("Attach this file: ").append(platform::pathText(file));
  }
  std::string address = "mailto:";
  for (std::size_t i = 0; i < draft.recipients.size(); ++i) {
    // The comma is added outside percentEncode, so it stays a separator between recipients.
    if (i > 0) address.push_back(',');
    address.append(common::percentEncode(draft.recipients[i]));
  }
  // Lines of a mailto: body end in CR LF (RFC 6068, 5).
  std::string body;
  for (const char c : draft.body) {
    // A line feed already preceded by a carriage return is left alone: "a\nb" becomes "a\r\nb",
    // and "a\r\nb" stays as it is.
    if (c == '\n' && (body.empty() || body.back() != '\r')) body += '\r';
    body += c;
  }
  common::QueryFields fields;
  if (!draft.subject.empty()) fields.emplace_back("subject", draft.subject);
  if (!body.empty()) fields.emplace_back("body", body);
  if (!fields.empty()) address.append("?").append(common::encodeQuery(fields));
  return address;
}

void MailtoComposer::compose(const platform::ScreenRef& /*presenter*/, platform::MailDraft draft,
                             std::function<void(platform::MailResult)> finished) {
  const auto address = mailtoAddress(std::move(draft));
  bool started = false;
  if (address && address->size() <= kMaxAddressLength) {
    const std::wstring wide = common::widened(*address);
    // ShellExecuteW answers a value above 32 when the program started.
    started = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  }
  // Posted rather than called here, so the callback does not run inside compose(). The sent result
  // means that the shell started a program, not that the mail left.
  loop_.post([finished = std::move(finished), started] {
    if (finished) finished(started ? platform::MailResult::sent : platform::MailResult::failed);
  });
}

}  // namespace tolvex::windows_host
