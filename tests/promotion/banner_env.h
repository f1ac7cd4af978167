#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_servers.h"
#include "sdk_fixture.h"
#include "tolvex/headless/headless_screen.h"

namespace tolvex::bannertest {

// One banner element of a list answer, every member a text.
struct BannerSpec {
  std::string id;
  std::string type = "1";
  std::string direction = "V";
  std::string location = "T";
  std::string showSec = "0";
  std::string oneday = "1";
  std::string linkType = "";
  std::string linkUrl = "";
  std::string accessUrl = "";  // empty: a page of the test server, by id
};

// The SDK on the virtual clock with the shipped screens, and a service whose
// banner list a test sets; the pages of the banners are the test's to end.
class BannerTest : public testing::SdkTest {
 protected:
  void SetUp() override;

  // The list the service answers from now on: for every code, or for that one.
  void answerBanners(const std::vector<BannerSpec>& banners);
  void answerBannersFor(const std::string& code, const std::vector<BannerSpec>& banners);
  void answerBannersWith(testing::ScriptedServer::Answer answer);
  [[nodiscard]] nlohmann::json bannerElement(const BannerSpec& banner) const;
  [[nodiscard]] testing::ScriptedServer::Answer listAnswer(const std::vector<BannerSpec>& banners) const;

  // The requests the service received for a path ("/Promotion/Info.aspx").
  [[nodiscard]] std::vector<nlohmann::json> bodiesFor(const std::string& path) const;
  // Shows the banners of a code and waits for the list to be answered.
  bool showBanners(const std::string& code);

  // The banner screen presented now, none when there is none.
  [[nodiscard]] std::shared_ptr<headless::HeadlessScreen> bannerScreen();
  // The web view of the banner presented now whose page is loading.
  [[nodiscard]] std::shared_ptr<headless::HeadlessWebView> loadingPage();
  // Ends the page's load and lets the reveal delay pass.
  void loadAndReveal();
  [[nodiscard]] std::string today() const;

  std::unique_ptr<testing::ScriptedServer> service;

 private:
  mutable std::mutex mutex_;
  testing::ScriptedServer::Answer bannerAnswer_{200, "[]"};
  std::map<std::string, testing::ScriptedServer::Answer> answersByCode_;
};

}  // namespace tolvex::bannertest
