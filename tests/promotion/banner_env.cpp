#include "banner_env.h"

#include "util/TolvexUtil.h"

namespace tolvex::bannertest {

void BannerTest::SetUp() {
  service = std::make_unique<testing::ScriptedServer>([this](const testing::ReceivedRequest& request) {
    if (request.path == "/Promotion/Info.aspx") {
      const auto body = nlohmann::json::parse(request.body, nullptr, false);
      const std::string code = body.is_object() ? body.value("pCode", "") : "";
      const std::lock_guard lock(mutex_);
      const auto forCode = answersByCode_.find(code);
      return forCode != answersByCode_.end() ? forCode->second : bannerAnswer_;
    }
    return testing::ScriptedServer::Answer{200, R"({"code": 200})"};
  });
  fixtureOptions.baseURL = service->baseURL();
  fixtureOptions.resourcesDir = TOLVEX_RESOURCES_DIR;
  SdkTest::SetUp();
}

nlohmann::json BannerTest::bannerElement(const BannerSpec& banner) const {
  return {{"cPMIdx", banner.id},
          {"cType", banner.type},
          {"cDirection", banner.direction},
          {"cLocation", banner.location},
          {"cShowSec", banner.showSec},
          {"cOneday", banner.oneday},
          {"cAccessUrl", banner.accessUrl.empty() ? service->baseURL() + "/pages/" + banner.id + ".html" : banner.accessUrl},
          {"cLinkType", banner.linkType},
          {"cLinkUrl", banner.linkUrl}};
}

testing::ScriptedServer::Answer BannerTest::listAnswer(const std::vector<BannerSpec>& banners) const {
  nlohmann::json list = nlohmann::json::array();
  for (const BannerSpec& banner : banners) list.push_back(bannerElement(banner));
  return {200, list.dump()};
}

void BannerTest::answerBanners(const std::vector<BannerSpec>& banners) { answerBannersWith(listAnswer(banners)); }

void BannerTest::answerBannersFor(const std::string& code, const std::vector<BannerSpec>& banners) {
  auto answer = listAnswer(banners);
  const std::lock_guard lock(mutex_);
  answersByCode_[code] = std::move(answer);
}

void BannerTest::answerBannersWith(testing::ScriptedServer::Answer answer) {
  const std::lock_guard lock(mutex_);
  bannerAnswer_ = std::move(answer);
}

std::vector<nlohmann::json> BannerTest::bodiesFor(const std::string& path) const {
  std::vector<nlohmann::json> bodies;
  for (const auto& request : service->requests()) {
    // With exceptions off, a body that is not JSON becomes a discarded value, so there is still
    // one entry per request.
    if (request.path == path) bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
  }
  return bodies;
}

bool BannerTest::showBanners(const std::string& code) {
  // Counted before the call, so that earlier requests and events cannot end the wait: after one
  // request, asked is 1 and a second has to arrive. A screen still up from an earlier call does
  // count, so tests dismiss it first.
  const std::size_t asked = bodiesFor("/Promotion/Info.aspx").size();
  const std::size_t events = trace.size();
  TolvexSDK::ShowBanner(code);
  // Answered once a banner is up or the sequence has ended with its event.
  return pumpUntil([&] {
    return bodiesFor("/Promotion/Info.aspx").size() > asked && (bannerScreen() || trace.size() > events);
  });
}

std::shared_ptr<headless::HeadlessScreen> BannerTest::bannerScreen() {
  return host().screenHost().findPresented("BannerView");
}

std::shared_ptr<headless::HeadlessWebView> BannerTest::loadingPage() {
  const auto screen = bannerScreen();
  if (!screen) return nullptr;
  for (const char* name : {"webSlideTop", "webSlideBottom", "webBigBasic", "webBigFull"}) {
    const auto view = screen->webView(name);
    if (view && view->state() == headless::HeadlessWebView::State::loading) return view;
  }
  return nullptr;
}

void BannerTest::loadAndReveal() {
  if (const auto page = loadingPage()) page->finishLoading();
  advance(0.3);
}

std::string BannerTest::today() const { return TolvexUtil::getCurrentDate(); }

}  // namespace tolvex::bannertest
