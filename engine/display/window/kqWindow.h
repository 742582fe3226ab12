#pragma once
// The display window: what the audio context and the game's sound code point at. The
// render-side parts (surface, size, orientation) join it with the display library.
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Display
{

class kqWindow : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqWindow, Core::kqObject)
};

} // namespace Vyx::Display
