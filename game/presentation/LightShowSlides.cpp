#include "game/presentation/LightShowSlides.h"

#include "game/presentation/RenderSystem.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShow.h"

namespace Vyx::Game {

// The slide-show manager's looks are not held yet: every look is none.
const Data::SlideShowLook* RenderSystemLightShowSlides::findLook(const char*) const { return nullptr; }
const Data::SlideShowLook* RenderSystemLightShowSlides::introLook() const { return nullptr; }
const Data::SlideShowLook* RenderSystemLightShowSlides::starPowerIntroLook() const { return nullptr; }
const Data::SlideShowLook* RenderSystemLightShowSlides::starPowerSlideshowLook(int32_t) const { return nullptr; }
const Data::SlideShowLook* RenderSystemLightShowSlides::songSuccessLook() const { return nullptr; }

void RenderSystemLightShowSlides::resetSlideState()
{
    if (GameRenderSystem* render = GameRenderSystem::current())
        if (SlideShow* slides = render->getSlideShow())
            slides->resetSlideState();
}

// Nothing shows a look or draws the flash until the slide show's transitions exist.
void RenderSystemLightShowSlides::scheduleSlideLook(const Data::SlideShowLook*, int32_t, bool) {}
void RenderSystemLightShowSlides::startCameraFlash() {}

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
