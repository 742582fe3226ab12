#pragma once
// The kit the audio context drives on this platform: our audio-kit layer (platform/audio). A
// host program installs it once before it initialises a context (kqUseLayerAudioKit); tests
// of the context install a recording fake instead.
#include "engine/audio/context/kqAudioKit.h"

namespace Vyx::Audio
{

kqAudioKit* kqGetLayerAudioKit();
void kqUseLayerAudioKit();

} // namespace Vyx::Audio
