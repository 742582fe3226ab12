#pragma once
// Animated actors: the group under which a skinned character hangs. The actor owns an
// animation system; the render traversal updates it (command 2) and hands its bone and blend
// matrices to the subtree as palettes, and the bounds traversals cover every pose its
// animations reach.
#include <vector>

#include "engine/anim/skeleton/kqBoneRemoval.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Anim
{

class kqActor2 : public Sg::kqGroup
{
    KQ_DECLARE_CLASS(kqActor2, kqGroup)
public:
    kqAnimationSystem2* _animationSystem;

    int32_t getInherentFlags() const override { return Sg::IS_ANIMATED; }
    virtual void setAnimationSystem(kqAnimationSystem2* system);
};
KQ_DECLARE_OBJECT_LIST(kqActor2List, kqActor2)

// The actor's node functions (registered when kqActor2 registers).
class kqActor2Helper : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqActor2Helper, kqObject)
public:
    // Common traversal: records the update (command 2), sets the palettes for the children.
    // In a job the actor is handed back to the calling thread first.
    static Sg::KQ_TRAVERSAL_RETURN commonTraversal(Sg::kqTraversalInstance* instance, Sg::kqNode*& node);
    static Sg::KQ_TRAVERSAL_RETURN calculateBounds(Sg::kqTraversalInstance* instance, Sg::kqNode*& node);
    static Sg::KQ_TRAVERSAL_RETURN createBounds(Sg::kqTraversalInstance* instance, Sg::kqNode*& node);
    static Sg::KQ_TRAVERSAL_RETURN removeBounds(Sg::kqTraversalInstance* instance, Sg::kqNode*& node);
    // The replay of command 2: the actor's system at the walk's time, when in-node updates are on.
    static void updateActor(Sg::kqNode* actor, int32_t timeMs);

    // "Anim/@enableInNodeActorUpdate" (default false), read when kqActor2 registers.
    static bool isInNodeActorUpdateEnabled();
    static void setInNodeActorUpdateEnabled(bool on);
    // Registers the node functions and installs command 2 (kqActor2's registration hook).
    static void registerTraversalFunctions();

    // Renumbers the bone selections of a skin graph after a bone went (see kqRemoveBoneIndex).
    static void removeBoneIndex(Core::kqResult& result, Sg::kqNode* node, int32_t removed, int32_t replacement)
    {
        kqRemoveBoneIndex(result, node, removed, replacement);
    }

    // The times at which an animation's poses are sampled for bounds: its key times when it is
    // keyframed (or its second source is), else ten even steps over its duration.
    static void getSampleTimes(const kqAnimation2* animation, std::vector<int32_t>& out);

private:
    static void registerBoundsFunctions(Core::kqMetaObject* actor);
};

} // namespace Vyx::Anim
