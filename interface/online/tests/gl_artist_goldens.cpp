// The download progress screen at 43%, the featured artist rows (banners still loading) and
// the popular artist rows (new, installed, older), and a featured artist's details with its
// biography, drawn through vxt on a 320x480 surfaceless EGL surface on the virtual kit clock
// from the built data folder's interface bundle, compared with golden/<case>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include "interface/online/artists/ArtistDetailsViewControllers.h"
#include "interface/online/artists/ArtistListViewControllers.h"
#include "interface/online/store/DownloadProgressViewController.h"
#include "interface/online/tests/support_artist_world.h"
#include "interface/play/tests/support_play_golden.h"

using namespace Vyx;

namespace {

using ArtistGolden = Play::Test::PlayGoldenTest;

} // namespace

TEST_F(ArtistGolden, ProgressArtistRowsAndDetailsWithBiography)
{
    KQ_OPEN_GL_DEVICE();
    Play::Test::GoldenDrawing drawing;
    {
        Online::Test::ArtistWorld world;
        world.running = true;
        world.size = 1000000;
        world.bytes = 426000;
        world.show(std::make_shared<Online::DownloadProgressViewController>(), "DownloadProgress");
        world.passSeconds(1);
        expectGolden(world.window, "online_download_progress_43_es2");
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passes(2);

        auto& catalogue = world.catalogue;
        catalogue.pack(catalogue.featured("Velvet Static", 10, "VelvetStatic.png"), {1, true, true, true});
        catalogue.pack(catalogue.featured("The Hollow Amber", 20, "HollowAmber.png"), {2});
        world.show(std::make_shared<Online::FeaturedArtistListViewController>(), "FeaturedArtistListView");
        world.passSeconds(1);
        expectGolden(world.window, "online_featured_artist_rows_es2");
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passes(2);

        catalogue.pack(catalogue.popular("Neon Paper", 5), {3, true, true, true});
        catalogue.pack(catalogue.popular("Iron Glass", 7), {4});
        catalogue.pack(catalogue.popular("Echo Night", 9), {5});
        world.installed = {4};
        world.show(std::make_shared<Online::PopularArtistListViewController>(), "PopularArtistList");
        world.passSeconds(1);
        expectGolden(world.window, "online_popular_artist_rows_es2");
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passes(2);

        Game::Data::HostedArtist* artist = catalogue.artist("Midnight Echo", 0, "MidnightEcho.png");
        artist->_bio = "Midnight Echo began as two friends trading riffs after their night shifts. Three "
                       "records later they still play every song as though the room were half empty and "
                       "the last bus had already gone.";
        artist->_webLink = "https://midnight-echo.example";
        auto details = std::make_shared<Online::FeaturedArtistDetailsViewController>();
        details->setHostedArtist(artist);
        world.show(details, "FeaturedArtistDetailsView");
        world.passSeconds(1);
        expectGolden(world.window, "online_featured_details_with_bio_es2");
    }
}
