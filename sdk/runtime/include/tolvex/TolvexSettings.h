#pragma once

/// @file
/// The SDK's settings, read from one JSON file.

#include "tolvex/tolvex_export.h"

#include <optional>
#include <string>

/// What the SDK treats as settings, read from one JSON file. The defaults point
/// at a sandbox service on this machine (tolvex-sandbox with no options).
/// Thread: a plain value; load and parse may run on any thread.
struct TOLVEX_EXPORT TolvexSettings {
/// The service endpoint of the alpha mode (-1).
  std::string alphaBaseURL = "http://127.0.0.1:8640";
/// The service endpoint of the beta (0) and real (1) modes.
  std::string serviceBaseURL = "http://127.0.0.1:8640";
/// The Facebook profile API.
  std::string graphBaseURL = "http://127.0.0.1:8640/graph";
/// The Facebook authorization and token endpoints.
  std::string facebookBaseURL = "http://127.0.0.1:8640/dev/facebook";
/// The Google authorization, token, userinfo and revoke endpoints.
  std::string googleBaseURL = "http://127.0.0.1:8640/dev/google";
/// The Facebook client id.
  std::string facebookAppID = "sandbox-facebook-app";
/// The Google client id.
  std::string googleClientID = "sandbox-google-client";
  /// Host probed by the network check before a login.
  std::string reachabilityHost = "127.0.0.1";
  /// Address-echo service for the public address.
  std::string externalIpURL = "http://127.0.0.1:8640/ip";
  /// The push channel the desktop host registers with for remote notifications; empty: none.
  std::string pushChannelURL = "http://127.0.0.1:8640/dev/push";
/// The recipient of the log mail.
  std::string supportEmail;
  /// Names the application's folders, keychain items and device; empty: the
  /// program's name, taken when the host starts.
  std::string appId;
/// The application's short version, sent as "pGame_Ver".
  std::string appVersion = "1.0.0";
  /// Overrides the roots of the preferences and keychain files.
  std::string dataDir;
  /// Holds "Views.json" and "res.bundle"; empty: the SDK's own, found when the host starts.
  std::string resourcesDir;
  /// The desktop host's screens when the game gives no GTK view: "window"
  /// (drawn by libtolvex-gtk in a window of their own, where there is a
  /// display) or "models" (view models the game reads and presses).
  std::string desktopScreens = "window";
/// The sandbox store's product catalog (a JSON file).
  std::string storeCatalog;
/// The key the sandbox store signs receipts with; none: it takes no payment.
  std::string storeReceiptKey;

  /// Reads the file; on an unreadable or malformed file, or an unknown or
  /// mistyped key, answers none and an error naming the file.
  static std::optional<TolvexSettings> load(const std::string& path, std::string* error);
  /// Like load, from JSON text; origin names the text in errors.
  static std::optional<TolvexSettings> parse(const std::string& text, const std::string& origin, std::string* error);
  /// Sets the setting named as in the file; false, and why, for an unknown
  /// name or an "appId" that is no plain name (the setting is then unchanged).
  bool set(const std::string& name, const std::string& value, std::string* error);
};
