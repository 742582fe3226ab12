#pragma once
// Where mixed blocks go (see vxaSink.cpp).
#include "platform/audio/vxaInternal.h"

namespace vxa::detail
{

struct Sink
{
    bool realTime = false; // the mixer thread runs, one block per block duration
    bool paced = false;    // the sink's own queue paces the mixer (SDL2)
    std::atomic<bool> failed{false}; // a block could not be written (the WAV file's disk)
    virtual ~Sink();
    virtual void write(const float* frames, unsigned count) = 0;
    virtual unsigned queuedFrames() const { return 0; }
};

// `limit`: the most frames a WAV file takes.
Result sinkOpen(OutputType type, const char* path, std::uint64_t limit, unsigned blockLength, Sink** sink,
                OutputType* chosen);
void sinkClose(Sink* sink);

} // namespace vxa::detail
