// The lit stage behind the highway, read back from the window's --screenshot: each marker
// panel of the back wall shows its own colour (as the r5g6b5 scene target keeps it) where the
// song's camera at the captured frame projects the panel's centre. The camera is worked out
// here from the data folder (the song's camera cues, the shots' catalogue) and the stage's
// layout (the cameras' poses and dollies, the panels), not by the game's camera code.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "app/window_tests/support_stage_view.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::WindowTest;

namespace
{

// A suite's frame: the first song shows the intro shot until 0 ms, then its cues cut to
// "wide" at 0 ms, to "close" at 5000 ms and to "balcony" at 9000 ms; the frames lie away from
// the cuts and before the star notes.
template <int ShotFrame> class StagePanelsAt : public ScreenshotAt<ShotFrame>
{
protected:
    using Base = ScreenshotAt<ShotFrame>;

    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        song = readSongCameras();
        ASSERT_EQ(song.problem, "");
        view = viewAt(song, ShotFrame, Base::run->songTimeMs);
        ASSERT_EQ(view.problem, "");
    }

    // Every panel whose centre the view puts on the picture, off the highway, shows its
    // colour there; `shown` of them are expected.
    void expectPanels(const char* camera, int shown)
    {
        ASSERT_EQ(view.camera, camera) << "frame " << ShotFrame << " (song time " << Base::run->songTimeMs
                                       << " ms) is not in the '" << camera << "' shot: pick another frame";
        const HighwayCorners corners = HighwayProjection::cornersOf(Base::content.tuning());
        int looked = 0;
        for (size_t i = 0; i < std::size(Stage::kMarkerPanels); ++i)
        {
            const Stage::MarkerPanel& panel = Stage::kMarkerPanels[i];
            const auto at = view.project(vecOf(panel.centre));
            if (!at || at->first < 0 || at->first >= kWidth || at->second < 0 || at->second >= kHeight ||
                onHighway(corners, at->first, at->second))
                continue;
            ++looked;
            const int x = int(std::floor(at->first)), y = int(std::floor(at->second));
            const Rgb colour = targetForm(panel.rgb);
            EXPECT_TRUE(Base::picture().findsNear(x, y, colour, kPanelTolerance))
                << "panel " << i << " of the '" << camera << "' shot at frame " << ShotFrame << ", projected to ("
                << at->first << ", " << at->second << "): no " << show(colour) << " within " << kPlaceTolerance
                << " px; " << Base::picture().pointColour(x, y);
        }
        EXPECT_EQ(looked, shown) << "panels the '" << camera << "' shot at frame " << ShotFrame
                                 << " shows beside the highway";
    }

    SongCameras song;
    View view;
};

// Song time -5000 ms: the intro shot from high over the stage shows all four panels above
// the highway's far edge.
using IntroStage = StagePanelsAt<60>;
TEST_F(IntroStage, EveryPanelShowsItsColourWhereTheIntroShotProjectsIt) { expectPanels("intro", 4); }

// Song time 2667 ms: the wide shot, its dolly on its way out and the eye following it
// smoothed; the highway covers the middle panels, the outer two show on either side of it.
using WideStage = StagePanelsAt<520>;
TEST_F(WideStage, TheOuterPanelsShowTheirColourWhereTheWideShotProjectsThem) { expectPanels("wide", 2); }

} // namespace
