/*
 * Checks how keyframe tracks find skeleton bones, how local times become key intervals or stream
 * times, and how the results reach the bone outputs. The usual path runs from an animation with
 * its tracks, through a binding made for one skeleton and one reflection, to a state that turns
 * its local time into an interval or a decoded pose, which bone elements then read. So a state is
 * set up and evaluated before its elements, and the pools must be created before states or
 * elements are taken from them. References handed to the fixture are released after the test,
 * followed by the shared pools.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/animation/kqAnimation2.h"
#include "engine/anim/animation/kqAnimationBinding2.h"
#include "engine/anim/animation/kqAnimationState2.h"
#include "engine/anim/animation/kqBoneElement.h"
#include "engine/anim/catalogue/kqAnimRegistration.h"
#include "engine/anim/ombrel/PgOmbrelMemory.h"
#include "engine/anim/ombrel/PgOmbrelWriter.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/math/base/tests/kqMathCoreTest.h"
#include "engine/sg/transform/kqTransformSource2.h"

using namespace Vyx;
using namespace Vyx::Anim;
using Core::kFailure;
using Core::kqReportCapture;
using Core::kSuccess;

namespace
{

// Gives the tests small skeletons and tracks with recognisable numbers, and a single place that
// gives references back. Pools and the context pool are static, so a test that creates them relies
// on the tear-down to leave nothing behind for the next one.
class Animations : public Math::Test::kqMathCoreTest
{
protected:
    void TearDown() override
    {
        // The test's own references go first, then the state and element pools, then the context
        // pool. An Ombrel state borrows its context from that last pool, so the pools that hold
        // states are let go before it. The base class is torn down last.
        for (Core::kqObject* o : _owned)
            o->release();
        _owned.clear();
        kqAnimPools::releasePools();
        kqAnimLibrary::releaseContextPool();
        Math::Test::kqMathCoreTest::TearDown();
    }
    // Takes over the reference the caller already holds and adds none. An object passed here must
    // not also be released by the test, unless the test took a further reference with addRef.
    template <class T> T* own(T* o)
    {
        EXPECT_NE(o, nullptr);
        _owned.push_back(o);
        return o;
    }

    // Bone 0 is the root; the others hang from it, named in order.
    kqSkeleton2* skeleton(std::initializer_list<const char*> names)
    {
        kqSkeleton2* s = own(kqSkeleton2::instantiateFromPool(nullptr));
        int32_t i = 0;
        for (const char* name : names)
        {
            // The counter advances for unnamed bones too, so getBone(i) is the bone just appended.
            EXPECT_EQ(s->appendBone(0, -1), kSuccess);
            // A null name leaves the bone unnamed, which lets a test show that such a bone gets no
            // track.
            if (name)
                s->getBone(i)->setName(name);
            // The bind translation carries the bone's index in x. A test can so tell whose bind
            // pose it reads: bone 2 starts at (2, 0, 0).
            s->getBone(i)->_translation = {float(i), 0, 0};
            ++i;
        }
        return s;
    }

    // One key per time, rotation (i, 0, 0, 1) unnormalised is avoided: the rotation is
    // about x by the given angle, the translation (index, time, 0).
    Sg::kqTransformSequence2* source(const char* name, std::initializer_list<int32_t> times, float angle = 0.0f,
                                     bool translation = true)
    {
        // The caller receives the instantiation's reference and has to pass it on: to own(), or to
        // a release once a list holds the sequence.
        auto* s = Sg::kqTransformSequence2::instantiateFromPool(nullptr);
        s->setName(name);
        // The supported transforms are declared before the lists are filled. Without translation
        // its bit is left out and the loop adds no translation keys.
        s->setSupportedTransforms((translation ? uint32_t(Sg::KQ_MATH_TRANSFORM_TRANSLATION) : 0u) |
                                  Sg::KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
        for (int32_t t : times)
        {
            s->_timeList->append(t);
            // The y value equals the key time, so a translation read between keys shows the time
            // it was read at: keys at 0 and 1000 give y = 500 at half way.
            if (translation)
                s->_translationList->append(Math::kqVec3f{1.0f, float(t), 0.0f});
            // Every key has the same rotation, so the result is the same at any ratio and names
            // the track it came from. An angle of 1.0 gives x = sin(0.5).
            s->_quaternionList->append(Math::kqQuaternionf{std::sin(angle / 2), 0, 0, std::cos(angle / 2)});
        }
        return s;
    }

    // Makes one track per name, in the order given, so a track's index is its place in the list.
    // The tracks share the same key times.
    template <class A> A* generic(std::initializer_list<const char*> names, std::initializer_list<int32_t> times = {0, 1000})
    {
        A* a = own(A::instantiateFromPool(nullptr));
        for (const char* n : names)
        {
            Sg::kqTransformSequence2* s = source(n, times);
            a->_transformSourceList->append(s);
            // The list keeps the sequence alive from here on, so the local reference is given
            // back. Without this release each track would leak.
            s->release();
        }
        return a;
    }

    // Holds one reference per entry, released in the order of entry.
    std::vector<Core::kqObject*> _owned;
};

// The stream writer calls this for its output buffer. The buffer must therefore go back through
// std::free, as ombrelStream does.
void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

// Per bone two keys at 0 and 1 s: rotation about z from 0 to the bone's angle, translation
// (bone, 0, 0) to (bone, 1, 0).
std::vector<uint8_t> ombrelStream(int32_t bones, float duration = 1.0f)
{
    // The keys lie in one flat array, bone after bone, and counts tells the writer how many belong
    // to each. Two keys per bone put bone b's keys at 2b and 2b + 1.
    std::vector<OmbrelInputKey> keys;
    std::vector<int32_t> counts(size_t(bones), 2);
    for (int32_t b = 0; b < bones; ++b)
    {
        // Bone 0 ends at 0.5 rad and bone 1 at 1.0 rad. At the end of the stream their quaternions
        // so have z = sin(0.25) and z = sin(0.5), which the decoding test looks for.
        const float a = 0.5f * float(b + 1);
        keys.push_back(OmbrelInputKey{{0, 0, 0, 1}, {float(b), 0, 0}, 0.0f});
        keys.push_back(OmbrelInputKey{{0, 0, std::sin(a / 2), std::cos(a / 2)}, {float(b), 1, 0}, duration});
    }
    // The memory manager is installed just for the duration of the write and released straight
    // after. The finished stream comes from mallocStream, so it outlives the manager.
    installOmbrelMemoryManager();
    uint32_t size = 0;
    uint8_t* s = writeOmbrelStream(keys.data(), counts.data(), bones, 7, duration, 30, 1e-4f, 1e-4f, 2, 1,
                                   mallocStream, nullptr, &size);
    releaseOmbrelMemoryManager();
    std::vector<uint8_t> out;
    // A failed write gives an empty vector, which callers can test before using the stream.
    // Freeing a null pointer does nothing, so both outcomes share the same way out.
    if (s)
        out.assign(s, s + size);
    std::free(s);
    return out;
}

// Names the tracks in order and sets which of them carry translation: bit i of the mask stands for
// track i. With 0b10 track 1 has translation and track 0 has rotation alone.
void nameTracks(kqAnimation2Ombrel* a, std::initializer_list<const char*> names, uint32_t translationBits)
{
    for (const char* n : names)
        a->_transformSourceNameList->append(Core::kqStringRef(n));
    // The bit count is set before the bits are written. It is 32 whatever the number of names, to
    // match the width of the mask argument.
    a->_transformSourceHasTranslationBitMask->setBitCount(32);
    for (unsigned i = 0; i < 32; ++i)
        a->_transformSourceHasTranslationBitMask->setBit(i, (translationBits >> i) & 1);
}

// Replaces the settings text with one Anim element holding the given attributes. Call it before
// createPools or createContextPool where those are to follow the settings. It answers false when
// there is no registry or the text does not load.
bool loadRegistry(const char* anim)
{
    Core::kqRegistry* r = Core::kqCoreGetRegistry();
    const std::string text = std::string("<Quorin><Anim ") + anim + "/></Quorin>";
    return r && r->loadText(text.data(), text.size()) == kSuccess;
}

// ---- generic and keyframed animations ----

TEST_F(Animations, GenericDurationAndPlayModeComeFromTheSecondSource)
{
    // A single source leaves the duration at 0, although its own keys run to 1000. With two
    // sources the duration is their last key time, 750.
    auto* one = generic<kqAnimation2Generic>({"root"});
    EXPECT_EQ(one->getDuration(), 0);
    EXPECT_EQ(one->getPlayMode(), Utils::KQ_UTILS_PLAY_MODE_MANUAL);
    auto* two = generic<kqAnimation2Generic>({"root", "arm"}, {0, 250, 750});
    EXPECT_EQ(two->getTransformSourceCount(), 2);
    EXPECT_EQ(two->getDuration(), 750);
    // Lookup by name ignores case and gives the track's index, here 1 for arm, or -1 when no track
    // has the name.
    EXPECT_EQ(two->findTransformSource("ARM"), 1);
    EXPECT_EQ(two->findTransformSource("leg"), -1);
}

TEST_F(Animations, BindingFindsTracksByNameIgnoringCaseAndIsMadeOnce)
{
    kqSkeleton2* s = skeleton({"root", "Arm", nullptr, "leg"});
    // The tracks are in another order than the bones, so a binding that merely copied indices
    // would fail. Root is track 2, arm track 1 and leg track 0; the unnamed bone 2 gets -1.
    auto* a = generic<kqAnimation2Generic>({"leg", "arm", "root"});
    const int32_t i = a->getBindingIndex(s, kReflectNone);
    ASSERT_EQ(i, 0);
    const kqAnimationBinding2* b = a->getBinding(i);
    EXPECT_EQ(b->_bindCount, 3);
    const int32_t expect[] = {2, 1, -1, 0};
    for (int32_t bone = 0; bone < 4; ++bone)
        EXPECT_EQ(b->getSourceIndex(bone), expect[bone]) << bone;
    // The reverse lookup goes from track to bone: track 0 is leg, which is bone 3.
    EXPECT_EQ(b->findBoneForSource(0), 3);
    // Asking again with the same skeleton and reflection finds the binding already made. The list
    // size of 1 shows that no second one was added.
    EXPECT_EQ(a->getBindingIndex(s, kReflectNone), 0);
    EXPECT_EQ(a->_bindingList->size(), 1);
    EXPECT_EQ(a->findBindingIndex(nullptr, kReflectNone), -1);

    // No bone found: no binding is kept.
    kqSkeleton2* other = skeleton({"x", "y"});
    EXPECT_EQ(a->getBindingIndex(other, kReflectNone), -1);
    EXPECT_EQ(a->_bindingList->size(), 1);
    // Removes the bindings made for this skeleton. They have to be looked up again afterwards,
    // since earlier indices no longer stand for anything.
    a->removeBindings(s);
    EXPECT_EQ(a->_bindingList->size(), 0);
}

TEST_F(Animations, ReflectedBindingSwapsPairsAndMirrorsCentreBones)
{
    kqSkeleton2* s = skeleton({"root", "l_arm", "r_arm", "spine", "l_hand"});
    auto* a = generic<kqAnimation2Generic>({"root", "l_arm", "r_arm", "spine", "l_hand"});
    // A reflected binding first matches names and then swaps the partners. Bone 1, l_arm,
    // therefore plays track 2, and bone 2, r_arm, plays track 1, each mirrored in the YZ plane.
    const int32_t i = a->getBindingIndex(s, kReflectPlaneYZ);
    ASSERT_GE(i, 0);
    const kqAnimationBinding2* b = a->getBinding(i);
    EXPECT_EQ(b->getSourceIndex(1), 2);
    EXPECT_EQ(b->getSourceIndex(2), 1);
    EXPECT_EQ(b->getBoneReflection(1), kReflectPlaneYZ);
    EXPECT_EQ(b->getBoneReflection(2), kReflectPlaneYZ);
    EXPECT_EQ(b->getBoneReflection(3), kReflectPlaneYZ) << "spine is mirrored in place";
    EXPECT_EQ(b->getSourceIndex(3), 3);
    EXPECT_EQ(b->getBoneReflection(4), kReflectNone) << "l_hand has no partner";
    EXPECT_EQ(b->getReflectionType(), kReflectPlaneYZ);
    // Found again, and apart from the unreflected one.
    EXPECT_EQ(a->getBindingIndex(s, kReflectPlaneYZ), i);
    EXPECT_NE(a->getBindingIndex(s, kReflectNone), i);
    // Bindings are kept per skeleton and reflection. YZ was made first and the unreflected one
    // second, so XZ becomes the third, at index 2.
    EXPECT_EQ(a->getBindingIndex(s, kReflectPlaneXZ), 2);
    EXPECT_EQ(a->getBinding(2)->getBoneReflection(1), kReflectPlaneXZ);
}

TEST_F(Animations, ThirdNamingAttemptPairsSuffixedBones)
{
    kqSkeleton2* s = skeleton({"root", "Arm_L", "Arm_R"});
    auto* a = generic<kqAnimation2Generic>({"root", "Arm_L", "Arm_R"});
    const kqAnimationBinding2* b = a->getBinding(a->getBindingIndex(s, kReflectPlaneXZ));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getSourceIndex(1), 2);
    EXPECT_EQ(b->getSourceIndex(2), 1);
    // root is recorded as a centre bone by each of the three attempts; the pair once.
    ASSERT_NE(b->_chainSwapList, nullptr);
    // The swap list is flat, three numbers to a record, so its size must divide by 3 and the loop
    // steps by 3.
    EXPECT_EQ(b->_chainSwapList->size() % 3, 0);
    int32_t rootRecords = 0, pairRecords = 0;
    for (int32_t k = 0; k < b->_chainSwapList->size(); k += 3)
    {
        // The first two numbers name the bones. The centre bone 0 shows as (0, 0) and the pair of
        // bones 1 and 2 as (-1, -2), with the signs turned.
        rootRecords += (*b->_chainSwapList)[k] == 0 && (*b->_chainSwapList)[k + 1] == 0;
        pairRecords += (*b->_chainSwapList)[k] == -1 && (*b->_chainSwapList)[k + 1] == -2;
    }
    EXPECT_EQ(rootRecords, 3);
    EXPECT_EQ(pairRecords, 1);
}

TEST_F(Animations, PlaneXYIsRefusedInsteadOfPilingUpBindings)
{
    kqSkeleton2* s = skeleton({"root", "l_arm", "r_arm"});
    auto* a = generic<kqAnimation2Generic>({"root", "l_arm", "r_arm"});
    // The refusals are expected to report, so the reports are captured and counted. Three calls
    // for plane XY and one for the value 7 give four, one per refused call.
    kqReportCapture::start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a->getBindingIndex(s, kReflectPlaneXY), -1);
    EXPECT_EQ(a->getBindingIndex(s, 7), -1);
    // The count is taken while the capture is still running, and the checks come after it has
    // stopped.
    const size_t reports = kqReportCapture::texts().size();
    kqReportCapture::stop();
    EXPECT_EQ(reports, 4u);
    EXPECT_EQ(a->_bindingList->size(), 0);
    // A plane-XY code written directly reads back as none.
    kqAnimationBinding2* b = own(kqAnimationBinding2::instantiateFromPool(nullptr));
    ASSERT_EQ(b->setSkeleton(s), kSuccess);
    b->reflectBone(1, kReflectPlaneXY);
    EXPECT_EQ(b->getBoneReflection(1), kReflectNone);
    EXPECT_EQ(b->getReflectionType(), kReflectNone);
}

TEST_F(Animations, RebindingMakesTheRecordedSwapsAgain)
{
    kqSkeleton2* s = skeleton({"root", "l_arm", "r_arm"});
    auto* a = generic<kqAnimation2Generic>({"root", "l_arm", "r_arm"});
    const int32_t i = a->getBindingIndex(s, kReflectPlaneYZ);
    // Rebinding matches names afresh, which by itself would put track 1 back on bone 1. Finding
    // track 2 there shows that the recorded swaps were applied again, along with the reflection of
    // the centre bone.
    a->rebindAll();
    const kqAnimationBinding2* b = a->getBinding(i);
    EXPECT_EQ(b->getSourceIndex(1), 2);
    EXPECT_EQ(b->getSourceIndex(2), 1);
    EXPECT_EQ(b->getBoneReflection(0), kReflectPlaneYZ);
    EXPECT_EQ(b->getBoneReflection(2), kReflectPlaneYZ);
}

// One time to look up and the interval expected for it. The ratio is the position between the keys
// low and high, from 0 at low to 1 at high.
struct KeyCase
{
    bool repeat;
    int32_t time;
    int32_t low, high;
    float ratio;
};

TEST_F(Animations, KeyIntervalsClampOrWrapInsideTheKeys)
{
    auto* clamp = own(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
    auto* repeat = own(kqAnimation2KeyframedRepeat::instantiateFromPool(nullptr));
    const int32_t times[] = {0, 500, 1000};
    ASSERT_EQ(clamp->setKeyTimes(times, 3), kSuccess);
    ASSERT_EQ(repeat->setKeyTimes(times, 3), kSuccess);
    EXPECT_EQ(repeat->getDuration(), 1000);
    EXPECT_EQ(repeat->getPlayMode(), Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    // With keys at 0, 500 and 1000, clamping holds -5 at the start of the first interval and 1500
    // at the end of the last. Repeating takes the time modulo 1000, made positive: -250 becomes
    // 750, half way from 500 to 1000. INT32_MIN is -2147483648, whose remainder of -648 becomes
    // 352, and 352 / 500 is 0.704.
    const KeyCase cases[] = {
        {false, -5, 0, 1, 0.0f},    {false, 250, 0, 1, 0.5f},   {false, 1500, 1, 2, 1.0f},
        {true, 2500, 0, 1, 1.0f},   {true, 2750, 1, 2, 0.5f},   {true, -250, 1, 2, 0.5f},
        {true, INT32_MIN, 0, 1, 0.704f},
    };
    for (const KeyCase& c : cases)
    {
        // The indices are passed by reference and updated. Starting each case from 0 and 1 keeps
        // it from depending on where the case before it ended.
        int32_t low = 0, high = 1;
        // The cast to the base class gives both branches of the conditional one pointer type; the
        // call then goes to the clamping or the repeating animation.
        const float r = (c.repeat ? static_cast<kqAnimation2Keyframed*>(repeat) : clamp)->findKeyInterval(c.time, low, high);
        EXPECT_EQ(low, c.low) << c.time;
        EXPECT_EQ(high, c.high) << c.time;
        EXPECT_NEAR(r, c.ratio, 1e-3f) << c.time;
    }
    // 2500 wraps to 500, the end of the first interval.
    int32_t low = 0, high = 1;
    repeat->findKeyInterval(2500, low, high);
    // The sum comes down to the time of the high key. A wrapped time that falls exactly on a key
    // is thus reported as the end of the interval before it, not as the start of the next.
    EXPECT_EQ(times[low] + (times[high] - times[low]), 500);
}

TEST_F(Animations, KeyCountsFromFilesAreHeldToTheTimeArray)
{
    auto* a = own(kqAnimation2KeyframedRepeat::instantiateFromPool(nullptr));
    const int32_t times[] = {0, 400};
    ASSERT_EQ(a->setKeyTimes(times, 2), kSuccess);
    // The stored count is a field of its own, apart from the time array. What getKeyCount answers
    // is the smaller of the two, so the duration stays the last real key time, 400.
    a->_keyframeCount = 1000; // as a corrupt file would give
    EXPECT_EQ(a->getKeyCount(), 2);
    EXPECT_EQ(a->getDuration(), 400);
    // An index left over from a longer animation is no obstacle: 999 goes in and comes back as 1,
    // the last key there is.
    int32_t low = 0, high = 999;
    a->findKeyInterval(300, low, high);
    EXPECT_EQ(high, 1);
    // A negative count reads as no keys at all, which gives a duration of 0 and a ratio of 0.
    a->_keyframeCount = -3;
    EXPECT_EQ(a->getKeyCount(), 0);
    EXPECT_EQ(a->getDuration(), 0);
    EXPECT_EQ(a->findKeyInterval(300, low, high), 0.0f);
    // A last key of 0 has no period: no division.
    const int32_t zero[] = {0, 0};
    ASSERT_EQ(a->setKeyTimes(zero, 2), kSuccess);
    EXPECT_EQ(a->findKeyInterval(300, low, high), 1.0f);
}

// ---- Ombrel animations ----

TEST_F(Animations, OmbrelStreamTimeClampsOrWrapsWithoutANegativeSign)
{
    const std::vector<uint8_t> stream = ombrelStream(2, 1.0f);
    ASSERT_FALSE(stream.empty());
    auto* clamp = own(kqAnimation2RotSlpTxLrpClpEn::instantiateFromPool(nullptr));
    auto* repeat = own(kqAnimation2RotSlpTxLrpRepEn::instantiateFromPool(nullptr));
    ASSERT_EQ(clamp->setOmbrelAnimationStream(stream.data(), uint32_t(stream.size())), kSuccess);
    ASSERT_EQ(repeat->setOmbrelAnimationStream(stream.data(), uint32_t(stream.size())), kSuccess);
    EXPECT_EQ(clamp->getTransformSourceCount(), 2);
    EXPECT_EQ(clamp->getDuration(), 1000);
    // Stream time is in seconds while animation time is in milliseconds. At exactly 1000 ms the
    // clamping animation stays at the end, 1.0, while the repeating one is back at 0.
    EXPECT_EQ(clamp->getStreamTime(1000), 1.0f);
    EXPECT_EQ(clamp->getStreamTime(-20), 0.0f);
    EXPECT_EQ(clamp->getStreamTime(400), 0.4f);
    EXPECT_EQ(repeat->getStreamTime(1000), 0.0f);
    EXPECT_NEAR(repeat->getStreamTime(2250), 0.25f, 1e-6f);
    // Negative times wrap upwards: -250 ms is 0.75 s into the loop, and -2000 ms, two whole
    // periods back, is 0.
    EXPECT_NEAR(repeat->getStreamTime(-250), 0.75f, 1e-6f);
    EXPECT_NEAR(repeat->getStreamTime(-2000), 0.0f, 1e-6f);
}

TEST_F(Animations, CorruptStreamsAreRefusedAndBindNothing)
{
    std::vector<uint8_t> stream = ombrelStream(2, 1.0f);
    ASSERT_FALSE(stream.empty());
    auto* a = own(kqAnimation2RotSlpTxLrpClpEn::instantiateFromPool(nullptr));
    std::vector<uint8_t> bad = stream;
    // Half of the stream is cut off, so the data ends before the stream is complete. The call must
    // fail and leave the animation without a stream, hence with no tracks and no duration.
    bad.resize(bad.size() / 2);
    kqReportCapture::start();
    EXPECT_EQ(a->setOmbrelAnimationStream(bad.data(), uint32_t(bad.size())), kFailure);
    kqReportCapture::stop();
    EXPECT_EQ(a->getStream(), nullptr);
    EXPECT_EQ(a->getTransformSourceCount(), 0);
    EXPECT_EQ(a->getDuration(), 0);
    // Names alone are not enough to bind. They match both bones here, but with no stream there are
    // no tracks behind them, so no binding is made.
    nameTracks(a, {"root", "arm"}, 0);
    kqSkeleton2* s = skeleton({"root", "arm"});
    EXPECT_EQ(a->getBindingIndex(s, kReflectNone), -1);
}

TEST_F(Animations, OmbrelBindingKeepsTrackIndicesBelowTheStreamsBones)
{
    const std::vector<uint8_t> stream = ombrelStream(2, 1.0f);
    auto* a = own(kqAnimation2RotSlpTxLrpClpEn::instantiateFromPool(nullptr));
    ASSERT_EQ(a->setOmbrelAnimationStream(stream.data(), uint32_t(stream.size())), kSuccess);
    // Three names for a two-bone stream: the third names no track.
    nameTracks(a, {"arm", "root", "leg"}, 0b10);
    // Bone 0, root, takes track 1 and bone 1, arm, takes track 0. Leg matches the name of track 2,
    // but a two-bone stream has only tracks 0 and 1. Two bones are bound in the end.
    kqSkeleton2* s = skeleton({"root", "arm", "leg", "Arm"});
    const kqAnimationBinding2* b = a->getBinding(a->getBindingIndex(s, kReflectNone));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getSourceIndex(0), 1);
    EXPECT_EQ(b->getSourceIndex(1), 0);
    EXPECT_EQ(b->getSourceIndex(2), -1) << "track 2 is past the stream's bones";
    EXPECT_EQ(b->getSourceIndex(3), -1) << "interned names: case counts";
    EXPECT_EQ(b->_bindCount, 2);
    EXPECT_TRUE(a->hasTranslation(1));
    EXPECT_FALSE(a->hasTranslation(0));
    // A bone without a track has the index -1, so hasTranslation must answer false for it instead
    // of reading a bit.
    EXPECT_FALSE(a->hasTranslation(-1));
}

// ---- states and bone elements ----

TEST_F(Animations, GenericAndKeyframedElementsPlayTheirSourceMirrored)
{
    ASSERT_EQ(kqAnimPools::createPools(), kSuccess);
    kqSkeleton2* s = skeleton({"root", "l_arm", "r_arm"});
    auto* a = own(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
    const int32_t times[] = {0, 1000};
    ASSERT_EQ(a->setKeyTimes(times, 2), kSuccess);
    // The arms turn by different amounts, 1.0 and -0.25, so the rotation an element gives shows
    // which arm's track it plays.
    for (auto [name, angle] : {std::pair{"root", 0.0f}, {"l_arm", 1.0f}, {"r_arm", -0.25f}})
    {
        Sg::kqTransformSequence2* src = source(name, {0, 1000}, angle);
        a->_transformSourceList->append(src);
        src->release();
    }
    kqAnimationBinding2* b = a->getBinding(a->getBindingIndex(s, kReflectPlaneYZ));
    ASSERT_NE(b, nullptr);
    // The pools choose the class of state from the animation: a keyframed animation gets a
    // keyframed state, which holds the key interval its elements share.
    kqAnimationState2* state = kqAnimPools::takeState(a);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->getMeta(), kqAnimationState2Keyframed::getClassMetaSafe());
    state->setup(a, kOverride, kNone, kPlaying);
    // The state turns the local time into low key, high key and ratio: 500 between keys 0 and 1000
    // gives a ratio of 0.5. It must be evaluated before its elements, since they read that
    // interval from it.
    state->_localTime = 500;
    state->evaluate();
    // An element is taken for a track but set up for a bone. Bone 2 is r_arm, and through the
    // reflected binding its track is 1, l_arm.
    kqBoneElement* e = kqAnimPools::takeElement(state, b->getSourceIndex(2));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->getMeta(), kqBoneElementKeyframed::getClassMetaSafe());
    e->setup(state, 2, b, 5);
    EXPECT_EQ(e->_translation.x, 2.0f) << "bind translation until evaluated";
    e->evaluate();
    // r_arm plays l_arm's track (x, 0, 0, w) mirrored in YZ: (x, -0, -0, w).
    EXPECT_NEAR(e->_quaternion.x, std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(e->_quaternion.w, std::cos(0.5f), 1e-5f);
    EXPECT_EQ(e->_reflectionType, kReflectPlaneYZ);
    EXPECT_EQ(e->_translation.y, 500.0f);

    // The generic element reads the source at the local time.
    kqAnimationState2Pool* plainPool = kqAnimPools::statePool();
    ASSERT_NE(plainPool, nullptr);
    // The generic element comes straight from its own pool, because taking one for this state
    // would give a keyframed element.
    kqBoneElementGeneric* g = kqAnimPools::genericElementPool()->allocate();
    ASSERT_NE(g, nullptr);
    // Bone 1 is l_arm and plays the r_arm track, whose angle of -0.25 gives x = sin(-0.125).
    g->setup(state, 1, b, 1);
    EXPECT_TRUE(g->_useTranslation);
    g->evaluate();
    EXPECT_NEAR(g->_quaternion.x, std::sin(-0.125f), 1e-5f);
    EXPECT_EQ(g->_translation.y, 500.0f);

    // The elements go back before the state they point to. Returning one clears its state pointer,
    // so nothing refers to the state when it is returned in its turn.
    EXPECT_TRUE(e->returnToPool());
    EXPECT_EQ(e->_priority, 5) << "the priority survives the reset";
    EXPECT_EQ(e->_animationState, nullptr);
    EXPECT_TRUE(g->returnToPool());
    EXPECT_TRUE(state->returnToPool());
    EXPECT_EQ(state->_animation, nullptr);
    // The reset lets go of what the state played; it never resets the animation itself.
    EXPECT_EQ(a->getKeyCount(), 2);
    EXPECT_EQ(a->_transformSourceList->size(), 3);
    EXPECT_EQ(s->getBoneCount(), 3);
    // Counts of 0 show that both objects went back to the pools they came from.
    EXPECT_EQ(kqAnimPools::keyframedStatePool()->getAllocatedCount(), 0u);
    EXPECT_EQ(kqAnimPools::keyframedElementPool()->getAllocatedCount(), 0u);
}

TEST_F(Animations, KeyframedElementsIgnoreIntervalsTheirSourceLacks)
{
    ASSERT_EQ(kqAnimPools::createPools(), kSuccess);
    kqSkeleton2* s = skeleton({"root", "arm"});
    auto* a = own(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
    const int32_t times[] = {0, 100, 200, 300, 400};
    ASSERT_EQ(a->setKeyTimes(times, 5), kSuccess);
    for (const char* name : {"root", "arm"})
    {
        Sg::kqTransformSequence2* src = source(name, {0, 100}, 1.0f); // two keys only
        a->_transformSourceList->append(src);
        src->release();
    }
    kqAnimationBinding2* b = a->getBinding(a->getBindingIndex(s, kReflectNone));
    kqAnimationState2* state = kqAnimPools::takeState(a);
    state->setup(a, kOverride, kNone, kPlaying);
    // The animation has five keys and its sources have two. Time 350 lies between keys 3 and 4,
    // which neither source holds, so the element cannot interpolate and keeps the identity
    // rotation from its setup.
    state->_localTime = 350;
    state->evaluate();
    kqBoneElement* e = kqAnimPools::takeElement(state, 1);
    e->setup(state, 1, b, 1);
    e->evaluate();
    EXPECT_EQ(e->_quaternion.x, 0.0f);
    EXPECT_EQ(e->_quaternion.w, 1.0f);
    e->returnToPool();
    state->returnToPool();
}

TEST_F(Animations, OmbrelStateDecodesAndItsElementsReadTheirTrack)
{
    // The settings are loaded before the pools are made. The context pool comes next, because the
    // state has to borrow a context from it when it is activated.
    ASSERT_TRUE(loadRegistry("ombrelPoolAutoExpand=\"true\""));
    ASSERT_EQ(kqAnimLibrary::createContextPool(), kSuccess);
    ASSERT_EQ(kqAnimPools::createPools(), kSuccess);
    const std::vector<uint8_t> stream = ombrelStream(2, 1.0f);
    auto* a = own(kqAnimation2RotSlpTxLrpClpEn::instantiateFromPool(nullptr));
    ASSERT_EQ(a->setOmbrelAnimationStream(stream.data(), uint32_t(stream.size())), kSuccess);
    nameTracks(a, {"root", "arm"}, 0b10);
    kqSkeleton2* s = skeleton({"root", "arm"});
    kqAnimationBinding2* b = a->getBinding(a->getBindingIndex(s, kReflectNone));
    ASSERT_NE(b, nullptr);

    // An Ombrel animation gets an Ombrel state, so the cast is checked against the class on the
    // next line before the state's own fields are used.
    auto* state = static_cast<kqAnimationState2Ombrel*>(kqAnimPools::takeState(a));
    ASSERT_EQ(state->getMeta(), kqAnimationState2Ombrel::getClassMetaSafe());
    state->setup(a, kOverride, kNone, kPlaying);
    // Borrows a decoding context that the state keeps until it is deactivated. A second activation
    // must not borrow another, or the first would never go back to its pool.
    state->activate();
    ASSERT_NE(state->_context, nullptr);
    PgAnimationContext* held = state->_context;
    state->activate();
    EXPECT_EQ(state->_context, held) << "a second activation keeps the one context";
    // One second is the end of the stream, where the tracks reach their last keys. Evaluating the
    // state decodes into the context, and the elements then read their tracks from there.
    state->_localTime = 1000;
    state->evaluate();

    // The kind of element follows the translation bits. Track 0 has none and gets the rotation
    // element; track 1 has its bit set and gets the one that reads translation too.
    kqBoneElement* rot = kqAnimPools::takeElement(state, 0);
    kqBoneElement* rotTx = kqAnimPools::takeElement(state, 1);
    ASSERT_EQ(rot->getMeta(), kqBoneElementRotEn::getClassMetaSafe());
    ASSERT_EQ(rotTx->getMeta(), kqBoneElementRotTxEn::getClassMetaSafe());
    rot->setup(state, 0, b, 1);
    rotTx->setup(state, 1, b, 1);
    rot->evaluate();
    rotTx->evaluate();
    EXPECT_NEAR(rot->_quaternion.z, std::sin(0.25f), 1e-3f);
    EXPECT_NEAR(rotTx->_quaternion.z, std::sin(0.5f), 1e-3f);
    EXPECT_NEAR(rotTx->_translation.y, 1.0f, 1e-3f);
    EXPECT_EQ(rot->_translation.y, 0.0f) << "rotation elements keep the bind translation";

    // A track index at or past the stream's bones reads nothing.
    auto* past = static_cast<kqBoneElementOmbrel*>(rot);
    // The stream has bones 0 and 1, so index 2 is the first one past the end. The rotation is set
    // to identity beforehand: a z of 0 afterwards shows that nothing was written.
    past->_boneId = 2;
    past->_quaternion = {0, 0, 0, 1};
    past->evaluate();
    EXPECT_EQ(past->_quaternion.z, 0.0f);

    // Once the state gives its context back, its elements stop reading it.
    state->deactivate();
    EXPECT_EQ(state->_context, nullptr);
    state->deactivate();
    rotTx->_quaternion = {0, 0, 0, 1};
    rotTx->evaluate();
    EXPECT_EQ(rotTx->_quaternion.z, 0.0f);
    // The stream has two bones, so the pool is looked up for 2. A use count of 0 confirms that the
    // context went back.
    const int32_t k = kqAnimLibrary::getContextPool()->findPool(2);
    EXPECT_EQ(kqAnimLibrary::getContextPool()->getInUseCount(k), 0);

    EXPECT_TRUE(rot->returnToPool());
    EXPECT_TRUE(rotTx->returnToPool());
    EXPECT_TRUE(state->returnToPool());
}

TEST_F(Animations, ConstantElementsHoldTheBindPoseAndTransitionsKeepTheirPoints)
{
    ASSERT_EQ(kqAnimPools::createPools(), kSuccess);
    kqSkeleton2* s = skeleton({"root", "arm"});
    auto* a = generic<kqAnimation2Generic>({"root", "arm"});
    kqAnimationBinding2* b = a->getBinding(a->getBindingIndex(s, kReflectNone));
    kqAnimationState2* state = kqAnimPools::takeState(a);
    state->setup(a, kOverride, kNone, kPlaying);
    kqBoneElementConstant* c = kqAnimPools::constantElementPool()->allocate();
    ASSERT_NE(c, nullptr);
    c->setup(state, 1, b, 1);
    c->evaluate();
    EXPECT_EQ(c->_quaternion.w, 1.0f);
    EXPECT_EQ(c->_translation.x, 1.0f);
    // The flag is set before setup, because setup chooses the pose. An additive element adds onto
    // another pose, so it starts from no translation, where the normal one starts from the bind
    // value x = 1.
    state->_additive = true;
    c->setup(state, 1, b, 1);
    EXPECT_EQ(c->_translation.x, 0.0f);
    EXPECT_TRUE(c->returnToPool());
    EXPECT_TRUE(state->returnToPool());

    auto* t = own(kqAnimationTransition::instantiateFromPool(nullptr));
    EXPECT_EQ(t->_defaultParameters, nullptr);
    auto* p = own(kqAnimationTransitionPoint2::instantiateFromPool(nullptr));
    p->_transitionTime = 100;
    // The same point stands in both places on purpose, so that references taken per entry are
    // counted twice and must be given back twice.
    kqAnimationTransitionPoint2* points[] = {p, p};
    ASSERT_EQ(t->set(a, points, 2, nullptr), kSuccess);
    EXPECT_EQ(t->getPointCount(), 2);
    // The stored count is held to the length of the array, so it still reads as 2 and index 2
    // gives null.
    t->_transitionPointCount = 50; // a count from a file past the array
    EXPECT_EQ(t->getPointCount(), 2);
    EXPECT_EQ(t->getPoint(2), nullptr);
    ASSERT_EQ(t->set(a, nullptr, 0, nullptr), kSuccess);
    EXPECT_EQ(t->getPointCount(), 0);
    // Setting an empty list lets go of the earlier points. A count of 1 is the test's own
    // reference, so both entries gave theirs back.
    EXPECT_EQ(p->getRefCount(), 1u);
}

TEST_F(Animations, FixedFullElementPoolsAnswerNull)
{
    // The fixed setting holds for element pools. State pools grow in spite of it, so the second
    // state below is not null although the initial capacity is 1.
    ASSERT_TRUE(loadRegistry("boneElementPoolsFixed=\"true\" boneElementGenericPoolInitialCapacity=\"2\" "
                             "animationStatePoolInitialCapacity=\"1\" storeUnconcatenatedAnimationResults=\"true\""));
    ASSERT_EQ(kqAnimPools::createPools(), kSuccess);
    auto* a = generic<kqAnimation2Generic>({"root"});
    kqAnimationState2* state = kqAnimPools::takeState(a);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(kqAnimPools::statePool()->_resetMode);
    EXPECT_FALSE(kqAnimPools::statePool()->_fixed) << "state pools grow";
    EXPECT_FALSE(kqAnimPools::genericElementPool()->_resetMode) << "elements reset themselves";
    EXPECT_TRUE(kqAnimPools::rotEnElementPool()->_fixed);
    EXPECT_EQ(kqAnimPools::genericElementPool()->getCapacity(), 2u);
    EXPECT_TRUE(kqAnimPools::storeUnconcatenated());
    kqAnimationState2* second = kqAnimPools::takeState(a);
    EXPECT_NE(second, nullptr);
    kqBoneElement* e[3] = {};
    // With a capacity of 2 the first two elements are given out and the third request answers
    // null. Callers of takeElement have to be ready for that.
    for (auto& x : e)
        x = kqAnimPools::takeElement(state, 0);
    EXPECT_NE(e[0], nullptr);
    EXPECT_NE(e[1], nullptr);
    EXPECT_EQ(e[2], nullptr) << "a fixed pool does not grow";
    EXPECT_TRUE(e[0]->returnToPool());
    // The element returned just before frees one place, and the next request succeeds without the
    // pool growing.
    EXPECT_NE(kqAnimPools::takeElement(state, 0), nullptr);
    // An element no pool owns is not given to one.
    auto* stray = own(kqBoneElementGeneric::instantiateFromPool(nullptr));
    EXPECT_FALSE(stray->returnToPool());
    EXPECT_TRUE(state->returnToPool());
    EXPECT_TRUE(second->returnToPool());
}

TEST_F(Animations, NewObjectsOwnTheirListsAndAbstractClassesMakeNone)
{
    auto* g = own(kqAnimation2Generic::instantiateFromPool(nullptr));
    EXPECT_NE(g->_bindingList, nullptr);
    EXPECT_NE(g->_transitionList, nullptr);
    EXPECT_NE(g->_transformSourceList, nullptr);
    auto* st = own(kqAnimationState2::instantiateFromPool(nullptr));
    EXPECT_TRUE(st->_new);
    // INT32_MIN marks a state that has not been given a time yet, as no real time is expected to
    // equal it.
    EXPECT_EQ(st->_localTime, INT32_MIN);
    ASSERT_NE(st->_boneIndexList, nullptr);
    EXPECT_EQ(st->_boneIndexList->size(), 0);
    auto* ks = own(kqAnimationState2Keyframed::instantiateFromPool(nullptr));
    // The high key starts at 1, next to a low key of 0, so a new state already names the first
    // interval.
    EXPECT_EQ(ks->_highKeyframeIndex, 1);
    auto* ge = own(kqBoneElementGeneric::instantiateFromPool(nullptr));
    EXPECT_EQ(ge->_context, 1);
    EXPECT_EQ(ge->_quaternion.w, 1.0f);
    auto* oe = own(kqBoneElementRotEn::instantiateFromPool(nullptr));
    EXPECT_EQ(oe->_boneId, -1);
    // Abstract classes have meta objects, so they can be named and inherited from, but creating an
    // instance through them answers null.
    for (Core::kqMetaObject* abstract :
         {kqAnimation2::getClassMetaSafe(), kqAnimation2Keyframed::getClassMetaSafe(),
          kqAnimation2Ombrel::getClassMetaSafe(), kqBoneElement::getClassMetaSafe(),
          kqBoneElementOmbrel::getClassMetaSafe()})
        EXPECT_EQ(Core::kqMetaObject::createInstance(abstract, nullptr), nullptr) << abstract->getName();
}

TEST_F(Animations, BaseStateCyclesFromFilesAreCut)
{
    // The links are a to b and back to a, c to itself, and d into the first cycle. They cover a
    // cycle of two, a cycle of one, and a chain that is not on a cycle.
    const std::string text = "<kqx>\n"
                             "<object refname=\"a\" type=\"kqAnimationState2\" root=\"true\">"
                             "<var name=\"_baseState\" ref=\"this.b\"/></object>\n"
                             "<object refname=\"b\" type=\"kqAnimationState2Keyframed\" root=\"true\">"
                             "<var name=\"_baseState\" ref=\"this.a\"/></object>\n"
                             "<object refname=\"c\" type=\"kqAnimationState2Ombrel\" root=\"true\">"
                             "<var name=\"_baseState\" ref=\"this.c\"/></object>\n"
                             "<object refname=\"d\" type=\"kqAnimationState2\" root=\"true\">"
                             "<var name=\"_baseState\" ref=\"this.a\"/></object>\n</kqx>\n";
    kqAnimRegisterMetaObjects(); // a file names classes the library has registered
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = true;
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/states.kqx", d), kSuccess);
    // The directory keeps the objects that were read, so the file can go before they are looked
    // at.
    file->release();
    ASSERT_EQ(d->getObjectCount(), 4);
    auto* a = static_cast<kqAnimationState2*>(d->getObject(0));
    auto* b = static_cast<kqAnimationState2*>(d->getObject(1));
    auto* c = static_cast<kqAnimationState2*>(d->getObject(2));
    // The variable e holds the object named d in the text, as d is already the directory here.
    auto* e = static_cast<kqAnimationState2*>(d->getObject(3));
    // Cutting either link breaks the cycle, and the test does not say which one it has to be.
    EXPECT_TRUE(!a->_baseState || !b->_baseState) << "the two-state cycle is cut";
    EXPECT_EQ(c->_baseState, nullptr);
    EXPECT_NE(e->_baseState, nullptr) << "a chain into a cycle is no cycle of its own";
    d->release();
}

} // namespace

namespace
{
// A reset of a holder lets go of the shared objects it points to and leaves them as they were
// (a reset by value would reset them too: the animation, the skeleton, the parameters).
TEST_F(Animations, AResetLetsGoOfSharedObjectsAndLeavesThemAlone)
{
    kqAnimRegisterMetaObjects();
    kqSkeleton2* s = skeleton({"root", "arm"});
    auto* a = own(kqAnimation2KeyframedClamp::instantiateFromPool(nullptr));
    // The priority, the transition duration and the two local times are set to values unlike each
    // other, so a change to a shared object would show in the checks at the end.
    a->_priority = 7;
    const int32_t times[] = {0, 100};
    ASSERT_EQ(a->setKeyTimes(times, 2), kSuccess);
    auto* parameters = own(kqAnimationTransitionParameters::instantiateFromPool(nullptr));
    parameters->_duration = 250;
    auto* base = own(kqAnimationState2Keyframed::instantiateFromPool(nullptr));
    base->_localTime = 40;

    auto* state = own(kqAnimationState2Keyframed::instantiateFromPool(nullptr));
    state->setup(a, 0, 0, 0);
    // The pointer fields are written directly and own a reference each. The reference is therefore
    // added by hand first; without it, the release inside reset would take away the fixture's.
    base->addRef();
    state->_baseState = base;
    auto* element = own(kqBoneElementKeyframed::instantiateFromPool(nullptr));
    state->addRef();
    element->_animationState = state;
    state->_localTime = 60;
    auto* binding = own(kqAnimationBinding2::instantiateFromPool(nullptr));
    ASSERT_EQ(binding->setSkeleton(s), kSuccess);
    auto* point = own(kqAnimationTransitionPoint2::instantiateFromPool(nullptr));
    parameters->addRef();
    point->_parameters = parameters;
    auto* transition = own(kqAnimationTransition::instantiateFromPool(nullptr));
    ASSERT_EQ(transition->set(a, &point, 1, parameters), kSuccess);

    // The element is reset first, while its state still holds the local time 60. Once the state
    // itself has been reset, that check would say nothing about the element.
    element->reset();
    EXPECT_EQ(element->_animationState, nullptr);
    EXPECT_EQ(state->_localTime, 60) << "the element's state is not reset";
    state->reset();
    EXPECT_EQ(state->_animation, nullptr);
    EXPECT_EQ(state->_baseState, nullptr);
    EXPECT_EQ(base->_localTime, 40);
    binding->reset();
    EXPECT_EQ(binding->_skeleton, nullptr);
    transition->reset();
    EXPECT_EQ(transition->_baseAnimation, nullptr);
    EXPECT_EQ(transition->_defaultParameters, nullptr);
    point->reset();
    EXPECT_EQ(point->_parameters, nullptr);
    // After all the resets the shared objects still have the values given above: priority 7, two
    // keys, two bones and a duration of 250.
    EXPECT_EQ(a->_priority, 7);
    EXPECT_EQ(a->getKeyCount(), 2);
    EXPECT_EQ(s->getBoneCount(), 2);
    EXPECT_EQ(parameters->_duration, 250);
}
} // namespace

namespace
{
// A tool reads Ombrel states and their elements without a context pool: they stay inactive,
// and nothing is reported (they activate when first played).
TEST_F(Animations, OmbrelElementsReadWithoutAContextPoolStayQuiet)
{
    // The element points to the state and the state to the animation, so reading the text links
    // all three. This is where an activation would be tried, and reported, if reading caused one.
    const std::string text = "<kqx>\n"
                             "<object refname=\"o\" type=\"kqAnimation2RotSlpTxLrpClpEn\" root=\"true\"/>\n"
                             "<object refname=\"s\" type=\"kqAnimationState2Ombrel\" root=\"true\">"
                             "<var name=\"_animation\" ref=\"this.o\"/></object>\n"
                             "<object refname=\"e\" type=\"kqBoneElementRotEn\" root=\"true\">"
                             "<var name=\"_animationState\" ref=\"this.s\"/></object>\n</kqx>\n";
    kqAnimRegisterMetaObjects();
    // The test rests on there being no context pool, which holds because the fixture releases it
    // after each test.
    ASSERT_EQ(kqAnimLibrary::getContextPool(), nullptr);
    Core::kqObjectDirectory* d = Core::kqObjectDirectory::instantiateFromPool();
    Core::kqKQXFile* file = Core::kqKQXFile::instantiateFromPool();
    file->_rootAllObjects = true;
    kqReportCapture::start();
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/ombrel.kqx", d), kSuccess);
    // The texts are copied before the capture stops, so they are still at hand for the check.
    const std::vector<std::string> said = kqReportCapture::texts();
    kqReportCapture::stop();
    file->release();
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(said.empty()) << said.front();
    auto* e = static_cast<kqBoneElementRotEn*>(d->getObjectOfType("kqBoneElementRotEn", 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->_context, nullptr);
    d->release();
}
} // namespace

namespace
{
// A keyframed element over a sequence gives what the sequence's own interpolation gives, and
// an interval that the time list or a channel list does not hold leaves its outputs alone.
TEST_F(Animations, KeyframedElementsAnswerAsTheirSequence)
{
    kqAnimRegisterMetaObjects();
    // All keys from source() have the same rotation. Key 1 is therefore replaced by another unit
    // quaternion, so that the ratio makes a difference.
    auto* seq = own(source("arm", {0, 100, 200}, 1.2f));
    (*seq->_quaternionList)[1] = Math::kqQuaternionf{0, 0.6f, 0, 0.8f};
    auto* state = own(kqAnimationState2Keyframed::instantiateFromPool(nullptr));
    auto* element = own(kqBoneElementKeyframed::instantiateFromPool(nullptr));
    state->addRef();
    element->_animationState = state;
    // The fixture owns one reference and the element's field another, and each is released by its
    // holder.
    seq->addRef();
    element->_transformSource = seq;
    struct Case { int32_t low, high; float t; bool translation; bool moves; };
    // The keys are 0, 1 and 2. An interval may start and end on the same key, but 2-3 reaches past
    // the last key and -1-0 before the first; those two must leave the outputs as they were.
    const Case cases[] = {
        {0, 1, 0.3f, true, true}, {1, 2, 0.75f, false, true}, {0, 0, 0.0f, true, true},
        {2, 3, 0.5f, true, false},  // past the time list
        {-1, 0, 0.5f, true, false}, // before it
    };
    for (const Case& c : cases)
    {
        // The element and the expected values start from the same unusual numbers. Where nothing
        // may move, the comparison is then with these, and with translation off it also shows that
        // v was not touched.
        const Math::kqQuaternionf q0{0.1f, 0.2f, 0.3f, 0.9f};
        const Math::kqVec3f v0{7, 8, 9};
        element->_quaternion = q0;
        element->_translation = v0;
        element->_useTranslation = c.translation;
        // The interval is written straight into the state, and the state is not evaluated. That
        // allows intervals that a lookup by time would not produce.
        state->_lowKeyframeIndex = c.low, state->_highKeyframeIndex = c.high, state->_keyframeRatio = c.t;
        element->evaluate();
        // Through the sources' virtual interface.
        Math::kqQuaternionf q = q0;
        Math::kqVec3f v = v0;
        if (c.moves)
        {
            Sg::kqTransformSource2Keyframed* k = seq;
            ASSERT_EQ(c.translation ? k->interpolateQuaternionAndTranslation(q, v, c.low, c.high, c.t)
                                    : k->interpolateQuaternion(q, c.low, c.high, c.t),
                      kSuccess);
        }
        EXPECT_EQ(element->_quaternion.x, q.x) << c.low; EXPECT_EQ(element->_quaternion.y, q.y) << c.low;
        EXPECT_EQ(element->_quaternion.w, q.w) << c.low;
        EXPECT_EQ(element->_translation.y, v.y) << c.low; EXPECT_EQ(element->_translation.z, v.z) << c.low;
    }
    // A channel list shorter than the keys fails the whole interpolation: nothing changes.
    ASSERT_EQ(seq->_translationList->setCount(2), kSuccess);
    element->_quaternion = {0, 0, 0, 1};
    element->_translation = {7, 8, 9};
    element->_useTranslation = true;
    state->_lowKeyframeIndex = 1, state->_highKeyframeIndex = 2, state->_keyframeRatio = 0.5f;
    element->evaluate();
    EXPECT_EQ(element->_quaternion.w, 1.0f);
    EXPECT_EQ(element->_translation.x, 7.0f);
    // Without translation the rotation alone is read, and it is there.
    element->_useTranslation = false;
    element->evaluate();
    EXPECT_NE(element->_quaternion.w, 1.0f);
    EXPECT_EQ(element->_translation.x, 7.0f);
}
} // namespace

namespace Vyx::Anim::Test
{
// A sequence class that adds nothing: elements reach it through the sources' virtual calls.
class kqPlainSequence : public Sg::kqTransformSequence2
{
    // What counts is that it is a different class from its base. Its data and results are the
    // same, so any difference in an element's output comes from the way the interpolation was
    // called.
    KQ_DECLARE_CLASS(kqPlainSequence, kqTransformSequence2)
};
KQ_IMPLEMENT_CLASS(kqPlainSequence)
KQ_NO_FIELDS(kqPlainSequence)
// A sequence class with interpolations of its own.
class kqFixedSequence : public Sg::kqTransformSequence2
{
    KQ_DECLARE_CLASS(kqFixedSequence, kqTransformSequence2)
public:
    // Answers the same rotation whatever the keys, interval or ratio, so a caller that went round
    // this override is noticed at once.
    Core::kqResult interpolateQuaternion(Math::kqQuaternionf& q, int32_t, int32_t, float) override
    {
        q = {0, 0, 1, 0};
        return kSuccess;
    }
    // Overridden as well, because elements that use translation call this one and the others call
    // the rotation alone.
    Core::kqResult interpolateQuaternionAndTranslation(Math::kqQuaternionf& q, Math::kqVec3f& v, int32_t, int32_t,
                                                       float) override
    {
        q = {0, 0, 1, 0};
        v = {5, 5, 5};
        return kSuccess;
    }
};
KQ_IMPLEMENT_CLASS(kqFixedSequence)
KQ_NO_FIELDS(kqFixedSequence)
} // namespace Vyx::Anim::Test

namespace
{
// Keys whose rotations turn by 0 to 200 degrees from one to the next (both signs of the dot,
// both sides of the linear cut-over), with optionally short or missing channel lists.
void fillSequence(Sg::kqTransformSequence2* s, int32_t keys, uint8_t translationMethod, uint8_t rotationMethod,
                  int32_t shortList)
{
    // The value of shortList picks the case: 0 fills both lists, 1 leaves out the last translation
    // key, 2 leaves out the last rotation key, and 3 does without rotation altogether. The
    // transforms are declared first, since the rotation list may be null when they do not include
    // it.
    s->setSupportedTransforms(uint32_t(Sg::KQ_MATH_TRANSFORM_TRANSLATION) |
                              (shortList == 3 ? 0u : uint32_t(Sg::KQ_MATH_TRANSFORM_QUATERNION_ROTATION)));
    // The methods are stored per channel: index 0 for translation and index 1 for rotation.
    s->_interpolation[0] = translationMethod;
    s->_interpolation[1] = rotationMethod;
    const float turns[] = {0.0f, 0.3f, 1.9f, 3.5f, 0.05f, 2.6f};
    float angle = 0.2f;
    for (int32_t i = 0; i < keys; ++i)
    {
        // The turns add up, giving angles of 0.2, 0.5, 2.4, 5.9, 5.95 and 8.55 for six keys. The
        // step of 3.5 gives a dot product of cos(1.75), about -0.18; the step of 0.05 gives nearly
        // 1, where the two rotations almost agree.
        angle += turns[i % 6];
        s->_timeList->append(100 * i);
        if (!(shortList == 1 && i == keys - 1))
            s->_translationList->append(Math::kqVec3f{float(i), 0.5f * float(i * i), -1.0f});
        // A null list is passed over, which is the case without rotation. The axis (0.6, 0, 0.8)
        // has length 1, so the quaternions below are unit ones.
        if (s->_quaternionList && !(shortList == 2 && i == keys - 1))
            s->_quaternionList->append(
                Math::kqQuaternionf{0.6f * std::sin(angle / 2), 0, 0.8f * std::sin(angle / 2), std::cos(angle / 2)});
    }
}

// An exact sequence (called directly) and a subclass that adds nothing (called through the
// virtual interface) give the same element outputs, bit for bit, for every channel method,
// key count, interval and channel list length; a failed interpolation changes nothing.
TEST_F(Animations, KeyframedElementsGiveTheSameOverBothPaths)
{
    kqAnimRegisterMetaObjects();
    auto* state = own(kqAnimationState2Keyframed::instantiateFromPool(nullptr));
    // The methods run on to 9 and 200, so the two paths must also agree on values far from the
    // small ones.
    const uint8_t translationMethods[] = {0, 1, 2, 9};
    const uint8_t rotationMethods[] = {0, 1, 2, 3, 200};
    const float ratios[] = {0.0f, 0.37f, 1.0f};
    int32_t moved = 0, kept = 0;
    // The sweep covers 320 combinations of key count, methods and list length. The intervals per
    // key count number 4, 9, 16 and 64; with three ratios and translation on or off, that makes
    // 44640 comparisons of each output.
    for (int32_t keys : {0, 1, 2, 6})
        for (uint8_t tm : translationMethods)
            for (uint8_t rm : rotationMethods)
                for (int32_t shortList : {0, 1, 2, 3})
                {
                    auto* exact = Sg::kqTransformSequence2::instantiateFromPool(nullptr);
                    auto* plain = Anim::Test::kqPlainSequence::instantiateFromPool(nullptr);
                    ASSERT_NE(plain, nullptr);
                    fillSequence(exact, keys, tm, rm, shortList);
                    fillSequence(plain, keys, tm, rm, shortList);
                    kqBoneElementKeyframed* elements[2];
                    Sg::kqTransformSource2* sources[2] = {exact, plain};
                    for (int e = 0; e < 2; ++e)
                    {
                        elements[e] = own(kqBoneElementKeyframed::instantiateFromPool(nullptr));
                        // Each element gives back a reference to the state when it goes, so one is
                        // added for each. The same state serves both elements, which gives them
                        // exactly the same interval and ratio.
                        state->addRef();
                        elements[e]->_animationState = state;
                        elements[e]->_transformSource = sources[e]; // takes the instantiation's reference
                    }
                    // Both ends run from -1 to the key count, one step outside the valid keys on
                    // either side, and low may be above high.
                    for (int32_t low = -1; low <= keys; ++low)
                        for (int32_t high = -1; high <= keys; ++high)
                            for (float t : ratios)
                                for (bool translation : {true, false})
                                {
                                    state->_lowKeyframeIndex = low, state->_highKeyframeIndex = high;
                                    state->_keyframeRatio = t;
                                    for (kqBoneElementKeyframed* e : elements)
                                    {
                                        // The outputs are set again before every evaluation. A
                                        // failed interpolation leaves them alone, so otherwise the
                                        // result of the previous round would be taken for this
                                        // one.
                                        e->_quaternion = {0.1f, 0.2f, 0.3f, 0.9f};
                                        e->_translation = {7, 8, 9};
                                        e->_useTranslation = translation;
                                        // Intervals on a single key are mirrored as well, so the
                                        // reflection step is compared too without another loop.
                                        e->_reflectionType = low == high ? kReflectPlaneXZ : kReflectNone;
                                        e->evaluate();
                                    }
                                    // Sixteen bytes are the four floats of the quaternion.
                                    // Comparing bytes is stricter than ==, as it tells 0 from -0,
                                    // and it accepts a NaN that is the same on both sides.
                                    EXPECT_EQ(std::memcmp(&elements[0]->_quaternion, &elements[1]->_quaternion, 16), 0)
                                        << keys << " keys, methods " << int(tm) << " " << int(rm) << ", list " << shortList
                                        << ", keys " << low << "-" << high << " at " << t;
                                    EXPECT_EQ(std::memcmp(&elements[0]->_translation, &elements[1]->_translation, 12), 0)
                                        << keys << " keys, methods " << int(tm) << " " << int(rm) << ", list " << shortList
                                        << ", keys " << low << "-" << high << " at " << t;
                                    (elements[0]->_translation.x == 7.0f && elements[0]->_quaternion.w == 0.9f ? kept : moved)++;
                                }
                }
    // Outputs still at x = 7 and w = 0.9 count as kept, others as moved. Requiring many of both
    // guards against a sweep in which the paths agree only because neither does anything.
    EXPECT_GT(moved, 1000);
    EXPECT_GT(kept, 1000);
}

// A subclass of the sequence keeps its own interpolation: the direct call is for the exact
// class alone.
TEST_F(Animations, KeyframedElementsCallASubclassThroughItsInterface)
{
    kqAnimRegisterMetaObjects();
    auto* state = own(kqAnimationState2Keyframed::instantiateFromPool(nullptr));
    auto* element = own(kqBoneElementKeyframed::instantiateFromPool(nullptr));
    auto* seq = Anim::Test::kqFixedSequence::instantiateFromPool(nullptr);
    ASSERT_NE(seq, nullptr);
    // Three full keys make interval 0-1 valid. The z values of those keys are about 0.08 and 0.20,
    // so a z of 1 can come only from the subclass's own answer.
    fillSequence(seq, 3, 1, 3, 0);
    state->addRef();
    element->_animationState = state;
    // The field takes over the reference from the instantiation, so the sequence is not handed to
    // the fixture as well.
    element->_transformSource = seq;
    state->_lowKeyframeIndex = 0, state->_highKeyframeIndex = 1, state->_keyframeRatio = 0.5f;
    // Goes through both overrides. With translation the element shows the 5 given by the subclass;
    // without it the x of 1 set beforehand must remain.
    for (bool translation : {true, false})
    {
        element->_quaternion = {0, 0, 0, 1};
        element->_translation = {1, 2, 3};
        element->_useTranslation = translation;
        element->evaluate();
        EXPECT_EQ(element->_quaternion.z, 1.0f) << translation;
        EXPECT_EQ(element->_translation.x, translation ? 5.0f : 1.0f);
    }
}
} // namespace
