/*
 * Forwards the light show's requests to the slide-show manager for looks and to the current render
 * system for slide operations. Both are fetched anew on every call and nothing is cached, so a
 * manager or render system that appears later is picked up. While one is absent, lookups give null
 * and operations do nothing.
 */
#include "game/presentation/LightShowSlides.h"

#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShow.h"
#include "game/presentation/SlideShowManager.h"

namespace Vyx::Game {

namespace {
// The looks are the slide-show manager's (none before it is made).
const SlideShowManager* looks() { return SlideShowManager::peekInstance(); }

// The slide show of the render system in force, or null.
SlideShow* currentSlideShow()
{
    GameRenderSystem* render = GameRenderSystem::current();
    return render ? render->getSlideShow() : nullptr;
}
} // namespace

const Data::SlideShowLook* RenderSystemLightShowSlides::findLook(const char* name) const
{
    return looks() ? looks()->findLook(name) : nullptr;
}
const Data::SlideShowLook* RenderSystemLightShowSlides::introLook() const
{
    return looks() ? looks()->getIntroLook() : nullptr;
}
const Data::SlideShowLook* RenderSystemLightShowSlides::starPowerIntroLook() const
{
    return looks() ? looks()->getStarPowerIntroLook() : nullptr;
}
const Data::SlideShowLook* RenderSystemLightShowSlides::starPowerSlideshowLook(int32_t i) const
{
    // The index goes to the manager as it is, with no range check here.
    return looks() ? looks()->getStarPowerSlideshowLook(i) : nullptr;
}
const Data::SlideShowLook* RenderSystemLightShowSlides::songSuccessLook() const
{
    return looks() ? looks()->getSongSuccessLook() : nullptr;
}

void RenderSystemLightShowSlides::resetSlideState()
{
    if (SlideShow* slides = currentSlideShow())
        slides->resetSlideState();
}

// The render system's slide show shows the looks and draws the flash.
void RenderSystemLightShowSlides::scheduleSlideLook(const Data::SlideShowLook* look, int32_t timeMs, bool force)
{
    if (SlideShow* slides = currentSlideShow())
        slides->scheduleSlideLook(const_cast<Data::SlideShowLook*>(look), timeMs, force);
}

void RenderSystemLightShowSlides::startCameraFlash()
{
    if (SlideShow* slides = currentSlideShow())
        slides->startCameraFlash();
}

void RenderSystemLightShowSlides::setOneLayerSlideShow(bool on)
{
    GameRenderSystem* render = GameRenderSystem::current();
    // The setting exists only on a RenderTargets plugin, so with another kind of plugin, or none,
    // the request is dropped.
    if (auto* targets = render ? dynamic_cast<RenderTargets*>(render->getPlugin()) : nullptr)
        targets->setOneLayerSlideShow(*render, on);
}

LightShowSlides& defaultLightShowSlides()
{
    // Made on first use and kept until the program exits, so controllers may hold its address
    // without owning it.
    static RenderSystemLightShowSlides slides;
    return slides;
}

} // namespace Vyx::Game
