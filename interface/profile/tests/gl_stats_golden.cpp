// The statistics rows of every kind (a number, one decimal, a duration, a percentage, a
// fraction, normal and perfect stars, a kind without a value), the general statistics of a
// new profile, the career statistics and the bass statistics with the brag button, drawn through vxt on a 320x480 surfaceless EGL surface on the virtual kit clock
// from the built data folder's interface bundle, compared with golden/<case>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/profile/stats/CareerStatsViewController.h"
#include "interface/profile/stats/GeneralStatsViewController.h"
#include "interface/profile/stats/InstrumentStatsViewController.h"
#include "interface/profile/tests/support_stats_world.h"

using namespace Vyx;

namespace {

using N = Profile::StatsNumber;

// One row of each kind, stars at 3 (normal) and 6 (perfect).
class EveryKind : public Profile::StatsTableViewController
{
public:
    void viewDidLoad() override
    {
        StatsTableViewController::viewDidLoad();
        using Profile::StatsCellInfo;
        setRows({std::make_shared<StatsCellInfo>("Songs Played", N::integer(1234), Profile::kStatsNumber),
                 std::make_shared<StatsCellInfo>("Average Stars", N::real(3.46f), Profile::kStatsOneDecimal, true),
                 std::make_shared<StatsCellInfo>("Time Playing", N::integer(90061), Profile::kStatsDuration),
                 std::make_shared<StatsCellInfo>("Notes Hit", N::real(87.5f), Profile::kStatsPercentage),
                 std::make_shared<StatsCellInfo>("Guitars Unlocked", N::integer(3), Profile::kStatsFraction, false,
                                                 N::integer(7)),
                 std::make_shared<StatsCellInfo>("Best Stars", N::integer(3), Profile::kStatsStarRank),
                 std::make_shared<StatsCellInfo>("Perfect Stars", N::integer(6), Profile::kStatsStarRank),
                 std::make_shared<StatsCellInfo>("No Value", N::integer(9), 9)});
    }
};

class StatsGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Profile::Test::StatsWorld& world, const std::string& name)
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name.c_str(),
                                     Kit::Test::drawGoldenViewTree(*device(), world.window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(StatsGolden, EveryKindOfRowAndTheGeneralStatisticsOfANewProfile)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    {
        Profile::Test::StatsWorld world;
        world.show(std::make_shared<EveryKind>(), "GeneralStats");
        world.passSeconds(1);
        expectGolden(world, "stats_rows_every_kind_es2");
        world.show(std::make_shared<Profile::GeneralStatsViewController>(), "GeneralStats");
        world.passSeconds(1);
        expectGolden(world, "stats_general_new_profile_es2");
        world.profile().record().gamePlayTime = 90061000;
        world.profile().record().notesHit = 4567;
        world.show(std::make_shared<Profile::CareerStatsViewController>(), "CareerStats");
        world.passSeconds(1);
        expectGolden(world, "stats_career_es2");
        world.online->isConnected = true;
        auto bass = std::make_shared<Profile::InstrumentStatsViewController>();
        bass->setInstrument(1);
        world.show(bass, "InstrumentStats");
        world.passSeconds(1);
        expectGolden(world, "stats_bass_with_brag_es2");
    }
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
