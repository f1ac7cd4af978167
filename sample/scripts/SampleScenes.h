#pragma once

#include "engine/Engine.h"

namespace sample {

// The sample's two scenes, each with its "TolvexListener" object.
inline constexpr const char* kLogoSceneName = "Logo";
inline constexpr const char* kMainSceneName = "SampleMain";
// The main scene's account-info icon, an image of the game's resources.
inline constexpr const char* kAccountInfoIcon = "account-info";

// Adds the scenes to the engine; the game starts with the logo scene.
void addSampleScenes(engine::Engine& engine);

}  // namespace sample
