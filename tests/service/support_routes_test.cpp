// The support menu and its pages, the terms' full texts and the night-push
// consent, against the served sandbox.
#include "agreement_store.h"
#include "in_process_sandbox.h"
#include "raw_http_client.h"
#include "sandbox_process.h"
#include "scratch_files.h"
#include "support_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kMenu = "/Service/CSCenter/menu.aspx";
const std::string kTerms = "/Service/CSCenter/Type5/View5.aspx";
// Unlike the two pages above, this endpoint answers in JSON, errors included.
const std::string kAgreement = "/agreement.aspx";

// The answer to a request target sent exactly as written.
RawAnswer getRaw(int port, const std::string& target, const std::string& method = "GET") {
  RawHttpClient client(port);
  // The zero Content-Length completes the request for methods such as POST and PUT as well.
  // Nothing is encoded here, so a target must already be free of spaces.
  client.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
  auto answers = client.readAnswers(1, 5s);
  // With no answer within five seconds the caller gets a default RawAnswer, so the test fails on
  // its expectations instead of indexing an empty list.
  return answers.empty() ? RawAnswer{} : answers[0];
}

// An attribute's value as a browser reads it, for the entities the pages write.
std::string unescapeAttribute(std::string value) {
  // "&amp;" has to come last. "&amp;#39;" stands for the text "&#39;"; decoding the ampersand
  // first would turn it into an entity and then into a quote.
  for (const auto& [entity, text] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                     {"&#39;", "'"}, {"&amp;", "&"}}) {
    value = std::regex_replace(value, std::regex(entity), text);
  }
  return value;
}

// Returns the links in document order, which the menu test depends on when it takes a page's first
// link as the way back. Only double-quoted attributes are found.
std::vector<std::string> hrefsOf(const std::string& html) {
  static const std::regex kHref("href=\"([^\"]*)\"");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kHref); it != std::sregex_iterator();
       ++it) {
    found.push_back(unescapeAttribute((*it)[1].str()));
  }
  return found;
}

// What every page shown in the web view must be, whatever it was asked.
void expectSafePage(const std::string& html) {
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html.substr(0, 200);
  // dump() throws on a string that is not valid UTF-8, so serialising the page serves as the
  // encoding check.
  EXPECT_NO_THROW(json(html).dump()) << "not UTF-8";
  EXPECT_EQ(html.find('\0'), std::string::npos);
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  // Looks for src= inside a real tag only. Escaped text such as "&lt;img src=x&gt;" opens no tag
  // and passes, so pages may still show such a value.
  EXPECT_THAT(html, Not(::testing::ContainsRegex("<[^>]* src=")));
  EXPECT_THAT(html, HasSubstr("<a href=\"close:\">"));
}

// Joins the values as they are, so callers pass them already percent-encoded.
std::string query(const std::string& gameKey, const std::string& userKey) {
  return "?pGameIdx=" + gameKey + "&pUserKey=" + userKey;
}

class SandboxSupport : public ::testing::Test {
 protected:
  RawAnswer get(const std::string& target) { return getRaw(sandbox.port(), target); }

  json consents() {
    const auto answer = sandbox.http().Get("/_sandbox/agreements");
    // A failed request becomes an object naming the error. It cannot equal the expected array of
    // consents, and the failure message then shows the cause.
    if (!answer) return {{"transport error", httplib::to_string(answer.error())}};
    return json::parse(answer->body);
  }

  // Recording is switched on because the list of consents and the list of requests are read back;
  // without it the consents answer 404.
  InProcessSandbox sandbox{true};
};

// The key mixes markup, both kinds of quote and text that already looks like an entity. Its
// "&#39;" must appear as "&amp;#39;" and its final quote as "&#39;", so a page that escaped twice
// or skipped the ampersand would fail.
TEST_F(SandboxSupport, MenuShowsBothKeysEscapedAndEveryPageLinksBack) {
  const std::string userKey = "U<b>\"&#39;'";
  const auto menu = sandbox.http().Get(kMenu + "?pGameIdx=10001&pUserKey=U%3Cb%3E%22%26%2339%3B%27");
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->status, 200);
  EXPECT_EQ(menu->get_header_value("Content-Type"), "text/html; charset=utf-8");
  expectSafePage(menu->body);
  EXPECT_THAT(menu->body, HasSubstr("<b>10001</b>"));
  EXPECT_THAT(menu->body, HasSubstr("U&lt;b&gt;&quot;&amp;#39;&#39;"));
  EXPECT_THAT(menu->body, Not(HasSubstr(userKey)));

  std::vector<std::string> pages;
  for (const std::string& href : hrefsOf(menu->body)) {
    // The close link is for the web view to handle and is no path on the server.
    if (href == "close:") continue;
    SCOPED_TRACE(href);
    ASSERT_THAT(href, ::testing::StartsWith("/Service/CSCenter/"));
    const auto page = sandbox.http().Get(href);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    expectSafePage(page->body);
    // The keys survive the round trip through the page's own links.
    EXPECT_THAT(page->body, HasSubstr("U&lt;b&gt;&quot;&amp;#39;&#39;"));
    const auto back = hrefsOf(page->body);
    ASSERT_FALSE(back.empty());
    // Follows the page's first link back to the menu. An identical body shows that the game and
    // the player both survived two hops.
    const auto again = sandbox.http().Get(back.front());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, menu->body) << back.front();
    pages.push_back(href.substr(0, href.find('?')));
  }
  // Lists the menu's pages in the order it links them, without their queries. A page added to the
  // menu has to be added here as well.
  EXPECT_EQ(pages, (std::vector<std::string>{"/Service/CSCenter/faq.aspx",
                                             "/Service/CSCenter/contact.aspx",
                                             "/Service/CSCenter/account.aspx"}));
}

TEST_F(SandboxSupport, MenuWithoutAPlayerSaysSo) {
  // An empty player key and a missing one mean the same thing, and neither is an error, unlike a
  // missing game.
  for (const std::string& target : {kMenu + "?pGameIdx=10001&pUserKey=", kMenu + "?pGameIdx=10001"}) {
    const RawAnswer answer = get(target);
    EXPECT_EQ(answer.status, 200) << target;
    EXPECT_THAT(answer.body, HasSubstr("Player not signed in")) << target;
  }
}

TEST_F(SandboxSupport, PageRequestsThatCannotBeServedAnswerHtmlErrors) {
  struct Case {
    std::string target;
    int status;
    std::string shown;  // escaped, in the page
  };
  // A missing or empty game is 400 and an unknown one 404. The game is looked at before the kind
  // of terms: with neither given, the page complains about the game. A repeated parameter is
  // refused, not settled by taking the first or last value.
  const std::vector<Case> cases = {
      {kMenu, 400, "names no game"},
      {kMenu + "?", 400, "names no game"},
      {kMenu + "?pGameIdx=&pUserKey=U1", 400, "names no game"},
      {kMenu + "?pUserKey=U1", 400, "names no game"},
      {kMenu + "?pGameIdx=424242", 404, "There is no game &quot;424242&quot;"},
      {kMenu + "?pGameIdx=%3Cscript%3E", 404, "&quot;&lt;script&gt;&quot;"},
      {kMenu + "?pGameIdx=10001&pGameIdx=10002", 400, "pGameIdx more than once"},
      {kMenu + "?pGameIdx=10001&pUserKey=a&pUserKey=b", 400, "pUserKey more than once"},
      {"/Service/CSCenter/faq.aspx?pGameIdx=424242", 404, "There is no game"},
      {"/Service/CSCenter/contact.aspx", 400, "names no game"},
      {kTerms, 400, "names no game"},
      {kTerms + "?pGameIdx=10001", 400, "names no kind of terms"},
      {kTerms + "?pGameIdx=999&pTermsType=1", 404, "There is no game"},
      {kTerms + "?pGameIdx=10001&pTermsType=1&pTermsType=3", 400, "pTermsType more than once"},
      {kTerms + "?pGameIdx=10001&pTermsType=1&pLanguage=en&pLanguage=ko", 400,
       "pLanguage more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const RawAnswer answer = get(c.target);
    EXPECT_EQ(answer.status, c.status);
    expectSafePage(answer.body);
    EXPECT_THAT(answer.body, HasSubstr(c.shown));
  }
}

// The language is what comes before a hyphen or underscore, in either case: "KO-KR" and "ko_KR"
// both give Korean. It must match whole, so "kor" and "k" fall back to English, as does "-ko",
// whose first part is empty.
TEST_F(SandboxSupport, TermsFollowTheLocalesLanguageAndFallBackToEnglish) {
  struct Case {
    std::string kind;
    std::string language;  // query value; "-" leaves the parameter out
    std::string lang;
    std::string title;
  };
  const std::vector<Case> cases = {
      {"1", "en-us", "en", "Terms of Service"},
      {"1", "ko-kr", "ko", "이용약관"},
      {"3", "ko-kr", "ko", "개인정보 처리방침"},
      {"3", "en", "en", "Privacy Policy"},
      {"3", "ko", "ko", "개인정보 처리방침"},
      {"1", "ko_KR", "ko", "이용약관"},
      {"1", "KO-KR", "ko", "이용약관"},
      {"1", "zh-hant", "en", "Terms of Service"},
      {"3", "ja-jp", "en", "Privacy Policy"},
      {"1", "kor", "en", "Terms of Service"},
      {"1", "k", "en", "Terms of Service"},
      {"3", "-ko", "en", "Privacy Policy"},
      {"1", "", "en", "Terms of Service"},
      {"3", "-", "en", "Privacy Policy"},
  };
  // Keyed by kind and language, such as "1ko", and holding the first page seen for each.
  std::map<std::string, std::string> texts;
  for (const Case& c : cases) {
    const std::string target = kTerms + "?pGameIdx=10001&pTermsType=" + c.kind +
                               (c.language == "-" ? "" : "&pLanguage=" + c.language);
    SCOPED_TRACE(target);
    const RawAnswer answer = get(target);
    EXPECT_EQ(answer.status, 200);
    expectSafePage(answer.body);
    EXPECT_THAT(answer.body, HasSubstr("<html lang=\"" + c.lang + "\">"));
    EXPECT_THAT(answer.body, HasSubstr("<title>" + c.title + "</title>"));
    // Each language's text is one page whatever locale led to it.
    const auto [known, fresh] = texts.emplace(c.kind + c.lang, answer.body);
    // A later case for the same key has to match the stored page byte for byte, so "ko-kr",
    // "ko_KR" and "KO-KR" cannot differ in the text they show.
    if (!fresh) {
      EXPECT_EQ(answer.body, known->second);
    }
  }
  // Two kinds in two languages make four texts, however many locales were tried.
  EXPECT_EQ(texts.size(), 4u);
  EXPECT_THAT(texts["1ko"], HasSubstr("<a href=\"close:\">닫기</a>"));
}

// The kind is matched as text, not as a number: "01", "+1", "1.0" and a leading space are all
// refused, though each could be read as 1. The long run of digits must not overflow into a known
// kind. An empty kind is 404 here, while leaving the parameter out is 400.
TEST_F(SandboxSupport, UnknownTermsKindsAre404) {
  for (const std::string kind :
       {"2", "0", "4", "-1", "abc", "01", "1.0", "+1", "%201", "", "99999999999999999999999999",
        "%3Cb%3E", "%00"}) {
    SCOPED_TRACE(kind);
    const RawAnswer answer = get(kTerms + "?pGameIdx=10001&pLanguage=en&pTermsType=" + kind);
    EXPECT_EQ(answer.status, 404);
    expectSafePage(answer.body);
    EXPECT_THAT(answer.body, HasSubstr("There is no terms text of kind"));
    // No bold markup may appear at all, so the "%3Cb%3E" case can only be shown escaped.
    EXPECT_THAT(answer.body, Not(HasSubstr("<b>")));
  }
}

TEST_F(SandboxSupport, PagesAreOnlyOpenedWithGet) {
  // The last path names no page, yet it also answers 405: the method is judged before the name.
  for (const std::string& path : {kMenu, std::string("/Service/CSCenter/faq.aspx"), kTerms,
                                 std::string("/Service/CSCenter/nothing.aspx")}) {
    for (const std::string method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
      SCOPED_TRACE(method + " " + path);
      const RawAnswer answer = getRaw(sandbox.port(), path + "?pGameIdx=10001&pTermsType=1", method);
      EXPECT_EQ(answer.status, 405);
      expectSafePage(answer.body);
    }
  }
  const auto head = sandbox.http().Head(kMenu + "?pGameIdx=10001");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // A HEAD that is served carries no Allow header; only a refusal lists the permitted methods.
  EXPECT_EQ(head->get_header_value("Allow"), "");
  const auto refused = sandbox.http().Put(kMenu, "", "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->get_header_value("Allow"), "GET, HEAD");
}

TEST_F(SandboxSupport, PageNamesNeverLeaveThePageTable) {
  // Shows first that the plain name works with this game, so the refusals below are due to the
  // spelling of the path.
  ASSERT_EQ(get("/Service/CSCenter/faq.aspx?pGameIdx=10001").status, 200);
  // Names are compared exactly. "/Service/CSCenter/../CSCenter/faq.aspx" would reach a real page
  // if dot segments were resolved, and "FAQ.aspx" would if case were ignored; both have to be 404.
  // An encoded slash, a doubled slash or a trailing one does not help either.
  for (const std::string target :
       {"/Service/CSCenter/../CSCenter/faq.aspx", "/Service/CSCenter/..%2Ffaq.aspx",
        "/Service/CSCenter/%2E%2E/%2E%2E/etc/passwd", "/Service/CSCenter/faq.aspx/",
        "/Service/CSCenter/FAQ.aspx", "/Service/CSCenter/faq", "/Service/CSCenter/faq.aspx%00",
        "/Service/CSCenter//faq.aspx", "/Service/CSCenter/Type5/../faq.aspx",
        "/Service/CSCenter/Type5/View5.aspx/..", "/Service/CSCenter/menu.aspx%2F..%2Ffaq.aspx",
        "/Service/CSCenter/", "/Service/CSCenter/.aspx"}) {
    SCOPED_TRACE(target);
    // Both parameters are present so that a missing one cannot be the cause of the error.
    const RawAnswer answer = get(target + "?pGameIdx=10001&pTermsType=1");
    EXPECT_EQ(answer.status, 404);
    expectSafePage(answer.body);
    EXPECT_THAT(answer.body, HasSubstr("There is no such support page."));
  }
}

TEST_F(SandboxSupport, HostileValuesComeBackEscapedOrRefused) {
  const std::string longText(6000, 'x');  // the request target is limited to 8 KiB
  struct Case {
    std::string encoded;  // as the query carries it
    std::string shown;    // as the page must show it
  };
  // Each byte that is not part of valid UTF-8 becomes one replacement character: the three bytes
  // of "%ED%A0%80" give three, the cut-off "%E2%82" gives two. Control characters are replaced as
  // well, so "%1B%5B31m" keeps only its printable "[31m". Korean text, the euro sign and the emoji
  // pass unchanged.
  const std::vector<Case> cases = {
      {"%3Cscript%3Ealert(1)%3C%2Fscript%3E", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"%22%26%23", "&quot;&amp;#"},
      {"%22%3E%3Cimg%20src%3Dx%3E", "&quot;&gt;&lt;img src=x&gt;"},
      {"a%00b", "a\xEF\xBF\xBD" "b"},
      {"%FF%FEz", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%E2%82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%1B%5B31m", "\xEF\xBF\xBD[31m"},
      {"%ED%86%A8%EB%B2%A0%EC%8A%A4%20%E2%82%AC%F0%9F%8E%AE", "톨베스 €🎮"},
      {longText, longText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoded.substr(0, 60));
    // The same value is tried in three places: as a player it is shown on a normal page, as a game
    // it is quoted in a 404.
    const RawAnswer asUser = get(kMenu + query("10001", c.encoded));
    EXPECT_EQ(asUser.status, 200);
    expectSafePage(asUser.body);
    EXPECT_THAT(asUser.body, HasSubstr("Player <b>" + c.shown + "</b>"));

    const RawAnswer asGame = get(kMenu + query(c.encoded, "U1"));
    EXPECT_EQ(asGame.status, 404);
    expectSafePage(asGame.body);
    EXPECT_THAT(asGame.body, HasSubstr("There is no game &quot;" + c.shown + "&quot;"));

    // As a language it matches nothing, so the English text is served and the request still
    // succeeds.
    const RawAnswer asLanguage = get(kTerms + "?pGameIdx=10001&pTermsType=3&pLanguage=" + c.encoded);
    EXPECT_EQ(asLanguage.status, 200);
    expectSafePage(asLanguage.body);
    EXPECT_THAT(asLanguage.body, HasSubstr("<title>Privacy Policy</title>"));
  }
  // A 10 KB value does not fit in a request target: refused before any page,
  // and the server goes on serving.
  const RawAnswer tooLong = get(kMenu + query("10001", std::string(10 * 1024, 'u')));
  EXPECT_EQ(tooLong.status, 414);
  // This refusal is JSON, not one of the HTML error pages.
  EXPECT_EQ(json::parse(tooLong.body, nullptr, false).value("code", 0), 414) << tooLong.body;
  EXPECT_EQ(get(kMenu + query("10001", "U1")).status, 200);
}

// A consent is keyed by game and provider, and a missing provider counts as the empty one. The six
// posts therefore leave four rows: the last body replaces the first, and the fourth replaces the
// second. The answer may be text, a number or a boolean.
TEST_F(SandboxSupport, NightPushConsentIsStoredPerProviderLatestWins) {
  ASSERT_EQ(consents(), json::array());
  // This time and the one taken after the posts bracket every stored time, so no exact clock value
  // is needed.
  const std::int64_t before = systemSeconds();
  const std::vector<json> bodies = {
      {{"pGameIdx", "10001"}, {"pIsNightPush", "1"}},
      {{"pGameIdx", "10001"}, {"pIDP", "3"}, {"pIsNightPush", "1"}},
      {{"pGameIdx", "10001"}, {"pIDP", "5"}, {"pIsNightPush", "0"}},
      {{"pGameIdx", "10001"}, {"pIDP", "3"}, {"pIsNightPush", "0"}},
      {{"pGameIdx", "10001"}, {"pIDP", "1"}, {"pIsNightPush", 1}},
      {{"pGameIdx", "10001"}, {"pIDP", ""}, {"pIsNightPush", false}},
  };
  for (const json& body : bodies) EXPECT_EQ(sandbox.post(kAgreement, body), json({{"code", 200}})) << body;
  const std::int64_t after = systemSeconds();

  const json stored = consents();
  ASSERT_EQ(stored.size(), 4u) << stored;
  // Ordered by provider, not by arrival: provider 5 was posted before provider 1 but comes last.
  const std::vector<std::pair<std::string, bool>> expected = {
      {"", false}, {"1", true}, {"3", false}, {"5", false}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(stored[i].dump());
    EXPECT_EQ(stored[i].value("gameKey", ""), "10001");
    EXPECT_EQ(stored[i].value("provider", "?"), expected[i].first);
    // The default is the opposite of what is expected, so a missing field fails instead of passing
    // by luck. The "?" for the provider does the same for the row whose provider is empty.
    EXPECT_EQ(stored[i].value("nightPush", !expected[i].second), expected[i].second);
    ASSERT_TRUE(stored[i]["updatedAt"].is_number_integer());
    EXPECT_GE(stored[i]["updatedAt"].get<std::int64_t>(), before);
    EXPECT_LE(stored[i]["updatedAt"].get<std::int64_t>(), after);
  }

  const auto recorded = sandbox.http().Get("/_sandbox/requests");
  ASSERT_TRUE(recorded);
  // Requests are recorded in order with their bodies unchanged: the number 1 and the boolean false
  // must not come back as text.
  json expectedRecord = json::array();
  for (const json& body : bodies) expectedRecord.push_back({{"path", kAgreement}, {"body", body}});
  EXPECT_EQ(json::parse(recorded->body), expectedRecord);
}

TEST_F(SandboxSupport, RefusedConsentsAnswerJsonErrorsAndStoreNothing) {
  // Leaves a consent that the refused requests could overwrite; many of them carry the opposite
  // answer for this same provider.
  ASSERT_EQ(sandbox.post(kAgreement, json{{"pGameIdx", "10001"}, {"pIDP", "3"}, {"pIsNightPush", "1"}}),
            json({{"code", 200}}));
  const json before = consents();
  // A value this long is too much for a request target but fits in a body, so it gets the ordinary
  // 404 or 400 and not 414.
  const std::string huge(10 * 1024, '7');
  struct Case {
    std::string body;
    int code;
  };
  // Only an unknown game is 404; everything else is 400. Several answers come close to an accepted
  // one, such as " 0", 0.0 and ["0"], and must not be read as a refusal of consent. The last two
  // bodies lack a closing brace and any content.
  const std::vector<Case> cases = {
      {R"({"pIsNightPush": "0"})", 400},
      {R"({"pGameIdx": "", "pIsNightPush": "0"})", 400},
      {R"({"pGameIdx": "424242", "pIsNightPush": "0"})", 404},
      {json{{"pGameIdx", huge}, {"pIsNightPush", "0"}}.dump(), 404},
      {R"({"pGameIdx": ["10001"], "pIsNightPush": "0"})", 400},
      {R"({"pGameIdx": "10001"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": ""})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": null})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": "2"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": "yes"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": " 0"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": 0.0})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": ["0"]})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "3", "pIsNightPush": {"v": "0"}})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "7", "pIsNightPush": "0"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": "<script>", "pIsNightPush": "0"})", 400},
      {R"({"pGameIdx": "10001", "pIDP": ["3"], "pIsNightPush": "0"})", 400},
      {json{{"pGameIdx", "10001"}, {"pIDP", huge}, {"pIsNightPush", "0"}}.dump(), 400},
      {R"(["10001", "0"])", 400},
      {R"({"pGameIdx": "10001", "pIsNightPush": "0")", 400},
      {"", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    // The body is sent as text, which is what allows malformed JSON to reach the endpoint.
    const json answer = sandbox.post(kAgreement, c.body);
    EXPECT_EQ(answer.value("code", 0), c.code) << answer;
    EXPECT_TRUE(answer.contains("message") && answer["message"].is_string()) << answer;
  }
  // The comparison includes the stored time, so a refused request may not even touch the row.
  EXPECT_EQ(consents(), before);
}

// Without recording a consent is still accepted, and only the listing disappears.
TEST(SandboxSupportRecording, ConsentsAreListedOnlyWhenRecording) {
  InProcessSandbox sandbox(false);
  EXPECT_EQ(sandbox.post(kAgreement, json{{"pGameIdx", "10001"}, {"pIsNightPush", "1"}}),
            json({{"code", 200}}));
  const auto listed = sandbox.http().Get("/_sandbox/agreements");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, 404);
}

TEST(SandboxAgreementStore, LatestAnswerReplacesTheEarlierOneAndItsTime) {
  Database db(":memory:");
  std::int64_t now = 1000;
  // The clock reads the local variable by reference, so assigning to it moves time for the store
  // without waiting.
  AgreementStore store(db, [&now] { return now; });
  store.putNightPush("10001", "3", true);
  store.putNightPush("10002", "3", false);
  now = 1500;
  store.putNightPush("10001", "3", false);
  store.putNightPush("10001", "", true);
  // Four writes leave three rows, sorted by game and then provider. The replaced row takes the new
  // time 1500, while the other game's row for the same provider keeps its value and its 1000.
  EXPECT_EQ(store.nightPushConsents(), (std::vector<NightPushConsent>{{"10001", "", true, 1500},
                                                                      {"10001", "3", false, 1500},
                                                                      {"10002", "3", false, 1000}}));
}

TEST(SandboxHtmlText, EscapesMarkupAndReplacesWhatIsNotUtf8Text) {
  const std::string_view kReplaced = "\xEF\xBF\xBD";
  // Tab and newline stay, but NUL, carriage return and DEL are replaced. F4 8F BF BF, the highest
  // code point, is kept, and F4 90 80 80 just beyond it becomes four replacements. In "\xE2\x82<"
  // the unfinished sequence must not swallow the "<", which still has to be escaped. The NUL case
  // gives its length because a plain C string would end before it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a href='x'>&amp;\"", "&lt;a href=&#39;x&#39;&gt;&amp;amp;&quot;"},
      {"tab\tnewline\n", "tab\tnewline\n"},
      {std::string("nul\0", 4), "nul" + std::string(kReplaced)},
      {"\r\x7F", std::string(kReplaced) + std::string(kReplaced)},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE\xF4\x8F\xBF\xBF", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE\xF4\x8F\xBF\xBF"},
      {"\x80", std::string(kReplaced)},
      {"\xC1\xBF", std::string(kReplaced) + std::string(kReplaced)},          // overlong
      {"\xE0\x9F\xBF", std::string(kReplaced) + std::string(kReplaced) + std::string(kReplaced)},
      {"\xED\xBF\xBF", std::string(kReplaced) + std::string(kReplaced) + std::string(kReplaced)},  // surrogate
      {"\xF4\x90\x80\x80", std::string(kReplaced) + std::string(kReplaced) + std::string(kReplaced) +
                               std::string(kReplaced)},  // past U+10FFFF
      {"\xF5", std::string(kReplaced)},
      {"\xE2\x82<", std::string(kReplaced) + std::string(kReplaced) + "&lt;"},  // cut short
      {"\xF0\x9F\x8E", std::string(kReplaced) + std::string(kReplaced) + std::string(kReplaced)},
  };
  for (const auto& [input, expected] : cases) {
    // PrintToString shows bytes that are not printable as escapes, so a failing input can be told
    // from the others.
    EXPECT_EQ(htmlText(input), expected) << ::testing::PrintToString(input);
  }
}

}  // namespace
}  // namespace tolvex::sandbox::testing

namespace tolvex::testing {
namespace {

TEST(SandboxSupportProcess, ConsentsOutliveARestartOfTheBinary) {
  // Outlives both processes, since locals are destroyed in reverse order, and so keeps the
  // database file in place between the two runs.
  TempDir directory;
  SandboxProcess::Options options;
  options.databasePath = (directory.path() / "sandbox.db").string();
  // Returns the error text when there is no answer, so a failed request shows up in the comparison
  // with the expected body.
  const auto consentWith = [](SandboxProcess& sandbox, const char* value) {
    httplib::Client client("127.0.0.1", sandbox.port());
    const auto answer = client.Post("/agreement.aspx?",
                                    nlohmann::json{{"pGameIdx", "10001"}, {"pIDP", "5"}, {"pIsNightPush", value}}.dump(),
                                    "");
    return answer ? answer->body : httplib::to_string(answer.error());
  };
  // No answer gives a null json of size 0, which stops the test at the size check before a row is
  // indexed.
  const auto stored = [](SandboxProcess& sandbox) {
    const auto answer = httplib::Client("127.0.0.1", sandbox.port()).Get("/_sandbox/agreements");
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
  };
  {
    // This sandbox's scope ends before the second one starts on the same database file.
    SandboxProcess sandbox(options);
    std::string error;
    ASSERT_TRUE(sandbox.start(&error)) << error;
    EXPECT_EQ(consentWith(sandbox, "1"), R"({"code":200})");
    EXPECT_EQ(sandbox.receivedBodies("/agreement.aspx").size(), 1u);
  }
  SandboxProcess sandbox(options);
  std::string error;
  ASSERT_TRUE(sandbox.start(&error)) << error;
  const nlohmann::json kept = stored(sandbox);
  // The second process has been sent no consent yet, so this row can only have come from the file.
  ASSERT_EQ(kept.size(), 1u) << kept;
  EXPECT_EQ(kept[0].value("provider", ""), "5");
  EXPECT_TRUE(kept[0].value("nightPush", false));
  EXPECT_EQ(consentWith(sandbox, "0"), R"({"code":200})");
  const nlohmann::json replaced = stored(sandbox);
  // The new answer replaces the row written by the earlier process instead of adding a second one
  // for provider 5.
  ASSERT_EQ(replaced.size(), 1u) << replaced;
  EXPECT_FALSE(replaced[0].value("nightPush", true));
}

}  // namespace
}  // namespace tolvex::testing
