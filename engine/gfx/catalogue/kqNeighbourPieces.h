#pragma once
// What the registration hooks of neighbouring libraries' classes (Anim, Sg, Attrs) and the
// game's smoke switch decide, over small record types: the classes are not reflected yet,
// and their hooks call these once they are. The Math volume hooks and the Core pieces
// (hash tables of 64-bit keys, the typed set-default operations) live with their classes.
#include <cstdint>

namespace Vyx::Core
{
class kqRegistry;
class kqMetaObject;
} // namespace Vyx::Core

namespace Vyx::Gfx
{

// ---- the shared Anim pools (kqAnimationCombiner2's hook) ------------------------------------

// One shared pool as the hook leaves it: reset mode, fixed flag and initial capacity.
struct kqAnimPoolSetting
{
    const char* poolClass;
    const char* capacityAttribute; // in section "Anim"
    bool resetMode;
    bool fixed;
    int32_t capacity;
};

inline constexpr int32_t kqAnimPoolCount = 8;

struct kqAnimPoolSettings
{
    kqAnimPoolSetting pools[kqAnimPoolCount]; // five bone-element pools, then three animation-state pools
    bool storeUnconcatenatedResults;
};

// Reads the pools' settings from the registry (null: every default): the bone-element pools
// take "Anim/@boneElementPoolsFixed"; the animation-state pools reset and stay unfixed. A
// negative capacity is a wrong setting and counts as 0.
kqAnimPoolSettings kqReadAnimPoolSettings(Core::kqRegistry* registry);

// ---- the Ombrel context pool (kqAnimationState2Ombrel's hook) ------------------------------

// The compressed-animation decoder's memory manager: its working state is the decoder's; the
// engine only makes and holds it.
struct PgOSMemoryManagement
{
    int32_t _reserved;
};

// The shared context pool as the hook leaves it: empty. Its sizes per bone count come from
// the "Anim" settings when the pool configures itself, not from the hook.
struct kqOmbrelContextPool
{
    int32_t _contextCount;
};

// The hook: the decoder's memory manager on the first run only (holder and manager from the C
// heap), then a new shared context pool in the Static pool in place of the one held before.
void kqCreateOmbrelContextPool();
// Shut-down: releases the shared pool, frees the memory manager and its holder.
void kqReleaseOmbrelContextPool();
// What the class's field callback adds to the Core's shut-down list.
bool kqAddOmbrelContextPoolShutDown();
kqOmbrelContextPool* kqGetOmbrelContextPool();
PgOSMemoryManagement* kqGetOmbrelMemoryManager(); // null until the hook first ran

// ---- the common traversal (kqCommonTraversal's hook) --------------------------------------

struct kqCommonTraversalSettings
{
    bool sharedBlendMatrixInfo;    // "Sg/@useSharedBlendMatrices"
    int32_t dynamicBufferBytes;    // "Sg/@dynamicBoneBlendMatricesBufferSize"; 0: no buffer
    int32_t dynamicArraysCapacity; // elements of dynamicArraysElementSize bytes, with the buffer
    int32_t dynamicArraysElementSize;
    int32_t dynamicBufferAlignment;
};

// A negative buffer size is refused (no buffer), as 0 is.
kqCommonTraversalSettings kqReadCommonTraversalSettings(Core::kqRegistry* registry);

// ---- the actor's traversal functions (kqActor2's hook) -------------------------------------

using kqTraversalCommandFunction = void (*)(void* traversal, void* node);

// The traversal's functions by command number.
struct kqTraversalCommandTable
{
    static constexpr int32_t kCapacity = 16;
    kqTraversalCommandFunction functions[kCapacity];
    int32_t count;
};
// Makes the table at least command + 1 long and stores the function at command. A command
// outside the table is reported and nothing is stored.
bool kqSetCommandFunction(kqTraversalCommandTable& table, int32_t command, kqTraversalCommandFunction function);

struct kqActorTraversalSetUp
{
    bool inNodeActorUpdate;     // "Anim/@enableInNodeActorUpdate"
    const char* nodeClass;      // the exact class the actor function serves
    const char* traversalClass; // the traversal it is registered with
    int32_t updateCommand;
};
inline constexpr int32_t kqActorUpdateCommand = 2;

// The hook: reads the in-node update switch (default false) and stores the actor update
// command at 2; the actor function goes to kqCommonTraversal for kqActor2.
kqActorTraversalSetUp kqInstallActorTraversalFunctions(Core::kqRegistry* registry, kqTraversalCommandTable& commands,
                                                       kqTraversalCommandFunction actorUpdate);
// The update command touches the actor's animation system only while the switch is on.
inline bool kqActorUpdateRuns(const kqActorTraversalSetUp& setUp)
{
    return setUp.inNodeActorUpdate;
}

// ---- class-index listeners (kqNode, kqAttr) ------------------------------------------------

// A running class number: classes of the base (or derived from it) get consecutive _id
// values in announcement order; abstract ones too when numberAbstract.
struct kqClassIndexCounter
{
    Core::kqMetaObject* (*base)();
    bool numberAbstract;
    int32_t next;
};
void kqAssignClassIndex(kqClassIndexCounter& counter, Core::kqMetaObject* meta);

// The attribute classes the stack managers hold: not abstract, no abstract proxy, each once,
// in announcement order. Answers whether the class was appended (the managers are then told).
struct kqAttributeClassList
{
    static constexpr int32_t kCapacity = 512;
    Core::kqMetaObject* classes[kCapacity];
    int32_t count;
};
bool kqAddAttributeClass(kqAttributeClassList& list, Core::kqMetaObject* (*attrBase)(),
                         Core::kqMetaObject* meta);

// ---- bounds traversals' node functions -----------------------------------------------------

enum class kqBoundsTraversal : int32_t
{
    kCreate,
    kOptimize,
    kRemove
};
enum class kqBoundsFunction : int32_t
{
    kNone,
    kNode,
    kGroup,
    kGeometry,
    kTransform,
    kBlendMatrixSelect,
    kBoneSelect
};
// The function a bounds traversal registers for a node class: only the exact classes of
// its row get one, their subclasses nothing.
kqBoundsFunction kqBoundsFunctionFor(kqBoundsTraversal traversal, const char* nodeClassName);

// ---- the game's smoke switch ---------------------------------------------------------------

// Set by a launch argument after the program name equal to "smoke" or "smokeLite" in any
// case; never cleared.
struct kqSmokeTestFlag
{
    uint8_t _flag;
    void parseLaunchArguments(int argc, const char* const* argv);
    bool isSmokeTest() const { return (_flag & 1) != 0; }
};

} // namespace Vyx::Gfx
