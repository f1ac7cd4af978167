/*
 * Checks a user record through its JSON text: what a new record holds, what a copy takes, what a
 * profile update and a clear change, and what masking hides. One table of member pointers lists
 * the text fields, and the helper that fills a record and the test of the full JSON text both walk
 * it, so a field added there is covered by both. Expected values are whole JSON objects rather
 * than single members, so a member too many fails a test just as a missing one does.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tolvex/TolvexUser.h"
#include "core_test.h"

namespace tolvex::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Member order is not significant: compare unordered.
using Members = nlohmann::json;

// Parses with exceptions turned off, so malformed text comes back as a discarded value. The
// expectation then fails and prints the text, but the caller still runs on with that value.
Members parsed(const std::string& text) {
  Members json = Members::parse(text, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << text;
  return json;
}

// Every text field of the record, with its JSON member where it has one.
struct TextField {
  const char* member;  // none: never in the JSON text
  const OptString& (TolvexUser::*get)() const;
  void (TolvexUser::*set)(OptString);
};

// The position of a row is part of the value that fullRecord() gives its field, so email in row 4
// gets "email-value-4". The two rows without a member share the prefix "cached" and differ by that
// number alone.
const TextField kTextFields[] = {
    {"id", &TolvexUser::uid, &TolvexUser::setUid},
    {"platformUID", &TolvexUser::platformUID, &TolvexUser::setPlatformUID},
    {"provider", &TolvexUser::provider, &TolvexUser::setProvider},
    {"gameID", &TolvexUser::gameID, &TolvexUser::setGameID},
    {"email", &TolvexUser::email, &TolvexUser::setEmail},
    {"name", &TolvexUser::name, &TolvexUser::setName},
    {"pictureURL", &TolvexUser::pictureURL, &TolvexUser::setPictureURL},
    {"gender", &TolvexUser::gender, &TolvexUser::setGender},
    {"market", &TolvexUser::market, &TolvexUser::setMarket},
    {"accessToken", &TolvexUser::accessToken, &TolvexUser::setAccessToken},
    {"refreshToken", &TolvexUser::refreshToken, &TolvexUser::setRefreshToken},
    {"locale", &TolvexUser::locale, &TolvexUser::setLocale},
    {"pushToken", &TolvexUser::pushToken, &TolvexUser::setPushToken},
    {"gameToken", &TolvexUser::gameToken, &TolvexUser::setGameToken},
    {"facebookID", &TolvexUser::facebookID, &TolvexUser::setFacebookID},
    {"googlePlusID", &TolvexUser::googlePlusID, &TolvexUser::setGooglePlusID},
    {"facebookEmail", &TolvexUser::facebookEmail, &TolvexUser::setFacebookEmail},
    {"googlePlusEmail", &TolvexUser::googlePlusEmail, &TolvexUser::setGooglePlusEmail},
    {nullptr, &TolvexUser::cachedProvider, &TolvexUser::setCachedProvider},
    {nullptr, &TolvexUser::cachedPlatformUID, &TolvexUser::setCachedPlatformUID},
};

// A record with every field set to a value naming it.
std::shared_ptr<TolvexUser> fullRecord() {
  auto user = TolvexUser::create();
  // The loop must bind by reference: the distance from &field to the start of the table is the row
  // number, and a copy of the row would have an unrelated address.
  for (const TextField& field : kTextFields) {
    ((*user).*field.set)(std::string(field.member ? field.member : "cached") + "-value-" +
                         std::to_string(&field - kTextFields));
  }
  user->setIsLinked(true);
  user->setIsAgreedNightPush(true);
  // Differs from the -1 of a new record, so the copy and clear tests can tell a reset platform
  // type from one carried over. The type does not show in the JSON text.
  user->setPlatformType(1000);
  return user;
}

using UserTest = CoreTest;

TEST_F(UserTest, NewRecordHasOnlyIdProviderAndMarket) {
  const auto user = TolvexUser::create();
  // The id is a member even while it is empty, unlike the other text fields, which are left out
  // when they have no value.
  EXPECT_EQ(parsed(user->toJSONString()), (Members{{"id", ""}, {"provider", "1"}, {"market", "apple"}}));
  EXPECT_FALSE(user->gameID().has_value());
  EXPECT_FALSE(user->pushToken().has_value());
  EXPECT_FALSE(user->cachedProvider().has_value());
  EXPECT_FALSE(user->cachedPlatformUID().has_value());
  EXPECT_EQ(user->platformType(), -1);
  EXPECT_FALSE(user->isLinked());
  EXPECT_FALSE(user->isAgreedNightPush());
  // The facade's records start the same way.
  EXPECT_EQ(TolvexSDK::getUser()->toJSONString(), user->toJSONString());
  EXPECT_EQ(TolvexSDK::sharedManager().userInfoBefore()->toJSONString(), user->toJSONString());
}

TEST_F(UserTest, JSONTextHasEveryNonEmptyFieldAndNoCachedOnes) {
  const auto user = fullRecord();
  const Members json = parsed(user->toJSONString());
  Members expected = Members::object();
  for (const TextField& field : kTextFields) {
    // The outer star unwraps the optional that the getter returns. That needs a value to be
    // present, which fullRecord() ensures for each row of the table.
    if (field.member) expected[field.member] = *((*user).*field.get)();
  }
  expected["isLinked"] = "1";
  expected["isAgreedNightPush"] = "1";
  EXPECT_EQ(json, expected);
  EXPECT_THAT(user->toJSONString(), HasSubstr("\n"));  // pretty-printed

  // Sets the fields to empty strings, not to absent ones, to show that an empty string is enough
  // to drop a member from the text.
  for (const TextField& field : kTextFields) ((*user).*field.set)(std::string());
  user->setIsLinked(false);
  user->setIsAgreedNightPush(false);
  EXPECT_EQ(parsed(user->toJSONString()), (Members{{"id", ""}}));  // an empty id is still a member
  // An absent id differs from an empty one: it leaves the text, and the object ends up with no
  // members at all.
  user->setUid(std::nullopt);
  EXPECT_EQ(parsed(user->toJSONString()), Members::object());
}

TEST_F(UserTest, LinkedFlagAppearsAsOneAndDisappearsWhenCleared) {
  const auto user = TolvexUser::create();
  user->setIsLinked(true);
  // If the member were missing, the index operator would add a null to the temporary object, and
  // the comparison with "1" would fail as it should.
  EXPECT_EQ(parsed(user->toJSONString())["isLinked"], "1");
  user->setIsLinked(false);
  EXPECT_FALSE(parsed(user->toJSONString()).contains("isLinked"));
}

TEST_F(UserTest, CopyTakesNonEmptyFieldsAndNamesTheSnapshotAccount) {
  const auto source = fullRecord();
  // Two different values show where the copy's cached id comes from: it is "B", the source's
  // current platform UID, and not "A", the source's own cached one.
  source->setCachedPlatformUID(std::string("A"));
  source->setPlatformUID(std::string("B"));
  const auto copy = source->copy();
  // Compares the pointers, so this demands a second object. The equality of content is checked on
  // the next line.
  ASSERT_NE(copy, source);
  EXPECT_EQ(copy->toJSONString(), source->toJSONString());
  EXPECT_EQ(copy->platformUID(), "B");
  EXPECT_EQ(copy->cachedPlatformUID(), "B");
  // The source has "cached-value-18" and platform type 1000 here, yet the copy starts with
  // neither.
  EXPECT_FALSE(copy->cachedProvider().has_value());
  EXPECT_EQ(copy->platformType(), -1);
  EXPECT_TRUE(copy->isLinked());
  EXPECT_TRUE(copy->isAgreedNightPush());

  // A change to the copy must not show in the source, so the two may not share their fields.
  copy->setEmail(std::string("changed"));
  EXPECT_NE(source->email(), "changed");
}

TEST_F(UserTest, CopyOfEmptyFieldsKeepsClearedValues) {
  struct Case {
    const char* name;
    OptString cachedPlatformUID;
  };
  // With an empty or absent cached id in the source, the copy gets none either, although the
  // platform UID is "B". The test above has the opposite case, where a non-empty one makes the
  // copy take "B".
  for (const Case& c : {Case{"empty", std::string()}, Case{"absent", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const auto source = TolvexUser::create();
    source->setCachedPlatformUID(c.cachedPlatformUID);
    source->setPlatformUID(std::string("B"));
    // Fields without content are not carried over, so the copy keeps what a new record starts
    // with: provider "1", market "apple", an empty id and no push token.
    source->setProvider(std::string());
    source->setMarket(std::string());
    source->setUid(std::nullopt);
    source->setPushToken(std::string());
    const auto copy = source->copy();
    EXPECT_FALSE(copy->cachedPlatformUID().has_value());
    EXPECT_EQ(copy->platformUID(), "B");
    EXPECT_EQ(copy->provider(), "1");
    EXPECT_EQ(copy->market(), "apple");
    EXPECT_EQ(copy->uid(), "");
    EXPECT_FALSE(copy->pushToken().has_value());
    EXPECT_FALSE(copy->isLinked());
  }
}

TEST_F(UserTest, ProfileUpdateTakesIdentityFieldsAndAbsentMembersStayAbsent) {
  const auto user = TolvexUser::create();
  user->setEmail(std::string("old@example.test"));
  user->setAccessToken(std::string("access-secret"));
  user->setPushToken(std::string("push-secret"));
  // The id is a number here and has to arrive as text. Email is left out on purpose: the update
  // clears it, while the access token, which is not in the profile either, stays.
  const JSON profile = {{"id", 1234567}, {"name", "Kim"}, {"gender", "female"}};
  user->updateMyProfile(&profile);
  EXPECT_EQ(user->uid(), "1234567");
  EXPECT_EQ(user->name(), "Kim");
  EXPECT_EQ(user->gender(), "female");
  EXPECT_FALSE(user->email().has_value());
  EXPECT_FALSE(parsed(user->toJSONString()).contains("email"));
  EXPECT_EQ(user->accessToken(), "access-secret");

  const auto lines = logMessages();
  ASSERT_EQ(lines.size(), 2U);
  // The members are expected in the order they were written above; sorted by name, gender would
  // come first.
  EXPECT_EQ(lines[0], R"([updateMyProfile] profile : {"id":1234567,"name":"Kim","gender":"female"})");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[1].rfind("[updateMyProfile] user : ", 0), 0U);
  EXPECT_THAT(lines[1], HasSubstr("Kim"));
  EXPECT_THAT(lines[1], Not(HasSubstr("access-secret")));
  EXPECT_THAT(lines[1], Not(HasSubstr("push-secret")));
}

TEST_F(UserTest, ProfileUpdateWithoutProfileDoesNothing) {
  const auto user = TolvexUser::create();
  user->setEmail(std::string("kept@example.test"));
  user->updateMyProfile(nullptr);
  EXPECT_EQ(user->email(), "kept@example.test");
  EXPECT_TRUE(logMessages().empty());
}

TEST_F(UserTest, ClearKeepsGameIdPushTokenAndCachedFields) {
  const auto user = fullRecord();
  // These are copies of the strings, taken before the clear, so the later comparisons do not
  // depend on the record itself.
  const std::string gameID = *user->gameID();
  const std::string pushToken = *user->pushToken();
  const std::string cachedProvider = *user->cachedProvider();
  const std::string cachedPlatformUID = *user->cachedPlatformUID();
  user->clearUserProfile();
  EXPECT_EQ(parsed(user->toJSONString()), (Members{{"id", ""}, {"provider", "1"}, {"gameID", gameID}, {"market", "apple"},
                                                   {"pushToken", pushToken}}));
  EXPECT_EQ(user->cachedProvider(), cachedProvider);
  EXPECT_EQ(user->cachedPlatformUID(), cachedPlatformUID);
  EXPECT_EQ(user->platformType(), -1);
  EXPECT_FALSE(user->isLinked());
  EXPECT_FALSE(user->isAgreedNightPush());
}

TEST_F(UserTest, MaskedTextHidesTheFourTokensOnly) {
  const auto user = fullRecord();
  const Members plain = parsed(user->toJSONString());
  const Members masked = parsed(user->toMaskedJSONString());
  for (const char* token : {"accessToken", "refreshToken", "gameToken", "pushToken"}) {
    EXPECT_EQ(masked[token], "********") << token;
    // Looks through the whole masked text, so a token that turned up under another member would be
    // found too.
    EXPECT_THAT(user->toMaskedJSONString(), Not(HasSubstr(plain[token].get<std::string>())));
  }
  EXPECT_EQ(plain["accessToken"], *user->accessToken());
  EXPECT_EQ(plain["pushToken"], *user->pushToken());
  // With the four tokens taken out of both objects, the rest must be equal, which shows that
  // masking touches no other member.
  Members rest = masked;
  Members restPlain = plain;
  for (const char* token : {"accessToken", "refreshToken", "gameToken", "pushToken"}) {
    rest.erase(token);
    restPlain.erase(token);
  }
  EXPECT_EQ(rest, restPlain);
}

TEST_F(UserTest, TextThatIsNotUtf8GivesAnEmptyJSONText) {
  const auto user = TolvexUser::create();
  // The byte 0xFF cannot occur in UTF-8, and nlohmann's dump throws on it by default. The caller
  // is to get an empty string, not an exception.
  user->setName(std::string("bad \xff name"));
  EXPECT_EQ(user->toJSONString(), "");
}

}  // namespace
}  // namespace tolvex::test
