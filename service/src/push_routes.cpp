// The push channel: a device registers its installation for a token and
// holds a long poll open for its pushes; a push is sent to a token, or to the
// devices a user signed in from, by a sender who shows the sender key.
#include "crypto.h"
#include "push_store.h"
#include "push_waiters.h"
#include "routes.h"
#include "url_encoded.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tolvex::sandbox {
namespace {

using nlohmann::json;

// How long a poll with nothing to deliver stays open.
constexpr auto kPollHold = std::chrono::seconds(25);
// A longer backlog takes several polls. With 250 pushes waiting they bring 100, 100 and 50, each
// continuing from the cursor of the one before.
constexpr int kPushesPerAnswer = 100;
// What a phone's push service takes.
constexpr std::size_t kMaxPayloadBytes = 4096;
constexpr std::size_t kMaxInstallationLength = 128;
// The hex form of the 32 random bytes the store makes a token from.
constexpr std::size_t kTokenHexLength = 64;

struct PushChannel {
  explicit PushChannel(PushStore& pushes) : store(pushes) {}
  PushStore& store;
  PushWaiters waiters;
};

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Upper and lower case digits both pass, so callers lower the case before they hash or compare.
bool isTokenText(const std::string& text) {
  return text.size() == kTokenHexLength && std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return std::isxdigit(c) != 0;
         });
}

// The installation names itself; it must be short, printable and plain.
bool isInstallationId(const std::string& text) {
  return !text.empty() && text.size() <= kMaxInstallationLength &&
         std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.'; });
}

json objectBody(const HttpRequest& request) {
  auto body = parseJsonBody(request.body);
  if (!body || !body->is_object()) throw ServiceError(400, "the request body must be a JSON object");
  return std::move(*body);
}

// A member that must be text when present.
std::optional<std::string> textMember(const json& body, const char* name) {
  const auto found = body.find(name);
  // An explicit null counts as an absent member, so clients may send either.
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw ServiceError(400, fmt::format("\"{}\" must be text", name));
  return found->get<std::string>();
}

std::string tokenHashOf(const std::string& token) {
  if (!isTokenText(token)) throw ServiceError(400, "the token must be 64 hexadecimal digits");
  // Lowering the case first gives the same digits one hash, however the client wrote them. The
  // store knows devices by this hash alone.
  return sha256Hex(lowerCase(token));
}

// Answers the route's ServiceError as the error object.
Route answering(Route route) {
  return [route = std::move(route)](const HttpRequest& request) {
    try {
      return route(request);
    } catch (const ServiceError& e) {
      return jsonAnswer(e.code(), errorAnswer(e.code(), e.what()));
    }
  };
}

RouteAnswer registerDevice(PushChannel& channel, const HttpRequest& request) {
  const json body = objectBody(request);
  const auto installation = textMember(body, "installation");
  if (!installation || !isInstallationId(*installation)) {
    throw ServiceError(400, "\"installation\" must be 1 to 128 letters, digits, '-', '_' or '.'");
  }
  // A token of another form is simply not this installation's.
  std::optional<std::string> known;
  if (const auto given = textMember(body, "token"); given && isTokenText(*given)) known = lowerCase(*given);
  const std::string token = channel.store.registerDevice(*installation, known);
  return jsonAnswer(200, {{"code", 200}, {"token", token}, {"cursor", channel.store.newestPush(sha256Hex(token))}});
}

// The cursor is passed separately because an empty list has no last id to take it from.
json pollAnswer(std::int64_t cursor, const std::vector<StoredPush>& pushes) {
  json list = json::array();
  for (const StoredPush& push : pushes) {
    // The payload is stored as text and parsed again here, so that it is nested as an object and
    // not as a quoted string.
    list.push_back({{"id", push.id}, {"payload", parseJsonBody(push.payload).value_or(json::object())}});
  }
  return {{"code", 200}, {"cursor", cursor}, {"pushes", std::move(list)}};
}

RouteAnswer poll(const std::shared_ptr<PushChannel>& channel, const HttpRequest& request) {
  const UrlFields query = parseUrlEncoded(queryOf(request.target));
  const std::string tokenHash = tokenHashOf(fieldValue(query, "token"));
  const std::string afterText = fieldValue(query, "after");
  const auto after = afterText.empty() ? std::optional<std::int64_t>(0) : parseDecimal(afterText);
  if (!after) throw ServiceError(400, "\"after\" must be a push id");
  if (!channel->store.hasDevice(tokenHash)) throw ServiceError(404, "unknown device token");
  const auto pushes = channel->store.pushesAfter(tokenHash, *after, kPushesPerAnswer);
  if (!pushes.empty()) return jsonAnswer(200, pollAnswer(pushes.back().id, pushes));
  // Nothing yet: this empty answer goes out unless a push comes first.
  RouteAnswer answer = jsonAnswer(200, pollAnswer(*after, {}));
  answer.hold = RouteAnswer::Hold{kPollHold, [channel, tokenHash, seen = *after](const RequestWaker& waker) {
                                    channel->waiters.wait(tokenHash, seen, waker);
                                  }};
  return answer;
}

// A push lands on the player's desktop and may carry a link: only the
// holder of the key given at start may send one.
void requireSender(const HttpRequest& request, const std::string& senderKey) {
  if (senderKey.empty()) {
    throw ServiceError(403, "sending pushes is off: start the sandbox with --push-sender-key");
  }
  constexpr std::string_view kScheme = "Bearer ";
  const std::string_view authorization = headerValue(request, "Authorization");
  const bool shown =
      authorization.starts_with(kScheme) && sameSecret(authorization.substr(kScheme.size()), senderKey);
  if (!shown) throw ServiceError(401, "a push needs \"Authorization: Bearer\" and the sender key");
}

RouteAnswer send(PushChannel& channel, const std::string& senderKey, const HttpRequest& request) {
  requireSender(request, senderKey);
  const json body = objectBody(request);
  const auto payload = body.find("payload");
  if (payload == body.end() || !payload->is_object()) throw ServiceError(400, "\"payload\" must be a JSON object");
  const std::string payloadText = payload->dump(-1, ' ', false, json::error_handler_t::replace);
  if (payloadText.size() > kMaxPayloadBytes) {
    throw ServiceError(413, fmt::format("the payload is larger than {} bytes", kMaxPayloadBytes));
  }
  const auto token = textMember(body, "token");
  const auto userKey = textMember(body, "userKey");
  if (token.has_value() == userKey.has_value()) throw ServiceError(400, "name either \"token\" or \"userKey\"");
  std::vector<std::string> devices;
  if (token) {
    const std::string hash = tokenHashOf(*token);
    if (!channel.store.hasDevice(hash)) throw ServiceError(404, "unknown device token");
    devices.push_back(hash);
  } else {
    devices = channel.store.devicesOfAccount(*userKey);
    if (devices.empty()) throw ServiceError(404, "no device of this user is on the push channel");
  }
  for (const std::string& device : devices) {
    // Stored and committed before its polls are woken to read it.
    channel.waiters.published(device, channel.store.addPush(device, payloadText));
  }
  return jsonAnswer(200, {{"code", 200}, {"devices", devices.size()}});
}

}  // namespace

void registerPushRoutes(RouteContext& context, const std::string& senderKey) {
  const auto channel = std::make_shared<PushChannel>(context.pushes);
  // Each store call is a transaction of its own: a push must be committed
  // before the polls it wakes look for it.
  context.routes.add("POST", "/dev/push/register", answering([channel](const HttpRequest& request) {
                       return registerDevice(*channel, request);
                     }));
  context.routes.add("GET", "/dev/push/poll",
                     answering([channel](const HttpRequest& request) { return poll(channel, request); }));
  context.routes.add("POST", "/dev/push", answering([channel, senderKey](const HttpRequest& request) {
                       return send(*channel, senderKey, request);
                     }));
}

}  // namespace tolvex::sandbox
