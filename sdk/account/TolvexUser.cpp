/*
 * Keeps the signed-in user's record in memory: identity, tokens and linked accounts as optional
 * texts, plus a few flags. A record starts out cleared, is filled by the setters and by a profile
 * answer, and can be duplicated for a snapshot. Both text forms are built by toJSON, which leaves
 * out blank fields other than the id, and the masked form is the one written to the log here.
 */
#include "tolvex/TolvexUser.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "runtime/TolvexPlatformTypes.h"
#include "util/TolvexJSON.h"
#include "util/TolvexLog.h"
#include "util/TolvexMask.h"

using tolvex::OptString;

TolvexUser::TolvexUser() { clearUserProfile(); }

std::shared_ptr<TolvexUser> TolvexUser::create() { return std::make_shared<TolvexUser>(); }

// Sets the texts to empty rather than absent and restores the defaults: guest provider, market
// "apple", platform type -1. gameID, pushToken and the two cached fields are not touched, so they
// survive a clear.
void TolvexUser::clearUserProfile() {
  uid_ = std::string();
  platformUID_ = std::string();
  provider_ = std::string(tolvex::kProviderGuest);
  email_ = std::string();
  name_ = std::string();
  pictureURL_ = std::string();
  gender_ = std::string();
  market_ = std::string("apple");
  accessToken_ = std::string();
  refreshToken_ = std::string();
  locale_ = std::string();
  gameToken_ = std::string();
  isLinked_ = false;
  facebookID_ = std::string();
  googlePlusID_ = std::string();
  facebookEmail_ = std::string();
  googlePlusEmail_ = std::string();
  platformType_ = -1;
  isAgreedNightPush_ = false;
}

void TolvexUser::updateToken(OptString token) { accessToken_ = std::move(token); }

void TolvexUser::updateMyProfile(const tolvex::JSON* profile) {
  // A null answer keeps the old values, while a partial one still overwrites all four fields
  // below.
  if (profile == nullptr) return;
  TolvexLog::pushLog("[updateMyProfile] profile : %@", *profile);
  // A missing member makes the field absent, not empty.
  uid_ = tolvex::memberText(*profile, "id");
  email_ = tolvex::memberText(*profile, "email");
  name_ = tolvex::memberText(*profile, "name");
  gender_ = tolvex::memberText(*profile, "gender");
  TolvexLog::pushLog("[updateMyProfile] user : %@", toMaskedJSONString());
}

std::shared_ptr<TolvexUser> TolvexUser::copy() const {
  auto copied = create();
  copied->isLinked_ = isLinked_;
  copied->isAgreedNightPush_ = isAgreedNightPush_;
  // The snapshot names the account it was taken of, not the one before it.
  if (!tolvex::isEmpty(cachedPlatformUID_)) copied->cachedPlatformUID_ = platformUID_;
  // Blank sources are skipped so that the defaults set by create() stay: a record with an empty
  // market is copied with "apple", and an absent uid becomes an empty one.
  const auto keep = [](const OptString& source, OptString& target) {
    if (!tolvex::isEmpty(source)) target = source;
  };
  keep(uid_, copied->uid_);
  keep(platformUID_, copied->platformUID_);
  keep(provider_, copied->provider_);
  keep(gameID_, copied->gameID_);
  keep(email_, copied->email_);
  keep(name_, copied->name_);
  keep(pictureURL_, copied->pictureURL_);
  keep(gender_, copied->gender_);
  keep(market_, copied->market_);
  keep(accessToken_, copied->accessToken_);
  keep(refreshToken_, copied->refreshToken_);
  keep(locale_, copied->locale_);
  keep(pushToken_, copied->pushToken_);
  keep(gameToken_, copied->gameToken_);
  keep(facebookID_, copied->facebookID_);
  keep(googlePlusID_, copied->googlePlusID_);
  keep(facebookEmail_, copied->facebookEmail_);
  keep(googlePlusEmail_, copied->googlePlusEmail_);
  return copied;
}

tolvex::JSON TolvexUser::toJSON(bool maskTokens) const {
  tolvex::JSON json = tolvex::JSON::object();
  // Returning on a blank value is also what makes the dereference below valid. The secret list is
  // matched against the JSON member name, so a token member renamed here but not in the list would
  // be logged in clear.
  const auto put = [&json, maskTokens](std::string_view member, const OptString& value) {
    if (tolvex::isEmpty(value)) return;
    const bool secret = maskTokens && std::find(tolvex::kSecretUserMembers.begin(), tolvex::kSecretUserMembers.end(),
                                                member) != tolvex::kSecretUserMembers.end();
    json[std::string(member)] = secret ? tolvex::maskSecret(*value) : *value;
  };
  // Written even when empty, unlike the other texts: a cleared record gives an empty "id", an
  // absent uid gives no member.
  if (uid_) json["id"] = *uid_;
  put("platformUID", platformUID_);
  put("provider", provider_);
  put("gameID", gameID_);
  put("email", email_);
  put("name", name_);
  put("pictureURL", pictureURL_);
  put("gender", gender_);
  put("market", market_);
  put("accessToken", accessToken_);
  put("refreshToken", refreshToken_);
  put("locale", locale_);
  put("pushToken", pushToken_);
  put("gameToken", gameToken_);
  // Flags appear as the text "1" or not at all, so a missing member means false.
  if (isLinked_) json["isLinked"] = "1";
  put("facebookID", facebookID_);
  put("googlePlusID", googlePlusID_);
  put("facebookEmail", facebookEmail_);
  put("googlePlusEmail", googlePlusEmail_);
  if (isAgreedNightPush_) json["isAgreedNightPush"] = "1";
  return json;
}

std::string TolvexUser::toJSONString() const {
  try {
    return toJSON(false).dump(2);
  } catch (const nlohmann::json::exception&) {
    return std::string();  // a field that is not UTF-8 cannot be serialized
  }
}

std::string TolvexUser::toMaskedJSONString() const {
  try {
    return toJSON(true).dump(2);
  } catch (const nlohmann::json::exception&) {
    // Keeps a log call from throwing because of a badly encoded name.
    return std::string();
  }
}

std::string TolvexUser::description() const {
  // The address tells two records apart in the log without showing user data.
  return fmt::format("<TolvexUser: {}>", static_cast<const void*>(this));
}
