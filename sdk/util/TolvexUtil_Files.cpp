#include "runtime/TolvexPaths.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/path_text.h"
#include "tolvex/platform/web_address.h"
#include "util/TolvexJSON.h"
#include "util/TolvexUtil.h"

namespace {

namespace fs = std::filesystem;

// What cannot be in one name inside the folder: a separator, and on Windows
// also a drive's or an alternate stream's colon.
constexpr std::string_view kNotInAName = fs::path::preferred_separator == '/' ? "/" : "/\\:";

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(kNotInAName) == std::string::npos;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> TolvexUtil::toDataFromString(const tolvex::OptString& text) {
  if (tolvex::isEmpty(text)) return std::nullopt;
  // The bytes are copied as they are, with no terminating zero.
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

std::string TolvexUtil::toJSONFromDictionary(const tolvex::JSON* dictionary) {
  if (dictionary == nullptr) return std::string();
  return tolvex::prettyJSON(*dictionary);
}

fs::path TolvexUtil::documentsDirectory() { return tolvex::dataPaths(tolvex::settings()).documentsDir; }

bool TolvexUtil::saveStreamToFile(const std::string& fileName, const std::string& text) {
  // An empty text has no bytes to save; a name with a path would leave the folder.
  if (!toDataFromString(text) || !isPlainFileName(fileName)) return false;
  return tolvex::host().files().replaceFile(documentsDirectory() / tolvex::platform::pathFromText(fileName), text);
}

std::string TolvexUtil::saveScreenshot(const tolvex::ScreenRef& view) {
  if (!view) return std::string();
  const std::vector<std::uint8_t> png = view->snapshotPNG();
  const fs::path path = documentsDirectory() / kScreenshotFileName;
  // The path is the answer even when there is nothing to write or the write fails.
  if (!png.empty()) {
    tolvex::host().files().replaceFile(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
  return tolvex::platform::pathText(path);
}

std::shared_ptr<tolvex::platform::WebView> TolvexUtil::attachWebView(const tolvex::ScreenRef& screen,
                                                                      const std::string& container) {
  if (!screen) return nullptr;
  return screen->attachWebView(container);
}

void TolvexUtil::loadWebViewURL(const std::shared_ptr<tolvex::platform::WebView>& webView, const std::string& url) {
  if (!webView || !tolvex::platform::isWebAddress(url)) return;
  webView->load(url);
}
