// Pumps in every play mode the keys are read in, the Bezier key, the interfaces' guards on
// short lists, the destination checks, the managers, and pumps read from mutated files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/utils/pumps/kqDataPump.h"
#include "engine/utils/pumps/tests/support_pumps.h"

using namespace Vyx::Core;
using namespace Vyx::Math;
using namespace Vyx::Utils;
using namespace Vyx::Utils::Test;

namespace
{
using DataPumps = kqUtilsCoreTest;

// Returns the list with its creation reference: the caller either releases it or stores it in a
// field that takes it over.
kqFloatList* floats(std::initializer_list<float> values)
{
    kqFloatList* list = kqFloatList::instantiateFromPool(nullptr);
    for (float v : values)
        list->append(v);
    return list;
}

// A float source over the key times and values, in the mode, with the end set afterwards
// when end is a number.
kqDataPumpFloatSource* floatSource(std::initializer_list<float> times, std::initializer_list<float> values,
                                   KQ_UTILS_PLAY_MODE mode, float end = NAN)
{
    auto* s = kqDataPumpFloatSource::instantiateFromPool(nullptr);
    kqFloatList* t = floats(times);
    s->setTimeList(t);
    // The source holds its own reference on the times, so the creation reference goes here.
    // _floatList is assigned directly and takes over the one it is given.
    t->release();
    s->_floatList = floats(values);
    // The times must be in place first, since every mode but LOOP sets the end to the last key
    // time. An explicit end comes last, or the mode would overwrite it. With times 0, 1, 2 and end
    // 3, LOOP gets one unit of time after its last key.
    s->setTimeMode(mode);
    if (!std::isnan(end))
        s->setTimeDuration(end);
    return s;
}

// A pump writing kqPumpTarget::_f of a new target through a float interface over the source.
struct FloatPump
{
    kqDataPump* pump;
    kqPumpTarget* target;
    explicit FloatPump(kqDataPumpFloatSource* source)
    {
        auto* dpi = kqDataPumpFloatLinearInterface::instantiateFromPool(nullptr);
        dpi->_source = source; // takes the creation reference
        target = kqPumpTarget::instantiateFromPool(nullptr);
        pump = kqDataPump::instantiateFromPool(nullptr);
        // The pump takes over the interface's creation reference, so the interface and the source
        // under it go when the pump goes.
        pump->_dpi = dpi;
        EXPECT_EQ(pump->setDestination(target, "_f"), kSuccess);
    }
    ~FloatPump()
    {
        pump->release();
        target->release();
    }
};
} // namespace

// Checks each case twice: findKeys alone for the local time and the key pair, then a whole pump
// for the value, so that a failure points at either the key search or the interpolation.
TEST_F(DataPumps, FloatKeysInEveryPlayMode)
{
    struct Case
    {
        const char* what;
        KQ_UTILS_PLAY_MODE mode;
        float end; // NAN: the last key time
        float time;
        float x;     // local time
        // Both are equal when the time lands exactly on key 1 or 2. At the start the pair is 0 and
        // 1, with the local time on key 0.
        int32_t i0, i1;
        float value;
    };
    const float nan = NAN;
    // Up to the last key the value is ten times the local time. REPEAT wraps by slightly more than
    // the range, 2 + 9.9999997e-6, which keeps time 2 on the last key instead of sending it to 0.
    // BOUNCE runs backwards after 2, so 2.5 gives 4 - 2.5 = 1.5. LOOP with end 3 blends key 2 into
    // key 0 between 2 and 3, so 2.5 is halfway from 20 to 0, which is 10.
    const Case cases[] = {
        {"repeat, inside a key", KQ_UTILS_PLAY_MODE_REPEAT, nan, 0.5f, 0.5f, 0, 1, 5},
        {"repeat, on a key", KQ_UTILS_PLAY_MODE_REPEAT, nan, 1.0f, 1.0f, 1, 1, 10},
        {"repeat, the last key within the period", KQ_UTILS_PLAY_MODE_REPEAT, nan, 2.0f, 2.0f, 2, 2, 20},
        {"repeat, past the end", KQ_UTILS_PLAY_MODE_REPEAT, nan, 2.5f, std::fmod(2.5f, 2.0f + 9.9999997e-6f), 0, 1,
         std::fmod(2.5f, 2.0f + 9.9999997e-6f) * 10},
        {"repeat, before the start", KQ_UTILS_PLAY_MODE_REPEAT, nan, -0.5f, -0.5f + (2.0f + 9.9999997e-6f), 1, 2,
         (-0.5f + (2.0f + 9.9999997e-6f)) * 10},
        {"clamp, before the start", KQ_UTILS_PLAY_MODE_CLAMP, nan, -1.0f, 0.0f, 0, 1, 0},
        {"clamp, past the end", KQ_UTILS_PLAY_MODE_CLAMP, nan, 3.0f, 2.0f, 2, 2, 20},
        {"clamp, inside", KQ_UTILS_PLAY_MODE_CLAMP, nan, 1.25f, 1.25f, 1, 2, 12.5f},
        {"bounce, backwards in the last key", KQ_UTILS_PLAY_MODE_BOUNCE, nan, 2.5f, 1.5f, 1, 2, 15},
        {"bounce, backwards in the first key", KQ_UTILS_PLAY_MODE_BOUNCE, nan, 3.5f, 0.5f, 0, 1, 5},
        {"bounce, forwards again", KQ_UTILS_PLAY_MODE_BOUNCE, nan, 4.5f, 0.5f, 0, 1, 5},
        {"bounce, before the start mirrors", KQ_UTILS_PLAY_MODE_BOUNCE, nan, -0.5f, 0.5f, 0, 1, 5},
        {"loop past the last key towards the first", KQ_UTILS_PLAY_MODE_LOOP, 3.0f, 2.5f, 2.5f, 2, 0, 10},
        {"loop wraps at the end it was given", KQ_UTILS_PLAY_MODE_LOOP, 3.0f, 3.5f, 0.5f, 0, 1, 5},
        {"loop before the start", KQ_UTILS_PLAY_MODE_LOOP, 3.0f, -0.5f, 2.5f, 2, 0, 10},
    };
    for (const Case& c : cases)
    {
        kqDataPumpFloatSource* source = floatSource({0, 1, 2}, {0, 10, 20}, c.mode, c.end);
        kqDataPumpKeys k{};
        ASSERT_TRUE(source->findKeys(c.time, k)) << c.what;
        EXPECT_NEAR(k.x, c.x, 1e-5f) << c.what;
        EXPECT_EQ(k.i0, c.i0) << c.what;
        EXPECT_EQ(k.i1, c.i1) << c.what;
        // Takes the source over, so findKeys and the pump work on the same object and it goes with
        // p at the end of the pass.
        FloatPump p(source);
        ASSERT_TRUE(p.pump->update(c.time)) << c.what;
        // The values rise by 10 per unit of time, so the tolerance is ten times that of the local
        // time.
        EXPECT_NEAR(p.target->_f, c.value, 1e-4f) << c.what;
    }
}

// The two modes whose keys are not settled choose none: the pump writes nothing.
TEST_F(DataPumps, ModesWithoutKeysWriteNothing)
{
    for (KQ_UTILS_PLAY_MODE mode : {KQ_UTILS_PLAY_MODE_BOUNCEONCE, KQ_UTILS_PLAY_MODE_MANUAL})
    {
        FloatPump p(floatSource({0, 1, 2}, {0, 10, 20}, mode));
        // The keys cannot produce -7, and REPEAT would give 5 at this time, so an unchanged -7
        // shows that nothing was written.
        p.target->_f = -7;
        EXPECT_FALSE(p.pump->update(0.5f));
        EXPECT_EQ(p.target->_f, -7);
    }
}

// Regression: one key made a range of length 0, and the bounce and loop steps divided and
// wrapped by it; empty and short lists were read past their ends.
TEST_F(DataPumps, DegenerateKeysAndShortListsAreSafe)
{
    struct Case
    {
        const char* what;
        std::vector<float> times, values;
        KQ_UTILS_PLAY_MODE mode;
        float time;
        bool written;
        // Where written is false, 0 is what a new target's _f holds.
        float value;
    };
    // With a single key each of the four modes must give its value at any time. In the short list,
    // 1.5 falls between keys 1 and 2 but only element 0 exists, so there is nothing to blend. NaN
    // in LOOP and infinity in BOUNCE give the first key's value, 0, while CLAMP limits infinity to
    // the end, 2, and gives 20.
    const Case cases[] = {
        {"one key, bounce", {1}, {7}, KQ_UTILS_PLAY_MODE_BOUNCE, 5, true, 7},
        {"one key, loop", {1}, {7}, KQ_UTILS_PLAY_MODE_LOOP, 5, true, 7},
        {"one key, repeat", {1}, {7}, KQ_UTILS_PLAY_MODE_REPEAT, -3, true, 7},
        {"one key, clamp", {1}, {7}, KQ_UTILS_PLAY_MODE_CLAMP, 9, true, 7},
        {"no keys", {}, {}, KQ_UTILS_PLAY_MODE_REPEAT, 1, false, 0},
        {"fewer values than keys", {0, 1, 2}, {3}, KQ_UTILS_PLAY_MODE_CLAMP, 1.5f, false, 0},
        {"not a number, loop", {0, 1, 2}, {0, 10, 20}, KQ_UTILS_PLAY_MODE_LOOP, NAN, true, 0},
        {"infinite time, bounce", {0, 1, 2}, {0, 10, 20}, KQ_UTILS_PLAY_MODE_BOUNCE, INFINITY, true, 0},
        {"infinite time, clamp", {0, 1, 2}, {0, 10, 20}, KQ_UTILS_PLAY_MODE_CLAMP, INFINITY, true, 20},
    };
    for (const Case& c : cases)
    {
        auto* source = kqDataPumpFloatSource::instantiateFromPool(nullptr);
        kqFloatList* t = kqFloatList::instantiateFromPool(nullptr);
        // The cases keep their numbers in vectors, from which the initializer list that floats()
        // takes cannot be made, so both lists are filled here.
        for (float v : c.times)
            t->append(v);
        source->setTimeList(t);
        t->release();
        // Created for the case without keys too, so that case tests empty lists, not null ones.
        source->_floatList = kqFloatList::instantiateFromPool(nullptr);
        for (float v : c.values)
            source->_floatList->append(v);
        source->setTimeMode(c.mode);
        FloatPump p(source);
        EXPECT_EQ(p.pump->update(c.time), c.written) << c.what;
        EXPECT_EQ(p.target->_f, c.value) << c.what;
    }
}

// Drives the interface directly, without a pump, and reads the result from _tmp.
TEST_F(DataPumps, BezierKeysBlendTheirFourControlPoints)
{
    auto* source = kqDataPumpVec4fSource::instantiateFromPool(nullptr);
    kqFloatList* t = floats({0, 2});
    source->setTimeList(t);
    t->release();
    source->setTimeMode(KQ_UTILS_PLAY_MODE_CLAMP);
    // Key k owns the elements from 4 * k on: key 0 has 0 to 3, and key 1 would need 4 to 7.
    source->_sourceCount = 4;
    source->_v4fList = kqVec4fList::instantiateFromPool(nullptr);
    // Each point is one unit axis, so each component of the result is the weight of one point.
    // Halfway, the cubic weights are 0.5^3 = 0.125 for the outer points and 3 * 0.5^3 = 0.375 for
    // the inner ones.
    const kqVec4f points[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (const kqVec4f& p : points)
        source->_v4fList->append(p);
    auto* dpi = kqDataPumpVec4fBezierInterface::instantiateFromPool(nullptr);
    dpi->_source = source;
    ASSERT_TRUE(dpi->update(1.0f)); // halfway through the key
    EXPECT_FLOAT_EQ(dpi->_tmp.x, 0.125f);
    EXPECT_FLOAT_EQ(dpi->_tmp.y, 0.375f);
    EXPECT_FLOAT_EQ(dpi->_tmp.z, 0.375f);
    EXPECT_FLOAT_EQ(dpi->_tmp.w, 0.125f);
    // The last key has no room for its four points (only the first key's are there), and a
    // key of fewer than four values has none: nothing is computed.
    EXPECT_FALSE(dpi->update(2.0f));
    // The list still holds four elements, but only three now belong to a key, and the curve must
    // not borrow the fourth from the next key.
    source->_sourceCount = 3;
    EXPECT_FALSE(dpi->update(1.0f));
    dpi->release();
}

TEST_F(DataPumps, VectorAndMaskInterfacesWriteTheirKinds)
{
    kqPumpTarget* target = kqPumpTarget::instantiateFromPool(nullptr);
    // A kqVec3f pump into a kqVec3f field.
    auto* v3 = kqDataPumpVec3fSource::instantiateFromPool(nullptr);
    kqFloatList* t = floats({0, 1});
    // The same times serve the mask source further down, so t is released only at the end of the
    // test.
    v3->setTimeList(t);
    v3->_v3fList = kqVec3fList::instantiateFromPool(nullptr);
    v3->_v3fList->append(kqVec3f{0, 0, 0});
    v3->_v3fList->append(kqVec3f{2, 4, 6});
    auto* i3 = kqDataPumpVec3fLinearInterface::instantiateFromPool(nullptr);
    i3->_source = v3;
    kqDataPump* pump = kqDataPump::instantiateFromPool(nullptr);
    pump->_dpi = i3;
    ASSERT_EQ(pump->setDestination(target, "_v3"), kSuccess);
    // Binding by field name also records both names, which finishRead needs to find the field
    // again after a read.
    EXPECT_STREQ(pump->_destMetaClassName.c_str(), "kqPumpTarget");
    EXPECT_STREQ(pump->_destMetaFieldName.c_str(), "_v3");
    EXPECT_TRUE(pump->update(0.5f));
    // Halfway between the two keys the vector is (1, 2, 3).
    EXPECT_FLOAT_EQ(target->_v3.z, 3);
    // The same interface bound to a float field does nothing.
    ASSERT_EQ(pump->setDestination(target, "_f"), kSuccess);
    // Binding succeeded because a field of that name exists. Its kind is checked in update, which
    // must return false and leave the 9 alone.
    target->_f = 9;
    EXPECT_FALSE(pump->update(0.5f));
    EXPECT_EQ(target->_f, 9);
    EXPECT_EQ(pump->setDestination(target, "_nothing"), kFailure);
    pump->release();

    // A bit-mask pump steps from key to key and holds one reference on the mask it shows.
    auto* masks = kqDataPumpBitMaskSource::instantiateFromPool(nullptr);
    masks->setTimeList(t);
    masks->setTimeMode(KQ_UTILS_PLAY_MODE_CLAMP);
    masks->_dataList = kqBitMaskList::instantiateFromPool(nullptr);
    kqBitMask* a = kqBitMask::instantiateFromPool(nullptr);
    kqBitMask* b = kqBitMask::instantiateFromPool(nullptr);
    // The list takes references of its own, so a and b stay ours and their counts can still be
    // read once the pump is gone.
    masks->_dataList->append(a);
    masks->_dataList->append(b);
    auto* im = kqDataPumpBitMaskInterface::instantiateFromPool(nullptr);
    im->_source = masks;
    pump = kqDataPump::instantiateFromPool(nullptr);
    pump->_dpi = im;
    ASSERT_EQ(pump->setDestination(target, "_mask"), kSuccess);
    // Masks are not blended: the first key of the pair decides. At 0.75 that is still key 0,
    // though key 1 is nearer, and b shows only from 1.0 on.
    EXPECT_TRUE(pump->update(0.75f));
    EXPECT_EQ(target->_mask, a);
    EXPECT_TRUE(pump->update(1.0f));
    EXPECT_EQ(target->_mask, b);
    EXPECT_EQ(b->getRefCount(), 4u); // ours, the list's, the interface's and the target's
    pump->release();
    target->release();
    EXPECT_EQ(b->getRefCount(), 1u); // the interface, its source and list went with the pump
    a->release();
    b->release();
    t->release();
}

TEST_F(DataPumps, ManagerUpdatesItsPumpsAndTheFieldReacts)
{
    kqDataPumpManager* manager = kqDataPumpManager::instantiateFromPool(nullptr);
    kqDataPumpInfo* info = kqDataPumpInfo::instantiateFromPool(nullptr);
    ASSERT_NE(manager->_dataPumpList, nullptr);
    ASSERT_NE(info->_dataPumpList, nullptr);
    FloatPump first(floatSource({0, 1}, {0, 10}, KQ_UTILS_PLAY_MODE_CLAMP));
    FloatPump second(floatSource({0, 1}, {0, 100}, KQ_UTILS_PLAY_MODE_CLAMP));
    // Moves the second pump to the one field with an invariance function. The first still writes
    // _f, which has none, so one manager update must count exactly one call.
    ASSERT_EQ(second.pump->setDestination(second.target, "_watched"), kSuccess);
    info->addPump(first.pump);
    info->addPump(second.pump);
    manager->addInfo(info);
    EXPECT_EQ(manager->_dataPumpList->getCount(), 2);
    // The counter is static, so calls from earlier writes have to be cleared before counting.
    invarianceCalls() = 0;
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(first.target->_f, 5);
    EXPECT_FLOAT_EQ(second.target->_watched, 50);
    EXPECT_EQ(invarianceCalls(), 1);
    EXPECT_TRUE(manager->removePump(first.pump));
    // The entry is already gone, so the second removal reports false. In the next update the first
    // target keeps its 5, where time 1 would have given 10.
    EXPECT_FALSE(manager->removePump(first.pump));
    manager->update(1.0f);
    EXPECT_FLOAT_EQ(first.target->_f, 5);
    // The info still lists the first pump, which the manager no longer holds. That entry must be
    // passed over and the second pump still removed.
    manager->removeInfo(info);
    EXPECT_EQ(manager->_dataPumpList->getCount(), 0);
    manager->addPumpList(info->_dataPumpList);
    manager->clear();
    EXPECT_EQ(manager->_dataPumpList->getCount(), 0);
    // Shows that the manager gave back each reference it took on this pump, through removePump as
    // well as through clear.
    EXPECT_EQ(first.pump->getRefCount(), 2u); // ours and the info's
    manager->release();
    info->release();
}

// The pump's destination comes back from its two names once read; a file whose names do not
// fit the object it writes leaves the pump without a field, and updating it writes nothing.
TEST_F(DataPumps, PumpsReadFromMutatedFilesWriteOnlyWhatFits)
{
    // The files name their classes as strings, so these class metas are fetched before the first
    // text is read.
    kqPumpTarget::getClassMetaSafe();
    kqDataPump::getClassMetaSafe();
    kqDataPumpFloatLinearInterface::getClassMetaSafe();
    kqDataPumpVec4fLinearInterface::getClassMetaSafe();
    // Builds a file with one root pump whose parts refer to each other by refname. Each argument
    // replaces one name, so a case can break a single link and leave the others intact.
    auto file = [](const std::string& className, const std::string& fieldName, const std::string& dpiType,
                   const std::string& sourceType)
    {
        // The file fills _timeList as a plain field, without setTimeList, so the end of the range
        // is not taken from the times and _timeDuration is written out as 1.
        return "<object refname=\"t\" type=\"kqPumpTarget\"/>"
               "<object refname=\"times\" type=\"kqFloatList\" count=\"2\"><listitem value=\"0\"/>"
               "<listitem value=\"1\"/></object>"
               "<object refname=\"values\" type=\"kqFloatList\" count=\"2\"><listitem value=\"0\"/>"
               "<listitem value=\"10\"/></object>"
               "<object refname=\"s\" type=\"" + sourceType + "\"><var name=\"_timeList\" ref=\"this.times\"/>"
               "<var name=\"_timeDuration\" value=\"1\"/><var name=\"_floatList\" ref=\"this.values\"/></object>"
               "<object refname=\"i\" type=\"" + dpiType + "\"><var name=\"_source\" ref=\"this.s\"/></object>"
               "<object refname=\"p\" type=\"kqDataPump\" root=\"true\"><var name=\"_destObj\" ref=\"this.t\"/>"
               "<var name=\"_destMetaClassName\" value=\"" + className + "\"/>"
               "<var name=\"_destMetaFieldName\" value=\"" + fieldName + "\"/>"
               "<var name=\"_dpi\" ref=\"this.i\"/></object>";
    };
    struct Case
    {
        const char* what;
        std::string text;
        // hasField tells whether finishRead found the destination field, written whether update
        // then accepted the value. A field can be found and still be of the wrong kind for the
        // interface.
        bool hasField, written;
    };
    const std::string fi = "kqDataPumpFloatLinearInterface", fs = "kqDataPumpFloatSource";
    // The first three broken files name a destination that does not fit, so no field is found.
    // kqDataPumpSource does have _timeDuration, but the target is not of that class. In the last
    // four the field is found, and the mismatch of field, interface or source has to be caught by
    // the time update writes.
    const Case cases[] = {
        {"as written", file("kqPumpTarget", "_f", fi, fs), true, true},
        {"a class the object is not of", file("kqDataPumpSource", "_timeDuration", fi, fs), false, false},
        {"a class that does not exist", file("kqNoSuchClass", "_f", fi, fs), false, false},
        {"a field the class does not have", file("kqPumpTarget", "_nothing", fi, fs), false, false},
        {"a field of another kind", file("kqPumpTarget", "_v3", fi, fs), true, false},
        {"an interface that is not one", file("kqPumpTarget", "_f", "kqDataPumpFloatSource", fs), true, false},
        {"a source of another kind", file("kqPumpTarget", "_f", fi, "kqDataPumpVec4fSource"), true, false},
        {"an interface of another kind", file("kqPumpTarget", "_f", "kqDataPumpVec4fLinearInterface", fs), true,
         false},
    };
    for (const Case& c : cases)
    {
        // Drops the reports made while a broken file is read. The default output is back right
        // after the read, so later reports are seen again.
        kqReportHandler::setOutputFunction([](int, const char*) { return 0; });
        kqResult result = kFailure;
        kqObjectDirectory* d = readKqx(c.text, &result);
        kqReportHandler::setOutputFunction(kqReportHandler::getDefaultOutputFunction());
        auto* pump = static_cast<kqDataPump*>(d->getObjectOfType("kqDataPump", 0));
        // A broken name must cost the pump only its link, not the pump itself: it is expected in
        // the directory in each case.
        ASSERT_NE(pump, nullptr) << c.what;
        EXPECT_EQ(pump->_destMeta != nullptr, c.hasField) << c.what;
        auto* target = static_cast<kqPumpTarget*>(pump->_destObj);
        ASSERT_NE(target, nullptr) << c.what;
        EXPECT_EQ(pump->update(0.5f), c.written) << c.what;
        // Halfway between the values 0 and 10 gives 5. A refused write leaves the 0 of a newly
        // read target.
        EXPECT_FLOAT_EQ(target->_f, c.written ? 5.0f : 0.0f) << c.what;
        // The pump and target pointers were taken without references of their own, so the
        // directory is released after the last check.
        d->release();
    }
}

TEST_F(DataPumps, NewObjectsHoldTheirDefaults)
{
    auto* s = kqDataPumpSource::instantiateFromPool(nullptr);
    EXPECT_EQ(s->_timeMode, KQ_UTILS_PLAY_MODE_REPEAT);
    EXPECT_EQ(s->_sourceCount, 1);
    s->release();
    // The base interface yields no object, although its virtual methods have bodies. Only the
    // derived interfaces have a value and a source.
    EXPECT_EQ(kqDataPumpInterface::instantiateFromPool(nullptr), nullptr);
    kqMetaEnum* modes = kqGetUtilsPlayModeEnum();
    ASSERT_NE(modes, nullptr);
    // Repeated calls must return the same enum object.
    EXPECT_EQ(modes, kqGetUtilsPlayModeEnum());
    EXPECT_FALSE(kqDataPumpManager::getClassMetaSafe()->getField("_dataPumpList")->isPersistent());
    // The field pointer is left out of files because finishRead derives it from the two stored
    // names.
    EXPECT_FALSE(kqDataPump::getClassMetaSafe()->getField("_destMeta")->isPersistent());
}

// Regression: a bit-mask pump wrote its mask into any object-reference field, such as the
// interface of another pump, which then called into the mask as an interface.
TEST_F(DataPumps, MasksGoOnlyIntoFieldsOfTheirClass)
{
    auto* masks = kqDataPumpBitMaskSource::instantiateFromPool(nullptr);
    kqFloatList* t = floats({0, 1});
    masks->setTimeList(t);
    t->release();
    masks->_dataList = kqBitMaskList::instantiateFromPool(nullptr);
    kqBitMask* mask = kqBitMask::instantiateFromPool(nullptr);
    // The same mask sits on both keys, so the outcome cannot depend on which key is chosen.
    masks->_dataList->append(mask);
    masks->_dataList->append(mask);
    auto* im = kqDataPumpBitMaskInterface::instantiateFromPool(nullptr);
    im->_source = masks;
    kqDataPump* pump = kqDataPump::instantiateFromPool(nullptr);
    pump->_dpi = im;
    kqDataPump* other = kqDataPump::instantiateFromPool(nullptr);
    kqPumpTarget* target = kqPumpTarget::instantiateFromPool(nullptr);
    // Binding succeeds, since the pump class has a field of this name. The refusal has to come
    // from update, which compares the mask's class with the one the field accepts.
    ASSERT_EQ(pump->setDestination(other, "_dpi"), kSuccess);
    EXPECT_FALSE(pump->update(0.5f));
    EXPECT_EQ(other->_dpi, nullptr);
    // Any object field takes it.
    ASSERT_EQ(pump->setDestination(target, "_o"), kSuccess);
    EXPECT_TRUE(pump->update(0.5f));
    // _o is declared as a plain kqObject reference, and a mask is a kqObject, so here the write
    // goes through.
    EXPECT_EQ(target->_o, mask);
    // The list type is spelled out because the four pointers have different types, from which a
    // bare braced list could not be deduced.
    for (kqObject* o : std::initializer_list<kqObject*>{pump, other, target, mask})
        o->release();
}
