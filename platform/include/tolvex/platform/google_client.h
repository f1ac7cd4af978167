#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvex/platform/screen.h"

namespace tolvex::platform {

struct GoogleUser {
  std::string userID;
  std::string name;
  std::string email;
  std::string accessToken;
  std::string refreshToken;
};

// What the Google sign-in client reports; errors are texts, none when there is none.
struct GoogleSignInCallbacks {
  std::function<void(const std::optional<GoogleUser>& user, const std::optional<std::string>& error)> didSignIn;
  std::function<void(const std::optional<GoogleUser>& user, const std::optional<std::string>& error)> didDisconnect;
  std::function<void(const std::optional<std::string>& error)> signInWillDispatch;
  std::function<void(const ScreenRef& screen)> presentScreen;
  std::function<void(const ScreenRef& screen)> dismissScreen;
};

// The Google sign-in client. It keeps its own sign-in state between runs.
class GoogleClient {
 public:
  virtual ~GoogleClient() = default;

  virtual void configure(const std::string& clientID, bool basicProfile, GoogleSignInCallbacks callbacks) = 0;
  [[nodiscard]] virtual std::optional<GoogleUser> currentUser() const = 0;
  // Interactive sign-in; the outcome arrives through the callbacks.
  virtual void signIn() = 0;
  virtual void disconnect() = 0;
  virtual bool handleURL(const std::string& url, const std::string& sourceApplication,
                         const nlohmann::json& annotation) = 0;
};

}  // namespace tolvex::platform
