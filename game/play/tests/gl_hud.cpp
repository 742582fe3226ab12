// HUD widgets in fixed states on the render system, over the sample data folder's sprite
// table, sheets and HUD font (the build's data folder, beside the test's working folder),
// compared with a golden frame.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "game/core/FileSystem.h"
#include "game/data/ChartData.h"
#include "game/data/GameEnums.h"
#include "game/play/hud/Hud.h"
#include "game/play/NoteEvents.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"
#include "game/play/tests/support_data_render_system.h"
#include "game/ui2d/ExternalImageSystem.h"
#include "game/ui2d/FontLibrary.h"
#include "game/ui2d/Sprite.h"
#include "game/ui2d/SpriteService.h"
#include "game/ui2d/tests/support_frame_capture.h"

using namespace Vyx;
using namespace Vyx::Game;

namespace {

const std::filesystem::path kHere =
    std::filesystem::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path();

class HudGl : public Game::Test::DataRenderSystemTest
{
protected:
    void TearDown() override
    {
        DataRenderSystemTest::TearDown();
        setSpriteClockSource({});
    }
};

TEST_F(HudGl, WidgetsInFixedStates)
{
    if (!haveData())
        GTEST_SKIP() << "no sample data folder at " << _data;
    VQ_START_RENDER_SYSTEM();
    GameRenderSystem& r = render();
    int32_t now = 1000;
    setSpriteClockSource([&now] { return now; });
    GameSpriteService* sprites = GameSpriteService::install();
    sprites->loadExternalImages(ExternalImageSystem::kArchive);
    sprites->loadSpriteAnimations();
    sprites->setUp2D();
    ASSERT_NE(FontLibrary::hudFont(), nullptr);
    {
        PlayerState state(3, nullptr);
        state.score.shownScore = 12345;
        state.score.stars = 3.4f;
        state.score.multiplier = 3;
        state.starPower.energy = 4096;
        HudManager hud(&state);
        const int32_t types[] = {0, 1, 2, 3, 4, 5, 8};
        hud.receive({2, 0, const_cast<int32_t*>(types)});
        auto* meter = static_cast<SongProgressMeter*>(hud.widget(1));
        meter->setSongLengthMs(100000);
        for (int i = 0; i < 10; ++i)
        {
            if (i < 7)
                meter->receive({MessageType::kNoteEvent, NOTE_Hit});
            meter->receive({MessageType::kNoteEvent, NOTE_Passed});
        }
        Data::Beat* chord = Data::Beat::instantiateFromPool(nullptr);
        chord->mGems = 0x09, chord->mFlags = 0;
        hud.widget(0)->receive({MessageType::kNoteEvent, NOTE_WindowOpened, chord});
        chord->release();
        hud.widget(5)->receive(ObjectMessage::withNumber(ScoreMessage::kType, ScoreMessage::kStreak, 15));
        hud.widget(5)->receive({ScoreMessage::kType, ScoreMessage::kMultiplier});
        // 40 s into the song: the update lays the meter out at that time.
        setGameSongTime(40000);
        hud.update();
        // The star meter's fill plays to its frame: a third of a second later it stands there.
        now += 330;
        hud.update();
        hud.draw();
        const std::vector<uint8_t> frame = Game::Test::drawAndCapture(r);
        Game::Test::expectGoldenFrame(kHere, "hud_widgets", frame);
    }
    setGameSongTime(0);
    sprites->release2D();
    sprites->releaseSpriteAnimations();
    sprites->unloadExternalImages();
    GameSpriteService::uninstall();
    r.shutdownGraphics();
}

} // namespace
