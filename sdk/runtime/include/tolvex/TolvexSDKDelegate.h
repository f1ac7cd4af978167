#pragma once

/// @file
/// The receiver of the SDK's events, for a C++ game.

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <functional>
#include <string>

/// The receiver of the SDK's events. Each event is a callback; an empty one
/// counts as not implemented and its events are dropped. didFinishedLogin and
/// didFailedLogin are the two a host application is expected to implement.
/// Thread: every callback runs on the main thread, never inside the call
/// that started the work it reports.
struct TOLVEX_EXPORT TolvexSDKDelegate {
/// A sign-in succeeded: the user record holds the session.
  std::function<void()> didFinishedLogin;
/// A sign-in failed: -1000 no network, -1002 no answer or the provider failed, else the service's code.
  std::function<void(std::int32_t code)> didFailedLogin;
/// A sign-in for a link finished (iosShowLinkResult lets the player decide).
  std::function<void()> didFinishedLoginForLink;
/// The logo screen has shown.
  std::function<void()> didFinishedShowLogo;
/// The player agreed to the terms (or had already).
  std::function<void()> didAgreedTerms;
/// Signed out.
  std::function<void()> didFinishedLogout;
/// The sign-out failed (or nobody was signed in).
  std::function<void()> didFailedLogout;
/// A request found no network.
  std::function<void()> didNotConnectedNetwork;
/// A notification the player opened carries an address for the game.
  std::function<void(const std::string& url)> didReceivePushUrl;
/// A purchase ended: 0 verified, 1 restored, -1 failed, -2 cancelled.
  std::function<void(std::int32_t code)> didFinishedBilling;
/// The linked identities were read into the user record.
  std::function<void()> didFinishedGetAccountLinkStatus;
/// The player touched a banner that links into the game.
  std::function<void(const std::string& linkURL)> didReceivedBannerLink;
/// The banners of a placement have all gone.
  std::function<void(const std::string& bannerName)> didFinishedBanner;
};
