#include "game/presentation/LightShowSlides.h"

#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShow.h"
#include "game/presentation/SlideShowManager.h"

namespace Vyx::Game {

// The looks are the slide-show manager's (none before it is made).
namespace {
const SlideShowManager* looks() { return SlideShowManager::peekInstance(); }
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
    return looks() ? looks()->getStarPowerSlideshowLook(i) : nullptr;
}
const Data::SlideShowLook* RenderSystemLightShowSlides::songSuccessLook() const
{
    return looks() ? looks()->getSongSuccessLook() : nullptr;
}

void RenderSystemLightShowSlides::resetSlideState()
{
    if (GameRenderSystem* render = GameRenderSystem::current())
        if (SlideShow* slides = render->getSlideShow())
            slides->resetSlideState();
}

// The render system's slide show shows the looks and draws the flash.
void RenderSystemLightShowSlides::scheduleSlideLook(const Data::SlideShowLook* look, int32_t timeMs, bool force)
{
    if (GameRenderSystem* render = GameRenderSystem::current())
        if (SlideShow* slides = render->getSlideShow())
            slides->scheduleSlideLook(const_cast<Data::SlideShowLook*>(look), timeMs, force);
}

void RenderSystemLightShowSlides::startCameraFlash()
{
    if (GameRenderSystem* render = GameRenderSystem::current())
        if (SlideShow* slides = render->getSlideShow())
            slides->startCameraFlash();
}

void RenderSystemLightShowSlides::setOneLayerSlideShow(bool on)
{
    GameRenderSystem* render = GameRenderSystem::current();
    if (auto* targets = render ? dynamic_cast<RenderTargets*>(render->getPlugin()) : nullptr)
        targets->setOneLayerSlideShow(*render, on);
}

LightShowSlides& defaultLightShowSlides()
{
    static RenderSystemLightShowSlides slides;
    return slides;
}

} // namespace Vyx::Game
