// A rock-rank board around the player (25 rows, the player 13th): the previous-ten header,
// the next-ten footer and the player's own row, drawn through vxt on a 320x480 surfaceless
// EGL surface on the virtual kit clock from the built data folder's interface bundle,
// compared with golden/<case>.png within 2 per channel on all but 0.1 % of the pixels.
// VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include "interface/online/boards/LeaderBoardViewController.h"
#include "interface/online/tests/support_boards.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {

using BoardsGolden = Play::Test::PlayGoldenTest;

} // namespace

TEST_F(BoardsGolden, ABoardWithHeaderFooterAndOwnRow)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    Online::Test::BoardWorld world;
    auto board = std::make_shared<Online::LeaderBoardViewController>();
    board->setTitleOfLeaderBoard("GUITAR RANK");
    board->setIsSongLeaderBoard(false);
    board->setInstrument(0);
    world.show(board, "LeaderBoard");
    world.deliverRead(world.readIds.back(), Online::Test::ladder(25, 1, 12, world.user));
    world.passSeconds(1);
    // The header above the first row and the footer below the last: the table from its top,
    // then scrolled to its end.
    board->tableView()->scrollToRow({0, 0}, Kit::ScrollPosition::Top, false);
    world.passes(2);
    expectGolden(world.window, "board_top_es2");
    Kit::TableView& table = *board->tableView();
    table.setContentOffset({0, table.contentSize().height - table.bounds().size.height}, false);
    world.passes(2);
    expectGolden(world.window, "board_bottom_es2");
}
