/*
 * Puts together a host that needs no display and reports its condition as one JSON document. The
 * constructor makes the run loop first, since the screens, clock, notifications and store all work
 * on it, then the file-backed stores, the clock, and the parts that lean on those. With a virtual
 * clock, time starts where the options say; otherwise it starts from the system's present time.
 * state() takes the screens' document and adds the other services' entries beside it.
 */
#include "tolvex/headless/headless_host.h"

#include "tolvex/common/file_keychain_store.h"
#include "tolvex/common/file_preferences_store.h"

namespace tolvex::headless {

// Members are initialised in the order the class declares them, whatever the order here. options_
// must therefore come before loop_ and http_, and those before screens_, which is handed their raw
// pointers.
HeadlessHost::HeadlessHost(Options options)
    : options_(std::move(options)),
      loop_(std::make_unique<system::RunLoop>(options_.virtualClock ? system::RunLoop::ClockMode::simulated
                                                                  : system::RunLoop::ClockMode::real)),
      http_(options_.http),
      screens_(options_.resourcesDir, loop_.get(), http_.get()),
      root_(screens_.makeBareScreen("GameRoot")) {
  // Each warning is kept even while no sink is set, so one raised during construction can still be
  // read afterwards.
  const auto warn = [this](const std::string& line) {
    warnings_.push_back(line);
    if (warningSink_) warningSink_(line);
  };
  const auto fileOf = [this](const std::filesystem::path& given, const char* name) {
    return given.empty() ? options_.dataDir / name : given;
  };
  preferences_ =
      std::make_unique<common::FilePreferencesStore>(fileOf(options_.preferencesFile, "preferences.json"), warn);
  keychain_ = std::make_unique<common::FileKeychainStore>(fileOf(options_.keychainFile, "keychain.json"), warn);
  if (options_.virtualClock) {
    clock_ = std::make_unique<HeadlessClock>(*loop_, options_.startUnixTime);
  } else {
    // The calendar and time zone the system has now, on the loop's real clock.
    const system::WallClock system;
    const double now = system.unixTime();
    // HeadlessClock adds the loop's time to its start, so that time is taken off here: with now at
    // 1000 and the loop at 5, the start is 995 and the clock reads 1000. The zone offset below is
    // read once and stays fixed.
    clock_ = std::make_unique<HeadlessClock>(*loop_, now - loop_->now());
    clock_->offsetSeconds = system.utcOffsetSeconds(now);
  }
  notifications_ = std::make_unique<HeadlessNotifications>(*loop_, *clock_);
  console_.echo = options_.echoConsole;
  if (options_.systemReachability) {
    auto system = std::make_unique<system::Reachability>();
    system->followChanges(*loop_);
    reachability_.system = std::move(system);
    // A scripted status wins over the system's check and one is set by default, so it must be
    // cleared for the system to be asked.
    reachability_.statusToAnswer.reset();
  }
  facebook_ = std::make_unique<HeadlessFacebookClient>(*keychain_);
  google_ = std::make_unique<HeadlessGoogleClient>(*keychain_);
  store::SandboxStore::Settings storeSettings = options_.sandboxStore;
  if (storeSettings.queueFile.empty()) storeSettings.queueFile = options_.dataDir / "store-transactions.json";
  store_ = std::make_unique<store::SandboxStore>(
      std::move(storeSettings), store::SandboxStore::Services{*loop_, *clock_, screens_, [this] { return root_; }}, warn);
}

HeadlessHost::~HeadlessHost() = default;

nlohmann::json HeadlessHost::state() const {
  nlohmann::json state = screens_.state();
  state["openedURLs"] = urls_.opened;
  state["refusedURLs"] = urls_.refused;
  nlohmann::json mails = nlohmann::json::array();
  for (const auto& mail : mail_.mails) {
    nlohmann::json attachments = nlohmann::json::array();
    for (const auto& attachment : mail.draft.attachments) {
      attachments.push_back(
          {{"fileName", attachment.fileName}, {"mimeType", attachment.mimeType}, {"bytes", attachment.data.size()}});
    }
    // A mail is open while its callback remains; finishing it clears the callback but leaves the
    // mail in the list. Attachments are reported by size, without their contents.
    mails.push_back({{"subject", mail.draft.subject},
                     {"recipients", mail.draft.recipients},
                     {"body", mail.draft.body},
                     {"attachments", attachments},
                     {"open", static_cast<bool>(mail.finished)}});
  }
  state["mails"] = mails;
  nlohmann::json pending = nlohmann::json::array();
  if (facebook_->hasPendingSignIn()) pending.push_back({{"provider", "facebook"}, {"permissions", facebook_->pendingPermissions()}});
  if (google_->hasPendingSignIn()) pending.push_back({{"provider", "google"}});
  state["pendingSignIns"] = pending;
  state["store"] = store_->state();
  state["notifications"] = notifications_->state();
  return state;
}

}  // namespace tolvex::headless
