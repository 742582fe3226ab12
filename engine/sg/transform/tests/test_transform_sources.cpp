// Legacy keyframe sequences and the flat source: play modes, intervals, layouts, and keys
// that do not fit their lists or their times.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/transform/kqTransformSequence.h"
#include "engine/sg/tests/support/support_traversal_test.h"
#include "engine/sg/traversal/kqTraversalVector.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// The legacy sequence counts time in 64-bit nanoseconds, while the flat source takes float
// seconds. The helpers below convert, so the tests can speak of seconds throughout.
constexpr int64_t kSecond = 1000000000;

class Sources : public Vyx::Sg::Test::SgTest
{
protected:
    // Three keys a second apart (x = 0, 10, 20), kept as the spacing alone, clamped at 2 s.
    kqTransformSequence1_5* evenlySpaced()
    {
        kqTransformSequence1_5* s = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
        s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
        // The key count is set first and sizes the channel lists. The time list is cut down to one
        // entry only after that, so three keys remain in the channels beside a single time.
        EXPECT_TRUE(s->setKeyframeCount(3));
        for (int32_t k = 0; k < 3; ++k)
        {
            s->setTranslation(k, Math::kqVec3f{10.0f * float(k), 0.0f, 0.0f});
            s->setQuaternion(k, Math::kqQuaternionf{0.0f, 0.0f, 0.0f, 1.0f});
        }
        s->_timeListLong->setCount(1);
        s->setTimeAsLong(0, kSecond); // the spacing
        // This flag makes entry 0 of the time list a spacing instead of the first key's time; key
        // k then lies at k x 1 s, and the duration of 2 s ends exactly on key 2.
        s->setUniformTimeState(true);
        s->setDuration(2 * kSecond);
        s->_playMode = Utils::KQ_UTILS_PLAY_MODE_CLAMP;
        return s;
    }
    // Keys at the given seconds, translation x = 10 x the key index, translation only.
    kqTransformSequence1_5* sequence(std::initializer_list<double> seconds, double duration,
                                     Utils::KQ_UTILS_PLAY_MODE mode)
    {
        kqTransformSequence1_5* s = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
        s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION);
        // The count has to be set before the loop, since the setters below write to keys that must
        // already exist.
        EXPECT_TRUE(s->setKeyframeCount(int32_t(seconds.size())));
        int32_t k = 0;
        for (double t : seconds)
        {
            s->setTimeAsLong(k, int64_t(t * double(kSecond)));
            s->setTranslation(k, Math::kqVec3f{10.0f * float(k), 0.0f, 0.0f});
            ++k;
        }
        s->setDuration(int64_t(duration * double(kSecond)));
        s->_playMode = mode;
        return s;
    }
    static float xAt(kqTransformSource* s, double seconds, int32_t* hint = nullptr)
    {
        Math::kqMatrix44f m;
        // This local hides the fixture's own() helper within the function. When no hint is passed
        // it serves as a fresh one; otherwise the conditional hands over the caller's variable
        // itself, so the updated hint can be checked afterwards.
        int32_t own = 1;
        EXPECT_EQ(s->getMatrix(m, int64_t(seconds * double(kSecond)), hint ? *hint : own, nullptr), 1);
        return m.m[12];
    }
    // A flat source with translation x = 10 x key at the given times.
    kqTransformSource3* flat(std::initializer_list<float> times, float duration, Utils::KQ_UTILS_PLAY_MODE mode)
    {
        kqTransformSource3* s = own(kqTransformSource3::instantiateFromPool(nullptr));
        // The channels fix the stride, so they are chosen before resize() lays out the keys. The
        // pointer from getTranslation leads into that data and is fetched anew for each key.
        s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION);
        EXPECT_TRUE(s->resize(int32_t(times.size())));
        int32_t k = 0;
        for (float t : times)
        {
            s->setTime(k, t);
            s->getTranslation(k)[0] = 10.0f * float(k);
            ++k;
        }
        s->_duration = duration;
        s->_playMode = mode;
        return s;
    }
    static float flatX(const kqTransformSource3* s, float seconds)
    {
        Math::kqMatrix44f m;
        EXPECT_EQ(s->getMatrix(m, seconds), 1);
        return m.m[12];
    }
};

TEST_F(Sources, SequenceDefaultsAndClass)
{
    // The caller receives a reference from createInstance and gives it back below with release().
    Core::kqObject* made = Core::kqMetaObject::createInstance(kqTransformSequence::getClassMetaSafe(), nullptr);
    ASSERT_NE(made, nullptr) << "the abstract sequence makes its concrete form";
    EXPECT_EQ(made->getMeta(), kqTransformSequence1_5::getClassMetaSafe());
    made->release();
    kqTransformSequence1_5* s = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    EXPECT_EQ(s->_drivenChannels, 11);
    EXPECT_EQ(s->_interpolationMethod[0], Math::KQ_MATH_INTERPOLATION_LINEAR);
    EXPECT_EQ(s->_interpolationMethod[1], Math::KQ_MATH_INTERPOLATION_SLERP);
    EXPECT_EQ(s->_interpolationMethod[2], Math::KQ_MATH_INTERPOLATION_LINEAR);
    EXPECT_EQ(s->_animationDuration, -1);
    EXPECT_EQ(s->_lastTime, 1);
    EXPECT_NE(s->_timeListLong, nullptr);
    EXPECT_EQ(s->_timeList, nullptr) << "the 64-bit list holds the times";
    EXPECT_NE(s->_xlateList, nullptr);
}

struct PlayCase
{
    Utils::KQ_UTILS_PLAY_MODE mode;
    double duration;
    double at;
    float x;
};

TEST_F(Sources, SequencePlayModesPastTheEnd)
{
    // x is ten times the time between keys, so 5 means 0.5 s and 15 means 1.5 s. The LOOP row has
    // a duration one second longer than the keys, and that extra second blends from x = 20 back to
    // x = 0.
    const PlayCase cases[] = {
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 2.0, 2.5, 5.0f},  // wraps to 0.5
        {Utils::KQ_UTILS_PLAY_MODE_BOUNCE, 2.0, 2.5, 15.0f}, // odd cycle: 1.5
        {Utils::KQ_UTILS_PLAY_MODE_CLAMP, 2.0, 5.0, 20.0f},  // the last key
        {Utils::KQ_UTILS_PLAY_MODE_MANUAL, 2.0, 5.0, 0.0f},  // key 0
        {Utils::KQ_UTILS_PLAY_MODE_LOOP, 3.0, 2.5, 10.0f},   // key 2 towards key 0 at 0.5
        {Utils::KQ_UTILS_PLAY_MODE_REPEAT, 2.0, -1.0, 0.0f}, // before the first key
    };
    for (const PlayCase& c : cases)
    {
        kqTransformSequence1_5* s = sequence({0.0, 1.0, 2.0}, c.duration, c.mode);
        EXPECT_NEAR(xAt(s, c.at), c.x, 1e-4f) << "mode " << c.mode << " at " << c.at;
    }
}

TEST_F(Sources, SequenceRepeatSetsALaterHintBack)
{
    kqTransformSequence1_5* s = sequence({0.0, 1.0, 2.0}, 2.0, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    // The hint of 2 is left over from a later time. Time 2.5 wraps to 0.5, which lies between keys
    // 0 and 1, so the search has to go backwards and leave the upper key, 1, in the hint.
    int32_t hint = 2;
    EXPECT_NEAR(xAt(s, 2.5, &hint), 5.0f, 1e-4f);
    EXPECT_EQ(hint, 1);
}

TEST_F(Sources, SequenceEqualTimesGiveTheLowerKey)
{
    kqTransformSequence1_5* s = sequence({0.0, 1.0, 1.0, 2.0}, 2.0, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // Keys 1 and 2 share the time 1.0 with x values 10 and 20. Starting from upper key 2, the
    // search sits on an interval of no length and must answer with the lower key instead of
    // dividing by it.
    int32_t hint = 2;
    EXPECT_EQ(xAt(s, 1.0, &hint), 10.0f);
}

TEST_F(Sources, SequenceFrameTimes)
{
    kqTransformSequence1_5* s = sequence({0.0, 1.0}, 2.0, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    s->setKeyframeTimeOffset(kSecond);
    // The first frame is the offset plus the first key's time. The last is that sum plus the
    // duration, not the last key's time: 1 + 0 + 2 = 3 s, although key 1 lies at 2 s.
    EXPECT_EQ(s->getFirstFrameTime(), kSecond);
    EXPECT_EQ(s->getLastFrameTime(), 3 * kSecond);
    kqTransformSequence1_5* empty = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    empty->setKeyframeTimeOffset(kSecond);
    empty->setDuration(2 * kSecond);
    EXPECT_EQ(empty->getLastFrameTime(), kSecond) << "the offset alone without keys";
}

// Offsets and times from files near the 64-bit ends overflowed the sums (undefined, in
// practice a wrap to the other end): the frame times saturate.
TEST_F(Sources, SequenceFrameTimesSaturate)
{
    kqTransformSequence1_5* s = sequence({1.0, 2.0}, 2.0, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    // The first key is at 1 s, so offset plus key time passes the upper end and stays there.
    // Adding the duration then has to start from the saturated value and not wrap.
    s->setKeyframeTimeOffset(INT64_MAX);
    EXPECT_EQ(s->getFirstFrameTime(), INT64_MAX);
    EXPECT_EQ(s->getLastFrameTime(), INT64_MAX);
    s->setKeyframeTimeOffset(INT64_MIN);
    // A negative key time is needed to pass the lower end; with the 1 s key the sum would still
    // fit.
    s->setTimeAsLong(0, -kSecond);
    EXPECT_EQ(s->getFirstFrameTime(), INT64_MIN);
    s->setKeyframeTimeOffset(0);
    s->setTimeAsLong(0, kSecond);
    s->setDuration(INT64_MAX);
    EXPECT_EQ(s->getLastFrameTime(), INT64_MAX);
    s->setDuration(INT64_MIN);
    // This sum fits in 64 bits, so it must be exact: saturation may act only when the true result
    // is out of range.
    EXPECT_EQ(s->getLastFrameTime(), INT64_MIN + kSecond);
}

// A sequence turning by Euler angles answered the identity in its quaternion forms while its
// matrix turned: the rotation forms give the matrix's rotation.
TEST_F(Sources, EulerSequencesTurnInTheirQuaternionForms)
{
    kqTransformSequence1_5* s = sequence({0.0, 1.0}, 1.0, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_EULER_ROTATION);
    s->setTranslation(1, Math::kqVec3f{10.0f, 0.0f, 0.0f});
    s->setEulerRotation(0, Math::kqVec3f{0.0f, 0.0f, 0.0f});
    // Two angles change at once, so an answer that handled only one axis would not agree with the
    // matrix between the keys.
    s->setEulerRotation(1, Math::kqVec3f{30.0f, 0.0f, 90.0f});
    // The last time lies past the duration, so the clamped end is compared as well.
    for (double seconds : {0.0, 0.25, 0.5, 1.0, 3.0})
    {
        Math::kqMatrix44f m;
        int32_t hint = 1;
        s->getMatrix(m, int64_t(seconds * double(kSecond)), hint, nullptr);
        // The translation is cleared, leaving the bare rotation as the reference for the
        // quaternions.
        m.m[12] = m.m[13] = m.m[14] = 0.0f;
        Math::kqQuaternionf want;
        want.setFromMatrix(m);
        Math::kqQuaternionf q, q2;
        Math::kqVec3f v;
        // The hint is set back before each call, so every form starts its search from the same
        // place.
        hint = 1;
        s->getQuaternion(q, int64_t(seconds * double(kSecond)), hint, nullptr);
        hint = 1;
        s->getQuaternionAndTranslation(q2, v, int64_t(seconds * double(kSecond)), hint, nullptr);
        // A quaternion and its negative describe the same rotation, so only the size of the dot
        // product counts; 1 means equal.
        EXPECT_NEAR(std::fabs(q.dot(want)), 1.0f, 1e-5f) << seconds;
        EXPECT_NEAR(std::fabs(q2.dot(want)), 1.0f, 1e-5f) << seconds;
    }
}

// Cycles of no length divided by zero; the ends hold instead.
TEST_F(Sources, SequenceWithoutADurationHoldsItsEnds)
{
    // The middle value becomes a single nanosecond below zero, the negative duration closest to
    // zero. With no usable cycle, time 7 holds the last key, while time 0.5 must still blend
    // between keys 0 and 1 as usual.
    for (double duration : {0.0, -1e-9, -5.0})
        for (auto mode : {Utils::KQ_UTILS_PLAY_MODE_REPEAT, Utils::KQ_UTILS_PLAY_MODE_LOOP,
                          Utils::KQ_UTILS_PLAY_MODE_BOUNCE})
        {
            kqTransformSequence1_5* s = sequence({0.0, 1.0, 2.0}, duration, mode);
            const float x = xAt(s, 7.0);
            EXPECT_TRUE(std::isfinite(x)) << duration << " " << mode;
            EXPECT_EQ(x, 20.0f) << duration << " " << mode;
            EXPECT_NEAR(xAt(s, 0.5), 5.0f, 1e-4f);
        }
}

// Evenly spaced keys: a spacing of 0 divided by zero; at the last key the lower index went
// past the keys.
TEST_F(Sources, SequenceUniformSpacing)
{
    kqTransformSequence1_5* s = evenlySpaced();
    // The helper checks its setup with non-fatal expectations, so the test stops here if one of
    // them failed.
    ASSERT_FALSE(HasFailure());
    // Time over spacing gives 1.5: lower key 1, fraction 0.5, x = 15. Time 2.0 gives exactly 2,
    // which has no key after it, so the pair has to be keys 1 and 2 with fraction 1.
    EXPECT_NEAR(xAt(s, 1.5), 15.0f, 1e-4f);
    EXPECT_EQ(xAt(s, 2.0), 20.0f) << "x = e is the last interval's end";
    s->setTimeAsLong(0, 0);
    EXPECT_EQ(xAt(s, 1.5), 20.0f) << "no spacing: the ends hold";
    EXPECT_EQ(xAt(s, -1.0), 0.0f);
}

// Hints from callers and lists from files: a hint past the list and channel lists shorter
// than the keys read past them.
TEST_F(Sources, SequenceHintsAndShortListsStayInside)
{
    kqTransformSequence1_5* s = sequence({0.0, 1.0, 2.0}, 2.0, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    for (int32_t start : {-5, 0, 3, 99, INT32_MAX})
    {
        // Whatever comes in, the hint has to go out as the upper key of a real pair, which is 1 or
        // 2 with three keys.
        int32_t hint = start;
        EXPECT_NEAR(xAt(s, 1.5, &hint), 15.0f, 1e-4f) << start;
        EXPECT_GE(hint, 1);
        EXPECT_LE(hint, 2);
    }
    // Only key 0 keeps a translation. Time 1.5 lies between keys 1 and 2, which are both missing,
    // so the result is zero and not key 0's value.
    s->_xlateList->setCount(1);
    s->_drivenChannels |= KQ_MATH_TRANSFORM_SCALE | KQ_MATH_TRANSFORM_QUATERNION_ROTATION;
    ASSERT_NE(s->_quatList, nullptr);
    s->_quatList->setCount(1);
    // The field has to be null before the assignment below, or the list it held would lose its
    // reference. The new list is empty, so a scale channel without any keys is covered too and has
    // to act as a scale of 1.
    ASSERT_EQ(s->_scaleList, nullptr);
    s->_scaleList = Math::kqVec3fList::instantiateFromPool(nullptr); // the sequence's reference
    Math::kqMatrix44f m;
    s->getMatrix(m, int64_t(1.5 * double(kSecond)));
    EXPECT_EQ(m.m[12], 0.0f) << "missing keys are neutral";
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[5], 1.0f);
}

TEST_F(Sources, SequenceWithTooFewKeys)
{
    kqTransformSequence1_5* s = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    // The quaternion is filled with other values, so the w of 1 must have been written by the
    // call.
    Math::kqQuaternionf q{1, 2, 3, 4};
    EXPECT_EQ(s->getQuaternion(q, kSecond), 1);
    EXPECT_EQ(q.w, 1.0f) << "no keys: no rotation";
    Math::kqMatrix44f m;
    s->setDuration(2 * kSecond);
    // This read changes the sequence: with too few keys, getMatrix fills the time list with 0 and
    // the duration. The key count and times are therefore checked after it.
    EXPECT_EQ(s->getMatrix(m, kSecond), 1);
    EXPECT_EQ(s->getKeyframeCount(), 2) << "a time list of 0 and the duration";
    EXPECT_EQ(s->getTimeAsLong(1), 2 * kSecond);
}

TEST_F(Sources, SequenceRotationAboutItsCentre)
{
    kqTransformSequence1_5* s = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    s->setComponentChannels(KQ_MATH_TRANSFORM_QUATERNION_ROTATION | KQ_MATH_TRANSFORM_TRANSLATION);
    ASSERT_TRUE(s->setKeyframeCount(1));
    const float h = std::sqrt(0.5f);
    s->setQuaternion(0, Math::kqQuaternionf{0.0f, 0.0f, h, h}); // 90 degrees about z
    // A 90 degree turn about z takes the point (1, 0, 0) to (0, 1, 0). With the centre at that
    // same point the matrix also translates by (1, -1, 0), which brings it back to (1, 0, 0).
    s->_centerOfRotation = Math::kqVec3f{1.0f, 0.0f, 0.0f};
    // While a centre is set the keys do not stand for the whole transform, so the sequence says it
    // cannot be transformed yet.
    EXPECT_FALSE(s->canBeTransformed());
    Math::kqMatrix44f m;
    s->getKeyframeMatrix(0, m);
    Math::kqVec3f p;
    m.transformPoint(Math::kqVec3f{1.0f, 0.0f, 0.0f}, p);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f) << "the centre stays";
    EXPECT_NEAR(p.y, 0.0f, 1e-6f);
    // Even an identity has an effect here: transformKeys works the centre into the keys, so the
    // sequence can be transformed from then on. The matrix of the key has to stay the same.
    s->transformKeys(Math::kqMatrix44fIdentity);
    EXPECT_TRUE(s->canBeTransformed());
    Math::kqMatrix44f baked;
    s->getKeyframeMatrix(0, baked);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(baked.m[i], m.m[i], 1e-5f) << i;
}

TEST_F(Sources, FlatLayouts)
{
    kqTransformSource3* s = own(kqTransformSource3::instantiateFromPool(nullptr));
    s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
    // Offsets and strides count floats, and the stride is rounded up to a multiple of four. Four
    // for the rotation and three for the translation make 7, so 8. A scale starts at 7 and ends at
    // 10, so 12. A translation alone takes 3, so 4.
    EXPECT_EQ(s->_dataStride, 8);
    EXPECT_EQ(s->_channelOffsets[kChannelRotation], 0);
    EXPECT_EQ(s->_channelOffsets[kChannelTranslation], 4);
    s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION |
                            KQ_MATH_TRANSFORM_SCALE);
    EXPECT_EQ(s->_dataStride, 12);
    EXPECT_EQ(s->_channelOffsets[kChannelScale], 7);
    s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION);
    EXPECT_EQ(s->_dataStride, 4);
}

TEST_F(Sources, FlatWrapsAndLoops)
{
    kqTransformSource3* s = flat({0.0f, 1.0f, 2.0f}, 2.0f, Utils::KQ_UTILS_PLAY_MODE_LOOP);
    // The end of the cycle already belongs to the next one, so time 2 gives key 0 and not the last
    // key at the same time. Time 3.5 wraps to 1.5 and gives 15.
    EXPECT_EQ(flatX(s, 2.0f), 0.0f) << "2 wraps to 0";
    EXPECT_NEAR(flatX(s, 3.5f), 15.0f, 1e-5f);
    s->_duration = 3.0f;
    EXPECT_NEAR(flatX(s, 2.5f), 10.0f, 1e-5f) << "key 2 towards key 0 at 0.5";
    s->_playMode = Utils::KQ_UTILS_PLAY_MODE_BOUNCE;
    // With a duration of 3, time 4.5 is 1.5 into the second cycle, which runs backwards: 3 - 1.5 =
    // 1.5 again.
    EXPECT_NEAR(flatX(s, 4.5f), 15.0f, 1e-5f) << "odd cycle: 3 - 1.5";
    s->_playMode = Utils::KQ_UTILS_PLAY_MODE_CLAMP;
    EXPECT_EQ(flatX(s, 9.0f), 20.0f);
}

// A zero duration, a single key and arrays that do not match the stride read past or divided.
TEST_F(Sources, FlatSourcesThatDoNotFit)
{
    for (float duration : {0.0f, -1.0f})
    {
        kqTransformSource3* s = flat({0.0f, 1.0f, 2.0f}, duration, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
        EXPECT_EQ(flatX(s, 7.0f), 20.0f) << duration;
        s->_playMode = Utils::KQ_UTILS_PLAY_MODE_LOOP;
        EXPECT_EQ(flatX(s, 7.0f), 20.0f) << duration;
    }
    kqTransformSource3* one = flat({0.5f}, 1.0f, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    EXPECT_EQ(flatX(one, 0.0f), 0.0f) << "a single key is the value";
    kqTransformSource3* shortData = flat({0.0f, 1.0f, 2.0f}, 2.0f, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // Nine floats hold two whole keys and one float of a third. The key count follows the data and
    // not the three times, so time 2 gives the second key's x of 10.
    shortData->_data._count = 9; // two whole keys of stride 4
    EXPECT_EQ(shortData->getKeyCount(), 2);
    EXPECT_EQ(flatX(shortData, 2.0f), 10.0f) << "only whole keys are read";
    // The offset now points far beyond the four floats of a key. Reading there would leave the
    // data, so the channel counts as absent and x is 0.
    shortData->_channelOffsets[kChannelTranslation] = 200;
    EXPECT_EQ(flatX(shortData, 0.5f), 0.0f) << "a channel past the stride is left out";
    // The key count comes from dividing by the stride, so a stride of 0 has to be caught first and
    // gives no keys.
    shortData->_dataStride = 0;
    EXPECT_EQ(shortData->getKeyCount(), 0);
    EXPECT_EQ(flatX(shortData, 0.5f), 0.0f);
}

// CLAMP took the asked time down to a duration of 0 or less, so every time past the start
// gave key 0; without a cycle length the search holds the last key, as in the other modes.
TEST_F(Sources, FlatClampWithoutADurationHoldsTheLastKey)
{
    for (float duration : {0.0f, -1.0f})
    {
        kqTransformSource3* s = flat({0.0f, 1.0f, 2.0f}, duration, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
        EXPECT_EQ(flatX(s, 7.0f), 20.0f) << duration;
        // Times between the keys are not affected by the missing duration: 0.5 still blends to 5,
        // and a time before the start still gives key 0.
        EXPECT_NEAR(flatX(s, 0.5f), 5.0f, 1e-5f) << duration;
        EXPECT_EQ(flatX(s, -3.0f), 0.0f) << duration;
    }
    // Time 7 is cut to 1.5, halfway between keys 1 and 2, so the result is 15 and not the last
    // key's 20.
    kqTransformSource3* clamped = flat({0.0f, 1.0f, 2.0f}, 1.5f, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    EXPECT_NEAR(flatX(clamped, 7.0f), 15.0f, 1e-5f) << "a positive duration still clamps";
}

// An evenly spaced sequence keeps only the spacing in its time list: built as it was, the flat
// source put its first key at the spacing and the others at the duration.
TEST_F(Sources, FlatFromAnEvenlySpacedSequencePlaysAlike)
{
    kqTransformSequence1_5* seq = evenlySpaced();
    ASSERT_FALSE(HasFailure());
    kqTransformSource3* s = own(kqTransformSource3::instantiateFromPool(nullptr));
    s->buildFromSequence(seq);
    ASSERT_EQ(s->getKeyCount(), 3);
    // The single spacing entry has to be spread out to one time per key: 0, 1 and 2 seconds.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(s->getTime(k), float(k)) << k;
    // Both sources are sampled at the same times, and 4.0 lies past the duration, so their
    // clamping is compared too.
    for (double t : {0.0, 0.5, 1.5, 2.0, 4.0})
        EXPECT_NEAR(flatX(s, float(t)), xAt(seq, t), 1e-4f) << t;
}

// Baking a matrix into an evenly spaced sequence moved key 0 only (its time list holds one
// entry): every key a channel holds is moved.
TEST_F(Sources, TransformingAnEvenlySpacedSequenceMovesEveryKey)
{
    kqTransformSequence1_5* seq = own(kqTransformSequence1_5::instantiateFromPool(nullptr));
    seq->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION);
    ASSERT_TRUE(seq->setKeyframeCount(3));
    for (int32_t k = 0; k < 3; ++k)
    {
        seq->setTranslation(k, Math::kqVec3f{10.0f * float(k), 0.0f, 0.0f});
        seq->setQuaternion(k, Math::kqQuaternionf{0.0f, 0.0f, 0.0f, 1.0f});
    }
    // The time list now says nothing about the number of keys, so transformKeys has to go by the
    // lengths of the channel lists.
    seq->_timeListLong->setCount(1);
    seq->setTimeAsLong(0, kSecond);
    seq->setUniformTimeState(true);
    Math::kqMatrix44f up = Math::kqMatrix44fIdentity;
    // Element 13 moves y only. The x values must survive, which shows that the matrix is combined
    // with each key and does not replace it.
    up.m[13] = 5.0f;
    seq->transformKeys(up);
    for (int32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(seq->getTranslation(k).x, 10.0f * float(k)) << k;
        EXPECT_EQ(seq->getTranslation(k).y, 5.0f) << k;
    }
}

TEST_F(Sources, FlatFromASequence)
{
    kqTransformSequence1_5* seq = sequence({0.0, 1.0, 2.0}, 2.0, Utils::KQ_UTILS_PLAY_MODE_REPEAT);
    // The offset is subtracted before wrapping, and the flat source has to carry it along: at 3.1
    // both sample 2.6, which wraps to 0.6 and gives x = 6.
    seq->setKeyframeTimeOffset(kSecond / 2);
    kqTransformSource3* s = own(kqTransformSource3::instantiateFromPool(nullptr));
    s->buildFromSequence(seq);
    EXPECT_EQ(s->_componentChannels, uint32_t(KQ_MATH_TRANSFORM_TRANSLATION));
    EXPECT_EQ(s->getKeyCount(), 3);
    EXPECT_EQ(s->_duration, 2.0f);
    EXPECT_EQ(s->_keyframeTimeOffset, 0.5f);
    EXPECT_EQ(s->getTime(2), 2.0f);
    for (double t : {0.75, 1.25, 2.0, 3.1})
        EXPECT_NEAR(flatX(s, float(t)), xAt(seq, t), 1e-4f) << t;
    kqTransformSource3* untouched = own(kqTransformSource3::instantiateFromPool(nullptr));
    // A null sequence leaves the source as it was, here without keys.
    untouched->buildFromSequence(nullptr);
    EXPECT_EQ(untouched->getKeyCount(), 0);
}

TEST_F(Sources, FlatKeysFromAMatrix)
{
    kqTransformSource3* s = own(kqTransformSource3::instantiateFromPool(nullptr));
    s->setComponentChannels(KQ_MATH_TRANSFORM_TRANSLATION | KQ_MATH_TRANSFORM_QUATERNION_ROTATION |
                            KQ_MATH_TRANSFORM_SCALE);
    ASSERT_TRUE(s->resize(1));
    Math::kqMatrix44f m;
    m.makeRotation(0.0f, 0.0f, 0.5f);
    // Rotation and scale are mixed in the matrix, so storing it has to separate the two, or the
    // matrix rebuilt from the key would differ. kqTransformSequence2 keeps the raw diagonal
    // instead and has no such round trip.
    m.postScale(Math::kqVec3f{2.0f, 2.0f, 2.0f});
    m.m[12] = 3.0f;
    s->setKeyframeFromMatrix(0, m);
    Math::kqMatrix44f back;
    s->getKeyframeMatrix(0, back);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back.m[i], m.m[i], 1e-5f) << i;
    s->setKeyframeFromMatrix(5, m); // no key 5: nothing written
}

TEST_F(Sources, SequenceChannelsAndComparisons)
{
    kqTransformSequence1_5* a = sequence({0.0, 1.0}, 1.0, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    kqTransformSequence1_5* b = sequence({0.0, 1.0}, 1.0, Utils::KQ_UTILS_PLAY_MODE_CLAMP);
    // Comparing a sequence with itself answers false although the lists match, so callers cannot
    // take false to mean different contents.
    EXPECT_FALSE(a->isTranslationListEqual(a, 1.0f)) << "the same object";
    EXPECT_TRUE(a->isTranslationListEqual(b, 0.0f));
    // The second keys now differ by 0.5 in x. A tolerance of 0.25 is too small, while one of
    // exactly 0.5 is enough, so the limit itself counts as equal.
    b->setTranslation(1, Math::kqVec3f{10.5f, 0.0f, 0.0f});
    EXPECT_FALSE(a->isTranslationListEqual(b, 0.25f));
    EXPECT_TRUE(a->isTranslationListEqual(b, 0.5f));
    EXPECT_TRUE(a->isTimeListEqual(b, 0));
    // The distance between these two times does not fit in a signed 64-bit number. A plain
    // subtraction would overflow, so the comparison has to find the difference without one.
    b->setTimeAsLong(1, INT64_MIN);
    a->setTimeAsLong(1, INT64_MAX);
    EXPECT_FALSE(a->isTimeListEqual(b, INT64_MAX)) << "opposite extremes differ by more than any tolerance";

    EXPECT_EQ(a->_drivenChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION, 0);
    a->addQuaternionChannel();
    EXPECT_NE(a->_drivenChannels & KQ_MATH_TRANSFORM_QUATERNION_ROTATION, 0);
    ASSERT_NE(a->_quatList, nullptr);
    EXPECT_EQ(a->_quatList->getCount(), 2) << "sized to the keys";
    EXPECT_EQ(a->_interpolationMethod[kChannelRotation], Math::KQ_MATH_INTERPOLATION_LINEAR);
    a->setQuaternion(0, Math::kqQuaternionf{0, 0, 0, 1});
    a->setQuaternion(1, Math::kqQuaternionf{0, 0, 0, -1});
    // The translation tolerance of 100 covers the 10 between the keys, so the rotation alone
    // decides. Both quaternions stand for the same rotation, but they are compared by their values
    // and not by their meaning.
    EXPECT_FALSE(a->areKeysEqual(0, 1, 100.0f, 1.0f, 1.0f, 1.0)) << "opposite sides";
    // A key that lies opposite its predecessor is negated, which keeps its rotation and lets a
    // blend between the two take the short way. Key 1 becomes equal to key 0.
    a->makeQuaternionsContinuous();
    EXPECT_EQ(a->getQuaternion(1).w, 1.0f);
    // Key 1 is moved to key 0's place, so with the rotations now alike the keys match even with
    // every tolerance at 0.
    a->setTranslation(1, Math::kqVec3f{0, 0, 0});
    EXPECT_TRUE(a->areKeysEqual(0, 1, 0.0f, 0.0f, 0.0f, 0.0));
    EXPECT_FALSE(a->areKeysEqual(0, 5, 1.0f, 1.0f, 1.0f, 1.0)) << "no key 5";
}

} // namespace
