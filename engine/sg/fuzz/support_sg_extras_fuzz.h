#pragma once
// What fuzz_sg_extras does with one input, shared with its seed test: the bytes read as a
// .kqb, failing that as a .kqz; then every scene-graph extra the file holds is asked what its
// readers and users ask (materials, effects and technique passes, user information and its
// properties), and the first scene node is walked, traversed and sorted once. A bad file is
// refused or reported, never a crash.
#include <cstddef>
#include <cstdint>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/sg/fuzz/support_scene_fuzz.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/nodes/kqSupportClasses.h"

namespace Vyx::Sg::TestScenes
{

inline size_t exerciseMaterial(kqCustomMaterial* m)
{
    size_t sum = size_t(m->getAlphaFunction()) + m->getAlphaTestState() + size_t(m->getBlendingSource()) +
                 size_t(m->getBlendingDestination()) + m->getBlendingState() + size_t(m->getCullFaceMode()) +
                 m->getCullFaceState() + (m->getDepthBias() != 0.0f) + m->getDepthTestState() +
                 m->getDepthWriteState();
    m->setBlendingSource(Gfx::KQ_GFX_BLENDING_FUNCTION_ONE);
    m->setCullFaceState(true);
    m->setDepthBias(0.25f);
    sum += m->_renderState ? size_t(m->_renderState->getCount()) : 0;
    m->setBlendingSource(Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA);
    m->setCullFaceState(false);
    m->setDepthBias(0.0f);
    if (m->isOfType(kqFxMaterial::getClassMetaSafe()))
    {
        auto* fx = static_cast<kqFxMaterial*>(m);
        Attrs::kqAttrList* out = Attrs::kqAttrList::instantiateFromPool(nullptr);
        if (out)
        {
            fx->bindParameters(out);
            sum += size_t(out->getCount());
            out->release();
        }
        if (fx->_techniqueInstance)
            kqFxMaterial::resolveDefines(fx, fx->_techniqueInstance->_effect);
    }
    return sum;
}

inline size_t exerciseExtra(Core::kqObject* o)
{
    size_t sum = 0;
    if (o->isOfType(kqCustomMaterial::getClassMetaSafe()))
        sum += exerciseMaterial(static_cast<kqCustomMaterial*>(o));
    if (o->isOfType(kqEffect::getClassMetaSafe()))
        sum += size_t(static_cast<kqEffect*>(o)->findTechniqueIndex("main") + 1);
    if (o->isOfType(kqTechniqueInstance::getClassMetaSafe()))
    {
        auto* ti = static_cast<kqTechniqueInstance*>(o);
        sum += size_t(ti->renderTechnique(nullptr));
        for (int32_t i = -1; i <= 4; ++i)
            sum += ti->getMaterialPass(i) != nullptr;
    }
    if (o->isOfType(kqUserInfo::getClassMetaSafe()))
    {
        auto* info = static_cast<kqUserInfo*>(o);
        const int32_t n = info->_propertyList ? info->_propertyList->getCount() : 0;
        for (int32_t i = 0; i < n; ++i)
        {
            kqProperty* p = (*info->_propertyList)[i];
            sum += p && info->findProperty(p->_key) != nullptr;
        }
    }
    return sum;
}

// The bytes as a .kqb, failing that as a .kqz; null when neither reads.
inline Core::kqObjectDirectory* readSgExtras(const uint8_t* data, size_t size)
{
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQBReadOptions options;
    options.rootAllObjects = true;
    std::string error;
    if (Core::kqKQBReadBytes(data, size, "ram:/fuzz/extras.kqb", directory, options, error) == Core::kSuccess)
        return directory;
    directory->release();
    directory = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqFileContext::getInstance()->removeMemoryFile("ram:/fuzz/extras.kqz");
    Core::kqFile file;
    bool read = false;
    if (file.open("ram:/fuzz/extras.kqz", Core::kqFile::kModeWrite) == Core::kSuccess)
    {
        file.write(data, int64_t(size));
        file.close();
        Core::kqObjectFileOptions kqz;
        kqz.rootAllObjects = true;
        kqz.fileType = Core::kKQZ;
        read = Core::kqObjectDirectory::read(directory, "ram:/fuzz/extras.kqz", Core::kBlocking, &kqz, false) ==
               Core::kSuccess;
    }
    Core::kqFileContext::getInstance()->removeMemoryFile("ram:/fuzz/extras.kqz");
    if (read)
        return directory;
    releaseScene(directory);
    return nullptr;
}

inline size_t exerciseSgExtras(Core::kqObjectDirectory* directory, kqCommonTraversal* traversal)
{
    size_t sum = 0;
    for (Core::kqObject* o : *directory)
        if (o)
            sum += exerciseExtra(o);
    return sum + exerciseScene(directory, traversal);
}

// One input; 0 always (libFuzzer's convention).
inline int runSgExtras(const uint8_t* data, size_t size)
{
    static bool started = startSceneFuzzing();
    if (!started)
        return 0;
    if (Core::kqObjectDirectory* directory = readSgExtras(data, size))
    {
        volatile size_t sink = exerciseSgExtras(directory, fuzzTraversal());
        (void)sink;
        releaseScene(directory);
    }
    return 0;
}

} // namespace Vyx::Sg::TestScenes
