/*
 * Registers this installation with a push channel over HTTP and then polls it without end, passing
 * payloads to the handlers. start() leads to registerDevice(), registered() goes on to poll(), and
 * polled() asks again, waits, or registers anew when the token is unknown. Failures go through
 * retry(), which waits longer each time. poll() needs token_ and cursor_, which registered() sets
 * first. Callbacks hold self_ weakly, so answers arriving after the channel is destroyed are
 * dropped.
 */
#include "tolvex/desktop/push_channel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "tolvex/desktop/oauth_authorization.h"
#include "tolvex/desktop/pkce_challenge.h"
#include "tolvex/desktop/push_channel_protocol.h"

namespace tolvex::desktop {
namespace {

constexpr const char* kStoredKey = "push.channel";
constexpr std::size_t kInstallationBytes = 16;
constexpr long kStatusNotFound = 404;

std::string whyFailed(const platform::HttpExchangeResponse& response) {
  if (!response.connected) return "no answer";
  if (response.status != 200) return fmt::format("status {}", response.status);
  // Reached for a 200 whose body the protocol readers refused.
  return "an answer that is not the channel's";
}

}  // namespace

PushChannel::PushChannel(platform::RunLoop& loop, platform::HttpExchange& http, platform::KeychainStore& keychain,
                         Settings settings, common::Warn warn)
    : loop_(loop),
      http_(http),
      stored_(keychain, kStoredKey),
      settings_(std::move(settings)),
      warn_(std::move(warn)),
      self_(std::make_shared<PushChannel*>(this)) {}

PushChannel::~PushChannel() {
  if (retryTimer_) loop_.cancel(*retryTimer_);
}

template <typename Handler>
std::function<void(const platform::HttpExchangeResponse&)> PushChannel::whileAlive(Handler handler) {
  return [weak = std::weak_ptr<PushChannel*>(self_), handler](const platform::HttpExchangeResponse& response) {
    if (const auto self = weak.lock()) ((**self).*handler)(response);
  };
}

// May be called again: the new handlers replace the old ones, and the channel is not started a
// second time.
void PushChannel::start(Handlers handlers) {
  handlers_ = std::move(handlers);
  if (started_) {
    if (token_) {
      // Posted, so the handler does not run inside start(). The token is checked again then, as a
      // poll's 404 may have cleared it meanwhile.
      loop_.post([weak = std::weak_ptr<PushChannel*>(self_)] {
        const auto self = weak.lock();
        if (self && (**self).token_ && (**self).handlers_.token) (**self).handlers_.token(*(**self).token_);
      });
    }
    return;
  }
  started_ = true;
  // Read once: a failed read must not become a new installation written over
  // the stored one, so this run then keeps what it registers to itself.
  const StoredSignIn::Loaded stored = stored_.lookup();
  keepStoredItem_ = stored.failed;
  if (stored.failed && warn_) {
    warn_("push channel: its keychain item could not be read; this run registers on its own and leaves the item as it is");
  }
  if (stored.state) {
    installation_ = memberText(*stored.state, "installation");
    if (std::string hex = memberText(*stored.state, "token"); !hex.empty()) knownToken_ = std::move(hex);
  }
  if (installation_.empty()) {
    // A stored token without its installation is not used: the fresh identifier registers without
    // one.
    knownToken_.reset();
    auto fresh = randomUrlSafeToken(kInstallationBytes);
    if (!fresh) {
      if (warn_) warn_("push channel: no random numbers for an installation identifier");
      return;
    }
    installation_ = std::move(*fresh);
  }
  registerDevice();
}

void PushChannel::registerDevice() {
  platform::HttpExchangeRequest request;
  request.method = "POST";
  request.url = settings_.baseURL + "/register";
  request.headers["Content-Type"] = "application/json";
  // After a poll's 404 knownToken_ is still set, so the new registration names the old token.
  request.body = registrationBody(installation_, knownToken_);
  http_.send(std::move(request), whileAlive(&PushChannel::registered));
}

void PushChannel::registered(const platform::HttpExchangeResponse& response) {
  const auto answer = response.connected && response.status == 200 ? readRegistrationAnswer(response.body) : std::nullopt;
  if (!answer) return retry(&PushChannel::registerDevice, whyFailed(response));
  // The outage lasts until a poll comes through: a channel that takes the
  // registration and refuses every poll for it is asked less and less often.
  token_ = answer->token;
  cursor_ = answer->cursor;
  knownToken_ = hexOf(*token_);
  // Saved after each successful registration, so the next run starts with the same installation
  // and the latest token.
  if (!keepStoredItem_) stored_.save({{"installation", installation_}, {"token", *knownToken_}});
  if (handlers_.token) handlers_.token(*token_);
  poll();
}

void PushChannel::poll() {
  // polled() measures from here how long the channel held the request.
  pollStarted_ = std::chrono::steady_clock::now();
  platform::HttpExchangeRequest request;
  request.url = pollURL(settings_.baseURL, hexOf(*token_), cursor_);
  http_.send(std::move(request), whileAlive(&PushChannel::polled));
}

void PushChannel::polled(const platform::HttpExchangeResponse& response) {
  if (response.connected && response.status == kStatusNotFound) {
    // The channel forgot this token (a new sandbox database): a new one is issued.
    token_.reset();
    return retry(&PushChannel::registerDevice, "the channel does not know this device's token");
  }
  const auto delivery = response.connected && response.status == 200 ? readPollAnswer(response.body, cursor_)
                                                                      : std::nullopt;
  if (!delivery) return retry(&PushChannel::poll, whyFailed(response));
  // The only place the count returns to zero, so the next failure warns again and starts from the
  // shortest wait.
  failures_ = 0;
  cursor_ = delivery->cursor;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - pollStarted_;
  // An empty answer that came back too quickly is followed by a pause, or a channel that does not
  // hold its polls would be asked in a tight loop. With a shortest hold of 5 seconds, an empty
  // answer after 1 second waits 5 more; one after 20 seconds, or one with payloads, is followed by
  // a poll at once.
  if (delivery->payloads.empty() && took.count() < settings_.shortestHoldSeconds) {
    return later(settings_.shortestHoldSeconds, &PushChannel::poll);
  }
  // The next poll is under way before the application sees the pushes, so
  // whatever it does with them cannot hold the channel up.
  poll();
  for (const auto& payload : delivery->payloads) {
    if (handlers_.push) handlers_.push(payload);
  }
}

void PushChannel::retry(void (PushChannel::*step)(), const std::string& why) {
  // Only the first failure of an outage is reported, so a long one does not fill the log.
  if (failures_ == 0 && warn_) {
    warn_(fmt::format("push channel {}: {}; trying again", settings_.baseURL, why));
  }
  // The wait doubles up to the maximum. With a first wait of 2 seconds and a maximum of 60, the
  // waits are 2, 4, 8, 16, 32, then 60. The exponent stops at 30, which keeps the power bounded
  // however long the outage lasts.
  const double wait =
      std::min(settings_.maxRetrySeconds, settings_.firstRetrySeconds * std::pow(2.0, std::min(failures_, 30)));
  ++failures_;
  later(wait, step);
}

void PushChannel::later(double seconds, void (PushChannel::*step)()) {
  // There is one timer slot. It is emptied before the step runs, since the step may lead to a new
  // wait and the destructor cancels whatever is in it.
  retryTimer_ = loop_.postAfter(seconds, [weak = std::weak_ptr<PushChannel*>(self_), step] {
    if (const auto self = weak.lock()) {
      (**self).retryTimer_.reset();
      ((**self).*step)();
    }
  });
}

}  // namespace tolvex::desktop
