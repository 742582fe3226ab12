// The block mixer: each playing channel is resampled (linear) from its sample data or
// its stream's ring, scaled by its volume, its groups and its sound group, panned at
// constant power, then the graph is pulled from the output unit.
#include "platform/audio/vxaInternal.h"

#include <chrono>
#include <cmath>

namespace vxa::detail
{

namespace
{

bool loopsNow(const ChannelImpl* c)
{
    return (c->mode & (kModeLoopNormal | kModeLoopBidi)) && !(c->mode & kModeLoopOff) &&
           c->loopEnd > c->loopStart;
}

long fetch(ChannelImpl* c, float* dst, long count)
{
    SoundImpl* s = c->sound;
    const int ch = s->info.channels;
    if (s->stream)
    {
        bool finished = false;
        long got = streamConsume(s, dst, count, &finished);
        if (finished)
            c->sourceDone = true;
        return got;
    }
    long got = 0;
    const std::uint64_t frames = s->frames;
    while (got < count)
    {
        bool loop = loopsNow(c) && c->fetchLoopsLeft != 0;
        std::uint64_t loopEnd = std::min(c->loopEnd, frames);
        if (loop && c->fetchPos >= loopEnd)
        {
            c->fetchPos = c->loopStart;
            if (c->fetchLoopsLeft > 0)
                c->fetchLoopsLeft--;
            c->wraps++;
            continue;
        }
        std::uint64_t limit = loop ? loopEnd : frames;
        if (c->fetchPos >= limit)
        {
            c->sourceDone = true;
            break;
        }
        long n = static_cast<long>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(count - got), limit - c->fetchPos));
        std::memcpy(dst + got * ch, s->samples + c->fetchPos * static_cast<std::uint64_t>(ch),
                    sizeof(float) * static_cast<std::size_t>(n * ch));
        got += n;
        c->fetchPos += static_cast<std::uint64_t>(n);
    }
    return got;
}

void panGains(const ChannelImpl* c, int channels, float* gl, float* gr)
{
    const float pi = 3.14159265358979f;
    float pan = std::min(1.0f, std::max(-1.0f, c->pan));
    float theta = (pan + 1) * pi / 4;
    float l = std::cos(theta), r = std::sin(theta);
    if (channels >= 2)
    {
        // A stereo source keeps unity at the centre; panning turns one side down.
        l = std::min(1.0f, l * 1.41421356f);
        r = std::min(1.0f, r * 1.41421356f);
    }
    *gl = l * c->levels[0];
    *gr = r * c->levels[1];
}

// Renders one channel into its unit's buffer; true when it ran out in this block.
bool renderChannel(ChannelImpl* c, unsigned n)
{
    DspImpl* src = c->source;
    SystemImpl* sys = c->system;
    float* out = src->buffer;
    std::memset(out, 0, sizeof(float) * 2 * n);
    src->stamp = sys->stamp;
    src->silent = false;
    if (c->paused || groupPaused(c->group))
        return false;
    float gain = c->mute ? 0.0f : c->volume * groupGain(c->group);
    if (c->sound && c->sound->soundGroup)
        gain *= c->sound->soundGroup->volume;
    c->audibility = gain;
    if (c->playDsp)
    {
        src->stamp = 0; // pull the played unit through the source's input
        const float* p = dspPull(c->playDsp, n);
        src->stamp = sys->stamp;
        src->silent = false;
        float gl, gr;
        panGains(c, 2, &gl, &gr);
        for (unsigned i = 0; i < n; ++i)
        {
            out[2 * i] = p[2 * i] * gain * gl;
            out[2 * i + 1] = p[2 * i + 1] * gain * gr;
        }
        c->framesMixed += n;
        return false;
    }
    SoundImpl* s = c->sound;
    const int ch = s->info.channels;
    double step = static_cast<double>(c->frequency) * groupPitch(c->group) / kMixRate;
    if (!(step >= 0))
        step = 0;
    step = std::min(step, 8.0);
    long need = static_cast<long>(c->frac + (n - 1) * step) + 2;
    if (c->stageFrames < need && !c->sourceDone)
        c->stageFrames += fetch(c, c->stage + c->stageFrames * ch, need - c->stageFrames);
    float gl, gr;
    panGains(c, ch, &gl, &gr);
    gl *= gain;
    gr *= gain;
    const float* st = c->stage;
    unsigned produced = 0;
    for (; produced < n; ++produced)
    {
        double p = c->frac + produced * step;
        long j = static_cast<long>(p);
        float t = static_cast<float>(p - static_cast<double>(j));
        float left, right;
        if (j + 1 < c->stageFrames)
        {
            const float* a = st + j * ch;
            const float* b = a + ch;
            left = a[0] + (b[0] - a[0]) * t;
            right = ch >= 2 ? a[1] + (b[1] - a[1]) * t : left;
        }
        else if (j < c->stageFrames && c->sourceDone)
        {
            const float* a = st + j * ch;
            left = a[0];
            right = ch >= 2 ? a[1] : left;
        }
        else
        {
            break;
        }
        out[2 * produced] = left * gl;
        out[2 * produced + 1] = right * gr;
    }
    double moved = produced * step;
    long adv = static_cast<long>(c->frac + moved);
    c->frac = c->frac + moved - static_cast<double>(adv);
    long drop = std::min(adv, c->stageFrames);
    if (drop > 0)
    {
        std::memmove(c->stage, c->stage + drop * ch,
                     sizeof(float) * static_cast<std::size_t>((c->stageFrames - drop) * ch));
        c->stageFrames -= drop;
    }
    c->pos += moved;
    while (c->wraps > 0 && c->pos >= static_cast<double>(c->loopEnd))
    {
        c->pos = static_cast<double>(c->loopStart) + (c->pos - static_cast<double>(c->loopEnd));
        c->wraps--;
    }
    if (s->stream && loopsNow(c) && c->pos >= static_cast<double>(c->loopEnd) && c->loopCount != 0)
        c->pos = static_cast<double>(c->loopStart) + (c->pos - static_cast<double>(c->loopEnd));
    c->framesMixed += produced;
    int keep = static_cast<int>(std::min<unsigned>(produced, 512));
    std::memcpy(c->wave, out + 2 * (produced - static_cast<unsigned>(keep)),
                sizeof(float) * 2 * static_cast<std::size_t>(keep));
    c->waveFill = keep;
    return c->sourceDone && (produced < n || c->stageFrames == 0);
}

} // namespace

void mixBlock(SystemImpl* sys, float* out)
{
    auto started = std::chrono::steady_clock::now();
    const unsigned n = sys->dspBufferLength;
    sys->stamp++;
    ChannelImpl* ended[1024];
    int endedCount = 0;
    for (int i = 0; i < sys->maxChannels; ++i)
    {
        ChannelImpl* c = &sys->channels[i];
        if (c->inUse && renderChannel(c, n))
            ended[endedCount++] = c;
    }
    const float* mixed = dspPull(sys->top, n);
    std::memcpy(out, mixed, sizeof(float) * 2 * n);
    for (int i = 0; i < endedCount; ++i)
        channelEnd(ended[i], EndReason::kEnded);
    sys->framesMixed += n;
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sys->cpuDsp = static_cast<float>(spent / (static_cast<double>(n) / kMixRate) * 100.0);
}

} // namespace vxa::detail
