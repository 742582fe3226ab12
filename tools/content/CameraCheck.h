#pragma once
// The data folder check's part for the menu's cameras: the shots the menu avatar's views and
// the photo booth ask for by key, and the cameras of the main-menu venue's set they name.
#include "tools/content/AnimationCheck.h"

namespace Vyx::Game::Content {

// Each view's shot and each photo-booth shot is in "Kqx/CameraData.kqx" and names a camera of
// the main-menu venue's set (its camera file, the photo-booth set and, when it uses them, the
// default cameras). Nothing to check without a main-menu venue.
void checkMenuCameras(const NeedFile& need, const ReportProblem& problem);

} // namespace Vyx::Game::Content
