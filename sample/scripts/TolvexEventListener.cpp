/*
 * Turns the SDK's messages into console lines and events that the game's code subscribes to. The
 * constructor registers a message method for each entry of TOLVEX_LISTENER_MESSAGES, and the
 * event's type picks the listen overload, which decides whether the message's text is passed on.
 * The end of the logo is handled apart because it also loads a scene. ClearAll walks the same
 * list, so a new entry is both registered and cleared.
 */
#include "TolvexEventListener.h"

#include "LogoScene.h"
#include "engine/Engine.h"

namespace sample {
namespace {

const char* const kLeadIn = "TolvexEventListener - ";

}  // namespace

TolvexEventListener::TolvexEventListener() {
#define SAMPLE_LISTEN_(name, argument) listen(#name, name);
  TOLVEX_LISTENER_MESSAGES(SAMPLE_LISTEN_)
#undef SAMPLE_LISTEN_
  // The logo's end moves the game on to its next scene first.
  addMessageMethod("didFinishedShowLogo", [this](const std::string&) { onFinishedShowLogo(); });
}

// The handler keeps the bare message pointer, which holds because #name makes a string literal,
// and a reference to the event, which must outlive the handler.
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
  // Without the logo object the scene stays and the event is not raised, so subscribers hear only
  // of a logo that led on.
  if (!logo) {
    game.console().warning("TolvexEventListener - there is no " + std::string(LogoScene::kClassName) +
                           " object; staying in this scene.");
    return;
  }
  auto* logoScene = logo->getComponent<LogoScene>();
  if (!logoScene) return;
  game.loadScene(logoScene->nextSceneName());
  if (didFinishedShowLogo.hasSubscribers()) didFinishedShowLogo.raise();
}

// Drops the subscribers only; the message methods stay registered and go on logging.
void TolvexEventListener::ClearAll() {
#define SAMPLE_CLEAR_(name, argument) name.clear();
  TOLVEX_LISTENER_MESSAGES(SAMPLE_CLEAR_)
#undef SAMPLE_CLEAR_
  engine::Engine::current().console().log("TolvexEventListener - every event cleared.");
}

}  // namespace sample
