// An interface thread queues colours and pieces while the game thread runs 1,000 frames:
// every message is delivered in order on the game thread, and each piece ends with the
// colours last sent for it in its own palette slots.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "support_avatar_folder.h"

using namespace Vyx;
using Game::AvatarSystem;
using Game::ObjectMessenger;
using Game::Data::AvatarPiece;

namespace {

struct AvatarMessages : Game::Test::AvatarFolder
{
};

TEST_F(AvatarMessages, QueuedColoursAndPiecesEndOnTheirOwnPieces)
{
    writeAvatarData();
    AvatarSystem& s = system();
    Game::Data::Avatar* player = s.getPlayerAvatar();
    s.applyDefaultConfig(player);
    AvatarPiece* pieces[3] = {piece("Head_f", "AvatarPartHead"), piece("Torso_f", "AvatarPartTorso"),
                              piece("Hair_short", "Hair")};
    for (AvatarPiece* p : pieces)
        ASSERT_NE(p, nullptr);
    // Per piece: the palette entries last sent for its two layers.
    std::map<AvatarPiece*, std::pair<uint32_t, uint32_t>> last;
    constexpr int kFrames = 1000;
    std::atomic<int> gameFrames{0};
    std::thread interfaceThread([&] {
        for (int i = 0; i < kFrames; ++i)
        {
            AvatarPiece* p = pieces[i % 3];
            const uint32_t first = uint32_t(i % 3), second = uint32_t((i / 3) % 2);
            s.setPieceColor(0, first, p, true, true);
            s.setPieceColor(1, second, p, true, true);
            s.wearPiece(p, true);
            last[p] = {first, second};
            while (gameFrames.load() < i / 2 && gameFrames.load() < kFrames)
                std::this_thread::yield(); // keeps the sender within the game's frames
        }
    });
    for (int f = 0; f < kFrames; ++f)
    {
        frame();
        gameFrames.store(f + 1);
    }
    interfaceThread.join();
    ObjectMessenger::getInstance().drainPosted();
    EXPECT_EQ(ObjectMessenger::getInstance().getQueuedCount(), 0u);

    const Math::kqVec4f* palette = player->getPalette();
    const Game::Data::PickerPaletteList& pickers = *s.getPaletteList();
    for (AvatarPiece* p : pieces)
    {
        EXPECT_TRUE(s.findWornEntry(player, p->_type).piece == p) << p->_file.c_str();
        const auto [first, second] = last[p];
        const Math::kqVec3f& a = (*pickers[0])[int32_t(first)]->_color;
        const Math::kqVec3f& b = (*pickers[1])[int32_t(second)]->_color;
        const Math::kqVec4f& slotA = palette[p->_type->_firstColorIndex];
        const Math::kqVec4f& slotB = palette[p->_type->_secondColorIndex];
        EXPECT_FLOAT_EQ(slotA.x, a.x / 255.0f) << p->_file.c_str();
        EXPECT_FLOAT_EQ(slotA.y, a.y / 255.0f) << p->_file.c_str();
        EXPECT_FLOAT_EQ(slotB.z, b.z / 255.0f) << p->_file.c_str();
        EXPECT_EQ(p->_type->_selectedFirstPaletteIndex, first);
        EXPECT_EQ(p->_type->_selectedSecondPaletteIndex, second);
    }
}

} // namespace
