// The performer's animation records: a datum read without values, the special sets' arrays,
// layer lists stored as names and the fret tables' byte keys through an object file.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/data/AnimationData.h"
#include "support_data_folder.h"

using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;

namespace {

// Adds a typed lookup to the data folder fixture, since a loaded directory hands its objects out
// by index and as base pointers.
struct AnimationRecords : GameDataFolder
{
    // Returns the first object in directory order that is of T, or null for a null directory or no
    // match. The pointer is borrowed: no reference is added, so it must not be used after the
    // directory is released.
    template <class T> T* first(Vyx::Core::kqObjectDirectory* d)
    {
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
            if (d->getObject(i) && d->getObject(i)->isOfType(T::getClassMetaSafe()))
                return static_cast<T*>(d->getObject(i));
        return nullptr;
    }
};

TEST_F(AnimationRecords, ADatumWithoutValuesHasItsDefaults)
{
    AnimationDatum* d = AnimationDatum::instantiateFromPool(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->_instrument, INSTRUMENT_Unknown);
    EXPECT_EQ(d->_stance, STANCE_A);
    EXPECT_EQ(d->_layer, ANIMLAYER_base);
    EXPECT_EQ(d->_tempo, TEMPO_All);
    EXPECT_TRUE(d->_loop);
    EXPECT_EQ(d->_scaledDuration, -1);
    EXPECT_EQ(d->_hotFrameFemale, -1);
    EXPECT_EQ(d->_hotFrameMale, -1);
    // No file for either gender until one is named.
    EXPECT_EQ(d->fileFor(true), nullptr);
    EXPECT_EQ(d->fileFor(false), nullptr);
    // Only the male name is set, so true picks it while false still gives null: one gender's file
    // does not stand in for the other's.
    d->_maleFilename = "male_idle";
    EXPECT_STREQ(d->fileFor(true), "male_idle");
    EXPECT_EQ(d->fileFor(false), nullptr);
    d->release();
}

TEST_F(AnimationRecords, TheSetsHoldArraysOfFourFourAndTwelve)
{
    struct Row
    {
        const char* cls;
        const char* field;
        int32_t count;
    };
    // The lengths are checked through the reflected fields, which carry their own element count in
    // _num beside the C++ array.
    const Row rows[] = {
        {"SpecialAnimations", "_defaultAnim", 4},   {"SpecialAnimations", "_introAnim", 4},
        {"SpecialAnimations", "_songOverAnim", 12}, {"StarPowerAnimations", "_introAnim", 4},
        {"StarPowerAnimations", "_slideshowAnim", 4},
    };
    for (const Row& row : rows)
    {
        Vyx::Core::kqMetaObject* meta = Vyx::Core::kqFindMetaObject(row.cls);
        ASSERT_NE(meta, nullptr) << row.cls;
        const Vyx::Core::kqObjectRefArrayMetaField* field = nullptr;
        // The cast gives null for a field of another kind, so the assertion after the loop catches
        // both a missing name and a field that is no object reference array.
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            if (std::string(meta->getIndexedMetaField(i)->name()) == row.field)
                field = dynamic_cast<const Vyx::Core::kqObjectRefArrayMetaField*>(meta->getIndexedMetaField(i));
        ASSERT_NE(field, nullptr) << row.cls << "." << row.field;
        EXPECT_EQ(field->_num, row.count) << row.cls << "." << row.field;
    }
    // Ties the reflected count to the real member: twelve pointer-sized elements. The operand of
    // sizeof is not evaluated, so no object is needed.
    EXPECT_EQ(sizeof(SpecialAnimations::_songOverAnim) / sizeof(void*), 12u);
}

TEST_F(AnimationRecords, LayerListsAndFretKeysReadFromAFile)
{
    // Both root records point at objects that stand later in the file, so the references have to
    // resolve forwards. Layers, tempo and instrument are written as enumerator names, and the fret
    // table's key as a plain number.
    write("Kqx/AnimationData.kqx", R"(<kqx>
	<object refname="strum" type="AnimationDatum" root="true">
		<var name="_key" value="strum"/><var name="_layer" value="ANIMLAYER_handR"/>
		<var name="_haltLayers" ref="this.halt"/><var name="_tempo" value="TEMPO_Fast"/>
		<var name="_instrument" value="INSTRUMENT_Bass"/>
	</object>
	<object refname="halt" type="AnimLayerList" count="2"><listitem value="ANIMLAYER_face"/><listitem value="ANIMLAYER_guitar"/></object>
	<object refname="fingers" type="FingerAnimations" root="true">
		<var name="_fretPositions" ref="this.frets"/>
	</object>
	<object refname="frets" type="FretPositionsHashTable">
		<dictitem key="1" ref="this.green"/>
	</object>
	<object refname="green" type="kqFloatList" count="2"><listitem value="0.25"/><listitem value="0.75"/></object>
</kqx>
)");
    Vyx::Core::kqObjectDirectory* d = FileSystem::getInstance().loadFile("Kqx/AnimationData.kqx", nullptr, 0);
    ASSERT_NE(d, nullptr);
    AnimationDatum* strum = first<AnimationDatum>(d);
    ASSERT_NE(strum, nullptr);
    EXPECT_EQ(strum->_layer, ANIMLAYER_handR);
    EXPECT_EQ(strum->_tempo, TEMPO_Fast);
    EXPECT_EQ(strum->_instrument, INSTRUMENT_Bass);
    ASSERT_NE(strum->_haltLayers, nullptr);
    // Asserted, not just expected, because the next lines index both items.
    ASSERT_EQ(strum->_haltLayers->size(), 2);
    EXPECT_EQ((*strum->_haltLayers)[0], ANIMLAYER_face);
    EXPECT_EQ((*strum->_haltLayers)[1], ANIMLAYER_guitar);
    FingerAnimations* fingers = first<FingerAnimations>(d);
    ASSERT_NE(fingers, nullptr);
    ASSERT_NE(fingers->_fretPositions, nullptr);
    EXPECT_EQ(fingers->_fretPositions->getCount(), 1);
    // The lookup gives a pointer to the stored reference, so there are two things to rule out: no
    // entry under the key, and an entry that holds no list.
    kqTRef<kqFloatList>* green = fingers->_fretPositions->find(1);
    ASSERT_NE(green, nullptr);
    ASSERT_NE(green->get(), nullptr);
    EXPECT_FLOAT_EQ((*green->get())[1], 0.75f);
    // Key 0 is the empty slot: nothing is found under it.
    EXPECT_EQ(fingers->_fretPositions->find(0), nullptr);
    // The records found above belong to the directory and are not released one by one.
    d->release();
    FileSystem::getInstance().unloadFile("Kqx/AnimationData.kqx");
}

} // namespace
