#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvex::sandbox {

// A development identity provider: its endpoints and what its tokens look
// like. Both providers share one implementation and differ only in this data.
struct DevProvider {
  std::string_view id;  // kFacebookProvider or kGoogleProvider
  std::string_view displayName;
  std::string_view accentColor;  // CSS colour of its consent page
  std::string_view authorizePath;
  std::string_view approvePath;  // where its consent page posts
  std::string_view tokenPath;
  std::string_view revokePath;
  std::string_view userInfoPath;  // empty: its profiles are read from the Graph path
  std::int64_t accessTokenLifetime;
  std::string_view tokenType;
  std::string_view defaultScope;  // granted to a request that names none
};

const std::array<DevProvider, 2>& devProviders();

// The path of the Facebook Graph profile, which answers in Graph's own form.
inline constexpr std::string_view kGraphMePath = "/graph/me";

// Whether `path` is a token, revocation or userinfo endpoint, whose every
// refusal (those of the HTTP layer included) takes the OAuth error form.
bool isOAuthJsonPath(std::string_view path);

}  // namespace tolvex::sandbox
