#pragma once
// The slide show's data: looks (background, overlays, motions, transition), the looks of the
// fixed moments and the slide material. Pure data: the presentation's slide-show manager loads
// it and the render system's slide show plays it.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/math/linear/kqVector.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/material/kqMaterial.h"
#include "game/data/GameEnums.h"

namespace Vyx::Game::Data {

using namespace Vyx::Core;

// The material of backgrounds and overlays.
class SlideMaterial : public Sg::kqFxMaterial
{
    KQ_DECLARE_CLASS(SlideMaterial, Sg::kqFxMaterial)
public:
    kqStringRef _texture;
};

// Motion of a slide layer or of the camera: x, y in slide pixels, z a zoom step.
class SlideAnimation : public kqObject
{
    KQ_DECLARE_CLASS(SlideAnimation, kqObject)
public:
    Math::kqVec3f _offset;
    Math::kqVec3f _velocity;
    float _rotation;        // degrees per second
    float _damper;          // default 1.0: no damping
    SlideAnimationLoop _loop;
    float _jitterMagnitude; // pixels per second
    float _jitterFrequency; // changes per second; 0 or less: none
};

// An overlay texture with scrolling, turning texture coordinates.
class SlideOverlay : public kqObject
{
    KQ_DECLARE_CLASS(SlideOverlay, kqObject)
public:
    kqHandle _material; // a SlideMaterial
    Math::kqVec3f _texcoordOffset;
    Math::kqVec3f _texcoordVelocity;
    float _texcoordDamper; // default 1.0
    float _texcoordRotation;
};

class SlideShowLook : public kqObject
{
    KQ_DECLARE_CLASS(SlideShowLook, kqObject)
public:
    kqStringRef _eventKey;
    kqHandle _staticBackground; // a material in place of the live venue slide
    SlideOverlay* _venueOverlay;
    SlideOverlay* _avatarOverlay;
    SlideOverlay* _compositeOverlay;
    SlideTransition _transition;
    SlideAnimation* _venueAnimation;
    SlideAnimation* _avatarAnimation;
    SlideAnimation* _cameraAnimation;
};

KQ_DECLARE_OBJECT_LIST(SlideShowLookList, SlideShowLook)

// The caller's key text is stored, not copied: the look's own _eventKey.
KQ_DECLARE_HASH_TABLE(SlideShowLookHashTable, const char*, kqTRef<SlideShowLook>)

class SpecialSlideshowLooks : public kqObject
{
    KQ_DECLARE_CLASS(SpecialSlideshowLooks, kqObject)
public:
    SlideShowLook* _defaultLook;
    SlideShowLook* _introLook;
    SlideShowLook* _starPowerIntroLook;
    SlideShowLookList* _starPowerSlideshowLook;
    SlideShowLook* _songSuccessLook;
    SlideShowLook* _songSuccessLook2G;
    SlideShowLook* _defaultScreenshotLook;
};

} // namespace Vyx::Game::Data
