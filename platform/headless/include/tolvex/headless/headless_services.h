#pragma once

#include <charconv>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvex/platform/console.h"
#include "tolvex/platform/device_facts.h"
#include "tolvex/platform/mail_composer.h"
#include "tolvex/platform/reachability.h"
#include "tolvex/platform/run_loop.h"
#include "tolvex/platform/url_opener.h"
#include "tolvex/platform/wall_clock.h"
#include "tolvex/platform/web_address.h"
#include "tolvex/system/services.h"

namespace tolvex::headless {

// Device facts a test sets; the defaults describe a desktop in the US.
class HeadlessDeviceFacts final : public platform::DeviceFacts {
 public:
  std::string version = "12";
  std::string model = "x86_64";
  std::vector<std::string> languages = {"en-US"};
  std::optional<std::string> region = "US";
  std::optional<std::vector<platform::NetworkInterface>> networkInterfaces =
      std::vector<platform::NetworkInterface>{{"eth0", platform::NetworkInterface::Kind::other, "10.0.2.15"}};
  std::optional<platform::SubscriberCarrier> carrier;
  bool tablet = false;

  [[nodiscard]] std::string systemVersion() const override { return version; }
  [[nodiscard]] std::string machine() const override { return model; }
  [[nodiscard]] std::vector<std::string> preferredLanguages() const override { return languages; }
  [[nodiscard]] std::optional<std::string> regionCode() const override { return region; }
  [[nodiscard]] std::optional<std::vector<platform::NetworkInterface>> interfaces() const override {
    return networkInterfaces;
  }
  [[nodiscard]] std::optional<platform::SubscriberCarrier> subscriberCarrier() const override { return carrier; }
  [[nodiscard]] bool isTablet() const override { return tablet; }
  // As the system formats it.
  [[nodiscard]] std::string mediumDate(const platform::CalendarDay& day, const std::string& languageTag) const override {
    return system::localeMediumDate(day, languageTag);
  }
  // A test plays an older phone by its version: "8.4" is not current. Read on
  // every login, so the major number is read without strtod's locale work.
  [[nodiscard]] bool isCurrentSystem() const override {
    int major = 0;
    std::from_chars(version.data(), version.data() + version.size(), major);
    return major >= 9;
  }
};

// Calendar time that follows the loop's clock from a start a test chooses,
// in a time zone of fixed offset.
class HeadlessClock final : public platform::WallClock {
 public:
  explicit HeadlessClock(const platform::RunLoop& loop, double startUnixTime) : loop_(loop), start_(startUnixTime) {}

  [[nodiscard]] double unixTime() const override { return start_ + loop_.now(); }
  [[nodiscard]] int utcOffsetSeconds(double /*unixTime*/) const override { return offsetSeconds; }
  // Moves the calendar without running timers.
  void setUnixTime(double unixTime) { start_ = unixTime - loop_.now(); }

  int offsetSeconds = 0;

 private:
  const platform::RunLoop& loop_;
  double start_;
};

// Answers a scripted status, or asks the system's check when none is scripted.
class HeadlessReachability final : public platform::Reachability {
 public:
  int status(const std::string& host) override {
    if (probedHosts.size() == kKeptHosts) probedHosts.pop_front();
    probedHosts.push_back(host);
    if (!statusToAnswer && system) return system->status(host);
    return statusToAnswer.value_or(platform::kNotReachable);
  }
  std::optional<int> statusToAnswer = platform::kReachableViaWiFi;
  std::unique_ptr<platform::Reachability> system;
  // The latest hosts asked about, oldest first; a long-running program asks before every login.
  static constexpr std::size_t kKeptHosts = 64;
  std::deque<std::string> probedHosts;
};

// Records each mail; a test finishes it with a result.
class HeadlessMailComposer final : public platform::MailComposer {
 public:
  struct Composed {
    std::string presenter;
    platform::MailDraft draft;
    std::function<void(platform::MailResult)> finished;
  };

  [[nodiscard]] bool canSendMail() const override { return canSend; }
  void compose(const platform::ScreenRef& presenter, platform::MailDraft draft,
               std::function<void(platform::MailResult)> finished) override {
    mails.push_back({presenter ? presenter->identifier() : std::string(), std::move(draft), std::move(finished)});
  }
  // The user finishes the newest mail; false when no mail is open.
  bool finish(platform::MailResult result) {
    for (auto mail = mails.rbegin(); mail != mails.rend(); ++mail) {
      if (!mail->finished) continue;
      auto finished = std::move(mail->finished);
      mail->finished = nullptr;
      finished(result);
      return true;
    }
    return false;
  }

  bool canSend = true;
  std::vector<Composed> mails;
};

// Opens web addresses only, as the desktop's opener does, keeping what it was given.
class HeadlessUrlOpener final : public platform::UrlOpener {
 public:
  bool openURL(const std::string& url) override {
    const bool web = platform::isWebAddress(url);
    (web ? opened : refused).push_back(url);
    return web;
  }
  std::vector<std::string> opened;
  std::vector<std::string> refused;
};

// Keeps the console's latest lines, as many as the SDK's log buffer keeps;
// echoes each to stderr when asked.
class HeadlessConsole final : public platform::Console {
 public:
  static constexpr std::size_t kKeptLines = 10000;

  void write(const std::string& message) override {
    if (lines.size() == kKeptLines) lines.pop_front();
    lines.push_back(message);
    if (echo) std::fprintf(stderr, "%s\n", message.c_str());
  }
  bool echo = false;
  std::deque<std::string> lines;
};

}  // namespace tolvex::headless
