/*
 * Implements a host with no device, window, network or running loop behind it, so that code asking
 * for one before a real host is installed still gets answers. DetachedHost implements the
 * stateless facilities itself and holds as members the loop, the two stores and the sign-in and
 * shop clients. Writes to preferences and keychain land in maps that die with the host. Requests
 * elsewhere end at once: sign-ins report failure inside the call, while tasks, timers, observers
 * and result callbacks are dropped without being run.
 */
#include "runtime/TolvexDetachedHost.h"

#include <ctime>
#include <map>

#include <fmt/format.h>

namespace tolvex {
namespace {

// Staging and writing have the same effect here: both change the map at once, so a staged value is
// readable before any flush.
class MemoryPreferences final : public platform::PreferencesStore {
 public:
  bool available() const override { return true; }
  // The value is copied out of the map, so the caller's copy survives later writes. A key never
  // written and one erased both answer nullopt.
  std::optional<platform::PreferenceValue> get(const std::string& key) const override {
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
  }
  bool write(const std::string& key, const std::optional<platform::PreferenceValue>& value) override {
    stage(key, value);
    return true;
  }
  // A nullopt value erases the key; erasing one that is not there changes nothing.
  void stage(const std::string& key, const std::optional<platform::PreferenceValue>& value) override {
    if (value) {
      values_[key] = *value;
    } else {
      values_.erase(key);
    }
  }
  // Nothing is ever pending, since stage has already changed the map.
  bool flush() override { return true; }
  bool removeDomain() override {
    values_.clear();
    return true;
  }

 private:
  std::map<std::string, platform::PreferenceValue> values_;
};

// Holds keychain items as plain text in memory, for the life of the host only.
class MemoryKeychain final : public platform::KeychainStore {
 public:
  // Presence decides, not content: after write("a", "") the lookup answers found with an empty
  // text, and only a missing key answers absent.
  platform::KeychainLookup lookup(const std::string& key) override {
    const auto found = items_.find(key);
    return found == items_.end() ? platform::KeychainLookup::absent() : platform::KeychainLookup::found(found->second);
  }
  bool write(const std::string& key, const std::string& value) override {
    items_[key] = value;
    return true;
  }
  // Answers true for a missing key as well, so removing twice succeeds twice.
  bool remove(const std::string& key) override {
    items_.erase(key);
    return true;
  }

 private:
  std::map<std::string, std::string> items_;
};

// Accepts work and never runs it: a task is destroyed instead of queued. Code that waits for a
// posted task or a timer on this loop waits forever.
class IdleLoop final : public platform::RunLoop {
 public:
  // The poster is shared and was made with a reference to this loop, so a holder may keep it after
  // the loop is gone; it is detached first for that reason.
  ~IdleLoop() override { poster_->detach(); }
  void post(platform::Task) override {}
  // Both kinds of timer draw on one counter, so their ids do not collide: the first call answers
  // 1, the next 2, whichever method is used. No timer is recorded, which leaves cancel nothing to
  // do.
  platform::TimerId postAfter(double, platform::Task) override { return ++lastId_; }
  platform::TimerId postAfterRealTime(double, platform::Task) override { return ++lastId_; }
  void cancel(platform::TimerId) override {}
  // Time stands still: the difference between two readings is 0, so a delay measured with it never
  // elapses.
  double now() const override { return 0; }
  void watch(int, unsigned, std::function<void(unsigned)>) override {}
  void unwatch(int) override {}
  // Takes posts as post() does: dropped.
  std::shared_ptr<platform::ThreadPoster> threadPoster() override { return poster_; }

 private:
  platform::TimerId lastId_ = 0;
  std::shared_ptr<platform::ThreadPoster> poster_ = std::make_shared<platform::ThreadPoster>(*this);
};

// No sign-in client is there to ask: every sign-in fails.
class NoFacebookClient final : public platform::FacebookClient {
 public:
  std::optional<std::string> currentAccessToken() const override { return std::nullopt; }
  // The failure is reported before logIn returns, because a task posted to this host's loop would
  // be lost. Callers must be ready for done to run inside their own call.
  void logIn(const std::vector<std::string>&, const platform::ScreenRef&,
             std::function<void(const platform::FacebookLoginResult&)> done) override {
    platform::FacebookLoginResult result;
    result.error = "no sign-in client";
    if (done) done(result);
  }
  void logOut() override {}
  void applicationDidFinishLaunching(const nlohmann::json&) override {}
  bool openURL(const std::string&, const std::string&, const nlohmann::json&) override { return false; }
};

// Unlike the Facebook client, the outcome goes to the callbacks kept by configure, not to one
// passed with the request. Configuring again replaces them.
class NoGoogleClient final : public platform::GoogleClient {
 public:
  void configure(const std::string&, bool, platform::GoogleSignInCallbacks callbacks) override {
    callbacks_ = std::move(callbacks);
  }
  std::optional<platform::GoogleUser> currentUser() const override { return std::nullopt; }
  // Reports inside the call; without a didSignIn callback the request ends silently.
  void signIn() override {
    if (callbacks_.didSignIn) callbacks_.didSignIn(std::nullopt, std::string("no sign-in client"));
  }
  void disconnect() override {}
  bool handleURL(const std::string&, const std::string&, const nlohmann::json&) override { return false; }

 private:
  platform::GoogleSignInCallbacks callbacks_;
};

// No store is there to pay: payments are not allowed, and nothing is ever answered.
class NoStore final : public platform::StoreClient {
 public:
  bool canMakePayments() const override { return false; }
  // The delegate is neither kept nor called, and the same holds for the observers below, so their
  // pointers are never used after these calls return.
  void startProductsRequest(const std::vector<std::string>&, platform::ProductsRequestDelegate*) override {}
  void addTransactionObserver(platform::PaymentTransactionObserver*) override {}
  void removeTransactionObserver(platform::PaymentTransactionObserver*) override {}
  void addPayment(const platform::StoreProduct&) override {}
  void finishTransaction(const platform::PaymentTransaction&) override {}
  bool markReceiptAccepted(const platform::PaymentTransaction&) override { return false; }
  void restoreCompletedTransactions() override {}
  std::vector<platform::PaymentTransaction> transactions() const override { return {}; }
  std::string description() const override { return "<no store>"; }
};

// Only Host is a public base; the facilities listed after it are private ones. Outside code
// therefore reaches them through the accessors below, where the conversion from *this is allowed.
class DetachedHost final : public platform::Host, platform::DeviceFacts, platform::WallClock,
                           platform::Reachability, platform::ScreenHost, platform::MailComposer,
                           platform::UrlOpener, platform::Console, platform::Notifications, platform::Files {
 public:
  std::string name() const override { return "detached"; }
  platform::RunLoop& runLoop() override { return loop_; }
  platform::PreferencesStore& preferences() override { return preferences_; }
  platform::KeychainStore& keychain() override { return keychain_; }
  platform::Files& files() override { return *this; }
  platform::DeviceFacts& device() override { return *this; }
  platform::WallClock& clock() override { return *this; }
  platform::Reachability& reachability() override { return *this; }
  platform::ScreenHost& screens() override { return *this; }
  platform::MailComposer& mail() override { return *this; }
  platform::Notifications& notifications() override { return *this; }
  platform::UrlOpener& urls() override { return *this; }
  platform::Console& console() override { return *this; }
  // There is no root screen, so code that starts from it must cope with null.
  platform::ScreenRef rootScreen() override { return nullptr; }
  platform::FacebookClient& facebook() override { return facebook_; }
  platform::GoogleClient& google() override { return google_; }
  platform::StoreClient& store() override { return store_; }

  // Device facts: nothing known.
  std::string systemVersion() const override { return {}; }
  std::string machine() const override { return {}; }
  std::vector<std::string> preferredLanguages() const override { return {}; }
  std::optional<std::string> regionCode() const override { return std::nullopt; }
  // Answers nullopt instead of an empty list, which keeps "not known" apart from "no interfaces".
  std::optional<std::vector<platform::NetworkInterface>> interfaces() const override { return std::nullopt; }
  std::optional<platform::SubscriberCarrier> subscriberCarrier() const override { return std::nullopt; }
  bool isTablet() const override { return false; }
  bool isCurrentSystem() const override { return true; }
  // Ignores the second argument and writes the same form for everyone: year 2024, month 3, day 7
  // gives "2024-03-07". The year is not padded.
  std::string mediumDate(const platform::CalendarDay& day, const std::string&) const override {
    return fmt::format("{}-{:02}-{:02}", day.year, day.month, day.day);
  }

  // The wall clock is real, in whole seconds, although the loop's now() stays at 0; the two cannot
  // be compared.
  double unixTime() const override { return static_cast<double>(std::time(nullptr)); }
  // Local time is taken as UTC at every moment.
  int utcOffsetSeconds(double) const override { return 0; }

  // Answers the same for every name, without probing anything.
  int status(const std::string&) override { return platform::kNotReachable; }

  platform::ScreenRef createScreen(const std::string&, const std::string&) override { return nullptr; }
  std::string whyNotCreated(const std::string&, const std::string&) const override { return "no host is started"; }
  // Refusing tells the presenter at once that the screen will not appear, so it need not wait for
  // a dismissal.
  platform::Presentation present(const platform::ScreenRef&, const platform::ScreenRef&, bool) override {
    return platform::Presentation::refused;
  }
  void dismissPresented(const platform::ScreenRef&, bool) override {}
  void dismiss(const platform::ScreenRef&, bool) override {}
  platform::ScreenRef presentedBy(const platform::ScreenRef&) const override { return nullptr; }
  // Every alert gets the id 0 and its handler is dropped, so no press is ever reported. A flow
  // that continues only from a press stops here.
  platform::AlertId showAlert(const platform::ScreenRef&, platform::AlertSpec, platform::AlertPressHandler) override {
    return 0;
  }
  void dismissAlert(platform::AlertId, bool) override {}
  platform::InterfaceOrientation interfaceOrientation() const override {
    return platform::InterfaceOrientation::unknown;
  }
  platform::DeviceOrientation deviceOrientation() const override { return platform::DeviceOrientation::unknown; }
  // The observer is not stored: the orientation stays unknown, and removal has nothing to undo.
  platform::ObserverId addOrientationObserver(std::function<void()>) override { return 0; }
  void removeOrientationObserver(platform::ObserverId) override {}
  platform::Insets safeAreaInsets() const override { return {}; }

  bool canSendMail() const override { return false; }
  // The result callback is dropped uncalled. canSendMail answers false beforehand, and that is the
  // caller's only sign that no result will come.
  void compose(const platform::ScreenRef&, platform::MailDraft, std::function<void(platform::MailResult)>) override {}

  // Notifications: nothing is shown and no token ever comes.
  void registerUserNotificationSettings(unsigned) override {}
  void registerForRemoteNotifications() override {}
  void setApplicationIconBadgeNumber(int) override {}
  void scheduleLocalNotification(const platform::LocalNotification&) override {}
  void setEvents(platform::NotificationEvents) override {}

  // Files: nothing is written before the host knows where they belong.
  bool replaceFile(const std::filesystem::path&, std::string_view) override { return false; }

  bool openURL(const std::string&) override { return false; }
  // Console text is discarded.
  void write(const std::string&) override {}

 private:
  IdleLoop loop_;
  MemoryPreferences preferences_;
  MemoryKeychain keychain_;
  NoFacebookClient facebook_;
  NoGoogleClient google_;
  NoStore store_;
};

}  // namespace

// Each call makes a new host with empty stores, so nothing written to an earlier detached host
// carries over.
std::shared_ptr<platform::Host> makeDetachedHost() { return std::make_shared<DetachedHost>(); }

}  // namespace tolvex
