#pragma once
// Test helpers for the audio kit: generated sounds (a PCM WAV written here, an Ogg Vorbis
// stream from libvorbisenc), file callbacks over named byte blocks with an injected read
// failure, a capturing unit on the output, and a manual-pump system.
#include "platform/audio/vxaKit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxatest
{

std::vector<std::uint8_t> makeWav16(int rate, int channels, double hz, double seconds,
                                    double amplitude = 0.5);
// The same WAV counted in frames (a length that must come out exact).
std::vector<std::uint8_t> makeToneWav(int rate, int channels, double hz, unsigned frames,
                                      double amplitude = 0.5);
// Writes a whole file; false when it cannot be created or written whole.
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> makeOgg(int rate, double hz, double seconds);

// Named blocks the file callbacks serve. failReadsAt: a read covering that byte of the
// file answers kErrFileBad (the failing read delivers nothing).
struct MemoryFiles
{
    static void clear();
    static void add(const std::string& name, std::vector<std::uint8_t> bytes);
    static void failReadsAt(const std::string& name, std::uint64_t byte);
    static int openCount();
    static vxa::Result open(const char* name, int, unsigned* size, void** handle, void** user);
    static vxa::Result close(void* handle, void*);
    static vxa::Result read(void* handle, void* buffer, unsigned size, unsigned* got, void*);
    static vxa::Result seek(void* handle, unsigned position, void*);
};

// A system over the pumped null sink (or a WAV file), 512 x 4 blocks, memory files installed
// (read through `read`, which may wrap MemoryFiles::read).
vxa::System* makeSystem(vxa::OutputType output = vxa::OutputType::kNoSoundManual,
                        const char* wavPath = nullptr, int maxChannels = 32,
                        vxa::FileReadCallback read = MemoryFiles::read);

// Records every frame reaching the output (added at the end of the system's chain).
struct Capture
{
    std::vector<float> frames; // stereo interleaved
    vxa::DSP* dsp = nullptr;
    void attach(vxa::System* system);
};

// A unit generating a sine on both channels (played with systemPlayDSP).
struct SineSource
{
    double hz = 440, amplitude = 0.5, phase = 0;
    vxa::DSP* dsp = nullptr;
    void create(vxa::System* system);
};

double rms(const float* stereo, std::size_t frames, int channel);
// Frequency from zero crossings (interpolated) over a mono or one-channel view.
double measureHz(const float* samples, std::size_t count, std::size_t stride, double rate);

} // namespace vxatest
