#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvex/TolvexSDK.h"

// The engine's application delegate: hands the application's events to the
// SDK and, as the SDK's delegate, turns every SDK event into a message for
// the script object "TolvexListener".
class UnityAppController {
 public:
  // The engine's message call: object, method, one text, and what to call
  // once the engine's receiver has returned from the message (may be empty;
  // never called for a message that is dropped). It queues; the engine
  // delivers on its next update.
  using MessageCall = std::function<void(const std::string& object, const std::string& method, const std::string& text,
                                         std::function<void()> received)>;

  static UnityAppController& shared();

  void setMessageCall(MessageCall call) { sendMessage_ = std::move(call); }

  bool applicationDidFinishLaunchingWithOptions(const TolvexSDK::LaunchOptions* launchOptions);
  bool applicationOpenURL(const std::string& url, const std::string& sourceApplication, const tolvex::JSON& annotation);
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& deviceToken);
  void applicationDidReceiveRemoteNotification(const tolvex::JSON& payload);
  void applicationDidReceiveLocalNotification(const tolvex::JSON& notification);
  void applicationWillPresentRemoteNotification(const tolvex::JSON& payload);
  void applicationDidOpenRemoteNotification(const tolvex::JSON& payload);
  void applicationWillTerminate();

  // This controller as the SDK's delegate.
  [[nodiscard]] const std::shared_ptr<TolvexSDKDelegate>& sdkDelegate() const { return delegate_; }

 private:
  UnityAppController();
  void send(const char* method, const std::string& text, std::function<void()> received = {});

  MessageCall sendMessage_;
  std::shared_ptr<TolvexSDKDelegate> delegate_;
};
