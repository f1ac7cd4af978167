/*
 * Turns a user record's JSON text into a profile through a table that pairs each key with the
 * field that holds its value. fromJSON parses without exceptions, walks the table, and lets
 * textForm reduce whatever it finds under a key to plain text. An empty result leaves the field
 * absent, so null, missing and "" end up alike. The original text is kept beside the values.
 */
#include "TolvexUserProfile.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace sample {

// A friend of the profile, so that the table can name its private fields by pointer to member.
struct TolvexUserProfileMembers {
  using Member = std::pair<const char*, TolvexUserProfile::Text TolvexUserProfile::*>;
  // In the user record's order; "isLinked" is the flag between gameToken and facebookID.
  static std::array<Member, 20> texts() {
    // The array size is fixed at 20: a new value needs a new row and a larger size, since unfilled
    // rows would hold null keys.
    return {{{"id", &TolvexUserProfile::id_},
             {"platformUID", &TolvexUserProfile::platformUID_},
             {"provider", &TolvexUserProfile::provider_},
             {"gameID", &TolvexUserProfile::gameID_},
             {"email", &TolvexUserProfile::email_},
             {"name", &TolvexUserProfile::name_},
             {"pictureURL", &TolvexUserProfile::pictureURL_},
             {"gender", &TolvexUserProfile::gender_},
             {"market", &TolvexUserProfile::market_},
             {"accessToken", &TolvexUserProfile::accessToken_},
             {"refreshToken", &TolvexUserProfile::refreshToken_},
             {"locale", &TolvexUserProfile::locale_},
             {"pushToken", &TolvexUserProfile::pushToken_},
             {"gameToken", &TolvexUserProfile::gameToken_},
             {"facebookID", &TolvexUserProfile::facebookID_},
             {"googlePlusID", &TolvexUserProfile::googlePlusID_},
             {"facebookEmail", &TolvexUserProfile::facebookEmail_},
             {"googlePlusEmail", &TolvexUserProfile::googlePlusEmail_},
             {"isAgreedNightPush", &TolvexUserProfile::isAgreedNightPush_},
             {TolvexUserProfile::kNicknameKey, &TolvexUserProfile::nickname_}}};
  }
};

namespace {

// A string as it is, any other value as its JSON text; null or missing is "".
std::string textForm(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  // The end test comes first, as a missing key has no value to look at.
  if (found == object.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  // Compact text, so 42 gives "42" and true gives "true". The replace handler keeps dump from
  // throwing on invalid UTF-8.
  return found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<TolvexUserProfile> TolvexUserProfile::fromJSON(const std::string& json, std::string* error) {
  // The last argument turns exceptions off: bad input gives a discarded value, which is not an
  // object either and so fails the next test.
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object()) {
    if (error) *error = parsed.is_discarded() ? "the profile is not JSON" : "the profile is not a JSON object";
    return std::nullopt;
  }
  TolvexUserProfile profile;
  profile.rawJSON_ = json;
  for (const auto& [key, member] : TolvexUserProfileMembers::texts()) {
    std::string text = textForm(parsed, key);
    if (!text.empty()) profile.*member = std::move(text);
  }
  profile.isLinked_ = !textForm(parsed, "isLinked").empty();
  return profile;
}

}  // namespace sample
