#pragma once
// Test helpers for the audio context over the kit layer: a scratch folder as the engine's
// application folder with Core registered and the layer on a chosen sink, and a context at
// the block size the tests count in.
#include <string>

#include "engine/audio/context/kqAudioContext.h"
#include "platform/audio/vxaKit.h"

namespace Vyx::Audio::LayerTest
{

// Makes the folder from a mkdtemp pattern and starts the engine over it; "" when it cannot.
std::string startLayer(const char* folderPattern, vxa::OutputType sink);
// Undoes startLayer: the kit, the sink, the report output, Core and the files, then the folder.
void endLayer(const std::string& folder);

// A new context of 512-frame blocks, four of them; *result is its initialization's.
kqAudioContext* makeContext(Core::kqResult* result);

} // namespace Vyx::Audio::LayerTest
