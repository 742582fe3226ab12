#pragma once
// What fuzz_sg_extras does with one input, shared with its seed test: the bytes read as a
// .kqb, failing that as a .kqz; then every scene-graph extra the file holds is asked what its
// readers and users ask (materials, effects and technique passes, user information and its
// properties, scene info, transform sources, graph paths, spatial trees, occlusion data), the
// first scene node is walked by the graph iterator, then walked, traversed and sorted once. A
// bad file is refused or reported, never a crash.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathRules.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"
#include "engine/sg/fuzz/support_scene_fuzz.h"
#include "engine/sg/material/kqMaterial.h"
#include "engine/sg/iterate/kqGraphIterator.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/nodes/kqSupportClasses.h"
#include "engine/sg/spatial/kqOcclusion.h"
#include "engine/sg/transform/kqTransform.h"

namespace Vyx::Sg::TestScenes
{

// Every path a material's string field would have its texture loaded from stays below the
// folders it is joined to; anything else is a fault the fuzzer must stop at.
inline void checkTextureCandidates(Core::kqObject* material)
{
    Core::kqMetaObject* meta = material->getMeta();
    for (int32_t i = 0; meta && i < meta->getMetaFieldCount(); ++i)
    {
        Core::kqMetaField* field = meta->getIndexedMetaField(i);
        if (!field || field->getMeta() != Core::kqStringMetaField::getClassMetaSafe())
            continue;
        const char* text = static_cast<const Core::kqStringRef*>(field->address(material))->c_str();
        for (const std::string& path : kqFxMaterial::textureCandidates(text))
        {
            const bool device = path.rfind("textures:/", 0) == 0;
            const std::string rest = device ? path.substr(10) : path;
            const bool oneName = !device || rest.find_first_of("/\\") == std::string::npos;
            if (!Core::kqIsConfinedRelativePath(rest.c_str()) || !oneName)
                __builtin_trap();
        }
    }
}

inline size_t exerciseMaterial(kqCustomMaterial* m)
{
    checkTextureCandidates(m);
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
        {
            kqFxMaterial::resolveDefines(fx, fx->_techniqueInstance->_effect);
            // Every pass's samplers: texture names are the material's string fields, from the
            // file (a name that is no confined relative path loads nothing).
            kqTechnique* t = fx->_techniqueInstance->getTechnique();
            for (int32_t i = 0; t && i < t->getPassCount(); ++i)
                if (Attrs::kqAttrList* textures = Attrs::kqAttrList::instantiateFromPool(nullptr))
                {
                    fx->bindSamplers((*t->_passList)[i], textures);
                    sum += size_t(textures->getCount());
                    textures->release();
                }
            // The material's pass loop over its own instance (no traversal: nothing drawn).
            sum += size_t(fx->traverseNode(nullptr, fx->_techniqueInstance));
        }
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
    if (o->isOfType(kqSpatialNode::getClassMetaSafe()))
        sum += static_cast<kqSpatialNode*>(o)->validateTree();
    if (o->isOfType(kqOcclusionData::getClassMetaSafe()))
        sum += size_t(static_cast<kqOcclusionData*>(o)->isBoxOccluded({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -10},
                                                                      Math::kqMatrix44fIdentity));
    if (o->isOfType(kqOccluderList::getClassMetaSafe()))
    {
        // Occluders from the file: the occlusion data built over them for a camera looking down
        // -z, then asked about a box behind them.
        if (kqOcclusionData* built = kqOcclusionData::instantiateFromPool(nullptr))
        {
            Math::kqMatrix44f camera = Math::kqMatrix44fIdentity;
            camera.at(2, 2) = -1;
            const Math::kqVec4f sides[4] = {{1, 0, -1, 0}, {-1, 0, -1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0}};
            built->build(camera, {0, 0, -1, 0}, sides, static_cast<kqOccluderList*>(o));
            sum += size_t(built->_numNodes) +
                   size_t(built->isBoxOccluded({-0.5f, -0.5f, -12}, {0.5f, 0.5f, -10}, Math::kqMatrix44fIdentity));
            built->release();
        }
    }
    if (o->isOfType(kqSceneInfo::getClassMetaSafe()))
    {
        auto* info = static_cast<kqSceneInfo*>(o);
        sum += info->collectCameras();
        info->computeAnimationRange();
        sum += info->collectTextures();
    }
    if (o->isOfType(kqTransformSource::getClassMetaSafe()))
    {
        Math::kqMatrix44f m;
        for (int64_t ns : {int64_t(0), int64_t(-1), int64_t(1000000000), INT64_MAX})
            sum += size_t(static_cast<kqTransformSource*>(o)->getMatrix(m, ns));
    }
    if (o->isOfType(kqTransformSource3::getClassMetaSafe()))
    {
        Math::kqMatrix44f m;
        for (float t : {0.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
            sum += size_t(static_cast<kqTransformSource3*>(o)->getMatrix(m, t));
    }
    if (o->isOfType(kqGraphPath::getClassMetaSafe()))
    {
        auto* path = static_cast<kqGraphPath*>(o);
        Math::kqMatrix44f m;
        path->getFullTransform(m, 1.0f);
        if (path->getCount() > 0 && path->_path)
        {
            kqSmartPointer<kqNode> root((*path->_path)[0]);
            kqSmartPointer<kqNode> tail(path->getTail());
            sum += path->find(root.get(), tail.get(), 1) == Core::kSuccess;
        }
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
    if (Core::Test::readFuzzKqb(data, size, "ram:/fuzz/extras.kqb", directory))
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
    // The first scene node walked forward by the graph iterator and back (bounded: a graph read
    // from a file may be wide, and each step counts).
    if (kqNode* root = firstSceneNode(directory))
        if (kqGraphIterator* it = kqGraphIterator::instantiateFromPool(nullptr))
        {
            int32_t steps = 0;
            for (kqNode* n = it->begin(root); n && steps < 4096; n = it->next())
                ++steps;
            while (steps-- > 0 && it->previous())
                ++sum;
            it->release();
        }
    // A material node names its material through a handle, which a file cannot bind: unbound
    // material nodes take the file's first FX material for the traversal and let go after, so
    // the material's pass loop runs inside a real traversal too.
    kqFxMaterial* material = nullptr;
    for (Core::kqObject* o : *directory)
        if (!material && o && o->isOfType(kqFxMaterial::getClassMetaSafe()))
            material = static_cast<kqFxMaterial*>(o);
    std::vector<kqFxMaterialNode*> bound;
    for (Core::kqObject* o : *directory)
        if (material && o && o->isOfType(kqFxMaterialNode::getClassMetaSafe()))
        {
            auto* node = static_cast<kqFxMaterialNode*>(o);
            if (!node->_materialInstance.getObject())
            {
                node->_materialInstance.setObject(material);
                bound.push_back(node);
            }
        }
    sum += exerciseScene(directory, traversal);
    for (kqFxMaterialNode* node : bound)
        node->_materialInstance.setObject(nullptr);
    return sum;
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
