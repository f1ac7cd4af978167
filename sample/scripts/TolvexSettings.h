#pragma once

#include <string>
#include <vector>

namespace sample::engine {
class Resources;
}

namespace sample {

// The game's SDK settings: the game key and the service-mode name, and the
// settings of the game's other platforms, which have no effect here. Read
// from the text asset "TolvexSettings" in the game's resources.
class TolvexSettings {
 public:
  static constexpr const char* kResourceName = "TolvexSettings";

  // The one instance, loaded from the running engine's resources on first
  // use; the defaults when there is no such resource.
  static TolvexSettings& instance();
  // From the resources: the defaults, with a console line, when there is no
  // settings asset or it is not a JSON object; a member of the wrong kind
  // keeps its default and is named on the console.
  static TolvexSettings load(const engine::Resources& resources, std::vector<std::string>* problems);
  static TolvexSettings fromText(const std::string& text, std::vector<std::string>* problems);

  [[nodiscard]] const std::string& gameKey() const { return gameKey_; }
  void setGameKey(std::string value) { gameKey_ = std::move(value); }
  [[nodiscard]] const std::string& serviceMode() const { return serviceMode_; }
  void setServiceMode(std::string value) { serviceMode_ = std::move(value); }

  [[nodiscard]] const std::string& androidGameKey() const { return androidGameKey_; }
  void setAndroidGameKey(std::string value) { androidGameKey_ = std::move(value); }
  [[nodiscard]] const std::string& androidServiceMode() const { return androidServiceMode_; }
  void setAndroidServiceMode(std::string value) { androidServiceMode_ = std::move(value); }
  [[nodiscard]] const std::string& androidFacebookAppID() const { return androidFacebookAppID_; }
  void setAndroidFacebookAppID(std::string value) { androidFacebookAppID_ = std::move(value); }
  [[nodiscard]] const std::string& androidGoogleClientID() const { return androidGoogleClientID_; }
  void setAndroidGoogleClientID(std::string value) { androidGoogleClientID_ = std::move(value); }
  [[nodiscard]] const std::string& androidPushSenderID() const { return androidPushSenderID_; }
  void setAndroidPushSenderID(std::string value) { androidPushSenderID_ = std::move(value); }
  [[nodiscard]] const std::string& androidStoreKey() const { return androidStoreKey_; }
  void setAndroidStoreKey(std::string value) { androidStoreKey_ = std::move(value); }
  [[nodiscard]] bool androidUsePush() const { return androidUsePush_; }
  void setAndroidUsePush(bool value) { androidUsePush_ = value; }
  [[nodiscard]] bool androidDebugLog() const { return androidDebugLog_; }
  void setAndroidDebugLog(bool value) { androidDebugLog_ = value; }

 private:
  friend struct TolvexSettingsMembers;

  std::string gameKey_;
  std::string serviceMode_;
  std::string androidGameKey_;
  std::string androidServiceMode_;
  std::string androidFacebookAppID_;
  std::string androidGoogleClientID_;
  std::string androidPushSenderID_;
  std::string androidStoreKey_;
  bool androidUsePush_ = true;
  bool androidDebugLog_ = true;
};

}  // namespace sample
