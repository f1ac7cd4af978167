/*
 * Turns C++ calls into calls of the SDK's C functions, passing strings by c_str() and taking
 * returned texts over through takeText. Some operations first write their name and arguments to
 * the SDK log. GetUserProfile has the longest path: it fetches JSON, logs it with the credentials
 * masked and parses it into a profile. Init has to precede subscriptions, because it clears the
 * listener's events before it starts the SDK.
 */
#include "TolvexBridge.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

#include "TolvexEventListener.h"
#include "TolvexSettings.h"
#include "Text.h"
#include "engine/Engine.h"
#include "tolvex/tolvex_bridge.h"

namespace sample {
namespace {

// Fixed length, so the mask does not show how long the hidden value was.
constexpr std::string_view kMask = "********";
constexpr std::array<std::string_view, 4> kCredentialKeys = {"accessToken", "refreshToken", "gameToken", "pushToken"};

// Returns text.size() when only white space is left, so callers check the bound before they index.
std::size_t skipSpaces(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The index just past the string that opens at `quote`, or npos when it never closes.
std::size_t endOfString(const std::string& text, std::size_t quote) {
  for (std::size_t at = quote + 1; at < text.size(); ++at) {
    if (text[at] == '\\') {
      // Steps over the escaped character, so the inner quote of "a\"b" does not end the string.
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

std::string TolvexBridge::maskCredentials(const std::string& text) {
  std::string masked = text;
  for (const std::string_view key : kCredentialKeys) {
    // With its quotes the key matches whole names only: "gameToken" is not found inside
    // "oldgameToken".
    const std::string quotedKey = fmt::format("\"{}\"", key);
    for (std::size_t at = masked.find(quotedKey); at != std::string::npos; at = masked.find(quotedKey, at)) {
      // Moving past the key first lets each continue below go on to the next match instead of
      // finding this one forever.
      at += quotedKey.size();
      std::size_t value = skipSpaces(masked, at);
      // No colon means the name stands as a value, as in "kind":"gameToken", and nothing is
      // replaced.
      if (value >= masked.size() || masked[value] != ':') continue;
      value = skipSpaces(masked, value + 1);
      if (value >= masked.size() || masked[value] != '"') continue;
      const std::size_t end = endOfString(masked, value);
      // An unterminated value is hidden to the end of the text.
      const std::size_t valueEnd = end == std::string::npos ? masked.size() : end - 1;
      // In "gameToken":"abc" value is 12 and end is 17, so valueEnd is 16, the closing quote, and
      // the 3 characters from 13 are replaced.
      masked.replace(value + 1, valueEnd - value - 1, kMask);
      at = value + 1 + kMask.size();
    }
  }
  return masked;
}

int TolvexBridge::serviceModeFromName(std::string_view name) {
  if (equalsIgnoringCase(name, "beta")) return TOLVEX_MODE_BETA;
  if (equalsIgnoringCase(name, "real")) return TOLVEX_MODE_REAL;
  return TOLVEX_MODE_ALPHA;
}

void TolvexBridge::Init() {
  // Comes first so that handlers of an earlier run are dropped; anything subscribed before Init is
  // dropped too.
  TolvexEventListener::ClearAll();
  const TolvexSettings& settings = TolvexSettings::instance();
  iosInitSDK(settings.gameKey().c_str(), serviceModeFromName(settings.serviceMode()));
  SetScreenOrientation(0);
}

void TolvexBridge::SetGameRootViewController() { iosSetGameRootViewController(); }

std::string TolvexBridge::GetServiceMode() { return takeText(iosGetServiceMode()); }

void TolvexBridge::SetServiceMode(int mode) { iosSetServiceMode(mode); }

std::optional<TolvexUserProfile> TolvexBridge::GetUserProfile() {
  const std::string json = takeText(iosGetUser());
  // Logged before parsing, so a malformed record reaches the log too; that is why the masking
  // works on plain text.
  Log("[TolvexBridge] GetUserProfile - json : " + maskCredentials(json));
  // An empty text means there is no user and stays quiet, while a text that does not parse is an
  // error on the console. Both give no profile.
  if (json.empty()) return std::nullopt;
  std::string error;
  auto profile = TolvexUserProfile::fromJSON(json, &error);
  if (!profile) {
    engine::Engine::current().console().error("TolvexBridge - GetUserProfile: " + error + ".");
    return std::nullopt;
  }
  Log("[TolvexBridge] GetUserProfile - id : " + textOrEmpty(profile->id()));
  return profile;
}

// Passes the text on unchanged, so callers mask credentials themselves, as GetUserProfile does.
void TolvexBridge::Log(const std::string& text) { iosPushLog(text.c_str()); }

int TolvexBridge::Login(int platformType) { return iosLogin(platformType); }

int TolvexBridge::LoginForLink(int platformType, bool checkLinked) {
  Log(fmt::format("[TolvexBridge] LoginForLink - platformType : {}, checkLinked : {}", platformType, checkLinked));
  return iosLoginForLink(platformType, checkLinked);
}

void TolvexBridge::ShowLoginPopup() { iosShowLoginPopup(); }

void TolvexBridge::RestoreLogin() { iosRestoreLogin(); }

void TolvexBridge::ShowLogoPopup(bool fixedRotation) {
  Log(fmt::format("[TolvexBridge] ShowLogoPopup - fixedRotation : {}", fixedRotation));
  iosShowLogoPopup(fixedRotation);
}

bool TolvexBridge::Logout() { return iosLogout(); }

void TolvexBridge::SendLocalPushNotification(int delaySeconds, const std::string& message) {
  Log(fmt::format("[TolvexBridge] SendLocalPushNotification - delay : {}, message : {}", delaySeconds, message));
  iosSendLocalPushNotification(delaySeconds, message.c_str());
}

void TolvexBridge::SendLocalPushNotification(int delaySeconds, const std::string& message,
                                             const std::string& soundName) {
  Log(fmt::format("[TolvexBridge] SendLocalPushNotification - delay : {}, message : {}, sound : {}", delaySeconds,
                  message, soundName));
  iosSendLocalPushNotificationWithSound(delaySeconds, message.c_str(), soundName.c_str());
}

void TolvexBridge::PurchaseItem(const std::string& productIdentifier) { iosPurchaseItem(productIdentifier.c_str()); }

void TolvexBridge::SetScreenOrientation(int orientation) {
  Log(fmt::format("[TolvexBridge] SetScreenOrientation - orientation : {}", orientation));
  iosSetScreenOrientation(orientation);
}

void TolvexBridge::ShowLogViewer() {
  Log("[TolvexBridge] ShowLogViewer");
  iosShowLogViewer();
}

void TolvexBridge::ShowAccountInfo() { iosShowAccountInfo(); }

void TolvexBridge::ClearAllCacheData() {
  Log("[TolvexBridge] ClearAllCacheData");
  iosClearAllCacheData();
}

void TolvexBridge::ShowAlert(const std::string& text) { iosShowAlert(text.c_str()); }

void TolvexBridge::ShowLinkResult() {
  Log("[TolvexBridge] ShowLinkResult");
  iosShowLinkResult();
}

void TolvexBridge::GetAccountLinkStatus() { iosGetAccountLinkStatus(); }

void TolvexBridge::ShowBanner(const std::string& bannerName) { iosShowBanner(bannerName.c_str()); }

void TolvexBridge::ShowBannerTestPopup() {
  Log("[TolvexBridge] ShowBannerTestPopup");
  iosShowBannerTestPopup();
}

void TolvexBridge::ShowSupportView() {
  Log("[TolvexBridge] ShowSupportView");
  iosShowSupportView();
}

void TolvexBridge::ShowAgreementView() {
  Log("[TolvexBridge] ShowAgreementView");
  iosShowAgreementView();
}

}  // namespace sample
