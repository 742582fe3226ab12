/*
 * Builds test sounds in memory, serves them to the audio kit as files and measures what comes out.
 * Bytes from the WAV and Ogg builders are stored under a name, and the system made here reads them
 * through the open, read, seek and close callbacks, which share one locked table and one count of
 * open handles. DSP units find their own object through the user data handed over when the unit is
 * created, so that object has to outlive the unit. The capture unit copies the mixed output into a
 * vector, which the level and pitch functions then measure.
 */
#include "platform/audio/tests/support_vxa.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vorbis/vorbisenc.h>

namespace vxatest
{

namespace
{
const double kPi = 3.14159265358979323846;

// Low byte first, the order RIFF needs on any host: 0x1234 is stored as 34 12.
void put16(std::vector<std::uint8_t>& v, unsigned x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, unsigned x)
{
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
// Byte by byte: g++ 12 at -O3 misreads a vector insert of a short list as an overflow.
void putTag(std::vector<std::uint8_t>& v, const char* tag)
{
    for (; *tag; ++tag)
        v.push_back(static_cast<std::uint8_t>(*tag));
}
} // namespace

std::vector<std::uint8_t> makeWav16(int rate, int channels, double hz, double seconds, double amplitude)
{
    // The cast drops a fraction of a frame; callers that need an exact length pass frames to
    // makeToneWav directly.
    return makeToneWav(rate, channels, hz, static_cast<unsigned>(rate * seconds), amplitude);
}

std::vector<std::uint8_t> makeToneWav(int rate, int channels, double hz, unsigned frames, double amplitude)
{
    unsigned dataBytes = frames * static_cast<unsigned>(channels) * 2;
    std::vector<std::uint8_t> v;
    putTag(v, "RIFF");
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data
    // header, then the samples.
    put32(v, 36 + dataBytes);
    putTag(v, "WAVEfmt ");
    put32(v, 16);
    put16(v, 1);
    put16(v, static_cast<unsigned>(channels));
    put32(v, static_cast<unsigned>(rate));
    put32(v, static_cast<unsigned>(rate * channels * 2));
    put16(v, static_cast<unsigned>(channels * 2));
    put16(v, 16);
    putTag(v, "data");
    put32(v, dataBytes);
    for (unsigned i = 0; i < frames; ++i)
    {
        double s = amplitude * std::sin(2 * kPi * hz * i / rate);
        // An amplitude of 0.5 peaks at 16384. Amplitudes above 1 would wrap in the 16-bit mask
        // instead of clipping, so keep them within 0 to 1.
        int q = static_cast<int>(std::lround(s * 32767));
        for (int c = 0; c < channels; ++c)
            put16(v, static_cast<unsigned>(q) & 0xFFFF);
    }
    return v;
}

bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // The close has to run even after a short write, and its result counts too, because buffered
    // bytes may fail only when they are flushed there.
    bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && whole;
}

// Encodes a mono sine of amplitude 0.5 at VBR quality 0.4. The result is empty when the encoder
// refuses the rate.
std::vector<std::uint8_t> makeOgg(int rate, double hz, double seconds)
{
    std::vector<std::uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.4f) != 0)
        return out;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    auto emit = [&](const ogg_page& p)
    {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    // Flush, not pageout: it forces the three header packets out, so that the first audio packet
    // starts on a fresh page as Ogg Vorbis requires.
    while (ogg_stream_flush(&os, &og))
        emit(og);
    long total = static_cast<long>(rate * seconds);
    long done = 0;
    bool eos = false;
    // Runs until the page marked as last has been emitted, not until the samples run out, since
    // the encoder still holds blocks back then.
    while (!eos)
    {
        // For 24000 frames this gives 23 chunks of 1024, one of 448, then 0.
        long n = std::min<long>(1024, total - done);
        if (n > 0)
        {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                buf[0][i] =
                    static_cast<float>(0.5 * std::sin(2 * kPi * hz * static_cast<double>(done + i) / rate));
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        else
        {
            // A write of zero samples tells the encoder that the input has ended; without it no
            // page would carry the end mark and the loop would not finish.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og))
                {
                    emit(og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
    }
    // Torn down in reverse order of dependence: the block belongs to the DSP state, which refers
    // to the info.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

namespace
{
struct Entry
{
    std::vector<std::uint8_t> bytes;
    // The largest value means no failure: no read can reach past it.
    std::uint64_t failAt = ~0ull;
};
struct Open
{
    // Points into gFiles. Map nodes stay put when other names are added, but clear() destroys
    // them, so close handles before clearing.
    Entry* entry;
    std::uint64_t pos = 0;
};
// Guards the table, the open count and the position of each handle.
std::mutex gMutex;
std::map<std::string, Entry> gFiles;
int gOpen = 0;
} // namespace

void MemoryFiles::clear()
{
    std::lock_guard<std::mutex> l(gMutex);
    gFiles.clear();
}
void MemoryFiles::add(const std::string& name, std::vector<std::uint8_t> bytes)
{
    std::lock_guard<std::mutex> l(gMutex);
    // Adding a name again replaces its bytes and also resets its failure point.
    gFiles[name] = Entry{std::move(bytes)};
}
void MemoryFiles::failReadsAt(const std::string& name, std::uint64_t byte)
{
    std::lock_guard<std::mutex> l(gMutex);
    // Call it after add: an unknown name would get an empty entry here, and a later add would
    // erase the failure point.
    gFiles[name].failAt = byte;
}
int MemoryFiles::openCount()
{
    std::lock_guard<std::mutex> l(gMutex);
    return gOpen;
}
vxa::Result MemoryFiles::open(const char* name, int, unsigned* size, void** handle, void** user)
{
    std::lock_guard<std::mutex> l(gMutex);
    auto it = gFiles.find(name ? name : "");
    if (it == gFiles.end())
        return vxa::kErrFileNotFound;
    *size = static_cast<unsigned>(it->second.bytes.size());
    *handle = new Open{&it->second};
    *user = nullptr;
    ++gOpen;
    return vxa::kOk;
}
vxa::Result MemoryFiles::close(void* handle, void*)
{
    std::lock_guard<std::mutex> l(gMutex);
    delete static_cast<Open*>(handle);
    --gOpen;
    return vxa::kOk;
}
vxa::Result MemoryFiles::read(void* handle, void* buffer, unsigned size, unsigned* got, void*)
{
    std::lock_guard<std::mutex> l(gMutex);
    auto* o = static_cast<Open*>(handle);
    *got = 0;
    // With failAt 100 and the position at 64, a read of 36 bytes passes and one of 37 fails. The
    // position stays where it was.
    if (o->pos <= o->entry->failAt && o->pos + size > o->entry->failAt)
        return vxa::kErrFileBad;
    // The comparison keeps the unsigned subtraction from wrapping when the position lies past the
    // end.
    std::uint64_t avail = o->pos < o->entry->bytes.size() ? o->entry->bytes.size() - o->pos : 0;
    unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(avail, size));
    std::memcpy(buffer, o->entry->bytes.data() + o->pos, n);
    o->pos += n;
    *got = n;
    // A short read still delivers its bytes: with 10 left and 16 asked for, got is 10 and the
    // result is kErrFileEof.
    return n < size ? vxa::kErrFileEof : vxa::kOk;
}
vxa::Result MemoryFiles::seek(void* handle, unsigned position, void*)
{
    std::lock_guard<std::mutex> l(gMutex);
    auto* o = static_cast<Open*>(handle);
    // Seeking exactly to the end is allowed; the next read then gets 0 bytes and kErrFileEof.
    if (position > o->entry->bytes.size())
        return vxa::kErrFileCouldNotSeek;
    o->pos = position;
    return vxa::kOk;
}

// Returns null when creation or init fails; otherwise the caller releases the system.
vxa::System* makeSystem(vxa::OutputType output, const char* wavPath, int maxChannels, vxa::FileReadCallback read)
{
    vxa::System* sys = nullptr;
    if (vxa::systemCreate(&sys) != vxa::kOk)
        return nullptr;
    vxa::systemSetOutput(sys, output);
    if (wavPath)
        vxa::systemSetOutputFile(sys, wavPath);
    // Has to come before systemInit, after which the buffer size can no longer be changed.
    vxa::systemSetDSPBufferSize(sys, 512, 4);
    vxa::systemSetFileSystem(sys, MemoryFiles::open, MemoryFiles::close, read, MemoryFiles::seek, 2048);
    if (vxa::systemInit(sys, maxChannels, vxa::kInitNormal, nullptr) != vxa::kOk)
    {
        vxa::systemRelease(sys);
        return nullptr;
    }
    return sys;
}

namespace
{
vxa::Result captureRead(vxa::DspState* state, float* in, float* out, unsigned length, int, int)
{
    auto* cap = static_cast<Capture*>(state->pluginData);
    // Assumes two interleaved channels, hence two floats a frame; the input is passed on
    // unchanged.
    cap->frames.insert(cap->frames.end(), in, in + 2 * length);
    std::memcpy(out, in, sizeof(float) * 2 * length);
    return vxa::kOk;
}
vxa::Result takeUserData(vxa::DspState* state)
{
    // Puts the description's userData where the read callbacks look for it.
    return vxa::dspGetUserData(state->instance, &state->pluginData);
}
vxa::Result sineRead(vxa::DspState* state, float*, float* out, unsigned length, int, int)
{
    auto* s = static_cast<SineSource*>(state->pluginData);
    for (unsigned i = 0; i < length; ++i)
    {
        float v = static_cast<float>(s->amplitude * std::sin(s->phase));
        out[2 * i] = out[2 * i + 1] = v;
        s->phase += 2 * kPi * s->hz / 48000.0;
    }
    // Wrapping the phase keeps it small, so precision does not fade over a long run, and the wave
    // goes on unbroken into the next block.
    s->phase = std::fmod(s->phase, 2 * kPi);
    return vxa::kOk;
}
vxa::DspDescription describe(const char* name, vxa::DspReadCallback read, void* user)
{
    vxa::DspDescription d{};
    std::snprintf(d.name, sizeof(d.name), "%s", name);
    d.version = 0x10000;
    d.create = takeUserData;
    d.read = read;
    d.userData = user;
    return d;
}
} // namespace

void Capture::attach(vxa::System* system)
{
    vxa::DspDescription d = describe("capture", captureRead, this);
    vxa::systemCreateDSP(system, &d, &dsp);
    vxa::systemAddDSP(system, dsp, nullptr);
}

void SineSource::create(vxa::System* system)
{
    vxa::DspDescription d = describe("sine", sineRead, this);
    vxa::systemCreateDSP(system, &d, &dsp);
}

// A sine of amplitude 0.5 gives about 0.354; zero frames give 0.
double rms(const float* stereo, std::size_t frames, int channel)
{
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i)
        sum += static_cast<double>(stereo[2 * i + static_cast<std::size_t>(channel)]) *
               stereo[2 * i + static_cast<std::size_t>(channel)];
    return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0;
}

double measureHz(const float* s, std::size_t count, std::size_t stride, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < count; ++i)
    {
        float a = s[(i - 1) * stride], b = s[i * stride];
        if (a < 0 && b >= 0)
        {
            // Places the crossing between two samples: from -0.25 to 0.75 it lies a quarter of the
            // way along.
            double t = static_cast<double>(i - 1) + a / (a - b);
            // The first upward crossing only marks the start, so crossings counts whole periods.
            if (first < 0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // Fewer than two upward crossings span no period, and the division below would have nothing to
    // divide by.
    if (crossings == 0)
        return 0;
    return crossings * rate / (last - first);
}

} // namespace vxatest
