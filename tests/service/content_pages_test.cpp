#include "in_process_sandbox.h"
#include "raw_http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace tolvex::sandbox::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Collects the first capture group of each match, so the pattern needs one pair of parentheses
// around the wanted part.
std::vector<std::string> matchesOf(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

TEST(SandboxContentPages, DefaultBannerPagesAreHtmlButTheMissingOne) {
  InProcessSandbox sandbox;
  std::vector<std::string> missing;
  for (const char* code : {"login", "main", "shop", "ingame"}) {
    for (const json& banner : sandbox.post("/Promotion/Info.aspx",
                                           json{{"pGameIdx", "10001"}, {"pCode", code}})) {
      const std::string url = banner.value("cAccessUrl", "");
      SCOPED_TRACE(url);
      ASSERT_THAT(url, ::testing::StartsWith(sandbox.baseURL() + "/pages/banners/"));
      const auto page = sandbox.http().Get(url.substr(sandbox.baseURL().size()));
      ASSERT_TRUE(page);
      if (page->status == 404) {
        // A missing page is noted instead of failing at once, as exactly one is expected at the
        // end.
        missing.push_back(banner.value("cPMIdx", ""));
        continue;
      }
      ASSERT_EQ(page->status, 200);
      EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
      const std::string& html = page->body;
      // nlohmann's dump throws on invalid UTF-8, which makes it a handy check of the page's
      // encoding.
      EXPECT_NO_THROW(json(html).dump()) << "not UTF-8";
      EXPECT_THAT(html, HasSubstr("<meta charset=\"utf-8\">"));
      EXPECT_THAT(html, ::testing::ContainsRegex("<title>[^<]+</title>"));
      EXPECT_THAT(html, Not(HasSubstr("<script")));
      EXPECT_THAT(html, Not(HasSubstr("src=")));

      const auto links = matchesOf(html, std::regex("href=\"([^\"]*)\""));
      ASSERT_EQ(links.size(), 2u) << html;
      EXPECT_EQ(links[0], "showwebview:https://example.test/offer");
      ASSERT_THAT(links[1], ::testing::MatchesRegex("/pages/banners/[a-z-]+\\.html"));
      const auto linked = sandbox.http().Get(links[1]);
      ASSERT_TRUE(linked);
      EXPECT_EQ(linked->status, 200) << links[1];
      EXPECT_NE(links[1], url.substr(sandbox.baseURL().size())) << "links to itself";
    }
  }
  // This is a cPMIdx value and not an HTTP status: the banner with that id is the one without a
  // page.
  EXPECT_EQ(missing, std::vector<std::string>{"403"});
}

TEST(SandboxContentPages, CheckPagesTryWhatAPageMustNotDoWithoutScript) {
  InProcessSandbox sandbox;
  const std::pair<const char*, const char*> refreshes[] = {
      {"frame-close", "close:"},
      {"frame-open", "showwebview:https://example.test/from-frame"},
      {"close-on-load", "close:"},
      {"open-on-load", "showwebview:https://example.test/untouched"},
      {"to-data", "data:text/html,&lt;b&gt;data&lt;/b&gt;"},
      {"to-file", "file:///etc/passwd#http://x"},
      {"to-custom", "x-scheme-handler://run?from=http://"},
  };
  for (const auto& [name, target] : refreshes) {
    SCOPED_TRACE(name);
    const auto page = sandbox.http().Get(std::string("/pages/checks/") + name + ".html");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_THAT(page->body, HasSubstr(std::string("<meta http-equiv=\"refresh\" content=\"0;url=") + target + "\">"));
    EXPECT_THAT(page->body, Not(HasSubstr("<script")));
  }
  const auto frames = sandbox.http().Get("/pages/checks/frame-commands.html");
  ASSERT_TRUE(frames);
  EXPECT_EQ(matchesOf(frames->body, std::regex("<iframe src=\"([^\"]*)\"")),
            (std::vector<std::string>{"/pages/checks/frame-close.html", "/pages/checks/frame-open.html"}));
  const auto touch = sandbox.http().Get("/pages/checks/open-on-touch.html");
  ASSERT_TRUE(touch);
  EXPECT_EQ(matchesOf(touch->body, std::regex("href=\"([^\"]*)\"")),
            std::vector<std::string>{"showwebview:https://example.test/touched"});
}

TEST(SandboxContentPages, NamesNeverLeaveThePageTable) {
  InProcessSandbox sandbox;
  const auto statusOf = [&](const std::string& target) {
    RawHttpClient client(sandbox.port());
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto answers = client.readAnswers(1, 5s);
    // No answer within five seconds gives 0, which matches neither 200 nor 404 and so fails.
    return answers.empty() ? 0 : answers[0].status;
  };
  // Shows that the plain name works, so the 404s below come from the changed spelling.
  EXPECT_EQ(statusOf("/pages/banners/offers.html"), 200);
  // The first target would lead to the same page if the dots were resolved, and it must still be
  // refused.
  for (const char* target :
       {"/pages/banners/../banners/offers.html", "/pages/banners/%2E%2E%2Foffers.html",
        "/pages/banners/..%2F..%2F..%2Fetc%2Fpasswd.html", "/pages/../pages/banners/offers.html",
        "/pages/banners/offers.html/", "/pages/banners/offers", "/pages/banners/Offers.html",
        "/pages/banners/.html", "/pages//offers.html", "/pages/banners/offers.html%00",
        "/pages/%2E%2E/offers.html", "/pages/nothing/offers.html",
        "/pages/banners/quest-portrait-missing.html"}) {
    EXPECT_EQ(statusOf(target), 404) << target;
  }
}

}  // namespace
}  // namespace tolvex::sandbox::testing
