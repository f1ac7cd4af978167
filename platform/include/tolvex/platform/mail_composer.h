#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvex/platform/screen.h"

namespace tolvex::platform {

struct MailAttachment {
  std::vector<std::uint8_t> data;
  std::string mimeType;
  std::string fileName;
};

struct MailDraft {
  std::string subject;
  std::vector<std::string> recipients;
  std::string body;
  bool bodyIsHTML = false;
  std::vector<MailAttachment> attachments;
};

enum class MailResult { cancelled, saved, sent, failed };

// The system mail composer.
class MailComposer {
 public:
  virtual ~MailComposer() = default;

  [[nodiscard]] virtual bool canSendMail() const = 0;
  // Shows the composer over the presenter; finished runs on the main thread
  // once the user is done, whatever the result.
  virtual void compose(const ScreenRef& presenter, MailDraft draft, std::function<void(MailResult)> finished) = 0;
};

}  // namespace tolvex::platform
