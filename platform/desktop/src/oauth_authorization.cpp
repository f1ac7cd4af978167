/*
 * Runs a browser sign-in by the OAuth authorization code flow with PKCE, one attempt at a time.
 * authorize() starts a loopback listener, arms a time-out and opens the browser; the redirect
 * returns through onRedirect(), which checks the state and passes the code to exchangeCode(), and
 * fetchProfile() follows if the provider has a profile address. attempt_ owns the running attempt
 * while callbacks hold it weakly, so dropping attempt_ turns late answers into no-ops. release()
 * takes the completion out of the attempt; finish() then runs it directly, while reportLater()
 * posts it to the loop.
 */
#include "tolvex/desktop/oauth_authorization.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include <fmt/format.h>

namespace tolvex::desktop {
namespace {

// 256 bits: the state must not be guessable by another program on this machine.
constexpr std::size_t kStateBytes = 32;

OAuthOutcome failure(std::string error) {
  OAuthOutcome outcome;
  outcome.kind = OAuthOutcome::Kind::failed;
  outcome.error = std::move(error);
  return outcome;
}

OAuthOutcome cancellation() {
  OAuthOutcome outcome;
  outcome.kind = OAuthOutcome::Kind::cancelled;
  return outcome;
}

// An OAuth error code such as "invalid_grant" appended to a text; anything
// else the provider sent stays out, as it might echo what it was given.
std::string withErrorCode(std::string text, std::string_view code) {
  // The parameter is unsigned char because std::isalnum is undefined for negative values. With
  // "invalid_grant" the result ends in " (invalid_grant)"; a code with a space, or one longer than
  // 64 characters, leaves the text unchanged.
  const bool isCode = !code.empty() && code.size() <= 64 && std::ranges::all_of(code, [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '.' || c == '-';
  });
  return isCode ? fmt::format("{} ({})", text, code) : text;
}

// The answer's JSON object, or none and what went wrong.
std::optional<nlohmann::json> jsonAnswer(const platform::HttpExchangeResponse& response, std::string_view endpoint,
                                         std::string* error) {
  // The failing paths write to error without a null check, so callers must pass a real string.
  if (!response.connected) {
    *error = fmt::format("the {} did not answer", endpoint);
    return std::nullopt;
  }
  // With exceptions turned off, malformed JSON gives a discarded value, for which is_object() is
  // false.
  nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
  // The status is judged before the body's type, so a refusal with an unreadable body still
  // reports its HTTP status. A 400 from the token endpoint with an error member of "invalid_grant"
  // gives "the token endpoint refused the request with HTTP 400 (invalid_grant)".
  if (response.status != 200) {
    *error = withErrorCode(fmt::format("the {} refused the request with HTTP {}", endpoint, response.status),
                           body.is_object() ? memberText(body, "error") : std::string());
    return std::nullopt;
  }
  if (!body.is_object()) {
    *error = fmt::format("the {}'s answer is not a JSON object", endpoint);
    return std::nullopt;
  }
  return body;
}

}  // namespace

// What one sign-in needs from the opening of the browser to its outcome. Its identity matters too:
// finish() compares the pointer with attempt_ to tell the running sign-in from an ended one.
struct OAuthAuthorization::Attempt {
  OAuthProvider provider;
  // The challenge goes out in the browser's address; the verifier stays here until exchangeCode()
  // sends it to the token endpoint.
  PkceChallenge pkce;
  std::string state;
  Done done;
  std::unique_ptr<LoopbackRedirectListener> listener;
  // Kept apart from the listener, which is gone by the time of the token request: that request
  // must repeat the address used in the authorization request.
  std::string redirectURI;
  // Emptied when the timer fires, so release() cancels only one that is still pending.
  std::optional<platform::TimerId> timer;
};

OAuthAuthorization::OAuthAuthorization(platform::RunLoop& loop, platform::UrlOpener& urls,
                                       platform::HttpExchange& http, double timeoutSeconds)
    : loop_(loop), urls_(urls), http_(http), timeoutSeconds_(timeoutSeconds) {}

// Ends a running attempt without calling its completion: what release() returns is dropped here.
OAuthAuthorization::~OAuthAuthorization() {
  if (attempt_) release();
}

void OAuthAuthorization::authorize(const OAuthProvider& provider, const std::string& scope, Done done) {
  // The older sign-in is cancelled even if the new one then fails the checks below. Its completion
  // is posted, so it cannot call back into authorize() halfway through.
  if (attempt_) reportLater(release(), cancellation());
  // An empty profileURL is allowed: the sign-in then ends with the token answer.
  if (provider.clientID.empty() || provider.authorizeURL.empty() || provider.tokenURL.empty()) {
    return reportLater(std::move(done), failure("the sign-in provider is not configured"));
  }
  auto pkce = PkceChallenge::generate();
  auto state = randomUrlSafeToken(kStateBytes);
  if (!pkce || !state) return reportLater(std::move(done), failure("no random numbers for the sign-in"));

  auto attempt = std::make_shared<Attempt>();
  attempt->provider = provider;
  attempt->pkce = std::move(*pkce);
  attempt->state = std::move(*state);
  attempt->done = std::move(done);
  // The attempt owns the listener and the listener owns its handler, so a strong pointer in the
  // handler would form a cycle and keep the attempt alive.
  const std::weak_ptr<Attempt> weak = attempt;
  std::string error;
  attempt->listener = LoopbackRedirectListener::listen(
      loop_,
      [this, weak](const LoopbackRedirectListener::Query& query) {
        const auto current = weak.lock();
        return current ? onRedirect(current, query) : RedirectAnswer::rejected;
      },
      &error);
  // attempt_ is not set yet, so there is nothing to release: the completion is moved back out and
  // the local attempt goes away on return.
  if (!attempt->listener) return reportLater(std::move(attempt->done), failure(error));
  attempt->redirectURI = attempt->listener->redirectURI();

  // An authorize address that already has a query, such as one ending in "?tenant=1", is continued
  // with "&" instead of a second "?".
  const char* separator = provider.authorizeURL.find('?') == std::string::npos ? "?" : "&";
  const std::string url = provider.authorizeURL + separator +
                          common::encodeQuery({{"response_type", "code"},
                                       {"client_id", provider.clientID},
                                       {"redirect_uri", attempt->redirectURI},
                                       {"scope", scope},
                                       {"state", attempt->state},
                                       {"code_challenge", attempt->pkce.challenge},
                                       {"code_challenge_method", "S256"}});
  attempt->timer = loop_.postAfterRealTime(timeoutSeconds_, [this, weak] {
    if (const auto current = weak.lock()) {
      current->timer.reset();
      finish(current, failure("the sign-in timed out"));
    }
  });
  // Set before the browser is opened, because finish() ignores an attempt that is not attempt_.
  attempt_ = attempt;
  // A browser that gives up after the call ends the sign-in at once, not at the time-out.
  const bool opened = urls_.openURLWatched(url, [this, weak](const std::string& reason) {
    if (const auto current = weak.lock()) finish(current, failure("the browser could not be opened: " + reason));
  });
  if (!opened) reportLater(release(), failure("the browser could not be opened"));
}

// Takes the listener's query and returns the page the browser is to show. The connection holds the
// handler for the length of this call, so the listener can be dropped from inside it.
RedirectAnswer OAuthAuthorization::onRedirect(const std::shared_ptr<Attempt>& attempt,
                                              const LoopbackRedirectListener::Query& query) {
  // Without this sign-in's state the request is not the provider's redirect
  // (RFC 6749 10.12): it neither ends nor cancels the sign-in.
  const auto state = query.find("state");
  // The listener stays open on this path, so the provider's redirect can still arrive later.
  if (state == query.end() || !constantTimeEquals(state->second, attempt->state)) return RedirectAnswer::rejected;
  // Only the first redirect counts: later connections find no handler.
  attempt->listener.reset();

  // An error is looked for before a code, so a redirect with both counts as refused. Only
  // "access_denied" is taken as a cancellation; other codes are failures.
  if (const auto error = query.find("error"); error != query.end()) {
    if (error->second == "access_denied") {
      finish(attempt, cancellation());
      return RedirectAnswer::cancelled;
    }
    finish(attempt, failure(withErrorCode("the provider refused the sign-in", error->second)));
    return RedirectAnswer::failed;
  }
  const auto code = query.find("code");
  if (code == query.end() || code->second.empty()) {
    finish(attempt, failure("the provider's redirect carries no code"));
    return RedirectAnswer::failed;
  }
  // The page is chosen now, while the token request is still to be answered. What happens from
  // here on reaches the completion only.
  exchangeCode(attempt, code->second);
  return RedirectAnswer::signedIn;
}

void OAuthAuthorization::exchangeCode(const std::shared_ptr<Attempt>& attempt, const std::string& code) {
  send(attempt,
       formPost(attempt->provider.tokenURL, {{"grant_type", "authorization_code"},
                                             {"code", code},
                                             {"redirect_uri", attempt->redirectURI},
                                             {"client_id", attempt->provider.clientID},
                                             {"code_verifier", attempt->pkce.verifier}}),
       [this](const std::shared_ptr<Attempt>& current, const platform::HttpExchangeResponse& response) {
         OAuthOutcome granted = readTokenAnswer(response);
         // A failed exchange and a provider without a profile address both end here, with the
         // outcome just as readTokenAnswer() made it.
         if (granted.kind != OAuthOutcome::Kind::granted || current->provider.profileURL.empty()) {
           return finish(current, granted);
         }
         fetchProfile(current, std::move(granted));
       });
}

void OAuthAuthorization::fetchProfile(const std::shared_ptr<Attempt>& attempt, OAuthOutcome granted) {
  platform::HttpExchangeRequest request;
  request.url = attempt->provider.profileURL;
  // The access token is copied into the header before granted is moved into the callback below.
  request.headers = {{"Authorization", "Bearer " + granted.accessToken}, {"Accept", "application/json"}};
  send(attempt, std::move(request),
       [this, granted = std::move(granted)](const std::shared_ptr<Attempt>& current,
                                            const platform::HttpExchangeResponse& response) {
         // The profile is required once its address is set: if it cannot be read, the outcome is a
         // failure without the tokens.
         finish(current, readProfileAnswer(granted, response));
       });
}

// Sends a request for an attempt and runs next only if that attempt still exists. This is why next
// may capture a bare this: the destructor releases the attempt first.
void OAuthAuthorization::send(
    const std::shared_ptr<Attempt>& attempt, platform::HttpExchangeRequest request,
    std::function<void(const std::shared_ptr<Attempt>&, const platform::HttpExchangeResponse&)> next) {
  // The attempt may be over (time-out, a newer sign-in, this object gone) when the answer comes.
  http_.send(std::move(request), [weak = std::weak_ptr<Attempt>(attempt), next = std::move(next)](
                                     const platform::HttpExchangeResponse& response) {
    if (const auto current = weak.lock()) next(current, response);
  });
}

// Requires a running attempt. It empties attempt_, cancels the timer, closes the listener and
// hands the completion to the caller, who decides whether it runs.
OAuthAuthorization::Done OAuthAuthorization::release() {
  const std::shared_ptr<Attempt> ended = std::move(attempt_);
  attempt_.reset();
  if (ended->timer) loop_.cancel(*ended->timer);
  ended->listener.reset();
  return std::move(ended->done);
}

void OAuthAuthorization::finish(const std::shared_ptr<Attempt>& attempt, const OAuthOutcome& outcome) {
  // A callback's own shared pointer can outlive the release of its attempt, so being alive is not
  // enough: an ended or replaced attempt must not end the current one.
  if (attempt != attempt_) return;
  // The completion may start the next sign-in: nothing of this one is used after it.
  release()(outcome);
}

void OAuthAuthorization::reportLater(Done done, OAuthOutcome outcome) {
  // The completion runs from the loop, after the caller has returned. If this object is destroyed
  // before that, alive_ goes with it and the completion is skipped.
  loop_.post([alive = std::weak_ptr<bool>(alive_), done = std::move(done), outcome = std::move(outcome)] {
    if (alive.lock()) done(outcome);
  });
}

OAuthOutcome readTokenAnswer(const platform::HttpExchangeResponse& response) {
  std::string error;
  const auto answer = jsonAnswer(response, "token endpoint", &error);
  if (!answer) return failure(error);
  OAuthOutcome granted;
  granted.kind = OAuthOutcome::Kind::granted;
  granted.accessToken = memberText(*answer, "access_token");
  granted.refreshToken = memberText(*answer, "refresh_token");
  // A missing refresh token is accepted and stays empty, but without an access token there is no
  // grant.
  if (granted.accessToken.empty()) return failure("the token endpoint's answer has no access token");
  return granted;
}

OAuthOutcome readProfileAnswer(OAuthOutcome granted, const platform::HttpExchangeResponse& response) {
  std::string error;
  auto profile = jsonAnswer(response, "profile endpoint", &error);
  if (!profile) return failure(error);
  granted.profile = std::move(*profile);
  return granted;
}

platform::HttpExchangeRequest formPost(std::string url, const common::QueryFields& fields) {
  platform::HttpExchangeRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = common::encodeQuery(fields);
  return request;
}

// An absent member and one that is not a string both read as empty, so callers have one case to
// test.
std::string memberText(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace tolvex::desktop
