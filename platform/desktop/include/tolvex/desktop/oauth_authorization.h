#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tolvex/desktop/loopback_redirect_listener.h"
#include "tolvex/desktop/pkce_challenge.h"
#include "tolvex/common/url_encoding.h"
#include "tolvex/platform/http_exchange.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/url_opener.h"

namespace tolvex::desktop {

inline constexpr double kDefaultSignInTimeoutSeconds = 300.0;

// A provider's endpoints and this application's registration with it.
struct OAuthProvider {
  std::string authorizeURL;
  std::string tokenURL;
  std::string profileURL;  // empty: the sign-in ends with the tokens
  std::string clientID;
};

struct OAuthOutcome {
  enum class Kind { granted, cancelled, failed };
  Kind kind = Kind::failed;
  std::string accessToken;   // granted
  std::string refreshToken;  // granted, when the provider issues one
  nlohmann::json profile;    // granted with a profile URL: the profile object
  std::string error;         // failed; never holds a code, a verifier or a token
};

// Browser sign-ins with an authorization code and PKCE (RFC 7636, S256):
// the system browser opens the provider's page with a random `state`, the
// redirect comes back to a loopback listener (RFC 8252), the code is
// exchanged for tokens and, when the provider has one, the profile is read.
// One sign-in at a time: a new one ends the one in flight as cancelled. A
// sign-in that is not over after the time-out (real time) fails.
class OAuthAuthorization {
 public:
  using Done = std::function<void(const OAuthOutcome& outcome)>;

  OAuthAuthorization(platform::RunLoop& loop, platform::UrlOpener& urls, platform::HttpExchange& http,
                     double timeoutSeconds);
  // Drops a sign-in in flight without reporting it.
  ~OAuthAuthorization();
  OAuthAuthorization(const OAuthAuthorization&) = delete;
  OAuthAuthorization& operator=(const OAuthAuthorization&) = delete;

  // `done` runs exactly once, on the loop's thread and never inside this call.
  void authorize(const OAuthProvider& provider, const std::string& scope, Done done);

 private:
  struct Attempt;

  RedirectAnswer onRedirect(const std::shared_ptr<Attempt>& attempt, const LoopbackRedirectListener::Query& query);
  void exchangeCode(const std::shared_ptr<Attempt>& attempt, const std::string& code);
  void fetchProfile(const std::shared_ptr<Attempt>& attempt, OAuthOutcome granted);
  // Sends the request; the answer reaches `next` only while the attempt is the current one.
  void send(const std::shared_ptr<Attempt>& attempt, platform::HttpExchangeRequest request,
            std::function<void(const std::shared_ptr<Attempt>&, const platform::HttpExchangeResponse&)> next);
  // Ends the current attempt and answers its completion.
  Done release();
  void finish(const std::shared_ptr<Attempt>& attempt, const OAuthOutcome& outcome);
  void reportLater(Done done, OAuthOutcome outcome);

  platform::RunLoop& loop_;
  platform::UrlOpener& urls_;
  platform::HttpExchange& http_;
  double timeoutSeconds_;
  std::shared_ptr<Attempt> attempt_;
  // Tasks posted to the loop run only while this object lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The token endpoint's answer: a granted outcome with its tokens, or a failed
// one saying why (no answer, an HTTP error, not a JSON object, no access token).
OAuthOutcome readTokenAnswer(const platform::HttpExchangeResponse& response);
// The granted outcome with the profile endpoint's answer (a JSON object) as
// its profile, or a failed one saying why.
OAuthOutcome readProfileAnswer(OAuthOutcome granted, const platform::HttpExchangeResponse& response);

// A POST of an application/x-www-form-urlencoded body.
platform::HttpExchangeRequest formPost(std::string url, const common::QueryFields& fields);

// The member's text; empty when it is missing or not a string.
std::string memberText(const nlohmann::json& object, const char* name);

}  // namespace tolvex::desktop
