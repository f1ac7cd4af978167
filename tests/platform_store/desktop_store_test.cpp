// The desktop host composes the sandbox store from its options, as the
// headless host does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "scratch_files.h"
#include "tolvex/desktop/desktop_host.h"
#include "tolvex/headless/headless_screen_host.h"

namespace tolvex::store {
namespace {

using ::testing::Not;

// Drops the request and never calls done, so nothing that waits for an HTTP answer can finish in
// these tests.
class NoHttp final : public platform::HttpExchange {
 public:
  void send(platform::HttpExchangeRequest /*request*/,
            std::function<void(const platform::HttpExchangeResponse&)> /*done*/) override {}
};

// Both outcomes set answered, so a wait on it also ends when the request fails; products is then
// still empty.
class Answers final : public platform::ProductsRequestDelegate {
 public:
  void productsRequestDidReceiveResponse(const platform::ProductsResponse& response) override {
    products = response.products;
    answered = true;
  }
  void requestDidFailWithError(const platform::StoreError&) override { answered = true; }
  std::vector<platform::StoreProduct> products;
  bool answered = false;
};

// Every file the options name here lies in the test's own folder, so a test neither reads nor
// changes the user's preferences or keychain.
std::unique_ptr<desktop::DesktopHost> desktopHost(const std::filesystem::path& dir, SandboxStore::Settings store) {
#ifndef _WIN32
  // The file keychain: no Secret Service is asked.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
#endif
  desktop::DesktopHost::Options options;
  options.appId = "org.tolvex.test.store";
  options.preferencesFile = dir / "preferences.json";
  options.keychainFallbackFile = dir / "keychain.json";
  options.sandboxStore = std::move(store);
  auto screens = std::make_unique<headless::HeadlessScreenHost>(TOLVEX_RESOURCES_DIR);
  // The root screen is made while screens still owns the host, as the pointer is moved away in the
  // next statement.
  auto root = screens->makeBareScreen("GameRoot");
  return std::make_unique<desktop::DesktopHost>(options, std::move(screens), root, std::make_unique<NoHttp>());
}

TEST(DesktopHostStore, SellsTheCatalogOfItsSettings) {
  testing::TempDir dir("tolvex-desktop-store");
  testing::writeFile(dir.path() / "catalog.json",
                     R"({"products": [{"identifier": "com.example.pass", "price": "0.99", "currency": "USD"}]})");
  // The settings are, in order, the catalog file, the receipt key, the queue file and the
  // application.
  const auto host = desktopHost(dir.path(), {dir.path() / "catalog.json", "key", dir.path() / "queue.json", "app"});
  EXPECT_TRUE(host->store().canMakePayments());
  Answers answers;
  host->store().startProductsRequest({"com.example.pass"}, &answers);
  // The answer comes from the loop and not inside the call above, so the loop has to run until it
  // is there.
  ASSERT_TRUE(host->loop().runUntil([&] { return answers.answered; }, 5));
  ASSERT_EQ(answers.products.size(), 1U);
  EXPECT_EQ(answers.products[0].price, "0.99");
}

TEST(DesktopHostStore, WithoutStoreSettingsNoPaymentIsAllowedAndNothingIsWarned) {
  testing::TempDir dir("tolvex-desktop-store");
  // Catalog file and key are both empty, and a queue file alone does not ask for a store.
  const auto host = desktopHost(dir.path(), {{}, {}, dir.path() / "queue.json", "app"});
  EXPECT_FALSE(host->store().canMakePayments());
  for (const auto& warning : host->startupWarnings()) {
    // The host may have warnings about other things, so only the store's own words are ruled out.
    EXPECT_THAT(warning, Not(::testing::HasSubstr("catalog")));
    EXPECT_THAT(warning, Not(::testing::HasSubstr("receipt")));
  }
}

}  // namespace
}  // namespace tolvex::store
