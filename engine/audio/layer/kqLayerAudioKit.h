#pragma once
// The kit the audio context drives on this platform: our audio-kit layer (platform/audio). A
// host program installs it once before it initialises a context (kqUseLayerAudioKit); tests
// of the context install a recording fake instead.
#include <string>

#include "engine/audio/context/kqAudioKit.h"

namespace Vyx::Audio
{

kqAudioKit* kqGetLayerAudioKit();
void kqUseLayerAudioKit();

// The sink the next context start-up gives the kit (default kAuto: the audio device when one
// opens, else a silent real-time sink); a file for the WAV sinks.
struct kqLayerSink
{
    vxa::OutputType type = vxa::OutputType::kAuto;
    std::string file;
};
void kqSetLayerSink(vxa::OutputType type, const char* file = nullptr);
// The running context's kit system (null while none runs), for the manual sinks' pumping.
vxa::System* kqGetLayerSystem();

} // namespace Vyx::Audio
