#pragma once

#include "tolvex/tolvex_export.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/TolvexTypes.h"
#include "tolvex/platform/screen.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/preferences_store.h"
#include "tolvex/platform/screen_host.h"
#include "tolvex/platform/web_view.h"
#include "util/TolvexJSON.h"

// Stateless helpers: caches and device identity, device facts, strings,
// alerts, conversions, files and the log mail.
class TOLVEX_EXPORT TolvexUtil {
 public:
  using CacheValue = tolvex::platform::PreferenceValue;
  // Told the index of the pressed button: 0 for the ok text, 1 for the cancel text.
  using AlertViewDelegate = std::function<void(int tag, std::size_t buttonIndex)>;
  using AlertHandler = std::function<void(const std::string& title)>;
  using MailDelegate = std::function<void(tolvex::platform::MailResult)>;

  // --- Preferences cache ---
  static std::optional<CacheValue> getCacheData(const std::string& key);
  static bool setCacheData(const std::string& key, const std::optional<CacheValue>& value);
  // Like setCacheData, but the value reaches the disk only with the next
  // setCacheData or flushCacheData: for a value that is likely to change again soon.
  static void stageCacheData(const std::string& key, const std::optional<CacheValue>& value);
  static bool flushCacheData();
  static void clearCacheData(const std::string& key);
  static void clearAllCacheData();
  // The integer value of an entry: the number itself, or a text's leading decimal integer.
  static std::int64_t integerValue(const CacheValue& value);
  static std::string textValue(const CacheValue& value);

  // --- Keychain cache ---
  static std::string getKeychainCache(const std::string& key);
  static std::string updateKeychainCache(const std::string& key, const tolvex::OptString& value);
  static void clearKeychainCache(const std::string& key);
  static bool updateFirstInstalled(const tolvex::OptString& unused);
  // The stored identifier, made and stored on first use. When the keychain
  // cannot be read, a temporary one that is never stored.
  static std::string getDeviceUUID();

  // --- Device facts ---
  static std::string getOSVersion();
  static std::string getDeviceName();
  static std::string getCurrentLocale();
  static tolvex::OptString getCurrentCountryCode();
  static double getCurrentTimestamp();
  static std::string getCurrentDate();
  static std::string getCurrnetDateAndTimeGMT();
  static int getCurrentGMTRegion();
  static tolvex::OptString getAppVersion();
  static std::string getLocalDate();
  static bool isPlatformPad();
  static int checkConnectionWithUrl(const std::string& host);
  static int checkNetworkStatus();
  static std::string getLocalIpAddress();
  // A request: defined with the HTTP layer.
  static void getExternalIpAddress();
  // The system is version 9.0 or later, or has what that brought (every Linux
  // desktop): the gate of the SDK's old-system paths.
  static bool isCurrentSystem();

  // --- Strings ---
  static std::string getLocalString(const tolvex::OptString& key);

  // --- Alerts ---
  static void showAlert(const std::string& message);
  static void showAlert(const std::string& title, const std::string& message);
  static void showAlert(const std::string& message, const std::string& stringOK, const std::string& stringCancel, int tag,
                        AlertViewDelegate delegate);
  static void showAlertController(const std::string& title, const tolvex::ScreenRef& viewController);
  static void showAlertController(const std::string& title, const std::string& stringOK,
                                  const tolvex::ScreenRef& viewController, AlertHandler handler);
  static void showAlertController(const std::string& title, const std::string& stringOK,
                                  const std::string& stringCancel, const tolvex::ScreenRef& viewController,
                                  AlertHandler handler);
  static void showAlertController(const std::string& title, const std::string& stringOK,
                                  const std::string& stringCancel, tolvex::platform::AlertStyle style,
                                  const tolvex::ScreenRef& viewController, AlertHandler handler);
  static void showAlertController(const std::string& title, const std::string& stringOK,
                                  const std::string& stringCancel1, const std::string& stringCancel2,
                                  const tolvex::ScreenRef& viewController, AlertHandler handler);

  // --- Conversions and files ---
  static std::optional<std::vector<std::uint8_t>> toDataFromString(const tolvex::OptString& text);
  static std::string toJSONFromDictionary(const tolvex::JSON* dictionary);
  static bool saveStreamToFile(const std::string& fileName, const std::string& text);
  // The application's documents folder.
  static std::filesystem::path documentsDirectory();
  static constexpr const char* kScreenshotFileName = "TolvexAttachImage.png";
  // Saves what the view shows as a PNG image in the documents folder and
  // answers its full path; the empty text for a missing view.
  static std::string saveScreenshot(const tolvex::ScreenRef& view);

  // --- Web views ---
  static std::shared_ptr<tolvex::platform::WebView> attachWebView(const tolvex::ScreenRef& screen,
                                                                   const std::string& container);
  // Loads the address only when it is a web address.
  static void loadWebViewURL(const std::shared_ptr<tolvex::platform::WebView>& webView, const std::string& url);

  // --- Log mail ---
  static void sendLogFileToEmail(const std::string& fileName, const std::string& text, MailDelegate delegate);
  static void sendToEMailForLogFile(const std::string& fileName, MailDelegate delegate);
  // Closes the mail composer presented on the game root screen, whatever its result.
  static void dismissMailComposer();
};
