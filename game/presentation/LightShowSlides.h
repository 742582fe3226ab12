#pragma once
// What the light show asks of the slide show: the slide-show manager's looks (by name and by
// the moment of the song they belong to) and the render system's slide operations (state
// reset, scheduling a look, the camera flash, the slide layer count).
#include <cstdint>

namespace Vyx::Game {

namespace Data {
class SlideShowLook;
}

class GameRenderSystem;

class LightShowSlides
{
public:
    virtual ~LightShowSlides() = default;

    // Looks; null when there is none (no manager, no special looks, no such entry).
    virtual const Data::SlideShowLook* findLook(const char* name) const = 0;
    virtual const Data::SlideShowLook* introLook() const = 0;
    virtual const Data::SlideShowLook* starPowerIntroLook() const = 0;
    virtual const Data::SlideShowLook* starPowerSlideshowLook(int32_t index) const = 0;
    virtual const Data::SlideShowLook* songSuccessLook() const = 0;

    virtual void resetSlideState() = 0;
    // The look is shown from that song time on; force shows it even while slides are frozen.
    virtual void scheduleSlideLook(const Data::SlideShowLook* look, int32_t timeMs, bool force) = 0;
    virtual void startCameraFlash() = 0;
    virtual void setOneLayerSlideShow(bool on) = 0;
};

// The slide side of the render system in force (GameRenderSystem::current(); nothing without
// one). Until the slide-show manager holds looks, none is found and the flash is not drawn.
class RenderSystemLightShowSlides : public LightShowSlides
{
public:
    const Data::SlideShowLook* findLook(const char* name) const override;
    const Data::SlideShowLook* introLook() const override;
    const Data::SlideShowLook* starPowerIntroLook() const override;
    const Data::SlideShowLook* starPowerSlideshowLook(int32_t index) const override;
    const Data::SlideShowLook* songSuccessLook() const override;
    void resetSlideState() override;
    void scheduleSlideLook(const Data::SlideShowLook* look, int32_t timeMs, bool force) override;
    void startCameraFlash() override;
    void setOneLayerSlideShow(bool on) override;
};

// The one light shows use unless given another (process-wide, never null).
LightShowSlides& defaultLightShowSlides();

} // namespace Vyx::Game
