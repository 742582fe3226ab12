// Named transform sources with integer times, the key searches, channels by name and the
// legacy sequence's read-time duration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/containers/kqFieldMemory.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/math/volume/kqVolume.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/transform/kqTransformSource2.h"
#include "engine/sg/tests/support/support_traversal_test.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace Vyx::Sg
{
// A source keeping its key times in a memory field, as some stored classes do.
class kqTestArrayKeys : public Core::kqObject
{
    // The class derives from the plain object base and not from a transform source, so the channel
    // lookup has to work from the registered fields alone.
    KQ_DECLARE_CLASS(kqTestArrayKeys, Core::kqObject)
public:
    Core::kqMemoryRefValue _timeArray;
};
KQ_IMPLEMENT_CLASS(kqTestArrayKeys)
KQ_FIELDS(kqTestArrayKeys)
{
    // The field name and element kind both matter: channel "time" is looked up as _timeArray, and
    // the integer elements decide that the lookup builds an integer list.
    KQ_FIELD(_timeArray).elements<Core::kqIntMetaField>();
}

// A keyframed source over array fields whose translation is always (7, 0, 0).
class kqTestArraySource : public kqTransformSource2Keyframed
{
    KQ_DECLARE_CLASS(kqTestArraySource, kqTransformSource2Keyframed)
public:
    // Time and hint are ignored. A fixed x of 7 marks a key that insertKeyframe sampled through
    // this method, as the test's stored keys hold 1 and 2.
    Core::kqResult getTranslation(Math::kqVec3f& out, int32_t, int32_t&) override
    {
        out = {7.0f, 0.0f, 0.0f};
        return Core::kSuccess;
    }
    Core::kqMemoryRefValue _timeArray;
    Core::kqMemoryRefValue _translationArray;
};
KQ_IMPLEMENT_CLASS(kqTestArraySource)
KQ_FIELDS(kqTestArraySource)
{
    // Insertion finds the arrays through these entries. The element kinds give the size of one
    // key, 4 bytes for a time and three floats for a translation, by which the blocks grow.
    KQ_FIELD(_timeArray).elements<Core::kqIntMetaField>();
    KQ_FIELD(_translationArray).elements<Math::kqVec3fMetaField>();
}
} // namespace Vyx::Sg

namespace
{

class Source2 : public Vyx::Sg::Test::SgTest
{
protected:
    // Keys at the given times, translation x = the key's time.
    kqTransformSequence2* sequence(std::initializer_list<int32_t> times, int32_t duration,
                                   Utils::KQ_UTILS_PLAY_MODE mode)
    {
        kqTransformSequence2* s = own(kqTransformSequence2::instantiateFromPool(nullptr));
        // The supported transforms decide which channel lists exist, so they are set before
        // anything is appended. A sequence that does not support translation has a null
        // _translationList.
        s->setSupportedTransforms(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
        for (int32_t t : times)
        {
            // The lists run in parallel, with entry i of each belonging to key i, so every time
            // gets one entry in every supported channel.
            s->_timeList->append(t);
            s->_translationList->append(Math::kqVec3f{float(t), 0.0f, 0.0f});
            s->_quaternionList->append(Math::kqQuaternionf{0.0f, 0.0f, 0.0f, 1.0f});
        }
        s->_duration = duration;
        s->_playMode = mode;
        return s;
    }
    static float xAt(kqTransformSequence2* s, int32_t time, Core::kqResult expect = Core::kSuccess)
    {
        // The output starts at -1, a value no key here holds, so a caller can tell an untouched
        // output from a sampled 0. The result code is checked separately, because a call can
        // succeed and still write nothing.
        Math::kqVec3f v{-1.0f, -1.0f, -1.0f};
        int32_t hint = 1;
        EXPECT_EQ(s->getTranslation(v, time, hint), expect) << time;
        return v.x;
    }
};

TEST_F(Source2, DefaultsAndBaseLayers)
{
    kqTransformSequence2* s = own(kqTransformSequence2::instantiateFromPool(nullptr));
    // Slot 0 belongs to the translation; UnknownTranslationMethodLeavesTheOutput changes it to
    // reach an unknown method.
    const uint8_t methods[5] = {1, 3, 1, 1, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s->_interpolation[i], methods[i]) << i;
    EXPECT_EQ(s->_duration, -1);
    EXPECT_EQ(s->getSupportedTransforms(), 0u);
    EXPECT_EQ(s->getLastKeyTime(), -1);
    // These four classes are abstract, so creating one through its meta object has to answer null
    // and not an object.
    for (Core::kqMetaObject* abstract :
         {kqTransformSource::getClassMetaSafe(), kqTransformSource2::getClassMetaSafe(),
          kqTransformSource2Keyframed::getClassMetaSafe(), kqTransformSourceParameters::getClassMetaSafe()})
        EXPECT_EQ(Core::kqMetaObject::createInstance(abstract, nullptr), nullptr) << abstract->getName();
    Math::kqMatrix44f m;
    int32_t hint = 1;
    // With no supported transforms there is nothing to build a matrix from, and the call reports a
    // failure instead of an identity.
    EXPECT_EQ(s->getMatrix(m, 0, hint), Core::kFailure);
    float e[3];
    EXPECT_EQ(s->getEulerRotation(e, 0, hint), Core::kFailure);
}

struct PlayCase
{
    // Times are integers here. The legacy sequence tests have a struct of the same name with times
    // in seconds; the unnamed namespaces keep the two types apart when both files are linked into
    // one program.
    Utils::KQ_UTILS_PLAY_MODE mode;
    int32_t duration;
    int32_t at;
    float x;
};

TEST(Source2Helper, RecordIsZeroFilledAndDestructLeavesIt)
{
    // One byte more than the record is kept as a guard. The 0xAB fill shows both a byte the
    // constructor missed and a write past the record's end.
    unsigned char bytes[kTS2HelperRecordSize + 1];
    std::memset(bytes, 0xAB, sizeof(bytes));
    kqTS2HelperRecordConstruct(bytes);
    for (size_t i = 0; i < kTS2HelperRecordSize; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[kTS2HelperRecordSize], 0xAB) << "only the record";
    // A non-zero byte is planted after construction, so a destructor that cleared the record would
    // be noticed.
    bytes[3] = 7;
    kqTS2HelperRecordDestruct(bytes);
    EXPECT_EQ(bytes[3], 7);
}

TEST_F(Source2, PlayModes)
{
    // Each key's x equals its time, so x reads as the time actually sampled. REPEAT takes 25 - 20
    // = 5. BOUNCE is in its second, backward cycle: 20 - 5 = 15. LOOP closes the gap from the last
    // key to the duration by blending back to key 0: 25 is halfway from 20 to 30, so x is halfway
    // from 20 to 0. A time before the first key gives that key even in REPEAT.
    const PlayCase cases[] = {
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 20, 25, 5.0f},
        {Utils::KQ_UTILS_PLAY_MODE_BOUNCE, 20, 25, 15.0f},
        {Utils::KQ_UTILS_PLAY_MODE_CLAMP, 20, 50, 20.0f},
        {Utils::KQ_UTILS_PLAY_MODE_MANUAL, 20, 50, 0.0f},
        {Utils::KQ_UTILS_PLAY_MODE_LOOP, 30, 25, 10.0f}, // key 20 towards key 0 at 0.5
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 20, -5, 0.0f},
        // No cycle: REPEAT divided by zero (an integer trap); the last key holds.
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 0, 25, 20.0f},
        {Utils::KQ_UTILS_PLAY_MODE_BOUNCE, -1, 25, 20.0f},
        {Utils::KQ_UTILS_PLAY_MODE_LOOP, 0, 25, 20.0f},
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 0, 15, 15.0f},
    };
    for (const PlayCase& c : cases)
    {
        kqTransformSequence2* s = sequence({0, 10, 20}, c.duration, c.mode);
        EXPECT_NEAR(xAt(s, c.at), c.x, 1e-4f) << "mode " << c.mode << " duration " << c.duration << " at " << c.at;
    }
}

TEST_F(Source2, UnknownTranslationMethodLeavesTheOutput)
{
    kqTransformSequence2* s = sequence({0, 10, 20}, 20, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    // The call still reports success, which xAt expects by default; only the untouched -1 shows
    // that no method ran.
    s->_interpolation[0] = 2;
    EXPECT_EQ(xAt(s, 5), -1.0f);
}

TEST_F(Source2, FewKeysAndShortLists)
{
    kqTransformSequence2* none = sequence({}, 20, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    EXPECT_EQ(xAt(none, 5, Core::kFailure), -1.0f) << "no keys fail, output unchanged";
    kqTransformSequence2* one = sequence({7}, 20, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    EXPECT_EQ(xAt(one, 500), 7.0f) << "one key is its value";
    kqTransformSequence2* shortList = sequence({0, 10, 20}, 20, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // Only the entries for times 0 and 10 remain, while the time list still has three. Time 15
    // needs keys 1 and 2 and fails, but time 5 needs keys 0 and 1 and still blends to 5.
    shortList->_translationList->setCount(2);
    EXPECT_EQ(xAt(shortList, 15, Core::kFailure), -1.0f) << "a list without the keys fails";
    EXPECT_NEAR(xAt(shortList, 5), 5.0f, 1e-4f);
    kqTransformSequence2* bare = sequence({0, 10}, 20, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // Taking the translation away drops its list, so the sampler has to cope with a null list and
    // not only with a short one.
    bare->setSupportedTransforms(KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
    EXPECT_EQ(bare->_translationList, nullptr);
    EXPECT_EQ(xAt(bare, 5, Core::kFailure), -1.0f);
}

TEST_F(Source2, KeySearches)
{
    const int32_t keys[] = {0, 10, 20, 30};
    // The hint is the upper key to start from and may hold anything on entry. From each of these
    // starts, time 25 ends between keys 2 and 3 at (25 - 20) / 10 = 0.5, and the hint comes back
    // as the upper key.
    for (int32_t start : {-3, 0, 1, 3, 4, 1000})
    {
        int32_t lower = -9, hint = start;
        EXPECT_FLOAT_EQ(kqIntegerKeySearch(keys, 4, 25, lower, hint), 0.5f) << start;
        EXPECT_EQ(lower, 2);
        EXPECT_EQ(hint, 3);
    }
    int32_t lower, hint = 2;
    // The clamped search pins the fraction to 0 before the first key and to 1 after the last, but
    // still returns a real pair of keys: 0 and 1, then 2 and 3. Callers can read both keys in
    // either case.
    EXPECT_EQ(kqIntegerKeySearchClamped(keys, 4, -5, lower, hint), 0.0f);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(hint, 1);
    EXPECT_EQ(kqIntegerKeySearchClamped(keys, 4, 99, lower, hint), 1.0f);
    EXPECT_EQ(lower, 2);
    EXPECT_EQ(hint, 3);
    // Fewer than two keys make no interval. Both indices come back as 0, whatever the hint was.
    for (int32_t n : {0, 1})
    {
        hint = 5;
        EXPECT_EQ(kqIntegerKeySearch(keys, n, 5, lower, hint), 0.0f) << n;
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(hint, 0);
    }
    // The starting hint selects the pair of equal times, whose length is 0. The fraction has to be
    // 0 there, not the result of a division by that length.
    const int32_t equal[] = {0, 10, 10, 20};
    hint = 2;
    EXPECT_EQ(kqIntegerKeySearch(equal, 4, 10, lower, hint), 0.0f);
}

TEST_F(Source2, KeyIntervalAfterTheLastKeyDoesNotBlendToKeyZero)
{
    // Time 25 lies past the last key but inside the cycle. getKeyInterval holds the last pair at
    // 1, whereas getTranslation in PlayModes blends towards key 0 for the same keys and time. A
    // caller of getKeyInterval does not get the loop's closing blend.
    kqTransformSequence2* s = sequence({0, 10, 20}, 30, Utils::KQ_UTILS_PLAY_MODE_LOOP);
    int32_t lower, hint = 1;
    EXPECT_EQ(s->getKeyInterval(25, lower, hint), 1.0f);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(hint, 2);
    EXPECT_FLOAT_EQ(s->getKeyInterval(35, lower, hint), 0.5f) << "wrapped to 5";
    EXPECT_EQ(lower, 0);
    s->_duration = 0;
    EXPECT_EQ(s->getKeyInterval(100, lower, hint), 1.0f) << "no cycle: no division";
}

TEST_F(Source2, InsertKeyframe)
{
    kqTransformSequence2* s = sequence({0, 10, 20}, 20, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    EXPECT_EQ(s->insertKeyframe(10), Core::kSuccess);
    EXPECT_EQ(s->getKeyCount(), 3) << "an existing time changes nothing";
    // The new key goes between 10 and 20, at index 2, and its translation is sampled from the
    // neighbours before the lists grow: halfway from 10 to 20 is 15.
    EXPECT_EQ(s->insertKeyframe(15), Core::kSuccess);
    ASSERT_EQ(s->getKeyCount(), 4);
    EXPECT_EQ(s->getKeyTime(2), 15);
    EXPECT_NEAR((*s->_translationList)[2].x, 15.0f, 1e-4f);
    // The bit is put straight into the mask. Insertion refuses a sequence that supports Euler
    // rotation, and that refusal is the failure expected next.
    s->_supportedTransforms |= KQ_MATH_TRANSFORM_EULER_ROTATION;
    EXPECT_EQ(s->insertKeyframe(5), Core::kFailure);
}

TEST_F(Source2, ChannelsByName)
{
    kqTransformSequence2* s = sequence({0, 10}, 20, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    s->setSupportedTransforms(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION |
                              KQ_MATH_TRANSFORM_SCALE);
    // The variable has to start as null, because each call first releases the list it finds there.
    // A false return means that no new list was made: the result is then either the object's own
    // list or null.
    Core::kqObject* list = nullptr;
    EXPECT_FALSE(kqGetKeyframeChannelList(list, s, "scale"));
    EXPECT_EQ(list, s->_scaleList) << "the object's own list";
    EXPECT_FALSE(kqGetKeyframeChannelList(list, s, "colour"));
    EXPECT_EQ(list, nullptr) << "no such channel; the list held before is released";
    const std::string longName(200, 'x');
    EXPECT_FALSE(kqGetKeyframeChannelList(list, s, longName.c_str())) << "a name past the buffer is refused";
    EXPECT_EQ(list, nullptr);
    // An array field: the spatial tree's node records are one such class in the catalogue
    // ("_data" of a memory kind); a channel list needs "_<name>Array", which no built class
    // has yet, so only the refusal of a plain field is checked here.
    EXPECT_FALSE(kqGetKeyframeChannelList(list, s, "centerOfRotation"));
    EXPECT_EQ(list, nullptr);
}

TEST_F(Source2, KeyframeFromMatrixStoresTheRawDiagonal)
{
    kqTransformSequence2* s = sequence({0}, 20, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // The lists are given one entry each by hand, so that key 0 exists in both channels when the
    // matrix is stored.
    s->setSupportedTransforms(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_SCALE);
    s->_translationList->setCount(1);
    s->_scaleList->setCount(1);
    Math::kqMatrix44f m;
    // A turn of 0.5 about z leaves cos 0.5, about 0.878, as the first diagonal element. That
    // number is stored as the x scale although the matrix does not scale at all; z stays 1.
    // Matrices with a rotation therefore do not come back from these keys as they went in.
    m.makeRotation(0.0f, 0.0f, 0.5f);
    m.m[12] = 4.0f;
    s->setKeyframeFromMatrix(m, 0);
    EXPECT_EQ((*s->_translationList)[0].x, 4.0f);
    EXPECT_EQ((*s->_scaleList)[0].x, m.m[0]);
    EXPECT_EQ((*s->_scaleList)[0].z, 1.0f);
    s->setKeyframeFromMatrix(m, 3); // no key 3: nothing written
}

TEST_F(Source2, LegacyDurationAfterReading)
{
    kqTransformSequence1_5* s = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    s->finishRead();
    EXPECT_EQ(s->_animationDuration, 0);
    kqTransformSequence1_5* keyed = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    // A duration still at its default is derived from the keys: last time minus first, 400 - 100 =
    // 300. Without keys it becomes 0. One that is already set, like the 250 below, is kept.
    keyed->_timeListLong->append(100);
    keyed->_timeListLong->append(400);
    keyed->finishRead();
    EXPECT_EQ(keyed->_animationDuration, 300);
    keyed->_animationDuration = 250;
    keyed->finishRead();
    EXPECT_EQ(keyed->_animationDuration, 250);
    keyed->removeScaleChannel();
    EXPECT_EQ(keyed->_scaleList, nullptr);
    // Resizing the keys has to leave a removed channel removed and not create its list again.
    EXPECT_TRUE(keyed->setKeyframeCount(3));
    EXPECT_EQ(keyed->_scaleList, nullptr);
    // The Euler setter does not turn its angles into a quaternion key, so w reads back as 0.
    keyed->setEulerRotation(0, Math::kqVec3f{1, 2, 3});
    EXPECT_EQ(keyed->getQuaternion(0).w, 0.0f);
}

TEST_F(Source2, VolumeOverEveryKeyPose)
{
    Math::kqAABox* box = Math::kqAABox::instantiateFromPool(nullptr);
    ASSERT_NE(box, nullptr);
    own(box);
    // The box is emptied before it is extended, so it covers the unit cube and nothing else.
    box->empty();
    box->extendByVec(Math::kqVec3f{0, 0, 0});
    box->extendByVec(Math::kqVec3f{1, 1, 1});
    kqTransformSequence2* other = sequence({0}, 1, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // Only the legacy sequence class can be walked key by key here; a different kind of source is
    // refused with false.
    EXPECT_FALSE(kqExtendVolumeBySequence(box, other));
    kqTransformSequence1_5* seq = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    seq->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION);
    ASSERT_TRUE(seq->setKeyframeCount(2));
    // Key 0 is left at the origin. The unit cube then covers 0 to 1 at key 0 and 10 to 11 at key
    // 1, so the union has its centre at 5.5 in x and keeps 0.5 in y.
    seq->setTranslation(1, Math::kqVec3f{10, 0, 0});
    EXPECT_TRUE(kqExtendVolumeBySequence(box, seq));
    Math::kqVec3f c;
    box->getCenter(c);
    EXPECT_NEAR(c.x, 5.5f, 1e-5f) << "from 0 to 11 in x";
    EXPECT_NEAR(c.y, 0.5f, 1e-5f);
}

TEST_F(Source2, ChannelFromAnArrayField)
{
    kqTestArrayKeys* keys = own(kqTestArrayKeys::instantiateFromPool(nullptr));
    // Field memory is sized in bytes, not in elements, and has to be sized before the copy below
    // writes into its block.
    ASSERT_TRUE(Core::kqFieldMemoryResize(keys->_timeArray, 3 * sizeof(int32_t)));
    const int32_t times[3] = {5, 10, 40};
    std::memcpy(keys->_timeArray._block, times, sizeof times);
    Core::kqObject* list = nullptr;
    // A true return means the list was built for this call and belongs to the caller, hence the
    // release() further down. For an object that already has such a list the result is false and
    // nothing is to be released.
    ASSERT_TRUE(kqGetKeyframeChannelList(list, keys, "time")) << "a new list";
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getMeta(), Core::kqIntList::getClassMetaSafe());
    auto* ints = static_cast<Core::kqIntList*>(list);
    ASSERT_EQ(ints->getCount(), 3);
    EXPECT_EQ((*ints)[2], 40);
    list->release();
    list = nullptr;
    EXPECT_FALSE(kqGetKeyframeChannelList(list, keys, "translation"));
}

TEST_F(Source2, GenericInsertWritesTheArraysBack)
{
    kqTestArraySource* s = own(kqTestArraySource::instantiateFromPool(nullptr));
    // Only the time array gets this first key into account here; both arrays are then resized and
    // overwritten with two known keys.
    EXPECT_EQ(s->insertKeyframe(3), Core::kSuccess) << "an empty time array takes the first key";
    const int32_t times[2] = {10, 20};
    ASSERT_TRUE(Core::kqFieldMemoryResize(s->_timeArray, sizeof times));
    std::memcpy(s->_timeArray._block, times, sizeof times);
    const Math::kqVec3f moves[2] = {{1, 0, 0}, {2, 0, 0}};
    ASSERT_TRUE(Core::kqFieldMemoryResize(s->_translationArray, sizeof moves));
    std::memcpy(s->_translationArray._block, moves, sizeof moves);
    EXPECT_EQ(s->insertKeyframe(20), Core::kSuccess);
    EXPECT_EQ(s->_timeArray._size, sizeof times) << "an existing time changes nothing";
    // Time 15 goes to index 1 in both arrays. Its translation is the 7 from getTranslation, and
    // the old second key, x = 2, moves up to index 2.
    EXPECT_EQ(s->insertKeyframe(15), Core::kSuccess);
    ASSERT_EQ(s->_timeArray._size, 3 * sizeof(int32_t));
    EXPECT_EQ(static_cast<const int32_t*>(s->_timeArray._block)[1], 15);
    ASSERT_EQ(s->_translationArray._size, 3 * sizeof(Math::kqVec3f));
    EXPECT_EQ(static_cast<const Math::kqVec3f*>(s->_translationArray._block)[1].x, 7.0f);
    EXPECT_EQ(static_cast<const Math::kqVec3f*>(s->_translationArray._block)[2].x, 2.0f);
    kqTransformSequence2* noTimes = own(kqTransformSequence2::instantiateFromPool(nullptr));
    // The qualified name switches off virtual dispatch, so the generic base version runs on a
    // sequence that keeps its times in a list and not in an array field.
    EXPECT_EQ(noTimes->kqTransformSource2Keyframed::insertKeyframe(5), Core::kSuccess) << "its own time list";
}

} // namespace
