#pragma once

#include <string>

namespace tolvex::testing {

struct FormPostResult {
  long status = 0;       // 0 when no answer came
  std::string location;  // the Location header exactly as sent
  std::string body;
  std::string error;     // why there was no answer
};

// POSTs an application/x-www-form-urlencoded body without following redirects.
// httplib's client URL-decodes response headers, which would garble a
// Location carrying an encoded state; this keeps it as it was sent.
FormPostResult postForm(const std::string& url, const std::string& encodedBody);
// The same for a GET.
FormPostResult getWithoutRedirect(const std::string& url);

}  // namespace tolvex::testing
