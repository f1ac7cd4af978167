/*
 * Holds one user's record as optional texts, one flag and the JSON they came from. fromJSON is the
 * way in from a record; after that each value is read and replaced on its own through its getter
 * and setter. Nothing ties the values to one another or to the stored JSON, so a caller that
 * changes one must change the others itself. textOrEmpty serves callers that only want text to
 * print and need not tell absent from empty.
 */
#pragma once

#include <optional>
#include <string>

namespace sample {

// The signed-in user as the scripts see it: twenty-one values of the user
// record's JSON text, and the text itself. A value is absent until a
// non-empty text is read for it.
class TolvexUserProfile {
 public:
  using Text = std::optional<std::string>;

  // The member of the twenty-first value.
  static constexpr const char* kNicknameKey = "nickname";

  // The values of a user record's JSON text; none, with the reason, unless the text is a JSON object.
  static std::optional<TolvexUserProfile> fromJSON(const std::string& json, std::string* error);

  [[nodiscard]] const std::string& rawJSON() const { return rawJSON_; }
  // Replaces the text alone: the values are not read again from it, and setting a value does not
  // rewrite it.
  void setRawJSON(std::string value) { rawJSON_ = std::move(value); }

  // This and the other getters return a reference into the profile, so it must not be used after
  // the profile is gone, and it shows what a later setter stores.
  [[nodiscard]] const Text& id() const { return id_; }
  // This and the other text setters take std::nullopt to clear a value. Unlike fromJSON they also
  // store an empty string as a present value.
  void setId(Text value) { id_ = std::move(value); }
  [[nodiscard]] const Text& platformUID() const { return platformUID_; }
  void setPlatformUID(Text value) { platformUID_ = std::move(value); }
  [[nodiscard]] const Text& provider() const { return provider_; }
  void setProvider(Text value) { provider_ = std::move(value); }
  [[nodiscard]] const Text& gameID() const { return gameID_; }
  void setGameID(Text value) { gameID_ = std::move(value); }
  [[nodiscard]] const Text& email() const { return email_; }
  void setEmail(Text value) { email_ = std::move(value); }
  [[nodiscard]] const Text& name() const { return name_; }
  void setName(Text value) { name_ = std::move(value); }
  [[nodiscard]] const Text& pictureURL() const { return pictureURL_; }
  void setPictureURL(Text value) { pictureURL_ = std::move(value); }
  [[nodiscard]] const Text& gender() const { return gender_; }
  void setGender(Text value) { gender_ = std::move(value); }
  [[nodiscard]] const Text& market() const { return market_; }
  void setMarket(Text value) { market_ = std::move(value); }
  [[nodiscard]] const Text& accessToken() const { return accessToken_; }
  void setAccessToken(Text value) { accessToken_ = std::move(value); }
  [[nodiscard]] const Text& refreshToken() const { return refreshToken_; }
  void setRefreshToken(Text value) { refreshToken_ = std::move(value); }
  [[nodiscard]] const Text& locale() const { return locale_; }
  void setLocale(Text value) { locale_ = std::move(value); }
  [[nodiscard]] const Text& pushToken() const { return pushToken_; }
  void setPushToken(Text value) { pushToken_ = std::move(value); }
  [[nodiscard]] const Text& gameToken() const { return gameToken_; }
  void setGameToken(Text value) { gameToken_ = std::move(value); }
  // A plain flag with no absent state, unlike the values around it.
  [[nodiscard]] bool isLinked() const { return isLinked_; }
  void setIsLinked(bool value) { isLinked_ = value; }
  [[nodiscard]] const Text& facebookID() const { return facebookID_; }
  void setFacebookID(Text value) { facebookID_ = std::move(value); }
  [[nodiscard]] const Text& googlePlusID() const { return googlePlusID_; }
  void setGooglePlusID(Text value) { googlePlusID_ = std::move(value); }
  [[nodiscard]] const Text& facebookEmail() const { return facebookEmail_; }
  void setFacebookEmail(Text value) { facebookEmail_ = std::move(value); }
  [[nodiscard]] const Text& googlePlusEmail() const { return googlePlusEmail_; }
  void setGooglePlusEmail(Text value) { googlePlusEmail_ = std::move(value); }
  // Kept as text, not as a bool: a JSON true is read as "true", so a caller has to compare the
  // text and not just test for presence.
  [[nodiscard]] const Text& isAgreedNightPush() const { return isAgreedNightPush_; }
  void setIsAgreedNightPush(Text value) { isAgreedNightPush_ = std::move(value); }
  [[nodiscard]] const Text& nickname() const { return nickname_; }
  void setNickname(Text value) { nickname_ = std::move(value); }

 private:
  // Builds the table of pointers to the private fields that fromJSON fills; a renamed field must
  // be renamed there too.
  friend struct TolvexUserProfileMembers;

  // Empty in a default-made profile; fromJSON stores its input here unchanged.
  std::string rawJSON_;
  // The texts start absent, so fromJSON only has to write those for which it found something.
  Text id_;
  Text platformUID_;
  Text provider_;
  Text gameID_;
  Text email_;
  Text name_;
  Text pictureURL_;
  Text gender_;
  Text market_;
  Text accessToken_;
  Text refreshToken_;
  Text locale_;
  Text pushToken_;
  Text gameToken_;
  bool isLinked_ = false;
  Text facebookID_;
  Text googlePlusID_;
  Text facebookEmail_;
  Text googlePlusEmail_;
  Text isAgreedNightPush_;
  Text nickname_;
};

// The text, or "" when absent: for composing lines.
inline const std::string& textOrEmpty(const TolvexUserProfile::Text& text) {
  // Static, so that the reference returned for an absent text stays valid after the call.
  static const std::string empty;
  return text ? *text : empty;
}

}  // namespace sample
