/*
 * Checks what a game's user gets to see or keep through TolvexUtil: translated texts, alerts,
 * saved files and web views. The tests set facts on the headless host, such as the device
 * language, call the static helpers, then read back what the host recorded. Alerts stay in the
 * host's list until a test presses a button or moves the virtual clock past their closing time, so
 * no test waits in real time. Refused input is checked by what does not happen: no alert, no file,
 * no loaded address.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test.h"
#include "hostile_addresses.h"
#include "util/TolvexUtil.h"

namespace tolvex::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::AlertStyle;

using StringsTest = CoreTest;

// The app's own table is asked first, then the table for the user's language, then English, and at
// last the key itself is returned. The script part of a language counts: zh-Hans-CN finds the
// Chinese table, while zh-Hant-TW falls back to English. A language that looks like a path, such
// as ../ko, must not reach the Korean table.
TEST_F(StringsTest, LookupPrefersTheAppTableThenTheUsersLanguageThenEnglish) {
  struct Case {
    const char* language;
    const char* key;
    const char* expected;
  };
  for (const Case& c : {
           Case{"ko-KR", "TEXT_AGREE", "Accept (game)"},  // the application's table wins
           Case{"ko-KR", "TEXT_OK", "확인"},
           Case{"ko", "TEXT_OK", "확인"},
           Case{"zh-Hans-CN", "TEXT_OK", "确定"},
           Case{"en-US", "TEXT_OK", "OK"},
           Case{"en-US", "TEXT_SELECT_ALL", "TEXT_SELECT_ALL"},  // in no table: the key
           Case{"ko-KR", "TEXT_SELECT_ALL", "전체 선택"},
           // A key the language's table lacks, or a language without a table, reads in English.
           Case{"zh-Hans-CN", "TEXT_NOTICE_SHOW_TODAY", "Don't show again today"},
           Case{"fr-FR", "TEXT_OK", "OK"},
           Case{"zh-Hant-TW", "TEXT_OK", "OK"},
           Case{"../ko", "TEXT_OK", "OK"},
       }) {
    host().deviceFacts().languages = {c.language};
    EXPECT_EQ(TolvexUtil::getLocalString(std::string(c.key)), c.expected) << c.language << " " << c.key;
  }
  // Falling back, even as far as the key, is normal and must not fill the log. Only an absent key
  // is logged, as the next test shows.
  EXPECT_THAT(logMessages(), IsEmpty());
}

TEST_F(StringsTest, AbsentKeyIsLoggedAndAnsweredEmpty) {
  EXPECT_EQ(TolvexUtil::getLocalString(std::nullopt), "");
  EXPECT_THAT(logMessages(), ElementsAre("[getLocalString] key is invalid."));
}

TEST_F(StringsTest, NoResourcesGiveEmptyTexts) {
  // The folder is not created, so this covers a resources path that does not exist. Here the
  // answer is empty, not the key as it is when tables exist but lack the key.
  useResources(dataDir() / "nothing-here");
  EXPECT_EQ(TolvexUtil::getLocalString(std::string("TEXT_OK")), "");
}

using AlertTest = CoreTest;

TEST_F(AlertTest, SimpleAlertsUseTheOkTextInTheUsersLanguage) {
  host().deviceFacts().languages = {"ko-KR"};
  TolvexUtil::showAlert("message only");
  TolvexUtil::showAlert("Title", "with title");
  const auto& alerts = host().screenHost().alerts();
  ASSERT_EQ(alerts.size(), 2U);
  EXPECT_EQ(alerts[0].presenter, "");  // a system alert
  EXPECT_EQ(alerts[0].spec.title, "");
  EXPECT_EQ(alerts[0].spec.message, "message only");
  EXPECT_THAT(alerts[0].spec.buttons, ElementsAre("확인"));
  EXPECT_EQ(alerts[1].spec.title, "Title");
  EXPECT_EQ(alerts[1].spec.message, "with title");
  EXPECT_THAT(alerts[1].spec.buttons, ElementsAre("확인"));
  // Both alerts carry the same button text. Each press answers one of them, so it takes two
  // presses to empty the list.
  EXPECT_TRUE(host().screenHost().pressAlert("확인"));
  EXPECT_TRUE(host().screenHost().pressAlert("확인"));
  EXPECT_THAT(host().screenHost().alerts(), IsEmpty());
}

// French has no table, so the label comes from the English one. Without that fallback the alert's
// only button would have no text.
TEST_F(AlertTest, AlertInALanguageWithoutATableHasALabelledButton) {
  host().deviceFacts().languages = {"fr-FR"};
  TolvexUtil::showAlert("message only");
  ASSERT_EQ(host().screenHost().alerts().size(), 1U);
  EXPECT_THAT(host().screenHost().alerts()[0].spec.buttons, ElementsAre("OK"));
  EXPECT_TRUE(host().screenHost().pressAlert("OK"));
}

TEST_F(AlertTest, AlertViewReportsTheButtonIndexAndTag) {
  std::vector<std::pair<int, std::size_t>> pressed;
  // The delegate gets the tag first and then the button's position, counted from 0 in the order
  // shown. The tag lets one delegate serve several alerts: No on the first gives 7 and 1, Sure on
  // the second gives 9 and 0.
  const auto delegate = [&pressed](int tag, std::size_t index) { pressed.emplace_back(tag, index); };
  TolvexUtil::showAlert("Link?", "Yes", "No", 7, delegate);
  ASSERT_EQ(host().screenHost().alerts().size(), 1U);
  EXPECT_EQ(host().screenHost().alerts()[0].spec.message, "Link?");
  EXPECT_EQ(host().screenHost().alerts()[0].spec.tag, 7);
  EXPECT_THAT(host().screenHost().alerts()[0].spec.buttons, ElementsAre("Yes", "No"));
  EXPECT_TRUE(host().screenHost().pressAlert("No"));

  // An empty second label leaves that button out instead of showing a blank one.
  TolvexUtil::showAlert("Again?", "Sure", "", 9, delegate);
  EXPECT_THAT(host().screenHost().alerts()[0].spec.buttons, ElementsAre("Sure"));
  EXPECT_TRUE(host().screenHost().pressAlert("Sure"));

  EXPECT_THAT(pressed, ElementsAre(std::pair<int, std::size_t>{7, 1}, std::pair<int, std::size_t>{9, 0}));
}

// Runs the overloads through one set of checks. Each case holds a call that takes only the
// handler, so the loop need not know which overload is behind it.
TEST_F(AlertTest, AlertControllerShowsTheNonEmptyButtonsAndCallsTheHandlerOnce) {
  struct Case {
    const char* name;
    std::function<void(TolvexUtil::AlertHandler)> show;
    std::vector<std::string> buttons;
    AlertStyle style;
  };
  const ScreenRef presenter = root();
  const std::vector<Case> cases = {
      {"ok only",
       [&](auto handler) { TolvexUtil::showAlertController("T", "OK", presenter, std::move(handler)); },
       {"OK"},
       AlertStyle::alert},
      {"ok with empty cancel",
       [&](auto handler) { TolvexUtil::showAlertController("T", "OK", "", presenter, std::move(handler)); },
       {"OK"},
       AlertStyle::alert},
      {"ok and cancel",
       [&](auto handler) { TolvexUtil::showAlertController("T", "OK", "Cancel", presenter, std::move(handler)); },
       {"OK", "Cancel"},
       AlertStyle::alert},
      {"action sheet",
       [&](auto handler) {
         TolvexUtil::showAlertController("T", "OK", "Cancel", AlertStyle::actionSheet, presenter, std::move(handler));
       },
       {"OK", "Cancel"},
       AlertStyle::actionSheet},
      {"three buttons, one empty",
       [&](auto handler) { TolvexUtil::showAlertController("T", "OK", "", "Later", presenter, std::move(handler)); },
       {"OK", "Later"},
       AlertStyle::alert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> handled;
    c.show([&handled](const std::string& title) { handled.push_back(title); });
    ASSERT_EQ(host().screenHost().alerts().size(), 1U);
    const auto& alert = host().screenHost().alerts()[0];
    EXPECT_EQ(alert.presenter, "GameRoot");
    EXPECT_EQ(alert.spec.title, "T");
    EXPECT_EQ(alert.spec.message, "");
    EXPECT_EQ(alert.spec.buttons, c.buttons);
    EXPECT_EQ(alert.spec.style, c.style);
    // The press removes the alert from the host's list, so the checks on alert come before it and
    // the title is taken from the case. Pressing the last button also tells cancel from OK where
    // both are shown.
    EXPECT_TRUE(host().screenHost().pressAlert(c.buttons.back()));
    // The list must hold exactly one title, which fails both when the handler is not called and
    // when it is called twice.
    EXPECT_THAT(handled, ElementsAre(c.buttons.back()));
    EXPECT_THAT(host().screenHost().alerts(), IsEmpty());
  }
}

// A null handler is allowed: the button must still close the alert, and pressing it must not try
// to call anything.
TEST_F(AlertTest, MissingHandlerOnlyDismisses) {
  TolvexUtil::showAlertController("T", "OK", root(), nullptr);
  EXPECT_TRUE(host().screenHost().pressAlert("OK"));
  EXPECT_THAT(host().screenHost().alerts(), IsEmpty());
}

TEST_F(AlertTest, NoPresenterShowsNothing) {
  int handled = 0;
  const auto handler = [&handled](const std::string&) { ++handled; };
  TolvexUtil::showAlertController("T", nullptr);
  TolvexUtil::showAlertController("T", "OK", nullptr, handler);
  TolvexUtil::showAlertController("T", "OK", "Cancel", nullptr, handler);
  TolvexUtil::showAlertController("T", "OK", "Cancel", AlertStyle::actionSheet, nullptr, handler);
  TolvexUtil::showAlertController("T", "OK", "A", "B", nullptr, handler);
  EXPECT_THAT(host().screenHost().alerts(), IsEmpty());
  EXPECT_FALSE(host().screenHost().pressAlert("OK"));
  // Five seconds is longer than the three after which a self-closing alert goes, so a handler call
  // put off on the loop would have run by now.
  host().loop().advance(5);
  EXPECT_EQ(handled, 0);
}

// Each alert counts its own three seconds. The first opens at 0 and the second at 1, so both are
// still there at 2.999, the first goes at 3 and the second at 4.
TEST_F(AlertTest, SelfClosingAlertGoesAfterThreeSeconds) {
  TolvexUtil::showAlertController("Saved", root());
  host().loop().advance(1);
  TolvexUtil::showAlertController("Second", root());
  ASSERT_EQ(host().screenHost().alerts().size(), 2U);
  // These alerts have no buttons, so the timer is what closes them.
  EXPECT_THAT(host().screenHost().alerts()[0].spec.buttons, IsEmpty());
  host().loop().advance(1.999);
  EXPECT_EQ(host().screenHost().alerts().size(), 2U);
  host().loop().advance(0.001);
  ASSERT_EQ(host().screenHost().alerts().size(), 1U);
  EXPECT_EQ(host().screenHost().alerts()[0].spec.title, "Second");
  host().loop().advance(1);
  EXPECT_THAT(host().screenHost().alerts(), IsEmpty());
}

using FilesTest = CoreTest;

TEST_F(FilesTest, TextToBytes) {
  EXPECT_FALSE(TolvexUtil::toDataFromString(std::string()).has_value());
  EXPECT_FALSE(TolvexUtil::toDataFromString(std::nullopt).has_value());
  // The letter é takes two bytes in UTF-8, so two characters give three bytes. The bytes are
  // compared as unsigned values, 0xC3 and not a negative number.
  EXPECT_THAT(TolvexUtil::toDataFromString(std::string("a\xc3\xa9")).value(), ElementsAre('a', 0xC3, 0xA9));
}

TEST_F(FilesTest, DictionaryToPrettyJSON) {
  EXPECT_EQ(TolvexUtil::toJSONFromDictionary(nullptr), "");
  const JSON dictionary = {{"pGameIdx", "7"}, {"nested", {{"n", 1}}}};
  const std::string text = TolvexUtil::toJSONFromDictionary(&dictionary);
  // Comparing the parsed result leaves member order and indent width open; the line break checked
  // next is the only layout that is fixed.
  EXPECT_EQ(parseJSON(text), dictionary);
  EXPECT_THAT(text, ::testing::HasSubstr("\n"));
}

TEST_F(FilesTest, SaveWritesIntoTheDocumentsFolderOnly) {
  const std::filesystem::path documents = dataDir() / "Documents";
  EXPECT_EQ(TolvexUtil::documentsDirectory(), documents);
  EXPECT_TRUE(TolvexUtil::saveStreamToFile("log.txt", "first"));
  // Saving under the same name replaces the file, so only the second text may be left.
  EXPECT_TRUE(TolvexUtil::saveStreamToFile("log.txt", "second\n"));
  EXPECT_EQ(readFile(documents / "log.txt"), "second\n");

  // A name must be a plain file name. Separators, an empty name and the two dot names are refused,
  // as they would lead to another folder or to no file at all.
  for (const char* name : {"../escape.txt", "sub/x.txt", "", ".", ".."}) {
    EXPECT_FALSE(TolvexUtil::saveStreamToFile(name, "text")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dataDir() / "escape.txt"));
  // Empty text counts as a failure and must not leave an empty file behind.
  EXPECT_FALSE(TolvexUtil::saveStreamToFile("empty.txt", ""));
  EXPECT_FALSE(std::filesystem::exists(documents / "empty.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents), {}), 1);  // no temporary left behind
}

TEST_F(FilesTest, WebViewLoadsOnlyWebAddresses) {
  const ScreenRef screen = host().screens().createScreen("Views", "WebHolder");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(TolvexUtil::attachWebView(nullptr, "webContainer"), nullptr);
  EXPECT_EQ(TolvexUtil::attachWebView(screen, "noSuchContainer"), nullptr);
  const auto webView = TolvexUtil::attachWebView(screen, "webContainer");
  ASSERT_NE(webView, nullptr);
  // The list of loaded addresses exists only on the headless type, so the test has to get from the
  // general web view to that one.
  const auto recorded = std::dynamic_pointer_cast<headless::HeadlessWebView>(webView);
  ASSERT_NE(recorded, nullptr);

  for (const char* url : {"", "ftp://files.tolvex.test/a", "about:blank"}) TolvexUtil::loadWebViewURL(webView, url);
  for (const auto& hostile : testing::kHostileAddresses) TolvexUtil::loadWebViewURL(webView, std::string(hostile.text));
  // Checked before the good addresses are loaded, so nothing refused can hide among them. Only
  // http and https get through.
  EXPECT_THAT(recorded->loadedURLs(), IsEmpty());
  TolvexUtil::loadWebViewURL(webView, "https://support.tolvex.test/faq");
  TolvexUtil::loadWebViewURL(webView, "http://support.tolvex.test/menu");
  EXPECT_THAT(recorded->loadedURLs(),
              ElementsAre("https://support.tolvex.test/faq", "http://support.tolvex.test/menu"));
  // With no web view the call must simply return; the test passes if nothing crashes.
  TolvexUtil::loadWebViewURL(nullptr, "https://support.tolvex.test/faq");
}

}  // namespace
}  // namespace tolvex::test
