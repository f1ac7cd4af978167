#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/TolvexPaths.h"
#include "runtime/TolvexRuntime.h"
#include "tolvex/platform/web_address.h"
#include "util/TolvexJSON.h"
#include "util/TolvexUtil.h"

namespace {

namespace fs = std::filesystem;

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
bool writeFileAtomically(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  const fs::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> TolvexUtil::toDataFromString(const tolvex::OptString& text) {
  if (tolvex::isEmpty(text)) return std::nullopt;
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
  return writeFileAtomically(documentsDirectory() / fileName, text);
}

std::string TolvexUtil::saveScreenshot(const tolvex::ScreenRef& view) {
  if (!view) return std::string();
  const std::vector<std::uint8_t> png = view->snapshotPNG();
  const fs::path path = documentsDirectory() / kScreenshotFileName;
  // The path is the answer even when there is nothing to write or the write fails.
  if (!png.empty()) writeFileAtomically(path, std::string(png.begin(), png.end()));
  return path.string();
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
