#pragma once
// What both scene harnesses start once: a memory context, quiet reports, the classes a scene
// names (Core, Math, Gfx, Attrs, Sg) and the object-file services; and what they do with a
// directory read: walk, traverse and sort it, then let it go.
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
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

inline bool startSceneFuzzing()
{
    Core::kqGetMemoryParameters().defaultPoolSize = 16 << 20;
    Core::kqGetMemorySettings().started = true;
    Core::kqMemoryContext::startUp();
    Core::kqReportHandler::setOutputFunction(&quietReports);
    Core::kqCoreRegisterMetaObjects();
    Math::kqMathRegisterMetaObjects();
    Gfx::kqGfxRegister();
    Attrs::kqAttrsRegister();
    kqSgRegisterMetaObjects();
    Gfx::kqIndexFormat::createAll();
    Core::kqObjectFilesStartUp(nullptr);
    return Core::kqFileContext::getInstance() != nullptr;
}

// One traversal for the whole run: a traversal made after another was released lists
// nothing yet, so the harness keeps one and runs a frame of it per input.
inline kqCommonTraversal* fuzzTraversal()
{
    static kqCommonTraversal* traversal = kqCommonTraversal::instantiateFromPool(nullptr);
    return traversal;
}

} // namespace Vyx::Sg::TestScenes
