// The avatar system over a small data folder: a fresh system, the data files, the type-30
// messages (height, girth, gender, colours), the save hand-shake driven from a second thread,
// the pieces' rules (the same piece twice, hat over long hair, bass over guitar, the blend
// type, a gender switch) and a model file that names the avatar.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/anim/actor/kqActor2.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqTransform.h"
#include "game/core/FileSystem.h"
#include "game/ui2d/SpriteData.h"
#include "support_avatar_folder.h"

using namespace Vyx;
using Game::AvatarSystem;
using Game::ObjectMessage;
using Game::ObjectMessenger;
using Game::Data::Avatar;
using Game::Data::AvatarPiece;

namespace {

struct Avatars : Game::Test::AvatarFolder
{
    bool logged(const std::string& text) const
    {
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

void send(int32_t subtype, intptr_t number)
{
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(AvatarSystem::kMessageType, subtype, number));
}

bool wears(const Avatar* avatar, const AvatarPiece* piece, int32_t variant)
{
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        if (avatar->getEntry(i)->_piece == piece)
            return (avatar->getEntry(i)->_alt ? 1 : 0) == variant;
    return false;
}

int32_t entriesOf(const Avatar* avatar, const AvatarPiece* piece)
{
    int32_t n = 0;
    for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        n += avatar->getEntry(i)->_piece == piece;
    return n;
}

TEST_F(Avatars, AFreshSystemWithoutFilesCountsNothingAndMakesThePlayer)
{
    AvatarSystem& s = system();
    EXPECT_EQ(s.countOutfitPieces(), 0);
    EXPECT_EQ(s.countInstruments(), 0);
    EXPECT_EQ(s.countInstrumentsOfKind(1), 0);
    EXPECT_EQ(s.getAvatarCount(), 0);
    Avatar* player = s.getPlayerAvatar();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(s.getPlayerAvatar(), player);
    EXPECT_EQ(s.findAvatar("Player"), player);
    EXPECT_EQ(s.getAvatarCount(), 1);
    ASSERT_EQ(player->getPaletteCount(), 32);
    EXPECT_FLOAT_EQ(player->getPalette()[0].x, 1.0f);
    EXPECT_EQ(player->_config, nullptr);
    EXPECT_EQ(player->getPieceCount(), 0);
    // Without a configuration the default gender, not a read through null.
    EXPECT_EQ(s.getAvatarGender(player), 1);
    EXPECT_EQ(s.getAvatarGender(nullptr), 1);
}

TEST_F(Avatars, TheFilesFillTypesPiecesConfigurationsAndPickers)
{
    writeAvatarData();
    AvatarSystem& s = system();
    EXPECT_EQ(s.getPieceTypes().size(), 8u);
    EXPECT_EQ(s.getPieces().size(), 12u) << "the piece without a type is left out";
    EXPECT_EQ(s.findPieceByFile("Nobody"), nullptr);
    EXPECT_EQ(s.countOutfitPieces(), 12); // the instrument type itself holds none
    EXPECT_EQ(s.countInstruments(), 1);   // each instrument is counted once, by its male piece
    EXPECT_EQ(s.countInstrumentsOfKind(0), 1);
    EXPECT_EQ(s.countInstrumentsOfKind(1), 0);
    EXPECT_EQ(s.countInstrumentsOfKind(5), 0);
    ASSERT_NE(s.getConfig(0), nullptr);
    ASSERT_NE(s.getConfig(1), nullptr);
    EXPECT_STREQ(s.getConfig(0)->getNameOrNull(), "male");
    EXPECT_EQ(s.getConfig(7), nullptr);
    EXPECT_TRUE(logged("gender 7")) << "the configuration of gender 7 is refused, reported";
    ASSERT_NE(s.getConfig(1)->_skeleton, nullptr);
    EXPECT_EQ(s.getConfig(1)->_skeleton->getBoneCount(), 4);
    EXPECT_NE(s.getPaletteList(), nullptr);
    EXPECT_NE(s.findPieceType("ISBass"), nullptr);
    EXPECT_EQ(s.findPieceType("isbass"), nullptr); // types by exact name
    EXPECT_EQ(s.findPieceOfType("Hat"), piece("Hat_cap", "Hat"));
    EXPECT_EQ(s.findPieceByFile("Hair_long_hat"), piece("Hair_long", "Hair"));
}

// Of two configurations of one gender the later is kept; the earlier's skeleton and default
// animation files go with it, not at the system's end (they stayed loaded for good).
TEST_F(Avatars, AReplacedConfigurationLetsGoOfItsFiles)
{
    writeAvatarData();
    writeKqx("Kqx/AvatarConfig.kqx", R"(
<object refname="early" type="AvatarConfig" root="true"><var name="_name" value="early"/><var name="_gender" value="GENDER_Female"/>
  <var name="_skeletonFile" value="RigEarly"/><var name="_defaultAnimationFile" value="IdleEarly"/></object>
<object refname="late" type="AvatarConfig" root="true"><var name="_name" value="late"/><var name="_gender" value="GENDER_Female"/>
  <var name="_skeletonFile" value="AvatarRig"/></object>
)");
    writeKqz("Skeletons/RigEarly.kqz", Game::Test::avatarSkeleton());
    writeKqz("Animations/IdleEarly.kqz", "<object refname=\"info\" type=\"AnimationInfo\" root=\"true\"/>\n");
    auto loaded = [](const char* name) {
        Core::kqObjectDirectory* d = Core::kqObjectStreamManager::getInstance()->findName(name);
        Core::kqReleaseObject(d);
        return d != nullptr;
    };
    AvatarSystem& s = system();
    ASSERT_NE(s.getConfig(1), nullptr);
    EXPECT_STREQ(s.getConfig(1)->getNameOrNull(), "late");
    EXPECT_FALSE(loaded("RigEarly")) << "the replaced configuration's skeleton";
    EXPECT_FALSE(loaded("IdleEarly")) << "the replaced configuration's animation";
    EXPECT_TRUE(loaded("AvatarRig"));
    AvatarSystem::destroyInstance();
    EXPECT_FALSE(loaded("AvatarRig"));
}

TEST_F(Avatars, HeightAndGirthMessagesScaleFromTheSharedSkeleton)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    ASSERT_NE(player->_skeleton, nullptr);
    ASSERT_NE(player->_skeleton, s.getConfig(1)->_skeleton) << "the avatar poses its own copy";
    const Math::kqMatrix44f before = player->_skeleton->getInverseJoints()[0];
    send(AvatarSystem::kSetHeight, 175);
    EXPECT_FLOAT_EQ(player->_height, 1.75f);
    for (int pass = 0; pass < 2; ++pass) // a second 50 gives the same matrix, not a doubled scale
    {
        send(AvatarSystem::kSetGirth, 50);
        EXPECT_FLOAT_EQ(player->_girth, 0.5f);
        const Math::kqMatrix44f& spine = player->_skeleton->getInverseJoints()[1];
        const Math::kqMatrix44f& shared = s.getConfig(1)->_skeleton->getInverseJoints()[1];
        for (int32_t row = 0; row < 4; ++row)
        {
            EXPECT_FLOAT_EQ(spine.at(row, 0), shared.at(row, 0)) << row;
            EXPECT_FLOAT_EQ(spine.at(row, 1), shared.at(row, 1) * 1.1f) << row;
            EXPECT_FLOAT_EQ(spine.at(row, 2), shared.at(row, 2) * 1.1f) << row;
            EXPECT_FLOAT_EQ(spine.at(row, 3), shared.at(row, 3)) << row;
        }
    }
    // The unskinned tail has no inverse joint of its own: the hip's is left alone.
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(player->_skeleton->getInverseJoints()[0][k], before[k]) << k;
    s.scaleBone(player, 3, Math::kqVec3f{5.0f, 5.0f, 5.0f});
    s.scaleBone(player, 0, Math::kqVec3f{5.0f, 5.0f, 5.0f});
    s.scaleBone(player, 99, Math::kqVec3f{5.0f, 5.0f, 5.0f});
    for (int32_t k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(player->_skeleton->getInverseJoints()[0][k], before[k]) << k;
}

TEST_F(Avatars, AGenderMessageSwitchesAndDressesOrRefuses)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    for (intptr_t bad : {7, -1, 2})
    {
        send(AvatarSystem::kSetGender, bad);
        EXPECT_EQ(player->_config, nullptr) << bad;
        EXPECT_EQ(s.getSelectedGender(), 1) << bad;
    }
    EXPECT_EQ(bridge.count("UpdateDisableCreateDefaultAvatar"), 0);
    send(AvatarSystem::kSetGender, 0);
    EXPECT_EQ(s.getSelectedGender(), 0);
    EXPECT_EQ(s.getAvatarGender(player), 0);
    EXPECT_TRUE(wears(player, piece("Head_m", "AvatarPartHead", 0), 0));
    EXPECT_EQ(player->getPieceCount(), 2);
    EXPECT_EQ(bridge.count("GenderSelected"), 1);
    EXPECT_TRUE(bridge.savingEnabled);
    // The same gender again changes nothing; the other with saved pieces to come stays bare.
    send(AvatarSystem::kSetGender, 0);
    EXPECT_EQ(player->getPieceCount(), 2);
    bridge.skipAnswer = true;
    send(AvatarSystem::kSetGender, 1);
    EXPECT_EQ(s.getAvatarGender(player), 1);
    EXPECT_EQ(player->getPieceCount(), 0);
    EXPECT_FALSE(s.getSkipDefaultPieces()) << "cleared after the switch";
    send(AvatarSystem::kSave, 0);
    EXPECT_EQ(bridge.avatarSaves, 1);
}

TEST_F(Avatars, EachQueuedColourMessageCarriesItsOwnColours)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* torso = piece("Torso_f", "AvatarPartTorso");
    AvatarPiece* head = piece("Head_f", "AvatarPartHead");
    // Both layers of two pieces queued before any is delivered: the torso's slots 3 and 4, the
    // head's 7 and 8.
    s.setPieceColor(0, 0, torso, true, false); // red into slot 3
    s.setPieceColor(1, 0, torso, true, false); // blue into slot 4
    s.setPieceColor(0, 1, head, true, false);  // green into slot 7
    s.setEyeColor(0, true);
    s.setSkinColor(0, true);
    frame();
    const Math::kqVec4f* p = player->getPalette();
    EXPECT_FLOAT_EQ(p[3].x, 1.0f);
    EXPECT_FLOAT_EQ(p[3].z, 0.0f);
    EXPECT_FLOAT_EQ(p[4].z, 1.0f);
    EXPECT_FLOAT_EQ(p[4].x, 0.0f);
    EXPECT_FLOAT_EQ(p[7].y, 1.0f);
    EXPECT_FLOAT_EQ(p[7].x, 0.0f);
    EXPECT_FLOAT_EQ(p[AvatarSystem::kEyeSlot].x, 102.0f / 255.0f);
    EXPECT_FLOAT_EQ(p[AvatarSystem::kSkinSlot].y, 153.0f / 255.0f);
    EXPECT_EQ(torso->_type->_selectedSecondPaletteIndex, 0u);
    // Indices from a save past the lists change nothing and are reported.
    struct Bad { int32_t layer; uint32_t index; } bad[] = {{0, 99}, {1, 2}, {2, 0}, {-1, 0}};
    for (const Bad& b : bad)
        s.setPieceColor(b.layer, b.index, torso, false, true);
    s.setEyeColor(99, false);
    s.setSkinColor(1, false);
    frame();
    EXPECT_FLOAT_EQ(p[3].x, 1.0f);
    EXPECT_EQ(torso->_type->_selectedFirstPaletteIndex, 0u);
    EXPECT_FLOAT_EQ(p[AvatarSystem::kEyeSlot].x, 102.0f / 255.0f);
    EXPECT_TRUE(logged("palette 0 entry 99 refused"));
    // A data pointer that is none of the system's payloads is ignored.
    float stray[3] = {0, 0, 0};
    ObjectMessenger::getInstance().broadcast(ObjectMessage(AvatarSystem::kMessageType, AvatarSystem::kSkinColor, stray));
    EXPECT_FLOAT_EQ(p[AvatarSystem::kSkinSlot].y, 153.0f / 255.0f);
}

// A picker colour outside 0-255 (from the palette file) is refused as a palette index past the
// list is: tinted, it ran past its channel into the next one.
TEST_F(Avatars, APickerColourOutsideItsRangeIsRefused)
{
    writeAvatarData();
    writeKqx("Kqx/PickerPaletteList.kqx", R"(
<object refname="list" type="PickerPaletteList" root="true" count="5">
  <listitem ref="this.first"/><listitem ref="this.first"/><listitem ref="this.first"/><listitem ref="this.first"/><listitem ref="this.first"/></object>
<object refname="first" type="PickerPalette" count="4"><listitem ref="this.red"/><listitem ref="this.over"/><listitem ref="this.under"/><listitem ref="this.nan"/></object>
<object refname="red" type="PickerColor"><var name="_color" value="255,0,0"/></object>
<object refname="over" type="PickerColor"><var name="_color" value="300,0,0"/></object>
<object refname="under" type="PickerColor"><var name="_color" value="0,-40,0"/></object>
<object refname="nan" type="PickerColor"><var name="_color" value="0,0,nan"/></object>
)");
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* torso = piece("Torso_f", "AvatarPartTorso");
    ASSERT_NE(torso, nullptr);
    s.setPieceColor(0, 0, torso, false, false);
    ASSERT_FLOAT_EQ(player->getPalette()[3].x, 1.0f);
    ASSERT_FLOAT_EQ(player->getPalette()[3].y, 0.0f);
    for (uint32_t entry : {1u, 2u, 3u})
    {
        s.setPieceColor(0, entry, torso, false, false);
        s.setSkinColor(entry, false);
        s.setEyeColor(entry, false);
        EXPECT_FLOAT_EQ(player->getPalette()[3].x, 1.0f) << "entry " << entry;
        EXPECT_FLOAT_EQ(player->getPalette()[3].y, 0.0f) << "entry " << entry;
        EXPECT_FLOAT_EQ(player->getPalette()[3].z, 0.0f) << "entry " << entry;
        EXPECT_EQ(torso->_type->_selectedFirstPaletteIndex, 0u) << "entry " << entry;
        EXPECT_FLOAT_EQ(player->getPalette()[AvatarSystem::kSkinSlot].x, 1.0f) << "entry " << entry;
        EXPECT_FLOAT_EQ(player->getPalette()[AvatarSystem::kEyeSlot].y, 1.0f) << "entry " << entry;
    }
    EXPECT_TRUE(logged("palette 0 entry 1 refused"));
}

// A colour queued (by another sender) while a colour delivered at once is still being
// broadcast: the queued one's payload is its own, not taken back by the first sender.
struct QueuesDuringDelivery : Game::Object
{
    AvatarSystem* system = nullptr;
    AvatarPiece* piece = nullptr;
    bool sent = false;
    void receive(const ObjectMessage& m) override
    {
        if (m.mType != AvatarSystem::kMessageType || m.mValue != AvatarSystem::kPieceColor || sent)
            return;
        sent = true;
        system->setPieceColor(0, 1, piece, true, false); // green, queued
    }
};

TEST_F(Avatars, AColourQueuedWhileAnotherIsDeliveredKeepsItsPayload)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* torso = piece("Torso_f", "AvatarPartTorso");
    ASSERT_NE(torso, nullptr);
    QueuesDuringDelivery other;
    other.system = &s;
    other.piece = torso;
    ObjectMessenger::getInstance().subscribe(&other, AvatarSystem::kMessageType); // after the system
    for (int round = 0; round < 8; ++round)
    {
        other.sent = false;
        s.setPieceColor(0, 0, torso, false, false); // red at once; green queued meanwhile
        ASSERT_TRUE(other.sent);
        EXPECT_FLOAT_EQ(player->getPalette()[3].x, 1.0f);
        frame();
        EXPECT_FLOAT_EQ(player->getPalette()[3].y, 1.0f) << "round " << round;
        EXPECT_FLOAT_EQ(player->getPalette()[3].x, 0.0f) << "round " << round;
    }
    ObjectMessenger::getInstance().unsubscribe(&other, AvatarSystem::kMessageType);
}

TEST_F(Avatars, TheSaveLoadFromTheMainThreadEndsInOneCompletelyLoaded)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    bridge.skipAnswer = true;
    std::atomic<bool> sent{false};
    std::thread mainThread([&] {
        ObjectMessenger::getInstance().post(ObjectMessage::withNumber(AvatarSystem::kMessageType, AvatarSystem::kSetGender, 1));
        while (bridge.count("GenderSelected") == 0)
            std::this_thread::yield();
        AvatarPiece* pieces[3] = {piece("Head_f", "AvatarPartHead"), piece("Torso_f", "AvatarPartTorso"),
                                  piece("Hair_short", "Hair")};
        s.setPendingPieces(3);
        for (AvatarPiece* p : pieces)
        {
            s.setPieceColor(0, 2, p, true, false);
            s.setPieceColor(1, 1, p, true, false);
            s.wearPiece(p, true);
        }
        sent = true;
    });
    for (int frames = 0; frames < 10000 && !(sent && ObjectMessenger::getInstance().getQueuedCount() == 0); ++frames)
    {
        frame();
        std::this_thread::yield();
    }
    mainThread.join();
    frame();
    EXPECT_EQ(player->getPieceCount(), 3);
    EXPECT_EQ(bridge.count("AvatarCompletelyLoaded"), 1);
    EXPECT_EQ(bridge.unblocks, 1);
    EXPECT_EQ(s.getPendingPieces(), 0);
    // Later wears count nothing down.
    s.wearPiece(piece("Hat_band", "Hat"), false);
    EXPECT_EQ(bridge.count("AvatarCompletelyLoaded"), 1);
}

TEST_F(Avatars, ThePieceRulesTable)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* head = piece("Head_f", "AvatarPartHead");
    AvatarPiece* hairLong = piece("Hair_long", "Hair");
    AvatarPiece* hairShort = piece("Hair_short", "Hair");
    AvatarPiece* cap = piece("Hat_cap", "Hat");
    AvatarPiece* band = piece("Hat_band", "Hat");
    AvatarPiece* guitar = piece("Guitar_a", "ISGuitar");
    AvatarPiece* bass = piece("Bass_a", "ISBass");
    AvatarPiece* star = s.findPieceByFile("FacePaint_star");
    ASSERT_TRUE(head && hairLong && hairShort && cap && band && guitar && bass && star);
    // The default outfit, with the head's part file loaded under the actor.
    EXPECT_TRUE(wears(player, head, 0));
    EXPECT_TRUE(wears(player, hairLong, 0));
    EXPECT_EQ(head->_loadCount, 1);
    ASSERT_NE(head->_scene, nullptr);
    bool underActor = false;
    for (int32_t i = 0; i < player->_actor->getChildCount(); ++i)
        underActor |= player->_actor->getChild(i) == head->getSceneRoot();
    EXPECT_TRUE(underActor);

    // The same piece twice: its file unloads and loads again; one entry stays.
    EXPECT_EQ(s.equipPiece(player, head), AvatarSystem::kOn);
    EXPECT_EQ(entriesOf(player, head), 1);
    EXPECT_EQ(head->_loadCount, 1);
    EXPECT_NE(head->_scene, nullptr);

    // A covering hat over long hair: the hair goes to its alternative; off again, back.
    EXPECT_EQ(s.equipPiece(player, cap), AvatarSystem::kOn);
    EXPECT_TRUE(wears(player, hairLong, 1));
    s.unequipPiece(player, cap);
    EXPECT_TRUE(wears(player, hairLong, 0));
    // The cap again, then a hat that covers nothing in its place: the hair comes back.
    s.equipPiece(player, cap);
    EXPECT_TRUE(wears(player, hairLong, 1));
    s.equipPiece(player, band);
    EXPECT_TRUE(wears(player, hairLong, 0));
    EXPECT_FALSE(wears(player, cap, 0));
    // Hair put on under the cap: long hair goes on covered, short hair (no alternative) plain.
    s.equipPiece(player, cap);
    s.equipPiece(player, hairShort);
    EXPECT_TRUE(wears(player, hairShort, 0));
    s.equipPiece(player, hairLong);
    EXPECT_TRUE(wears(player, hairLong, 1));

    // A bass over the guitar: the guitar comes off but stays stored; 15 with 0 swaps back.
    EXPECT_TRUE(wears(player, guitar, 0));
    s.equipPiece(player, bass);
    EXPECT_TRUE(wears(player, bass, 0));
    EXPECT_FALSE(wears(player, guitar, 0));
    EXPECT_EQ(player->_activeInstrumentPiece[0], guitar);
    EXPECT_EQ(player->_activeInstrument, 1);
    send(AvatarSystem::kActiveInstrument, 0);
    EXPECT_TRUE(wears(player, guitar, 0));
    EXPECT_FALSE(wears(player, bass, 0));
    for (intptr_t bad : {2, -1})
    {
        send(AvatarSystem::kActiveInstrument, bad);
        EXPECT_TRUE(wears(player, guitar, 0)) << bad;
    }
    std::vector<AvatarPiece*> saved;
    s.collectPiecesToSave(player, saved);
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[saved.size() - 2], bass);
    EXPECT_EQ(saved.back(), guitar) << "the active instrument last";

    // The blend type loads nothing and counts its uses; a piece of the other gender is refused.
    EXPECT_EQ(s.equipPiece(player, star), AvatarSystem::kOn);
    EXPECT_EQ(star->_loadCount, 1);
    EXPECT_EQ(star->_scene, nullptr);
    EXPECT_EQ(s.equipPiece(player, piece("Head_m", "AvatarPartHead", 0)), AvatarSystem::kRefused);
    EXPECT_TRUE(wears(player, head, 0));

    // The other gender: everything off, that gender's outfit on, files let go.
    s.setAvatarGender(player, 0);
    EXPECT_EQ(head->_loadCount, 0);
    EXPECT_EQ(head->_scene, nullptr);
    EXPECT_EQ(player->getPieceCount(), 2);
    EXPECT_EQ(star->_loadCount, 0);
}

// After a gender switch the other gender's stored instruments are gone: a switch of
// instrument to one of them took the worn guitar off and put nothing on.
TEST_F(Avatars, AGenderSwitchKeepsNoInstrumentOfTheOtherGender)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* bassF = piece("Bass_a", "ISBass");
    AvatarPiece* guitarM = piece("Guitar_a", "ISGuitar", 0);
    ASSERT_TRUE(bassF && guitarM);
    s.equipPiece(player, bassF); // the guitar comes off, stored
    ASSERT_EQ(player->_activeInstrumentPiece[1], bassF);
    s.setAvatarGender(player, 0);
    EXPECT_EQ(player->_activeInstrumentPiece[0], nullptr);
    EXPECT_EQ(player->_activeInstrumentPiece[1], nullptr);
    EXPECT_EQ(s.getWornPiece(player, "ISBass"), nullptr);
    ASSERT_EQ(s.equipPiece(player, guitarM), AvatarSystem::kOn);
    send(AvatarSystem::kActiveInstrument, 1); // no bass of this gender: nothing changes
    EXPECT_TRUE(wears(player, guitarM, 0));
    EXPECT_EQ(int(player->_activeInstrument), 0);
    std::vector<AvatarPiece*> saved;
    s.collectPiecesToSave(player, saved);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), bassF), 0);
}

TEST_F(Avatars, TheMissingDefaultsGoOnWhereTheirPlaceIsEmpty)
{
    writeAvatarData();
    AvatarSystem& s = system();
    s.setSkipDefaultPieces(true);
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    EXPECT_EQ(player->getPieceCount(), 0);
    s.equipPiece(player, piece("Hair_short", "Hair"));
    send(AvatarSystem::kEquipMissingDefaults, 0);
    EXPECT_TRUE(wears(player, piece("Hair_short", "Hair"), 0));
    EXPECT_FALSE(wears(player, piece("Hair_long", "Hair"), 0));
    EXPECT_TRUE(wears(player, piece("Head_f", "AvatarPartHead"), 0));
    EXPECT_TRUE(wears(player, piece("Guitar_a", "ISGuitar"), 0));
    EXPECT_EQ(player->getPieceCount(), 4);
}

// A piece queued before a content-pack change is delivered after it: the piece went with its
// file, so the message wears nothing (and still counts as one of the pieces awaited).
TEST_F(Avatars, APieceQueuedBeforeAReloadWearsNothingAfterIt)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* hat = piece("Hat_band", "Hat");
    ASSERT_NE(hat, nullptr);
    s.setPendingPieces(1);
    s.wearPiece(hat, true);
    s.unload(false);
    s.load();
    s.applyDefaultConfig(player);
    const int32_t worn = player->getPieceCount();
    frame();
    EXPECT_EQ(player->getPieceCount(), worn);
    for (int32_t i = 0; i < player->getPieceCount(); ++i)
    {
        const AvatarPiece* p = player->getEntry(i)->_piece;
        EXPECT_NE(std::find(s.getPieces().begin(), s.getPieces().end(), p), s.getPieces().end()) << "entry " << i;
    }
    EXPECT_TRUE(logged("is none of the loaded pieces"));
    EXPECT_EQ(s.getPendingPieces(), 0);
    EXPECT_EQ(bridge.count("AvatarCompletelyLoaded"), 1);
}

// Fifty scenes that show the player, each torn down, with gender switches and content-pack
// reloads between them: the avatar ends with one parent at a time, its pieces loaded once.
TEST_F(Avatars, FiftyScenesShowingThePlayerComeAndGoCleanly)
{
    writeAvatarData();
    writeKqz("Models/Stage_player.kqz",
             "<object refname=\"car\" type=\"CarConfiguration\" root=\"true\"><var name=\"_name\" value=\"player\"/></object>\n");
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    for (int round = 0; round < 50; ++round)
    {
        auto* model = new Game::AnimatedModel(nullptr);
        model->load("Models/Stage_player.kqz", true);
        ASSERT_EQ(player->_modelWrapper, model) << "round " << round;
        EXPECT_EQ(player->_actor->getParentCount(), 1) << "round " << round;
        send(AvatarSystem::kSetGender, round % 2);
        if (round % 10 == 9)
        {
            s.unload(false);
            s.load();
            s.applyDefaultConfig(player);
        }
        delete model;
        EXPECT_EQ(player->_modelWrapper, nullptr) << "round " << round;
        EXPECT_EQ(player->_transform, nullptr) << "round " << round;
        EXPECT_EQ(player->_actor->getParentCount(), 0) << "round " << round;
    }
    EXPECT_EQ(s.getAvatarCount(), 1);
    AvatarPiece* head = piece("Head_f", "AvatarPartHead");
    ASSERT_NE(head, nullptr);
    s.applyDefaultConfig(player);
    EXPECT_EQ(head->_loadCount, 1);
    EXPECT_EQ(entriesOf(player, head), 1);
}

// A gender switch with a bone locked: the lock's animation was held only by the old
// combiner, which the new one freed as it took the actor, and was then locked again freed
// (the window's gender switch ended in a corrupt heap).
TEST_F(Avatars, AGenderSwitchKeepsTheLockedBonesAnimationAlive)
{
    writeAvatarData();
    writeKqz("Models/Stage_player.kqz",
             "<object refname=\"car\" type=\"CarConfiguration\" root=\"true\"><var name=\"_name\" value=\"player\"/></object>\n");
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    auto* model = new Game::AnimatedModel(nullptr);
    model->load("Models/Stage_player.kqz", true);
    ASSERT_EQ(player->_modelWrapper, model);
    ASSERT_TRUE(model->lockBone("spine", nullptr));
    for (int gender : {0, 1, 0})
    {
        send(AvatarSystem::kSetGender, gender);
        Anim::kqAnimation2* lock = model->findBoneLockAnimation();
        ASSERT_NE(lock, nullptr) << "gender " << gender;
        EXPECT_GE(lock->getRefCount(), 1u) << "gender " << gender;
        EXPECT_TRUE(model->hasLockedBone()) << "gender " << gender;
    }
    delete model;
}

// A model file that holds a car configuration shows the avatar of its name; the model's end
// lets go of that avatar, not of the player.
TEST_F(Avatars, ACarConfigurationBuildsTheAvatarsSceneAndItsEndClearsThatAvatar)
{
    writeAvatarData();
    writeKqz("Models/Stage_guest.kqz",
             "<object refname=\"car\" type=\"CarConfiguration\" root=\"true\"><var name=\"_name\" value=\"guest\"/>"
             "<var name=\"_scale\" value=\"2,3,4\"/></object>\n"
             "<object refname=\"late\" type=\"kqSceneInfo\" root=\"true\"/>\n");
    writeKqz("Models/Stage_player.kqz",
             "<object refname=\"car\" type=\"CarConfiguration\" root=\"true\"><var name=\"_name\" value=\"Player\"/></object>\n");
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    auto* playerModel = new Game::AnimatedModel(nullptr);
    playerModel->load("Models/Stage_player.kqz", true);
    EXPECT_EQ(player->_modelWrapper, playerModel);
    {
        Game::AnimatedModel guestModel(nullptr);
        guestModel.load("Models/Stage_guest.kqz", true);
        Avatar* guest = s.findAvatar("guest");
        ASSERT_NE(guest, nullptr);
        EXPECT_EQ(guest->_modelWrapper, &guestModel);
        EXPECT_EQ(guest->_transform, guestModel.getTransform());
        EXPECT_EQ(guestModel.getActor(), guest->_actor) << "the actor found is the avatar's";
        ASSERT_NE(guestModel.getScene(), nullptr);
        auto* scale = Anim::kqAsA<Sg::kqTransform>(guestModel.getScene()->_sceneGraph);
        ASSERT_NE(scale, nullptr);
        EXPECT_FLOAT_EQ(scale->_m.at(1, 1), 3.0f);
        EXPECT_STREQ(guestModel.getScene()->getNameOrNull(), "guest");
    }
    Avatar* guest = s.findAvatar("guest");
    EXPECT_EQ(guest->_modelWrapper, nullptr);
    EXPECT_EQ(guest->_transform, nullptr);
    EXPECT_EQ(player->_modelWrapper, playerModel) << "the player's model still shows the player";
    delete playerModel;
    EXPECT_EQ(player->_modelWrapper, nullptr);
}

} // namespace

namespace {

// A 4 x 4 r8g8b8a8 image and an l8 index image of value k, as kqx objects.
std::string textureObjects(const char* format, int bytesPerTexel, uint8_t value)
{
    std::string bytes(size_t(16 * bytesPerTexel), char(value));
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0);
        b64 += kDigits[n >> 18 & 63];
        b64 += kDigits[n >> 12 & 63];
        b64 += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        b64 += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return std::string("<object refname=\"image\" type=\"kqImage2\" root=\"true\"><var name=\"_width\" value=\"4\"/>"
                       "<var name=\"_height\" value=\"4\"/><var name=\"_depth\" value=\"1\"/><var name=\"_levelCount\" value=\"1\"/>"
                       "<var name=\"_imageCount\" value=\"1\"/><var name=\"_format\" ref=\"this.format\"/>"
                       "<var name=\"_data\" binary=\"this.pixels\"/></object>\n<object ref=\"metaimages.") +
           format + "\" refname=\"format\"/>\n<binary refname=\"pixels\" count=\"" + std::to_string(bytes.size()) +
           "\"><part value=\"" + b64 + "\"/></binary>\n";
}

} // namespace

// Compositing through the texture files: the slots a piece's index image uses become its mask,
// a piece using none is not recomposited by colour changes, and a face paint recomposites the
// piece it is painted on.
TEST_F(Avatars, APiecesMaskIsTheSlotsItsTexturesUse)
{
    writeAvatarData();
    writeKqz("Textures/Shirt_texture.kqz", textureObjects("r8g8b8a8", 4, 100));
    writeKqz("Textures/Shirt_index_texture.kqz", textureObjects("l8", 1, 3));
    writeKqz("Textures/Face_texture.kqz", textureObjects("r8g8b8a8", 4, 100));
    writeKqz("Textures/Face_index_texture.kqz", textureObjects("l8", 1, 0));
    writeKqz("Textures/FacePaint_star_texture.kqz", textureObjects("r8g8b8a8", 4, 255));
    writeKqz("Textures/FacePaint_star_index_texture.kqz", textureObjects("l8", 1, 9));
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* torso = piece("Torso_f", "AvatarPartTorso");
    AvatarPiece* head = piece("Head_f", "AvatarPartHead");
    auto giveTexture = [](AvatarPiece* p, const char* name) {
        auto* info = Game::Data::AvatarPieceImageInfo::instantiateFromPool(nullptr);
        auto* external = Game::ExternalImageInfo::instantiateFromPool(nullptr);
        external->_imagePath = name;
        info->appendImage(external);
        external->release();
        Core::kqReleaseObject(p->_imageInfo);
        p->_imageInfo = info;
    };
    giveTexture(torso, "Shirt_texture");
    giveTexture(head, "Face_texture");
    const Math::kqVec4f* palette = player->getPalette();
    s.compositePiece(player, torso, palette, 32, 0xffffffffu);
    EXPECT_EQ(torso->_imageInfo->_colorPaletteMask, 1u << 3);
    s.compositePiece(player, head, palette, 32, 0xffffffffu);
    EXPECT_EQ(head->_imageInfo->_colorPaletteMask, 0u) << "untinted: no slot";
    // Face paint on the head: the head is composited again, its paint's slot 9 joins the mask.
    s.equipPiece(player, s.findPieceByFile("FacePaint_star"));
    EXPECT_EQ(head->_imageInfo->_colorPaletteMask, 1u << 9);
}

// A content-pack change: the pieces go with their files, the avatars stay, and dress again.
TEST_F(Avatars, AReloadKeepsTheAvatarsAndLetsGoOfTheirPieces)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    ASSERT_NE(player->_activeInstrumentPiece[0], nullptr);
    s.unload(false);
    EXPECT_EQ(s.getAvatarCount(), 1);
    EXPECT_EQ(player->getPieceCount(), 0);
    EXPECT_EQ(player->_activeInstrumentPiece[0], nullptr);
    EXPECT_EQ(s.countOutfitPieces(), 0);
    s.load();
    s.applyDefaultConfig(player);
    EXPECT_EQ(player->getPieceCount(), 4);
    EXPECT_EQ(player->_activeInstrumentPiece[0], piece("Guitar_a", "ISGuitar"));
}

// Two pieces over one part file share its image info: taking one off leaves the other's texture
// loaded, and the texture goes back with the last of them.
TEST_F(Avatars, TwoPiecesOverOnePartFileKeepTheirSharedTextureUntilTheLastGoes)
{
    writeAvatarData();
    writeKqx("Kqx/AvatarPieces.kqx", Game::Test::avatarPieces() + Game::Test::avatarPiece("headTwin", "head", "Head_f", 0));
    writeKqz("Textures/Face_texture.kqz", textureObjects("r8g8b8a8", 4, 100));
    writeKqz("AvatarPartsHigh/Head_f_images.kqz",
             "<object refname=\"image\" type=\"ExternalImageInfo\" root=\"true\"><var name=\"_imagePath\" value=\"Face_texture\"/></object>\n");
    writeKqz("AvatarPartsHigh/Head_f.kqz",
             "<dependency name=\"images\" path=\"Head_f_images.kqz\"/>\n"
             "<object refname=\"scene\" type=\"kqSceneInfo\" root=\"true\"><var name=\"_sceneGraph\" ref=\"this.g\"/></object>"
             "<object refname=\"g\" type=\"kqGroup\"><var name=\"_name\" value=\"headGeometry\"/></object>\n"
             "<object ref=\"images.image\" refname=\"face\"/>\n");
    AvatarSystem& s = system();
    AvatarPiece* head = piece("Head_f", "AvatarPartHead", 1);
    AvatarPiece* twin = piece("Head_f", "AvatarPartHead", 0);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(head, twin);
    ASSERT_EQ(s.loadPiece(head, 0), AvatarSystem::kOn);
    ASSERT_EQ(s.loadPiece(twin, 0), AvatarSystem::kOn);
    ASSERT_TRUE(head->_imageInfo && head->_imageInfo->getImageCount() == 1);
    Game::ExternalImageInfo* shared = head->_imageInfo->getImage(0);
    ASSERT_EQ(twin->_imageInfo->getImage(0), shared) << "one part file, one image info";
    ASSERT_NE(shared->_image, nullptr);
    s.releasePiece(twin, 0);
    EXPECT_NE(head->_imageInfo->getImage(0)->_image, nullptr) << "the worn piece lost its texture";
    s.releasePiece(head, 0);
    EXPECT_EQ(head->_imageInfo, nullptr);
}
