/*
 * Registers two scene builders with the engine, the logo scene first and then the main scene. Each
 * builder adds the SDK listener object before the scene's own component.
 */
#include "SampleScenes.h"

#include <string>

#include "LogoScene.h"
#include "SampleMainScene.h"
#include "TolvexEventListener.h"

namespace sample {
namespace {

void addListener(engine::Scene& scene) {
  scene.addObject(std::string(TolvexEventListener::kObjectName)).addComponent<TolvexEventListener>();
}

}  // namespace

void addSampleScenes(engine::Engine& engine) {
  engine.addScene(kLogoSceneName, [](engine::Scene& scene) {
    addListener(scene);
    // The object takes the class name because the listener finds it by that name.
    scene.addObject(std::string(LogoScene::kClassName)).addComponent<LogoScene>(kMainSceneName);
  });
  engine.addScene(kMainSceneName, [](engine::Scene& scene) {
    addListener(scene);
    engine::Engine& game = scene.engine();
    auto icon = game.resources().loadTexture(kAccountInfoIcon);
    // A missing icon gives a warning and a texture that carries only the name.
    if (!icon) game.console().warning(std::string("No image ") + kAccountInfoIcon + " in the resources.");
    scene.addObject(std::string(SampleMainScene::kClassName))
        .addComponent<SampleMainScene>(icon.value_or(engine::Texture{kAccountInfoIcon, {}}));
  });
}

}  // namespace sample
