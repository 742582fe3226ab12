/*
 * Hooks an animated group into the scene traversals and lends its subtree the matrices it is
 * skinned with. Registering kqActor2 runs a hook that reads the update switch, registers the node
 * functions and installs updateActor as the handler of a recorded command. The common traversal
 * then gets palette memory for the actor's system, records the update and exposes the palettes to
 * the children through the traversal instance. The system itself advances in updateActor, which
 * does nothing while the switch is off.
 */
#include "engine/anim/actor/kqActor2.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/sg/common/kqCommonTraversal.h"

namespace Vyx::Anim
{

namespace
{
bool gInNodeActorUpdate = false;

void actorHook() { kqActor2Helper::registerTraversalFunctions(); }
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqActor2, &actorHook)
KQ_FIELDS(kqActor2)
{
    KQ_FIELD(_animationSystem).reset(Core::kResetByReference);
}
KQ_OBJECT_LIST_ROWS(kqActor2List, kqActor2)

KQ_IMPLEMENT_CLASS(kqActor2Helper)
KQ_NO_FIELDS(kqActor2Helper)

void kqActor2::setAnimationSystem(kqAnimationSystem2* system)
{
    // The new reference is taken before the old one is dropped, so setting the system already held
    // cannot destroy it in between.
    Core::kqAddRefObject(system);
    Core::kqReleaseObject(_animationSystem);
    _animationSystem = system;
}

bool kqActor2Helper::isInNodeActorUpdateEnabled() { return gInNodeActorUpdate; }
void kqActor2Helper::setInNodeActorUpdateEnabled(bool on) { gInNodeActorUpdate = on; }

void kqActor2Helper::registerTraversalFunctions()
{
    // Stays false when there is no registry. The result overwrites whatever
    // setInNodeActorUpdateEnabled stored earlier.
    bool on = false;
    if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
        registry->getBool("Anim/@enableInNodeActorUpdate", on);
    gInNodeActorUpdate = on;
    Core::kqMetaObject* actor = kqActor2::getClassMetaSafe();
    Sg::kqTraversal::registerNodeFunction(actor, &commonTraversal, Sg::kqCommonTraversal::getClassMetaSafe());
    registerBoundsFunctions(actor);
    Sg::CommonCommands::installActorUpdate(&updateActor);
}

void kqActor2Helper::updateActor(Sg::kqNode* node, int32_t timeMs)
{
    if (!gInNodeActorUpdate || !node)
        return;
    // The cast is unchecked, so the update may be recorded for kqActor2 nodes only.
    kqAnimationSystem2* s = static_cast<kqActor2*>(node)->_animationSystem;
    if (s)
        s->update(timeMs);
}

Sg::KQ_TRAVERSAL_RETURN kqActor2Helper::commonTraversal(Sg::kqTraversalInstance* instance, Sg::kqNode*& node)
{
    // The palettes come from traversal-wide buffers: only the calling thread touches them.
    if (instance->deferIfJob(node))
        return Sg::KQ_TRAVERSAL_CONTINUE;
    auto* ci = static_cast<Sg::kqCommonTraversalInstance*>(instance);
    auto* actor = static_cast<kqActor2*>(node);
    kqAnimationSystem2* s = actor->_animationSystem;
    // Without a skeleton no update is recorded, and the children see the palettes of an enclosing
    // actor, if one set them.
    if (!s || !s->_skeleton)
        return Sg::kqTraversal::traverseGroupChildren(instance, node);
    Math::kqMatrix44f* const savedBones = ci->_boneMatrixPalette;
    Math::kqMatrix44f* const savedBlends = ci->_blendMatrixPalette;
    const int32_t savedLength = ci->_blendMatrixPaletteLength;
    const int32_t savedBoneLength = ci->_boneMatrixPaletteLength;
    const int32_t bones = s->_skeleton->getBoneCount();
    const int32_t blends = s->_skeleton->getInverseJointCount();
    // A failure leaves before the instance is changed, so nothing needs restoring; the actor's
    // children are skipped and the walk goes on.
    if (!Sg::kqCommonTraversalInstance::allocatePalette(
            static_cast<Core::kqFieldMemory*>(&s->_concatenatedBoneMatrixArray), bones) ||
        !Sg::kqCommonTraversalInstance::allocatePalette(
            static_cast<Core::kqFieldMemory*>(&s->_concatenatedBlendMatrixArray), blends))
    {
        Core::kqReportHandler::reportError("kqActor2: no palette for the %d bones of actor %s; skipped", bones,
                                           actor->getNameOrNull() ? actor->getNameOrNull() : "");
        return Sg::KQ_TRAVERSAL_CONTINUE;
    }
    Sg::CommonCommands::recordActorUpdate(instance, node, Sg::CommonCommands::timeInMs(ci->_time));
    ci->_boneMatrixPalette = s->getBoneMatrices();
    ci->_blendMatrixPalette = s->getBlendMatrices();
    // Each palette with its own length: selections below never read past either array.
    ci->_blendMatrixPaletteLength = s->getBlendMatrixCount();
    ci->_boneMatrixPaletteLength = s->getBoneMatrixCount();
    // The result is held rather than returned at once, so the outer palettes come back even when a
    // child stops the walk. With actor B under actor A, B's later siblings read A's matrices
    // again.
    const Sg::KQ_TRAVERSAL_RETURN r = Sg::kqTraversal::traverseGroupChildren(instance, node);
    ci->_boneMatrixPalette = savedBones;
    ci->_blendMatrixPalette = savedBlends;
    ci->_blendMatrixPaletteLength = savedLength;
    ci->_boneMatrixPaletteLength = savedBoneLength;
    return r;
}

} // namespace Vyx::Anim
