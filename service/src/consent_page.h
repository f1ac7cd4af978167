#pragma once

#include "dev_identity_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvex::sandbox {

// The authorization request the page was opened with; posted back unchanged.
struct AuthorizationRequest {
  std::string responseType;
  std::string clientId;
  std::string redirectUri;
  std::string scope;
  std::string state;
  std::string codeChallenge;
  std::string codeChallengeMethod;
};

struct ConsentPage {
  std::string_view providerName;  // shown to the person, e.g. "Facebook"
  std::string_view accentColor;   // CSS colour of the provider
  std::string_view approvePath;
  AuthorizationRequest request;
  std::string_view grantedScope;  // the request's, or the provider's default
  std::vector<DevUser> users;
};

std::string htmlEscape(std::string_view text);
std::string renderConsentPage(const ConsentPage& page);
std::string renderErrorPage(std::string_view providerName, std::string_view message);

}  // namespace tolvex::sandbox
