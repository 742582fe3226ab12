// kq anim FILE --at MS [--bones]: poses the file's first skeleton by its first animation at
// MS milliseconds of the animation's own time, as one playing state would, and prints the
// skinning (blend) matrices; --bones adds each bone's model-space matrix. Bones without a
// track keep their bind pose. A file with an actor then plays the animation on the actor's
// combiner and prints its blend matrices too. Numbers only, so runs and file formats compare
// as text.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationPose.h"
#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/system/kqAnimationSystem2.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;
using Math::kqMatrix44f;

namespace
{

// Scans in directory order, so "first" means lowest index. isOfType also accepts classes derived
// from T, which makes the static_cast valid for them too. Entries that are null or have no meta
// are skipped, and a null directory gives nullptr, as does a file with no match. The pointer is
// borrowed: the object stays with the loaded file.
template <class T> T* firstOf(kqObjectDirectory* d)
{
    kqMetaObject* meta = T::getClassMetaSafe();
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (kqObject* o = d->getObject(i); o && o->getMeta() && o->getMeta()->isOfType(meta))
            return static_cast<T*>(o);
    return nullptr;
}

// A decimal int32, optionally signed, and nothing else.
bool parseMs(const char* text, int32_t& out)
{
    // An empty string has to be caught here: strtoll would stop at its terminator and give 0,
    // which the checks below would take for a number.
    if (!text || !*text)
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject good text.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // *end is non-zero when something follows the digits, or when there were none: "12x" stops at
    // the x, "-" at the sign. 2147483648 fits a long long and fails only the INT32_MAX test. The
    // strchr is needed because strtoll itself skips leading spaces.
    if (errno || *end || v < INT32_MIN || v > INT32_MAX || std::strchr(text, ' '))
        return false;
    out = int32_t(v);
    return true;
}

// One matrix per line, elements in the order they are stored. A null name leaves the name out, so
// the line reads "blend 3: ..." instead of "bone 3 NAME: ...".
void printMatrix(FILE* out, const char* what, int32_t index, const char* name, const kqMatrix44f& m)
{
    fprintf(out, "%s %d", what, index);
    if (name)
        fprintf(out, " %s", kqEscaped(name).c_str());
    fprintf(out, ":");
    // Six significant digits hide the last bits of a float: 0.33333334 prints as 0.333333. -0.0f
    // equals 0.0f, so the comparison catches both zeros.
    for (float v : m.m)
        fprintf(out, " %.6g", v == 0.0f ? 0.0f : double(v)); // -0 prints as 0
    fprintf(out, "\n");
}

// Covers a null object as well as a null name, so callers can hand the result straight to
// kqEscaped.
const char* nameOf(const kqNamedObject* o) { return o && o->getNameOrNull() ? o->getNameOrNull() : "(unnamed)"; }

// The library's pools for one run of the command, given back whatever happens.
struct Pools
{
    bool ok = false;
    Pools()
    {
        kqRegistry registry;
        // The context pool is tried only once the animation pools exist. The destructor does not
        // look at ok: it calls both releases even after a failed creation.
        ok = Anim::kqAnimPools::createPools(registry) == kSuccess &&
             Anim::kqAnimLibrary::createContextPool() == kSuccess;
        // Contexts are made on demand here: the tool plays one state.
        if (ok && Anim::kqAnimLibrary::getContextPool())
            Anim::kqAnimLibrary::getContextPool()->_autoExpand = true;
    }
    ~Pools()
    {
        Anim::kqAnimPools::releasePools();
        Anim::kqAnimLibrary::releaseContextPool();
    }
};

// The file's first actor, when its system is a combiner with a skeleton, plays the animation
// alone from 0 ms and is updated at ms: its combiner's blend matrices follow.
int playOnActor(const char* path, const kqLoadedFile& file, Anim::kqAnimation2* animation, int32_t ms, FILE* out,
                FILE* err)
{
    Anim::kqActor2* actor = firstOf<Anim::kqActor2>(file.directory());
    // The checks run left to right and each guards the next; the type test must come before the
    // static_cast. Any miss leaves combiner null, which is why the missing actor is told apart
    // from the unusable one below.
    auto* combiner = actor && actor->_animationSystem && actor->_animationSystem->getMeta() &&
                             actor->_animationSystem->getMeta()->isOfType(Anim::kqAnimationCombiner2::getClassMetaSafe())
                         ? static_cast<Anim::kqAnimationCombiner2*>(actor->_animationSystem)
                         : nullptr;
    // No actor is a normal file, not an error. An actor that cannot play is a failure, even though
    // pose() has by then printed its own matrices to out.
    if (!actor)
        return kExitOk;
    if (!combiner || !combiner->hasSkeleton())
    {
        fprintf(err, "kq anim: %s: actor %s: no combiner with a skeleton to play on\n", kqEscaped(path).c_str(),
                kqEscaped(nameOf(actor)).c_str());
        return kExitFailure;
    }
    kqStartReportCapture();
    kqResult added = kFailure;
    {
        // The inner block ends the life of the parameters before the combiner is updated.
        Anim::kqAnimationPlayParameters p;
        p.setAnimation(animation);
        combiner->addAnimation(added, p);
    }
    if (added == kSuccess)
    {
        // The update at 0 comes first so that the state starts there; the second then moves it on
        // to ms.
        combiner->update(0);
        combiner->update(ms);
    }
    // Capture ends before the result is tested, so both outcomes close it. The text is shown only
    // on failure; on success it is dropped.
    const std::string report = kqStopReportCapture();
    if (added != kSuccess)
    {
        fprintf(err, "kq anim: %s: actor %s: the animation cannot play on it%s%s\n", kqEscaped(path).c_str(),
                kqEscaped(nameOf(actor)).c_str(), report.empty() ? "" : ": ", file.nativeText(report).c_str());
        return kExitFailure;
    }
    fprintf(out, "actor %s (%s): skeleton %s, %d blend matrices\n", kqEscaped(nameOf(actor)).c_str(),
            combiner->getMeta()->getName(), kqEscaped(nameOf(combiner->_skeleton)).c_str(),
            combiner->getBlendMatrixCount());
    for (int32_t i = 0; i < combiner->getBlendMatrixCount(); ++i)
        printMatrix(out, "actor blend", i, nullptr, combiner->getBlendMatrices()[i]);
    // The combiner belongs to the file, which outlives the pools in pose(), so the playing state
    // is taken out while the pools still exist.
    combiner->removeAllAnimationStates();
    return kExitOk;
}

// Checks everything it needs before printing to out, so a failure up to the posing step leaves
// only messages on err. The actor part runs last and decides the exit code.
int pose(const char* path, int32_t ms, bool bones, FILE* out, FILE* err)
{
    kqLoadedFile file(path);
    // Warnings are printed before the directory is tested, so they also appear for a file that
    // fails to load.
    for (const std::string& warning : file.warnings())
        fprintf(err, "kq anim: %s\n", warning.c_str());
    if (!file.directory())
    {
        fprintf(err, "kq anim: %s\n", file.error().c_str());
        return kExitFailure;
    }
    Anim::kqSkeleton2* skeleton = firstOf<Anim::kqSkeleton2>(file.directory());
    Anim::kqAnimation2* animation = firstOf<Anim::kqAnimation2>(file.directory());
    if (!skeleton || !animation)
    {
        fprintf(err, "kq anim: %s: no %s in the file\n", kqEscaped(path).c_str(), !skeleton ? "skeleton" : "animation");
        return kExitFailure;
    }
    // Must precede kqPoseSkeleton, which would work from these bone indexes.
    if (skeleton->_indexError)
    {
        fprintf(err, "kq anim: %s: skeleton %s: its bone indexes failed the check\n", kqEscaped(path).c_str(),
                kqEscaped(nameOf(skeleton)).c_str());
        return kExitFailure;
    }
    // Declared after file, so destroyed before it, and still alive during the playOnActor call at
    // the end.
    Pools pools;
    if (!pools.ok)
    {
        fprintf(err, "kq anim: the animation pools could not be made\n");
        return kExitFailure;
    }
    kqStartReportCapture();
    Anim::kqAnimationPose pose;
    const Anim::kqPoseResult posed = Anim::kqPoseSkeleton(animation, skeleton, ms, pose);
    const std::string report = kqStopReportCapture();
    if (posed != Anim::kqPoseResult::kPosed)
    {
        // The last branch takes every result other than the two named.
        const char* why = posed == Anim::kqPoseResult::kNoBinding ? "binds no bone of the skeleton"
                          : posed == Anim::kqPoseResult::kNoState ? "no animation state could be taken"
                                                                   : "cannot be played";
        fprintf(err, "kq anim: %s: animation %s: %s%s%s\n", kqEscaped(path).c_str(), kqEscaped(nameOf(animation)).c_str(),
                why, report.empty() ? "" : ": ", file.nativeText(report).c_str());
        return kExitFailure;
    }
    const int32_t n = skeleton->getBoneCount();
    const int32_t tracks = animation->getTransformSourceCount();
    fprintf(out, "animation %s (%s): %d ms, play mode %d, %d tracks\n", kqEscaped(nameOf(animation)).c_str(),
            animation->getMeta()->getName(), animation->getDuration(), animation->getPlayMode(), tracks);
    fprintf(out, "skeleton %s: %d bones, %d animated, %d blend matrices\n", kqEscaped(nameOf(skeleton)).c_str(), n,
            pose.animated, int32_t(pose.blend.size()));
    fprintf(out, "at %d ms\n", ms);
    for (size_t i = 0; i < pose.blend.size(); ++i)
        printMatrix(out, "blend", int32_t(i), nullptr, pose.blend[i]);
    // pose.model is indexed by bone, while pose.blend has its own count and is printed by its own
    // size. A null bone still gets its line, without a name.
    if (bones)
        for (int32_t b = 0; b < n; ++b)
            printMatrix(out, "bone", b, skeleton->getBone(b) ? skeleton->getBone(b)->getNameOrNull() : nullptr,
                        pose.model[size_t(b)]);
    return playOnActor(path, file, animation, ms, out, err);
}

// argv[0] is already an argument, not the command's name. Options and the file may come in any
// order; a repeated --at keeps the last value, a second file is an error.
int commandAnim(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* path = nullptr;
    const char* at = nullptr;
    bool bones = false;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--bones") == 0)
        {
            bones = true;
            continue;
        }
        if (strcmp(argv[i], "--at") == 0)
        {
            if (i + 1 >= argc)
            {
                fprintf(err, "kq anim: --at needs a value\n");
                return kqUsage(err);
            }
            // The next argument is taken whatever it looks like, so "--at -5" works, and "--at
            // --bones" fails later in parseMs.
            at = argv[++i];
            continue;
        }
        // A lone "-" is not an option and falls through to be the path.
        if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq anim: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        if (path)
        {
            fprintf(err, "kq anim: unexpected argument '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        path = argv[i];
    }
    if (!path || !at)
    {
        fprintf(err, "kq anim: %s\n", !path ? "no file given" : "--at MS is needed");
        return kqUsage(err);
    }
    int32_t ms = 0;
    if (!parseMs(at, ms))
    {
        fprintf(err, "kq anim: --at '%s' is not a whole number of milliseconds\n", kqEscaped(at).c_str());
        return kqUsage(err);
    }
    return pose(path, ms, bones, out, err);
}

} // namespace

} // namespace Vyx::Tools

// commandAnim sits in an unnamed namespace, so this qualified name resolves only within this
// source file; the registration has to stay here.
KQ_TOOL_COMMAND(anim, "anim", "anim FILE --at MS [--bones]",
                "pose the file's first skeleton by its first animation at MS ms: blend matrices (--bones: bone "
                "matrices too)",
                &Vyx::Tools::commandAnim)
