#include "dev_providers.h"

#include "dev_identity_store.h"

#include <algorithm>

namespace tolvex::sandbox {

const std::array<DevProvider, 2>& devProviders() {
  static constexpr std::array<DevProvider, 2> kProviders = {{
      {kFacebookProvider, "Facebook", "#1877f2", "/dev/facebook/dialog/oauth",
       "/dev/facebook/dialog/oauth/approve", "/dev/facebook/oauth/access_token",
       "/dev/facebook/oauth/revoke", "", 5184000, "bearer", "public_profile"},
      {kGoogleProvider, "Google", "#1a73e8", "/dev/google/o/oauth2/auth",
       "/dev/google/o/oauth2/approve", "/dev/google/token", "/dev/google/revoke",
       "/dev/google/userinfo", 3600, "Bearer", "openid email profile"},
  }};
  return kProviders;
}

bool isOAuthJsonPath(std::string_view path) {
  const auto& providers = devProviders();
  return std::any_of(providers.begin(), providers.end(), [path](const DevProvider& p) {
    return path == p.tokenPath || path == p.revokePath ||
           (!p.userInfoPath.empty() && path == p.userInfoPath);
  });
}

}  // namespace tolvex::sandbox
