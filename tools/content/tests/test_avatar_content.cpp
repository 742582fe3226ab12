// The sample avatar of the build's data folder, through the avatar system: world start-up
// dresses "player" in gender 1's default outfit and announces it; every piece's part loads,
// skinned to the rig; the hat covers the long hair and lets it go again; the sample textures
// composite with the palette slots they are painted for.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/pools/kqAnimPools.h"
#include "engine/anim/skeleton/kqSkeleton2.h"
#include "engine/anim/animation/kqAnimCast.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "engine/sg/transform/kqBoneSelect.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/AvatarData.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/VenueServices.h"
#include "game/ui2d/SpriteData.h"
#include "tools/content/AvatarRig.h"
#include "tools/content/tests/support_built_data.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace Rig = Vyx::Game::Content::Rig;

namespace {

struct Notices : NotificationCentre
{
    void post(const std::string&, const std::string&, const std::string& value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(value);
    }
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const std::string& e : events)
            n += e == event;
        return n;
    }
    std::mutex lock;
    std::vector<std::string> events;
};

struct BuiltAvatar : Content::Test::BuiltDataFolder
{
    void SetUp() override
    {
        VQ_OPEN_BUILT_DATA("Kqx/AvatarConfig.kqx");
        gameServices().notifications = &notices;
        ObjectMessenger::getInstance().initialise();
    }
    void TearDown() override
    {
        if (!started)
            return;
        presentation.releaseAvatarSystem();
        ObjectMessenger::getInstance().drainPosted();
        closeDataFolder();
    }
    AvatarSystem& avatars() { return *AvatarSystem::getInstance(); }
    // The worn entries as file names ("<file>" or "<altFile>" for variant 1).
    std::vector<std::string> worn(const Data::Avatar* avatar)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
        {
            const Data::AssignedAvatarPiece* e = avatar->getEntry(i);
            const Core::kqStringRef& f = e->_alt ? e->_piece->_altFile : e->_piece->_file;
            out.push_back(f.c_str() && *f.c_str() ? f.c_str() : e->_piece->_blendTextureFile.c_str());
        }
        return out;
    }
    // The blend-matrix selections under a scene graph.
    static void selections(Sg::kqNode* node, std::vector<Sg::kqBlendMatrixSelect*>& out)
    {
        if (auto* s = Anim::kqAsA<Sg::kqBlendMatrixSelect>(node))
            out.push_back(s);
        if (auto* g = Anim::kqAsA<Sg::kqGroup>(node))
            for (int32_t k = 0; k < g->getChildCount(); ++k)
                selections(g->getChild(k), out);
    }

    Notices notices;
    GamePresentation presentation;
};

TEST_F(BuiltAvatar, StartUpDressesThePlayerInTheDefaultOutfitAndAnnouncesIt)
{
    presentation.createAvatarSystem();
    Data::Avatar* player = avatars().getPlayerAvatar();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(avatars().getAvatarGender(player), 1);
    EXPECT_EQ(notices.count("AvatarCompletelyLoaded"), 1);
    EXPECT_EQ(worn(player), (std::vector<std::string>{"Head", "Hair_long", "Torso", "ArmL", "ArmR", "Legs", "Feet", "Guitar_a"}));

    // Both configurations share the rig: the avatar's own copy has its bones, every one but the
    // root skinned, and every part selects only matrices of it.
    for (int32_t g = 0; g < 2; ++g)
        ASSERT_NE(avatars().getConfig(g), nullptr) << g;
    ASSERT_NE(player->_skeleton, nullptr);
    ASSERT_EQ(player->_skeleton->_boneList->getCount(), int32_t(Rig::kBoneCount));
    for (size_t i = 0; i < Rig::kBoneCount; ++i)
        EXPECT_STREQ((*player->_skeleton->_boneList)[int32_t(i)]->getNameOrNull(), Rig::kBones[i].name);
    for (int32_t i = 0; i < player->getPieceCount(); ++i)
    {
        const Data::AvatarPiece* piece = player->getEntry(i)->_piece;
        ASSERT_NE(piece->_scene, nullptr) << piece->_file.c_str();
        std::vector<Sg::kqBlendMatrixSelect*> found;
        selections(piece->_scene->_sceneGraph, found);
        ASSERT_EQ(found.size(), 1u) << piece->_file.c_str();
        for (int32_t k = 0; k < found[0]->_blendMatrixIndices->getCount(); ++k)
        {
            const int32_t m = (*found[0]->_blendMatrixIndices)[k];
            EXPECT_TRUE(m >= 0 && m < int32_t(Rig::kBoneCount) - 1) << piece->_file.c_str() << " selects " << m;
        }
    }
    // The pickers and the photo booth.
    ASSERT_NE(avatars().getPaletteList(), nullptr);
    EXPECT_EQ(avatars().getPaletteList()->getCount(), 5);
    EXPECT_NE(avatars().getShotSettings(), nullptr);
}

TEST_F(BuiltAvatar, TheHatCoversTheLongHairAndLetsItGo)
{
    presentation.createAvatarSystem();
    Data::Avatar* player = avatars().getPlayerAvatar();
    Data::AvatarPiece* cap = avatars().findPiece("Hat_cap", "Hat", 1);
    Data::AvatarPiece* hair = avatars().findPiece("Hair_long", "Hair", 1);
    ASSERT_TRUE(cap && hair);
    ASSERT_EQ(avatars().equipPiece(player, cap), 2);
    EXPECT_EQ(avatars().findWornEntry(player, hair->_type).variant, 1);
    EXPECT_NE(hair->_scene, nullptr) << "the hair under the hat has a part of its own";
    avatars().unequipPiece(player, cap);
    EXPECT_EQ(avatars().findWornEntry(player, hair->_type).variant, 0);
    // The other gender's outfit: short hair, and the bass over the guitar.
    avatars().setAvatarGender(player, 0);
    EXPECT_EQ(worn(player), (std::vector<std::string>{"Head", "Hair_short", "Torso", "ArmL", "ArmR", "Legs", "Feet", "Guitar_a"}));
    ASSERT_EQ(avatars().equipPiece(player, avatars().findPiece("Bass_a", "ISBass", 0)), 2);
    EXPECT_EQ(avatars().getWornPiece(player, "ISBass"), avatars().findPiece("Bass_a", "ISBass", 0));
}

// The part textures and the face paint over the build's colour and index images: the slots
// each uses (first and second colour of its type, 26 skin, 27 eyes).
TEST_F(BuiltAvatar, TheSampleTexturesUseTheSlotsTheyArePaintedFor)
{
    presentation.createAvatarSystem();
    Data::Avatar* player = avatars().getPlayerAvatar();
    auto composited = [&](const char* file, const char* type) {
        Data::AvatarPiece* piece = avatars().findPiece(file, type, 1);
        if (!piece)
            return ~0u;
        auto* info = Data::AvatarPieceImageInfo::instantiateFromPool(nullptr);
        auto* external = ExternalImageInfo::instantiateFromPool(nullptr);
        external->_imagePath = (std::string(file) + "_texture").c_str();
        info->appendImage(external);
        external->release();
        Core::kqReleaseObject(piece->_imageInfo);
        piece->_imageInfo = info;
        avatars().compositePiece(player, piece, player->getPalette(), player->getPaletteCount(), 0xffffffffu);
        return piece->_imageInfo->_colorPaletteMask;
    };
    EXPECT_EQ(composited("Head", "AvatarPartHead"), (1u << 1) | (1u << 2) | (1u << 26) | (1u << 27));
    EXPECT_EQ(composited("Torso", "AvatarPartTorso"), (1u << 7) | (1u << 8)) << "the shirt, its stripe and badge";
    EXPECT_EQ(composited("ArmL", "AvatarPartLeftArm"), (1u << 9) | (1u << 10) | (1u << 26));
    EXPECT_EQ(composited("Guitar_a", "ISGuitar"), (1u << 17) | (1u << 18));
    // Face paint on the head: the head is composited again and the paint's slot joins it.
    Data::AvatarPiece* paint = avatars().findPiece("FacePaint_star", "FacePaint", 1);
    ASSERT_NE(paint, nullptr);
    ASSERT_EQ(avatars().equipPiece(player, paint), 2);
    EXPECT_EQ(avatars().findPiece("Head", "AvatarPartHead", 1)->_imageInfo->_colorPaletteMask,
              (1u << 1) | (1u << 2) | (1u << 21) | (1u << 26) | (1u << 27));
}

} // namespace
