// Arbitrary token and profile answers through the desktop sign-in clients'
// handling: the token endpoint's answer (both providers) and Google's
// userinfo. A grant always carries an access token, each client keeps what
// it reported and reads it back, and a failure keeps nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_platform.h"
#include "tolvex/desktop/desktop_facebook_client.h"
#include "tolvex/desktop/desktop_google_client.h"
#include "tolvex/desktop/oauth_authorization.h"
#include "tolvex/linux/poll_run_loop.h"

namespace {

using tolvex::fuzzing::MemoryKeychain;
using tolvex::fuzzing::require;
namespace platform = tolvex::platform;

// Refuses every open, so no browser starts during a run; the target calls the clients' finish
// methods itself with the outcomes it built.
class NoBrowser final : public platform::UrlOpener {
 public:
  bool openURL(const std::string& /*url*/) override { return false; }
};

// Drops the request together with its callback, so the answers taken from the input are the only
// ones that reach the clients.
class NoHttp final : public platform::HttpExchange {
 public:
  void send(platform::HttpExchangeRequest /*request*/,
            std::function<void(const platform::HttpExchangeResponse&)> /*done*/) override {}
};

// The two clients are built from the loop, browser, keychain and HTTP members, so those must stay
// declared above them: members are constructed in declaration order and destroyed in reverse. The
// Google callback captures `this`, so an instance must not be copied or moved.
struct Clients {
  Clients() {
    platform::GoogleSignInCallbacks callbacks;
    callbacks.didSignIn = [this](const std::optional<platform::GoogleUser>& user,
                                 const std::optional<std::string>& error) {
      googleUser = user;
      googleError = error;
    };
    google.configure("fuzz-client", true, std::move(callbacks));
  }

  tolvex::linux_host::PollRunLoop loop{tolvex::linux_host::PollRunLoop::ClockMode::simulated};
  NoBrowser browser;
  MemoryKeychain keychain;
  NoHttp http;
  tolvex::desktop::DesktopFacebookClient facebook{loop, browser, keychain, http, {"http://127.0.0.1:9", "fuzz-app"}};
  tolvex::desktop::DesktopGoogleClient google{loop, browser, keychain, http, {"http://127.0.0.1:9"}};
  std::optional<platform::GoogleUser> googleUser;
  std::optional<std::string> googleError;
};

// Reads flags, status and body in that order. Bit 0 set means not connected, bit 1 set draws a
// status from 0 to 599. Flags of 0 give a connected 200; flags of 3 give an unconnected answer
// that may still carry any status, which a reader must not take for a grant.
platform::HttpExchangeResponse takeResponse(FuzzedDataProvider& input, bool last) {
  platform::HttpExchangeResponse response;
  const auto flags = input.ConsumeIntegral<std::uint8_t>();
  response.connected = (flags & 1U) == 0;
  response.status = (flags & 2U) == 0 ? 200 : input.ConsumeIntegralInRange<long>(0, 599);
  // The first answer has to end early to leave bytes for the second, so its length is decided by
  // the input, up to 1048576 bytes; the last one takes whatever remains.
  response.body = last ? input.ConsumeRemainingBytesAsString() : input.ConsumeRandomLengthString(1 << 20);
  return response;
}

bool sameUser(const platform::GoogleUser& a, const platform::GoogleUser& b) {
  return a.userID == b.userID && a.name == b.name && a.email == b.email && a.accessToken == b.accessToken &&
         a.refreshToken == b.refreshToken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once and reused for every input in the process, so whatever a client keeps would carry
  // over unless it is cleared below.
  static Clients clients;
  using tolvex::desktop::OAuthOutcome;
  FuzzedDataProvider input(data, size);
  const auto tokenAnswer = takeResponse(input, false);
  const auto profileAnswer = takeResponse(input, true);
  // Without this, a token stored for the previous input could still be read back after a failed
  // log-in and break the check that a failure keeps nothing.
  clients.keychain.items.clear();

  const OAuthOutcome token = tolvex::desktop::readTokenAnswer(tokenAnswer);
  const bool granted = token.kind == OAuthOutcome::Kind::granted;
  require(granted ? !token.accessToken.empty() : !token.error.empty(), "a grant has a token, a failure a reason");
  require(!granted || (tokenAnswer.connected && tokenAnswer.status == 200), "only an answered 200 grants");

  // Starts empty, so a log-in that has not called back by the time finishLogIn returns fails the
  // next check.
  std::optional<platform::FacebookLoginResult> facebook;
  clients.facebook.finishLogIn({"public_profile"}, token,
                               [&facebook](const platform::FacebookLoginResult& result) { facebook = result; });
  require(facebook.has_value(), "the log-in reports");
  require((facebook->outcome == platform::FacebookLoginResult::Outcome::success) == granted,
          "the log-in succeeds exactly on a grant");
  require(clients.facebook.currentAccessToken() == (granted ? std::optional(token.accessToken) : std::nullopt),
          "the log-in keeps the granted token and nothing else");

  // A failed token outcome goes on to the sign-in as it is, and the profile answer is read only
  // after a grant.
  const OAuthOutcome signedIn = granted ? tolvex::desktop::readProfileAnswer(token, profileAnswer) : token;
  require(signedIn.kind != OAuthOutcome::Kind::granted || signedIn.profile.is_object(), "a profile is an object");
  clients.googleUser.reset();
  clients.googleError.reset();
  clients.google.finishSignIn(signedIn);
  // Comparing the two flags with != is an exclusive or: reporting both fails, and so does
  // reporting neither, which is why both are reset before the call.
  require(clients.googleUser.has_value() != clients.googleError.has_value(), "a sign-in reports a user or an error");
  const auto kept = clients.google.currentUser();
  // Checked in one direction only: a granted profile may still end in an error, but a reported
  // user needs a grant and an id.
  if (clients.googleUser) {
    require(signedIn.kind == OAuthOutcome::Kind::granted && !clients.googleUser->userID.empty(),
            "a user comes from a granted profile with an id");
    require(kept && sameUser(*kept, *clients.googleUser), "the reported user is the kept one");
  }
  clients.google.disconnect();
  require(!clients.google.currentUser(), "a disconnected user is forgotten");
  return 0;
}
