// The three sinks the mixer writes to: SDL2 audio (a queue kept at the DSP buffer count
// of blocks), a null sink and a WAV file (48 kHz stereo float, through libsndfile).
#include "platform/audio/vxaSink.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <sndfile.h>

namespace vxa::detail
{

Sink::~Sink() = default;

namespace
{

struct NullSink final : Sink
{
    void write(const float*, unsigned) override {}
};

struct WavSink final : Sink
{
    SNDFILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t limit = kWavWriterMaxFrames;
    ~WavSink() override
    {
        if (file)
            sf_close(file);
    }
    void write(const float* frames, unsigned count) override
    {
        if (!file)
            return;
        // Past 4 GiB the file's 32-bit sizes would wrap: the file ends whole before it.
        if (written + count > limit)
        {
            failed = true;
            return;
        }
        const sf_count_t put = sf_writef_float(file, frames, count);
        if (put > 0)
            written += static_cast<std::uint64_t>(put);
        if (put != static_cast<sf_count_t>(count))
            failed = true;
    }
};

struct SdlSink final : Sink
{
    SDL_AudioDeviceID device = 0;
    ~SdlSink() override
    {
        if (device)
            SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void write(const float* frames, unsigned count) override
    {
        SDL_QueueAudio(device, frames, count * 2 * sizeof(float));
    }
    unsigned queuedFrames() const override { return SDL_GetQueuedAudioSize(device) / (2 * sizeof(float)); }
};

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

Sink* openSdl(unsigned blockLength)
{
    // Without a sound device ALSA prints a dozen lines of its own to stderr before SDL fails and
    // the kit falls back to the null sink; the program says what became of the sound. SDL opens
    // the same libasound.so.2 this library links, so the handler is the one it uses.
    snd_lib_error_set_handler(&ignoreAlsaError);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(blockLength);
    SDL_AudioSpec have{};
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    auto* s = kitNew<SdlSink>(kMemoryPersistent);
    if (!s)
    {
        SDL_CloseAudioDevice(dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    s->device = dev;
    s->realTime = true;
    s->paced = true;
    SDL_PauseAudioDevice(dev, 0);
    return s;
}

} // namespace

Result sinkOpen(OutputType type, const char* path, std::uint64_t limit, unsigned blockLength, Sink** out,
                OutputType* chosen)
{
    *out = nullptr;
    switch (type)
    {
    case OutputType::kAuto:
    case OutputType::kSdl:
        if (Sink* s = openSdl(blockLength))
        {
            *out = s;
            *chosen = OutputType::kSdl;
            return kOk;
        }
        if (type == OutputType::kSdl)
            return kErrOutputInit;
        [[fallthrough]];
    case OutputType::kNoSound:
    case OutputType::kNoSoundManual:
    {
        auto* s = kitNew<NullSink>(kMemoryPersistent);
        if (!s)
            return kErrMemory;
        s->realTime = type != OutputType::kNoSoundManual;
        *out = s;
        *chosen = type == OutputType::kAuto || type == OutputType::kSdl ? OutputType::kNoSound : type;
        return kOk;
    }
    case OutputType::kWavWriter:
    case OutputType::kWavWriterManual:
    {
        if (!path || !*path)
            return kErrOutputInit;
        SF_INFO info{};
        info.samplerate = kMixRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(path, SFM_WRITE, &info);
        if (!f)
            return kErrOutputInit;
        auto* s = kitNew<WavSink>(kMemoryPersistent);
        if (!s)
        {
            sf_close(f);
            return kErrMemory;
        }
        s->file = f;
        s->limit = limit;
        s->realTime = type == OutputType::kWavWriter;
        *out = s;
        *chosen = type;
        return kOk;
    }
    }
    return kErrInvalidParam;
}

void sinkClose(Sink* sink)
{
    kitDelete(sink);
}

} // namespace vxa::detail
