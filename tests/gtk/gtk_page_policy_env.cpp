/*
 * Drives the GTK web view and the SDK's screens against pages served by a sandbox process, and
 * records what they ask for. One fixture holds a bare web view, whose decider fills a list and
 * whose load handler raises a counter. The other puts a small xdg-open script first on the PATH,
 * and the script's output file shows what was opened. The waits pump GTK until that recorded state
 * changes or the time runs out.
 */
#include "gtk_page_policy_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "child_process.h"
#include "scratch_files.h"
#include "tolvex/gtk/gtk_driver.h"
#include "util/TolvexLog.h"

namespace tolvex::gtktest {
namespace {

// The process id keeps test processes that share a display from finding each other's windows.
std::string windowTitle() { return fmt::format("tolvex-gtk-page-policy-{}", ::getpid()); }

}  // namespace

std::string checkPage(const testing::SandboxProcess& sandbox, const std::string& name, const std::string& base) {
  return (base.empty() ? sandbox.baseURL() : base) + "/pages/checks/" + name + ".html";
}

void giveUniqueTitle(GtkWidget* window) { gtk_window_set_title(GTK_WINDOW(window), windowTitle().c_str()); }

bool clickThroughX(GtkWidget* window, GtkWidget* target) {
  graphene_rect_t bounds;
  if (!target || !gtk_widget_compute_bounds(target, window, &bounds)) return false;
  double surfaceX = 0;
  double surfaceY = 0;
  // Bounds count from the window widget but the pointer moves in surface coordinates, so the
  // offset between them is added: with an offset of 14, a button at 100 that is 80 wide is pressed
  // at 14 + 100 + 40 = 154.
  gtk_native_get_surface_transform(GTK_NATIVE(window), &surfaceX, &surfaceY);
  const int x = static_cast<int>(surfaceX + bounds.origin.x + bounds.size.width / 2);
  const int y = static_cast<int>(surfaceY + bounds.origin.y + bounds.size.height / 2);
  // The anchors keep a title ending in 12 from matching one ending in 123; %1 is the first window
  // found.
  auto xdotool = testing::ChildProcess::spawn({"xdotool", "search", "--name", fmt::format("^{}$", windowTitle()), "windowraise",
                                               "%1", "mousemove", "--window", "%1", std::to_string(x),
                                               std::to_string(y), "click", "1"},
                                              -1, testing::kInheritStream);
  const auto status = xdotool.waitFor(std::chrono::seconds(10));
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void GtkWebViewPolicy::SetUp() {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run (scripts/test.sh does)";
  allowWebKitWithoutSandbox();
  ASSERT_TRUE(gtk_init_check());
  std::string error;
  ASSERT_TRUE(sandbox.start(&error)) << error;
  window = gtk_window_new();
  giveUniqueTitle(window);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  web = std::make_shared<gtk::GtkWebView>(std::make_shared<gtk::WebViewContext>(), "policy-web");
  gtk_window_set_child(GTK_WINDOW(window), web->widget());
  gtk_window_present(GTK_WINDOW(window));
  web->setCommandSchemes({"close", "showwebview"});
  web->setNavigationDecider([this](const platform::Navigation& navigation) {
    asked.push_back(navigation);
    return true;
  });
  // A failed load leaves the count alone, so loadAndWait then runs out its time and returns false.
  web->setLoadHandlers([this] { ++loads; }, [](const std::string&) {});
}

void GtkWebViewPolicy::TearDown() {
  if (window) gtk_window_set_child(GTK_WINDOW(window), nullptr);
  web.reset();
  if (window) gtk_window_destroy(GTK_WINDOW(window));
}

const platform::Navigation* GtkWebViewPolicy::askedFor(const std::string& url) const {
  for (const platform::Navigation& navigation : asked) {
    // This points into the list, so a later navigation or a clear can leave it dangling.
    if (navigation.url == url) return &navigation;
  }
  return nullptr;
}

bool GtkWebViewPolicy::waitAsked(const std::string& url) {
  return gtk::pumpUntil([&] { return askedFor(url) != nullptr; }, 15);
}

bool GtkWebViewPolicy::loadAndWait(const std::string& url) {
  const int before = loads;
  web->load(url);
  return gtk::pumpUntil([&] { return loads > before; }, 15);
}

void GtkPagePolicy::SetUp() {
  GtkScreensTest::SetUp();
  // A skip or failed ASSERT in the base SetUp returns only from that function, so its outcome is
  // checked here before the window and folder are used.
  if (IsSkipped() || HasFatalFailure()) return;
  giveUniqueTitle(window);
  std::string error;
  ASSERT_TRUE(sandbox.start(&error)) << error;
  opened = folder->path() / "opened";
  const std::filesystem::path bin = folder->path() / "bin";
  std::filesystem::create_directories(bin);
  // Appending keeps repeated openings, one line for each run.
  testing::writeFile(bin / "xdg-open", fmt::format("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{}'\n", opened.string()));
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  ::setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
}

bool GtkPagePolicy::waitForLog(const std::string& text, double seconds) {
  return gtk::pumpUntil([&] { return logHas(text); }, seconds);
}

std::string GtkPagePolicy::openedText() const {
  return std::filesystem::exists(opened) ? testing::readFile(opened) : std::string();
}

}  // namespace tolvex::gtktest
