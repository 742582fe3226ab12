/*
 * Computes mono audio from formulas and saves it in two ways: a backing track as Ogg Vorbis and
 * short effects as 16-bit WAV files. writeBackingTrack has backing fill a float buffer and hands
 * it to encodeOgg, while writeEffectWave builds header and samples in one byte vector. Equal
 * arguments give equal samples, as the noise starts from a fixed or seed-derived state. Callers
 * pass a non-null error and a path in a folder that exists.
 */
#include "tools/content/Synth.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace Vyx::Game::Content {

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source (the crowd and the click's edge).
struct Noise
{
    uint32_t state;
    float next()
    {
        // Unsigned arithmetic wraps at 32 bits. Dropping the low 8 bits leaves 0 to 2^24 - 1,
        // which the offset and the division turn into -1 up to just under 1.
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

std::vector<float> backing(int32_t tempo, int32_t lengthMs, uint32_t seed)
{
    // Widened to 64 bits first: three minutes is 180000 * 22050 = 3969000000, too big for int32_t,
    // and gives 3969000 frames.
    size_t frames = size_t(int64_t(lengthMs) * kRate / 1000);
    std::vector<float> out(frames, 0.0f);
    // Four chords, one a bar, from a seed-chosen root.
    const double roots[] = {110.0, 123.47, 130.81, 146.83};
    const int progression[][3] = {{0, 4, 7}, {5, 9, 12}, {7, 11, 14}, {-3, 0, 4}};
    double root = roots[seed % 4];
    double beatSeconds = 60.0 / tempo;
    Noise noise{seed | 1u};
    for (size_t i = 0; i < frames; ++i)
    {
        double t = double(i) / kRate;
        // At tempo 120 a beat is 0.5 s and a bar 2 s, so t = 5 s falls in bar 2, the chord {7, 11,
        // 14}; the fifth bar starts over.
        int bar = int(t / (beatSeconds * 4)) % 4;
        float v = 0.0f;
        for (int semitone : progression[bar])
            v += 0.08f * float(std::sin(2 * kPi * root * std::pow(2.0, semitone / 12.0) * t));
        double sinceBeat = std::fmod(t, beatSeconds);
        // The click has decayed to about 1 percent by 0.03 s. Chord and click together peak at
        // 0.24 + 0.5 = 0.74, so the sum needs no clamp.
        if (sinceBeat < 0.03)
            v += 0.5f * float(std::exp(-sinceBeat * 150.0)) * (0.6f * float(std::sin(2 * kPi * 1800 * t)) + 0.4f * noise.next());
        out[i] = v;
    }
    return out;
}

bool encodeOgg(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return *error = std::string("cannot be written: ") + strerror(errno), false;
    vorbis_info info;
    vorbis_info_init(&info);
    bool ok = vorbis_encode_init_vbr(&info, 1, kRate, 0.3f) == 0;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "vqcontent");
    bool written = ok;
    if (ok)
    {
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, 1);
        ogg_packet header, headerComment, headerCode;
        vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &headerComment);
        ogg_stream_packetin(&stream, &headerCode);
        // Flushing puts the three headers on pages of their own, so that the audio starts on a
        // fresh page as Ogg Vorbis requires.
        while (ogg_stream_flush(&stream, &page))
            written = written && fwrite(page.header, 1, size_t(page.header_len), file) == size_t(page.header_len) &&
                      fwrite(page.body, 1, size_t(page.body_len), file) == size_t(page.body_len);
        auto writePage = [&] {
            written = written && fwrite(page.header, 1, size_t(page.header_len), file) == size_t(page.header_len) &&
                      fwrite(page.body, 1, size_t(page.body_len), file) == size_t(page.body_len);
        };
        // Has to run after each vorbis_analysis_wrote to collect the blocks that are ready; a page
        // not yet full stays in the stream.
        auto drain = [&] {
            while (vorbis_analysis_blockout(&dsp, &block) == 1)
            {
                vorbis_analysis(&block, nullptr);
                vorbis_bitrate_addblock(&block);
                while (vorbis_bitrate_flushpacket(&dsp, &packet))
                {
                    ogg_stream_packetin(&stream, &packet);
                    while (ogg_stream_pageout(&stream, &page))
                        writePage();
                }
            }
        };
        // n is never 0 here, which matters because a zero count tells the encoder that the stream
        // has ended. An empty buffer goes straight to that end call.
        for (size_t at = 0; at < samples.size();)
        {
            size_t n = std::min<size_t>(1024, samples.size() - at);
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            memcpy(buffer[0], samples.data() + at, n * sizeof(float));
            at += n;
            vorbis_analysis_wrote(&dsp, int(n));
            drain();
        }
        vorbis_analysis_wrote(&dsp, 0); // the end of the stream
        drain();
        while (ogg_stream_flush(&stream, &page))
            writePage();
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    // fclose stands first so that it runs even after a failed write, and its result counts because
    // buffered bytes may fail only then.
    written = fclose(file) == 0 && written;
    if (!ok)
        return *error = "the Vorbis encoder refused its settings", false;
    if (!written)
        return *error = std::string("cannot be written: ") + strerror(errno), false;
    return true;
}

// Low byte first, as WAV wants: put32 of 22050, which is 0x5622, appends 22 56 00 00.
void put16(std::vector<uint8_t>& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void put32(std::vector<uint8_t>& b, uint32_t v) { put16(b, v & 0xffff), put16(b, v >> 16); }

} // namespace

bool writeBackingTrack(const std::string& path, int32_t tempo, int32_t lengthMs, uint32_t seed, std::string* error)
{
    // backing divides by tempo and turns lengthMs into a size, so zero and negative values stop
    // here, before the file is opened.
    if (tempo <= 0 || lengthMs <= 0)
        return *error = "a track needs a tempo and a length", false;
    return encodeOgg(path, backing(tempo, lengthMs, seed), error);
}

bool writeEffectWave(const std::string& path, const std::string& kind, std::string* error)
{
    // An unknown kind is no error: it gets 0.35 s and the fading 880 Hz tone of the last branch.
    double seconds = kind == "crowd" ? 2.0 : kind == "complete" ? 1.2 : kind == "hum" ? 1.0 : 0.35;
    size_t frames = size_t(seconds * kRate);
    Noise noise{0x2545f491u};
    std::vector<uint8_t> bytes;
    for (const char* tag : {"RIFF"})
        bytes.insert(bytes.end(), tag, tag + 4);
    // 36 is 4 bytes for WAVE, 24 for the fmt chunk and 8 for the data header. The hum's 22050
    // frames give 44100 data bytes and 44136 here.
    put32(bytes, uint32_t(36 + frames * 2));
    for (const char* tag : {"WAVE", "fmt "})
        bytes.insert(bytes.end(), tag, tag + 4);
    put32(bytes, 16), put16(bytes, 1), put16(bytes, 1), put32(bytes, kRate), put32(bytes, kRate * 2);
    put16(bytes, 2), put16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, uint32_t(frames * 2));
    for (size_t i = 0; i < frames; ++i)
    {
        double t = double(i) / kRate, fade = 1.0 - t / seconds;
        double v;
        if (kind == "miss")
            v = 0.5 * std::sin(2 * kPi * (220 - 120 * t / seconds) * t) * fade;
        else if (kind == "star")
            v = 0.4 * std::sin(2 * kPi * (660 + 900 * t / seconds) * t) * fade;
        else if (kind == "complete")
            v = 0.3 * (std::sin(2 * kPi * 523.25 * t) + std::sin(2 * kPi * 659.25 * t) + std::sin(2 * kPi * 783.99 * t)) / 1.5 * fade;
        else if (kind == "crowd")
            v = 0.25 * noise.next() * (0.6 + 0.4 * std::sin(2 * kPi * 1.5 * t));
        else if (kind == "hum")
            // Whole cycles in the second, so the loop joins without a click.
            v = 0.2 * (std::sin(2 * kPi * 110 * t) + 0.5 * std::sin(2 * kPi * 165 * t));
        else
            v = 0.4 * std::sin(2 * kPi * 880 * t) * fade * fade;
        // The clamp and the factor 32000 keep the value inside int16_t; the cast to uint16_t keeps
        // the bits, so -1 is stored as ff ff.
        put16(bytes, uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
    }
    FILE* file = fopen(path.c_str(), "wb");
    bool ok = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = file && fclose(file) == 0 && ok;
    if (!ok)
        return *error = std::string("cannot be written: ") + strerror(errno), false;
    return true;
}

} // namespace Vyx::Game::Content
