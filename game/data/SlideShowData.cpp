/*
 * Registers the slide show's data classes with the engine's object system, naming their fields
 * together with defaults, enumerations and handle targets. A look ties the rest together: it
 * points to overlays and animations, and SpecialSlideshowLooks points to looks.
 */
#include "game/data/SlideShowData.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Game::Data {

KQ_IMPLEMENT_CLASS(SlideMaterial)
KQ_FIELDS(SlideMaterial)
{
    // The filename field is inherited, so it is fetched by name, with its kind stated, before this
    // class gives it a default.
    r.inheritedAs<kqStringMetaField>("_fxFilename").setDefault("materials:/slidefx.fx");
    KQ_FIELD(_texture);
}

KQ_IMPLEMENT_CLASS(SlideAnimation)
KQ_FIELDS(SlideAnimation)
{
    KQ_FIELD(_offset);
    KQ_FIELD(_velocity);
    KQ_FIELD(_rotation);
    KQ_FIELD(_damper).setDefault(1.0f);
    KQ_FIELD(_loop).enumType(&getSlideAnimationLoopEnum);
    KQ_FIELD(_jitterMagnitude);
    KQ_FIELD(_jitterFrequency);
}

KQ_IMPLEMENT_CLASS(SlideOverlay)
KQ_FIELDS(SlideOverlay)
{
    KQ_FIELD_AS(_material, kqHandleMetaField).target<Sg::kqFxMaterial>();
    KQ_FIELD(_texcoordOffset);
    KQ_FIELD(_texcoordVelocity);
    KQ_FIELD(_texcoordDamper).setDefault(1.0f);
    KQ_FIELD(_texcoordRotation);
}

KQ_IMPLEMENT_CLASS(SlideShowLook)
KQ_FIELDS(SlideShowLook)
{
    KQ_FIELD(_eventKey);
    KQ_FIELD_AS(_staticBackground, kqHandleMetaField).target<Sg::kqFxMaterial>();
    KQ_FIELD(_venueOverlay);
    KQ_FIELD(_avatarOverlay);
    KQ_FIELD(_compositeOverlay);
    KQ_FIELD(_transition).enumType(&getSlideTransitionEnum);
    KQ_FIELD(_venueAnimation);
    KQ_FIELD(_avatarAnimation);
    KQ_FIELD(_cameraAnimation);
}

KQ_IMPLEMENT_CLASS(SpecialSlideshowLooks)
KQ_FIELDS(SpecialSlideshowLooks)
{
    KQ_FIELD(_defaultLook);
    KQ_FIELD(_introLook);
    KQ_FIELD(_starPowerIntroLook);
    // The one list of looks in this class; the other fields each point to a single look.
    KQ_FIELD(_starPowerSlideshowLook);
    KQ_FIELD(_songSuccessLook);
    KQ_FIELD(_songSuccessLook2G);
    KQ_FIELD(_defaultScreenshotLook);
}

KQ_IMPLEMENT_CLASS(SlideShowLookHashTable)
KQ_NO_FIELDS(SlideShowLookHashTable)

KQ_OBJECT_LIST_ROWS(SlideShowLookList, SlideShowLook)

} // namespace Vyx::Game::Data
