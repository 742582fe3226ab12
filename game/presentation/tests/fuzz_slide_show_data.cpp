// The slide show's files, whatever their bytes: the input is the front end's slide-show data
// and a song's. Every look found by its key, the special looks and the star-power list are
// shown and moved by a slide show over an unstarted render system, without crashing or
// leaking.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "game/core/GameTimer.h"
#include "game/data/SlideShowData.h"
#include "game/data/tests/support_fuzz_folder.h"
#include "game/presentation/RenderSystem.h"
#include "game/presentation/SlideShow.h"
#include "game/presentation/SlideShowManager.h"

using namespace Vyx::Game;

namespace {

void play(SlideShow& slides, Data::SlideShowLook* look, int32_t& at)
{
    slides.scheduleSlideLook(look, at, false);
    slides.updateSlides();
    slides.applySlideShowLook(look);
    for (int frame = 0; frame < 3; ++frame)
        slides.updateSlides();
    slides.resetSlideShowLook();
    at += 100;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path app = [] {
        std::filesystem::path folder = startFuzzAppFolder("fuzz_slide_show_data");
        std::filesystem::create_directories(folder / "Data/Kqx");
        return folder;
    }();
    putFuzzInput(app, SlideShowManager::kFrontEndData, data, size);
    putFuzzInput(app, SlideShowManager::songDataName("fuzz", true), data, size);
    {
        GameRenderSystem render;
        SlideShow slides(render);
        GameTimer timer(0);
        timer.start();
        slides.setMode(true);
        SlideShowManager* manager = SlideShowManager::getInstance();
        int32_t at = 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            if (pass == 0)
                manager->loadFrontEndLooks();
            else
                manager->loadSongLooks("fuzz");
            for (const char* key : {"", "Intro", "LIGHT_EnterSlideshowMode", "default"})
                play(slides, manager->findLook(key), at);
            for (Data::SlideShowLook* look : {manager->getDefaultLook(), manager->getIntroLook(),
                                              manager->getStarPowerIntroLook(), manager->getSongSuccessLook(),
                                              manager->getDefaultScreenshotLook()})
                play(slides, look, at);
            for (int32_t i = -1; i <= manager->getStarPowerSlideshowLookCount(); ++i)
                play(slides, manager->getStarPowerSlideshowLook(i), at);
        }
        slides.setMode(false);
        SlideShowManager::release();
    }
    return 0;
}
