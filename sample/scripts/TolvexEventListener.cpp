/*
 * Connects the SDK's messages to the game's static events. The constructor registers a handler per
 * message name; each writes a console line and raises the matching event, with the message's text
 * where the event takes one. The logo message also switches to the scene that LogoScene names, and
 * ClearAll empties the events.
 */
#include "TolvexEventListener.h"

#include "LogoScene.h"
#include "engine/Engine.h"

namespace sample {
namespace {

const char* const kLeadIn = "TolvexEventListener - ";

}  // namespace

TolvexEventListener::TolvexEventListener() {
  addMessageMethod("didFinishedShowLogo", [this](const std::string&) { onFinishedShowLogo(); });
  listen("didFinishedLogin", didFinishedLogin);
  listen("didFinishedLoginForLink", didFinishedLoginForLink);
  listen("didFailedLogin", didFailedLogin);
  listen("didFinishedLogout", didFinishedLogout);
  listen("didFailedLogout", didFailedLogout);
  listen("didAgreedTerms", didAgreedTerms);
  listen("didReceivePushUrl", didReceivePushUrl);
  listen("didFinishedBilling", didFinishedBilling);
  listen("didFinishedGetAccountLinkStatus", didFinishedGetAccountLinkStatus);
  listen("didReceivedBannerLink", didReceivedBannerLink);
  listen("didFinishedBanner", didFinishedBanner);
  listen("didTerminateApp", didTerminateApp);
}

// The handler keeps the pointer and the reference, so both must outlive it: a literal and a static
// event do. The incoming text is dropped.
void TolvexEventListener::listen(const char* message, Event& event) {
  addMessageMethod(message, [this, message, &event](const std::string&) {
    engine().console().log(std::string(kLeadIn) + message);
    if (event.hasSubscribers()) event.raise();
  });
}

void TolvexEventListener::listen(const char* message, TextEvent& event) {
  addMessageMethod(message, [this, message, &event](const std::string& text) {
    engine().console().log(std::string(kLeadIn) + message + " : " + text);
    if (event.hasSubscribers()) event.raise(text);
  });
}

void TolvexEventListener::onFinishedShowLogo() {
  engine::Engine& game = engine();
  game.console().log(std::string(kLeadIn) + "didFinishedShowLogo");
  engine::Scene* scene = game.currentScene();
  engine::GameObject* logo = scene ? scene->find(LogoScene::kClassName) : nullptr;
  // With no current scene or no logo object the message ends here: nothing is loaded and
  // didFinishedShowLogo is not raised.
  if (!logo) {
    game.console().warning("TolvexEventListener - there is no " + std::string(LogoScene::kClassName) +
                           " object; staying in this scene.");
    return;
  }
  auto* logoScene = logo->getComponent<LogoScene>();
  if (!logoScene) return;
  // The load is requested before the event is raised, so subscribers run after the request.
  game.loadScene(logoScene->nextSceneName());
  if (didFinishedShowLogo.hasSubscribers()) didFinishedShowLogo.raise();
}

void TolvexEventListener::ClearAll() {
  // The two event types need separate lists. An event added to the class belongs in one of them,
  // or its handlers would survive Init.
  for (Event* event : {&didFinishedShowLogo, &didFinishedLogin, &didFinishedLoginForLink, &didFinishedLogout,
                       &didFailedLogout, &didAgreedTerms, &didFinishedGetAccountLinkStatus, &didTerminateApp}) {
    event->clear();
  }
  for (TextEvent* event :
       {&didFailedLogin, &didReceivePushUrl, &didFinishedBilling, &didReceivedBannerLink, &didFinishedBanner}) {
    event->clear();
  }
  engine::Engine::current().console().log("TolvexEventListener - every event cleared.");
}

}  // namespace sample
