// The song list's rows (0, 3 and 5 stars and the golden five, one highlighted) and the game
// set-up restricted to bass, drawn through vxt on a 320x480 surfaceless EGL surface on the
// virtual kit clock from the built data folder's interface bundle, compared with
// golden/<case>.png within 2 per channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1
// writes the PNGs instead.
#include <vector>

#include "interface/play/GameRestrictions.h"
#include "interface/play/Song.h"
#include "interface/play/tests/support_play_golden.h"
#include "interface/play/tests/support_song_world.h"

using namespace Vyx;

namespace {

// One world for both cases: the game's data brought up a second time beside the GL device's
// Core does not come back clean.
using PlayGolden = Play::Test::PlayGoldenTest;

} // namespace

TEST_F(PlayGolden, SongRowsAndTheSetUpRestrictedToBass)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    {
        Play::Test::SongWorld world;
        // Rows with 0, 3 (highlighted), 5 and the golden five.
        world.window.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
        const struct
        {
            const char* title;
            const char* artist;
            int32_t stars;
        } rows[] = {{"Open Strings", "The Tuning Forks", 0},
                    {"Fret Runner", "Quarter Rest", 3},
                    {"Midnight Strum", "Low Action", 5},
                    {"A Title Long Enough To Be Shortened At The End", "An Artist Whose Name Runs Past The Stars", 6}};
        std::vector<std::shared_ptr<Play::Song>> songs;
        std::vector<std::shared_ptr<Play::SongSelectionCell>> cells;
        float y = 20;
        for (const auto& r : rows)
        {
            songs.push_back(std::make_shared<Play::Song>(r.title, r.artist, "0", r.stars, 0, "0", "Easy", ""));
            auto cell = std::make_shared<Play::SongSelectionCell>();
            cell->setFrame(Kit::Rect(0, y, 320, 57));
            cell->setSong(songs.back());
            cell->setHighlighted(r.stars == 3, false);
            world.window.addSubview(cell);
            cells.push_back(cell);
            y += 57;
        }
        world.passes(2);
        world.navigation->view()->setHidden(true);
        expectGolden(world.window, "play_song_rows_es2");
        for (const auto& cell : cells)
            cell->removeFromSuperview();
        world.navigation->view()->setHidden(false);

        // The set-up of a challenge without guitar, bass Hard with four stars.
        world.play().setSongIndex(world.songs().findSongIndex("Open Strings"));
        world.play().setInstrument(0, 2), world.play().setDifficulty(2, 2);
        world.setBest(world.songs().findSongIndex("Open Strings"), 1, 2, 4, 23456);
        auto restrictions = std::make_shared<Play::GameRestrictions>();
        restrictions->setInstrument(0, false);
        auto screen = std::make_shared<Play::GameSettingViewController>();
        screen->setRestrictions(restrictions);
        world.show(screen, "GameSetting");
        world.passSeconds(1);
        expectGolden(world.window, "play_game_setting_bass_es2");
    }
}
