// The piece list reads the player's worn pieces on the main thread while a game thread applies
// 1,000 queued wears: the screens read the snapshot the avatar system publishes after each
// message, and the wear counts and chosen entries they write are relaxed atomics (TSan lane).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "interface/profile/avatar/AvatarPieceViewController.h"
#include "interface/profile/tests/support_avatar_world.h"

namespace Vyx::Profile {
namespace {

TEST(AvatarScreensThreads, TheEditorReadsTheWornPiecesWhileTheGameAppliesAThousandWears)
{
    Profile::Test::AvatarWorld world;
    world.setGender(0);
    auto screen = std::make_shared<AvatarPieceViewController>();
    screen->setPieceTypeName("TFTops");
    screen->setPartType(kPartTorso);
    world.show(screen, AvatarPieceViewController::kNibName);
    Game::Data::AvatarPiece* pieces[2] = {world.pieceNamed("TFTops", 0, "Band Tee"), world.pieceNamed("TFTops", 0, "Plain Vest")};
    ASSERT_NE(pieces[0], nullptr);
    ASSERT_NE(pieces[1], nullptr);
    Game::ObjectMessenger& messenger = Game::ObjectMessenger::getInstance();
    Game::AvatarSystem* system = world.system;
    Game::Data::AvatarPieceType& type = world.type("TFTops");

    constexpr int kWears = 1000;
    std::atomic<int> applied{0};
    std::thread game([&] {
        for (int i = 0; i < kWears; ++i)
        {
            system->wearPiece(pieces[i % 2], true);
            messenger.drainPosted();
            // The game side reads what the screens write.
            (void)Game::Data::loadSelectedPaletteIndex(type, 0);
            (void)Game::Data::loadTimesWorn(*pieces[i % 2]);
            applied.fetch_add(1, std::memory_order_release);
        }
    });
    int reads = 0, seen[2] = {0, 0};
    while (applied.load(std::memory_order_acquire) < kWears)
    {
        Game::Data::AvatarPiece* worn = wornPiece("TFTops");
        for (int k = 0; k < 2; ++k)
            seen[k] += worn == pieces[k] ? 1 : 0;
        EXPECT_TRUE(worn == nullptr || worn == pieces[0] || worn == pieces[1]);
        Game::Data::bumpTimesWorn(*pieces[reads % 2]);
        Game::Data::storeSelectedPaletteIndex(type, 0, uint32_t(reads % 9));
        ++reads;
    }
    game.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(wornPiece("TFTops"), pieces[1]) << "the last wear is what the screens read";
    screen->getPieces();
    world.navigation->popViewController(false);
    world.passes(2);
}

} // namespace
} // namespace Vyx::Profile
