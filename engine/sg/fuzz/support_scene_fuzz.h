#pragma once
// What both scene harnesses start once: the Core, quiet reports, the classes a scene names
// (Math, Gfx, Attrs, Sg) and one traversal; all of it goes again at exit.
#include <cstdlib>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/tests/scenes/support_scene_files.h"

namespace Vyx::Sg::TestScenes
{

inline int quietReports(int, const char*)
{
    return 0;
}

// One traversal for the whole run, a frame of it per input, as a game runs a layer's.
inline kqCommonTraversal*& fuzzTraversal()
{
    static kqCommonTraversal* traversal = nullptr;
    return traversal;
}

// At exit the Core goes, so what its classes hold for the process is given back before the
// leak check. The traversal stays (the static pointer keeps it reachable): releasing it then
// would reach attributes whose function-local statics are already gone.
inline void stopSceneFuzzing()
{
    Core::kqCoreUnregister();
}

inline bool startSceneFuzzing()
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Core::kqReportHandler::setOutputFunction(&quietReports);
    Math::kqMathRegisterMetaObjects();
    Gfx::kqGfxRegister();
    Attrs::kqAttrsRegister();
    kqSgRegisterMetaObjects();
    Gfx::kqIndexFormat::createAll();
    fuzzTraversal() = kqCommonTraversal::instantiateFromPool(nullptr);
    std::atexit(&stopSceneFuzzing);
    return fuzzTraversal() != nullptr;
}

} // namespace Vyx::Sg::TestScenes
