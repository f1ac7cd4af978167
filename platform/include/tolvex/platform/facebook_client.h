#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tolvex/platform/screen.h"

namespace tolvex::platform {

struct FacebookLoginResult {
  enum class Outcome { success, cancelled, error };
  Outcome outcome = Outcome::error;
  std::string error;                        // set on error
  std::vector<std::string> grantedPermissions;  // set on success
};

// The Facebook sign-in client. It keeps its own sign-in state between runs.
class FacebookClient {
 public:
  virtual ~FacebookClient() = default;

  // The current access token; none when signed out.
  [[nodiscard]] virtual std::optional<std::string> currentAccessToken() const = 0;
  // Signs in with the read permissions; after a success the current token is the new one.
  virtual void logIn(const std::vector<std::string>& permissions, const ScreenRef& presenter,
                     std::function<void(const FacebookLoginResult&)> done) = 0;
  // Forgets the current token.
  virtual void logOut() = 0;
  virtual void applicationDidFinishLaunching(const nlohmann::json& launchOptions) = 0;
  // Answers whether the URL was the client's own.
  virtual bool openURL(const std::string& url, const std::string& sourceApplication,
                       const nlohmann::json& annotation) = 0;
};

}  // namespace tolvex::platform
