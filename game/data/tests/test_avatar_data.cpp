// The avatar records: their defaults, the run-time fields no file holds, a piece's file names,
// the worn entries and the entry kind's sizes.
#include <gtest/gtest.h>

#include "engine/anim/actor/kqActor2.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "game/core/GameRegistration.h"
#include "game/data/AvatarData.h"

using namespace Vyx::Game::Data;
using Vyx::Core::kqMetaObject;

namespace {

// Starts Core alone, with no data folder and no file system: the records here are made and filled
// in memory. The game's classes are registered in the last test only, which is the one that looks
// them up by name.
struct AvatarRecords : ::testing::Test
{
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

// The caller owns the reference it gets and has to release it, or hand it to a record that will.
template <class T> T* make() { return T::instantiateFromPool(nullptr); }

TEST_F(AvatarRecords, NewRecordsHoldTheirDefaults)
{
    AvatarPiece* piece = make<AvatarPiece>();
    AvatarConfig* config = make<AvatarConfig>();
    AvatarPieceType* type = make<AvatarPieceType>();
    AvatarBoneScale* scale = make<AvatarBoneScale>();
    AvatarPieceImageInfo* info = make<AvatarPieceImageInfo>();
    AvatarShotPose* pose = make<AvatarShotPose>();
    CarConfiguration* car = make<CarConfiguration>();
    AvatarMaterial* material = make<AvatarMaterial>();
    Avatar* avatar = make<Avatar>();
    EXPECT_EQ(piece->_gender, GENDER_Female);
    EXPECT_TRUE(piece->_firstColorExists);
    EXPECT_TRUE(piece->_secondaryColorExists);
    EXPECT_EQ(config->_gender, GENDER_Female);
    EXPECT_NE(config->_girthScales, nullptr); // constructed
    EXPECT_EQ(type->_instrumentType, INSTRUMENT_Unknown);
    EXPECT_TRUE(type->_maleEnabled);
    EXPECT_TRUE(type->_femaleEnabled);
    EXPECT_NE(type->_children, nullptr);
    EXPECT_NE(type->_neighbors, nullptr);
    EXPECT_EQ(scale->_boneIndex, -1);
    EXPECT_FLOAT_EQ(scale->_yRatio, -1.0f);
    // Every bit is set, so a new record's mask excludes nothing.
    EXPECT_EQ(info->_colorPaletteMask, 0xffffffffu);
    EXPECT_TRUE(pose->_holdsInstrument);
    EXPECT_FLOAT_EQ(car->_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(car->_scale.z, 1.0f);
    EXPECT_STREQ(material->_fxFilename.c_str(), "materials:/avatar.fx");
    EXPECT_EQ(avatar->_activeInstrument, INSTRUMENT_Guitar);
    // One release through the common base for each record made above; the list's type is spelled
    // out because the pointers are of different classes.
    for (Vyx::Core::kqObject* o : std::initializer_list<Vyx::Core::kqObject*>{piece, config, type, scale, info, pose,
                                                                              car, material, avatar})
        o->release();
}

TEST_F(AvatarRecords, RunTimeFieldsAreNeverStored)
{
    // Each row is a field that reflection knows but does not mark persistent. The lookup is
    // asserted first, so a renamed field fails by name and is not dereferenced as null.
    const struct { kqMetaObject* meta; const char* field; } cases[] = {
        {Avatar::getClassMetaSafe(), "_colorPalette"},      {AvatarPieceType::getClassMetaSafe(), "_pieces"},
        {AvatarBoneScale::getClassMetaSafe(), "_boneIndex"}, {AvatarPiece::getClassMetaSafe(), "_scene"},
        {AvatarPiece::getClassMetaSafe(), "_loadCount"},     {AvatarPiece::getClassMetaSafe(), "_imageInfo"},
        {AvatarConfig::getClassMetaSafe(), "_skeleton"},     {AvatarPieceImageInfo::getClassMetaSafe(), "_colorPaletteMask"},
    };
    for (const auto& c : cases)
    {
        Vyx::Core::kqMetaField* field = c.meta->getField(c.field);
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_FALSE(field->isPersistent()) << c.meta->getName() << "." << c.field;
    }
    // The counter-check: a stored field answers true, so the rows above do not pass merely because
    // the flag is false everywhere.
    EXPECT_TRUE(AvatarPiece::getClassMetaSafe()->getField("_file")->isPersistent());
}

TEST_F(AvatarRecords, APieceNamesItsFileByVariantAndBlendType)
{
    AvatarPieceType* plain = make<AvatarPieceType>();
    AvatarPieceType* paint = make<AvatarPieceType>();
    // A type with a blend image type makes its pieces take their name from _blendTextureFile. The
    // member is a plain pointer, so the reference that paint holds on plain is added by hand on
    // the next line.
    paint->_blendImageType = plain;
    plain->addRef();
    // Variant 1 picks the alternative file when there is one: "Hair_long" with "Hair_long_hat"
    // gives the latter, while "Hair_short" without an alternative gives itself. For the paint type
    // "Ignored" is passed over for "FacePaint_star". A null type is handled like a plain one.
    const struct { AvatarPieceType* type; const char* file; const char* alt; const char* blend; int32_t variant;
                   const char* name; bool empty; } cases[] = {
        {plain, "Hair_long", "Hair_long_hat", "", 0, "Hair_long", false},
        {plain, "Hair_long", "Hair_long_hat", "", 1, "Hair_long_hat", false},
        {plain, "Hair_short", nullptr, "", 1, "Hair_short", false}, // no alternative: the file
        {plain, nullptr, nullptr, "", 0, "", true},
        {paint, "Ignored", nullptr, "FacePaint_star", 0, "FacePaint_star", false},
        {paint, nullptr, nullptr, nullptr, 0, "", false}, // a blend piece never counts as empty
        {nullptr, "Boots", nullptr, "", 0, "Boots", false},
    };
    for (const auto& c : cases)
    {
        AvatarPiece* piece = make<AvatarPiece>();
        piece->_type = c.type;
        // The piece gets a reference of its own on the type, since the rows share two types that
        // must outlive each piece.
        if (c.type)
            c.type->addRef();
        piece->_file = c.file;
        piece->_altFile = c.alt;
        piece->_blendTextureFile = c.blend;
        // With no name at all the result is an empty string and not null, which the string
        // comparison relies on.
        EXPECT_STREQ(piece->getFileName(c.variant), c.name) << c.name;
        EXPECT_EQ(piece->isFileNameEmpty(c.variant), c.empty) << c.name;
        piece->release();
    }
    // The local references go last, after the pieces that used the types.
    paint->release();
    plain->release();
}

TEST_F(AvatarRecords, WornEntriesFollowTheActorsChildren)
{
    Avatar* avatar = make<Avatar>();
    // The avatar takes over the only reference to the new actor, so the actor is not released
    // here.
    avatar->_actor = make<Vyx::Anim::kqActor2>();
    AvatarPiece* pieces[3];
    // Each piece gets a scene with a group of its own, because wearing a piece hangs that group
    // under the actor as a child.
    for (AvatarPiece*& p : pieces)
    {
        p = make<AvatarPiece>();
        p->_scene = make<Vyx::Sg::kqSceneInfo>();
        p->_scene->_sceneGraph = make<Vyx::Sg::kqGroup>();
    }
    // addPiece returns the new number of worn entries. The second argument is kept as the entry's
    // _alt, so only the middle piece is marked.
    EXPECT_EQ(avatar->addPiece(pieces[0], 0), 1);
    EXPECT_EQ(avatar->addPiece(pieces[1], 1), 2);
    EXPECT_EQ(avatar->addPiece(pieces[2], 0), 3);
    EXPECT_EQ(avatar->_actor->getChildCount(), 3);
    EXPECT_TRUE(avatar->getEntry(1)->_alt);
    // An index not below the count is refused and changes nothing.
    for (int32_t bad : {3, 4, -1, 1 << 20})
        EXPECT_EQ(avatar->removePiece(bad), 3) << bad;
    // The last entry moves down from 2 to 1. Its _alt is false where the removed entry's was true,
    // which shows that the whole entry moved and not just its piece pointer. Index 2 is then past
    // the end and gives null.
    EXPECT_EQ(avatar->removePiece(1), 2);
    EXPECT_EQ(avatar->getEntry(1)->_piece, pieces[2]);
    EXPECT_FALSE(avatar->getEntry(1)->_alt);
    EXPECT_EQ(avatar->getEntry(2), nullptr);
    EXPECT_EQ(avatar->_actor->getChildCount(), 2);
    EXPECT_EQ(avatar->removePiece(1), 1);
    EXPECT_EQ(avatar->removePiece(0), 0); // the last: its scene detached too
    EXPECT_EQ(avatar->_actor->getChildCount(), 0);
    // Being worn and removed leaves the test's own references in place, so they are returned here.
    for (AvatarPiece* p : pieces)
        p->release();
    avatar->release();
}

TEST_F(AvatarRecords, ThePaletteHoldsThirtyTwoWhiteEntries)
{
    Avatar* avatar = make<Avatar>();
    EXPECT_EQ(avatar->getPaletteCount(), 0);
    avatar->resetPalette();
    // Asserted because entry 31 is read next, the last one of the thirty-two.
    ASSERT_EQ(avatar->getPaletteCount(), Avatar::kPaletteSize);
    EXPECT_FLOAT_EQ(avatar->getPalette()[31].w, 1.0f);
    EXPECT_FLOAT_EQ(avatar->getPalette()[26].x, 1.0f);
    avatar->release();
}

TEST_F(AvatarRecords, TheEntryKindIsOneRecordOfTwoMembers)
{
    // The same record type has two field kinds, one for a single value and one for an array. The
    // array kind's size counts its elements, so with its default _num of 1 both sizes agree.
    Vyx::Core::kqMetaField* single = AssignedAvatarPieceMetaField::getGenericMetaFieldSafe();
    Vyx::Core::kqMetaField* array = AssignedAvatarPieceArrayMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(single, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(single->getSize(), sizeof(AssignedAvatarPiece));
    EXPECT_EQ(array->getSize(), sizeof(AssignedAvatarPiece)); // _num 1
    EXPECT_EQ(static_cast<AssignedAvatarPieceArrayMetaField*>(array)->_num, 1);
}

TEST_F(AvatarRecords, TheAvatarClassesRegisterWithTheGame)
{
    // Names are looked up only after this call; the list includes a field kind beside the record
    // classes.
    Vyx::Game::registerGameClasses();
    for (const char* name : {"Avatar", "AvatarPiece", "AvatarPieceType", "AvatarConfig", "PickerPaletteList",
                             "CarConfiguration", "AssignedAvatarPieceMetaField", "AvatarMaterial"})
        EXPECT_NE(Vyx::Core::kqFindMetaObject(name), nullptr) << name;
}

} // namespace
