// Opening: streams through the file callbacks (a read error mid-stream), non-blocking
// opens, memory blocks, a stretch of a larger file; geometry blocks read back checked.
#include "platform/audio/tests/support_vxa.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

using namespace vxa;
using namespace vxatest;

namespace
{

// The result of the query is not looked at. The state starts as kConnecting, which no test here
// expects, so a query that leaves it unwritten makes the state check fail instead of passing by
// accident.
OpenState stateOf(Sound* s)
{
    OpenState st = OpenState::kConnecting;
    soundGetOpenState(s, &st, nullptr, nullptr);
    return st;
}

// Plays a 40-second stream with blocks pumped by hand while its file fails reads from the middle
// on. The error has to surface in the sound's open state and end the channel, not just fall
// silent.
TEST(VxaStreams, ReadErrorMidStreamGivesErrorOpenState)
{
    MemoryFiles::clear();
    // Long enough that the open (which reads ahead) leaves most of the file to the stream.
    std::vector<std::uint8_t> ogg = makeOgg(48000, 440, 40.0);
    // Taken before the bytes are moved into MemoryFiles, since the vector can't be asked for its
    // size afterwards. Half of it is where the read failure is armed.
    std::size_t size = ogg.size();
    MemoryFiles::add("long.ogg", std::move(ogg));
    System* sys = makeSystem();
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "long.ogg", kModeCreateStream, nullptr, &snd), kOk);
    // Armed after the open (which looks at the middle of the file for the stream's length).
    MemoryFiles::failReadsAt("long.ogg", size / 2);
    EXPECT_EQ(stateOf(snd), OpenState::kReady);
    Channel ch = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
    bool playing = true;
    unsigned blocks = 0;
    // The cap stops a channel that would not end by itself: 8000 blocks of 512 frames are
    // 4,096,000 frames, about 85 seconds at 48000 Hz and more than twice the file. Reaching it
    // also breaks the upper bound checked below.
    while (playing && blocks < 8000)
    {
        systemPumpBlocks(sys, 1);
        ++blocks;
        // The handle of an ended channel may be refused instead of answering false, so an error
        // from the call counts as stopped too.
        if (channelIsPlaying(ch, &playing) != kOk)
            playing = false;
    }
    EXPECT_EQ(stateOf(snd), OpenState::kError);
    // It played up to about the failure, not to the end, and stopped by itself.
    EXPECT_LT(blocks * 512.0, 40.0 * 48000 * 0.75);
    // The file has 1,920,000 frames, so the two bounds allow from 938 to 2812 blocks. The window
    // is wide because the middle byte of a compressed file is not exactly its middle in time, and
    // a stream reads ahead of what is heard.
    EXPECT_GT(blocks * 512.0, 40.0 * 48000 * 0.25);
    EXPECT_EQ(soundRelease(snd), kOk);
    systemRelease(sys);
    // Handles opened through the callbacks must be closed after a failed read as well.
    EXPECT_EQ(MemoryFiles::openCount(), 0);
}

// A non-blocking create returns kOk at once and the outcome shows up later in the open state. The
// cases are a normal open, a release before the open is done, and a file that does not exist.
TEST(VxaStreams, NonBlockingOpenIsLoadingThenReady)
{
    MemoryFiles::clear();
    MemoryFiles::add("a.ogg", makeOgg(48000, 440, 0.5));
    System* sys = makeSystem();
    for (Mode m : {kModeNonBlocking | kModeCreateStream, kModeNonBlocking})
    {
        Sound* snd = nullptr;
        ASSERT_EQ(systemCreateSound(sys, "a.ogg", m, nullptr, &snd), kOk);
        Channel ch;
        OpenState st = stateOf(snd);
        // Both states are right, since the open may already be done when it is asked about. The
        // refusal to play is checked only if the sound was seen loading.
        EXPECT_TRUE(st == OpenState::kLoading || st == OpenState::kReady);
        if (st == OpenState::kLoading)
        {
            EXPECT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kErrNotReady);
        }
        systemPumpBlocks(sys, 1); // the stream work runs before every pumped block
        EXPECT_EQ(stateOf(snd), OpenState::kReady);
        unsigned ms = 0;
        EXPECT_EQ(soundGetLength(snd, &ms, TimeUnit::kMs), kOk);
        // 0.5 seconds at 48000 Hz are 24000 frames, or 500 ms; one millisecond either way is left
        // for rounding.
        EXPECT_NEAR(ms, 500u, 1u);
        EXPECT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
        soundRelease(snd);
    }
    // Released while still opening: the open finishes and lets it go.
    Sound* early = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "a.ogg", kModeNonBlocking, nullptr, &early), kOk);
    EXPECT_EQ(soundRelease(early), kOk);
    systemPumpBlocks(sys, 1);
    // A missing file opens to the error state.
    Sound* missing = nullptr;
    // The create call still succeeds for a missing file, because the failure is found later. A
    // blocking open of an absent file returns kErrFileNotFound directly, as
    // BadDataIsRefusedWithAFormatError checks.
    ASSERT_EQ(systemCreateSound(sys, "nope.ogg", kModeNonBlocking, nullptr, &missing), kOk);
    systemPumpBlocks(sys, 1);
    EXPECT_EQ(stateOf(missing), OpenState::kError);
    // A sound that failed to open is still held by the caller and has to be released like any
    // other.
    soundRelease(missing);
    systemRelease(sys);
}

// Opens a WAV and an Ogg lying inside a larger file by offset and length, then opens the same
// bytes from memory, and expects the same length both ways.
TEST(VxaStreams, OpensFromMemoryAndFromAStretchOfALargerFile)
{
    MemoryFiles::clear();
    std::vector<std::uint8_t> wav = makeWav16(48000, 2, 1000, 0.25);
    std::vector<std::uint8_t> ogg = makeOgg(48000, 1000, 0.5);
    // Laid out in one allocation: g++ 12 at -O3 misreads inserts after a filled start.
    const std::size_t wavAt = 1000, oggAt = wavAt + wav.size() + 333;
    // Layout: 1000 bytes of 0xAB, the WAV, 333 bytes of 0xCD, the Ogg, 77 bytes of 0xEF. The
    // filler differs on each side of the sounds, and an open that ignored the offset would find
    // 0xAB where it looks for a header.
    std::vector<std::uint8_t> pack(oggAt + ogg.size() + 77, 0xEF);
    std::fill(pack.begin(), pack.begin() + long(wavAt), std::uint8_t(0xAB));
    std::copy(wav.begin(), wav.end(), pack.begin() + long(wavAt));
    std::fill(pack.begin() + long(wavAt + wav.size()), pack.begin() + long(oggAt), std::uint8_t(0xCD));
    std::copy(ogg.begin(), ogg.end(), pack.begin() + long(oggAt));
    MemoryFiles::add("pack.kqa", pack);
    System* sys = makeSystem();
    struct Case
    {
        const char* what;
        Mode mode;
        std::size_t offset, length;
        unsigned ms;
        SoundType type;
    } cases[] = {
        {"wav sample", kModeDefault, wavAt, wav.size(), 250, SoundType::kWAV},
        {"wav stream", kModeCreateStream, wavAt, wav.size(), 250, SoundType::kWAV},
        {"ogg stream", kModeCreateStream | kModeLoopNormal, oggAt, ogg.size(), 500, SoundType::kOggVorbis},
        {"ogg sample", kModeCreateCompressedSample, oggAt, ogg.size(), 500, SoundType::kOggVorbis},
    };
    for (const Case& c : cases)
    {
        CreateSoundExInfo ex{};
        // The structure states its own size, and a wrong one is refused: the bad data test passes
        // 12 and gets kErrInvalidParam.
        ex.cbSize = sizeof ex;
        ex.fileOffset = static_cast<unsigned>(c.offset);
        ex.length = static_cast<unsigned>(c.length);
        Sound* snd = nullptr;
        ASSERT_EQ(systemCreateSound(sys, "pack.kqa", c.mode, &ex, &snd), kOk) << c.what;
        unsigned ms = 0;
        soundGetLength(snd, &ms, TimeUnit::kMs);
        EXPECT_NEAR(ms, c.ms, 1u) << c.what;
        SoundType type;
        soundGetFormat(snd, &type, nullptr, nullptr, nullptr);
        EXPECT_EQ(type, c.type) << c.what;
        Channel ch;
        EXPECT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
        // Three blocks are 1536 frames, 32 ms at 48000 Hz, so even the 250 ms sounds are still
        // playing when they are released. That makes the release end a live channel.
        systemPumpBlocks(sys, 3);
        soundRelease(snd);
        // The same bytes handed over as memory (copied for the stream).
        CreateSoundExInfo mem{};
        mem.cbSize = sizeof mem;
        mem.length = static_cast<unsigned>(c.length);
        // Holds exactly the stretch of the sound, so the memory open needs a length but no offset.
        std::vector<std::uint8_t> block(pack.begin() + static_cast<long>(c.offset),
                                        pack.begin() + static_cast<long>(c.offset + c.length));
        // With kModeOpenMemory the name argument carries the data pointer, and the size comes from
        // the length in the info structure.
        ASSERT_EQ(systemCreateSound(sys, reinterpret_cast<const char*>(block.data()),
                                    c.mode | kModeOpenMemory, &mem, &snd),
                  kOk)
            << c.what;
        // Assigning the same size overwrites the storage in place, so the pointer given to the
        // open now leads to zeros. The length and the playback asked for next must not depend on
        // the caller's buffer.
        block.assign(block.size(), 0);
        soundGetLength(snd, &ms, TimeUnit::kMs);
        EXPECT_NEAR(ms, c.ms, 1u) << c.what;
        EXPECT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
        systemPumpBlocks(sys, 3);
        soundRelease(snd);
    }
    systemRelease(sys);
}

TEST(VxaStreams, BadDataIsRefusedWithAFormatError)
{
    MemoryFiles::clear();
    std::vector<std::uint8_t> ogg = makeOgg(48000, 440, 0.3);
    std::vector<std::uint8_t> wav = makeWav16(8000, 1, 100, 0.1);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"noise", std::vector<std::uint8_t>(4000, 0x5A)},
        {"ogg header only", std::vector<std::uint8_t>(ogg.begin(), ogg.begin() + 40)},
        {"wav header only", std::vector<std::uint8_t>(wav.begin(), wav.begin() + 20)},
    };
    System* sys = makeSystem();
    for (const Case& c : cases)
    {
        MemoryFiles::add("bad", c.bytes);
        for (Mode m : {kModeDefault, kModeCreateStream})
        {
            // A non-null start value, not a real sound and not dereferenced here. It lets the
            // check below tell that the failed open wrote null, not that it left the variable
            // alone.
            Sound* snd = reinterpret_cast<Sound*>(1);
            Result r = systemCreateSound(sys, "bad", m, nullptr, &snd);
            EXPECT_TRUE(r == kErrFormat || r == kErrFileBad) << c.what << " " << r;
            EXPECT_EQ(snd, nullptr);
        }
    }
    Sound* snd = nullptr;
    EXPECT_EQ(systemCreateSound(sys, "absent", kModeDefault, nullptr, &snd), kErrFileNotFound);
    CreateSoundExInfo wrong{};
    // The size is wrong for the structure, and kErrInvalidParam is expected whatever bytes "bad"
    // holds, so the parameters have to be judged before the data.
    wrong.cbSize = 12;
    EXPECT_EQ(systemCreateSound(sys, "bad", kModeDefault, &wrong, &snd), kErrInvalidParam);
    systemRelease(sys);
    EXPECT_EQ(MemoryFiles::openCount(), 0);
}

// A file of the given libsndfile major format (16-bit samples), written into memory.
std::vector<std::uint8_t> makeSndfile16(int majorFormat, int rate, int channels, int frames)
{
    // The file in memory: its bytes and the current position. Its address goes to libsndfile as
    // the user pointer, which is how the captureless callbacks below reach it.
    struct Out
    {
        std::vector<std::uint8_t> bytes;
        sf_count_t pos = 0;
    } out;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) { return static_cast<sf_count_t>(static_cast<Out*>(u)->bytes.size()); };
    io.seek = [](sf_count_t off, int whence, void* u)
    {
        auto* o = static_cast<Out*>(u);
        o->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? o->pos + off
                                                              : static_cast<sf_count_t>(o->bytes.size()) + off;
        return o->pos;
    };
    // Reads are cut to what is left: with 100 bytes and the position at 90, a request for 20 gives
    // 10. A position beyond the end makes the rest negative, which becomes 0.
    io.read = [](void* p, sf_count_t n, void* u)
    {
        auto* o = static_cast<Out*>(u);
        sf_count_t left = static_cast<sf_count_t>(o->bytes.size()) - o->pos;
        n = std::max<sf_count_t>(0, std::min(n, left));
        std::memcpy(p, o->bytes.data() + o->pos, static_cast<std::size_t>(n));
        o->pos += n;
        return n;
    };
    // Grows the bytes only when the write reaches past the end. A header written again at the
    // start, once the sizes are known, therefore replaces the old one and keeps the samples after
    // it.
    io.write = [](const void* p, sf_count_t n, void* u)
    {
        auto* o = static_cast<Out*>(u);
        if (o->bytes.size() < static_cast<std::size_t>(o->pos + n))
            o->bytes.resize(static_cast<std::size_t>(o->pos + n));
        std::memcpy(o->bytes.data() + o->pos, p, static_cast<std::size_t>(n));
        o->pos += n;
        return n;
    };
    io.tell = [](void* u) { return static_cast<Out*>(u)->pos; };
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = majorFormat | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    std::vector<short> pcm(static_cast<std::size_t>(frames * channels));
    // A sawtooth over the interleaved samples that stays below 20000 and so fits a short: sample
    // 540 is 19980, and sample 541 wraps to 17.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>((i * 37) % 20000);
    sf_writef_short(f, pcm.data(), frames);
    // Closing completes the header through the callbacks, so the bytes are copied out only after
    // it, and the Out object has to live until then.
    sf_close(f);
    return out.bytes;
}

// Does not fix which damaged inputs open. A refusal must leave a null sound, and whatever opens
// must survive playing and be released with kOk.
TEST(VxaStreams, EveryTruncationOrCorruptionOfAMemoryBlockOpensOrIsRefused)
{
    MemoryFiles::clear();
    System* sys = makeSystem();
    const std::vector<std::uint8_t> files[] = {makeWav16(44100, 1, 440, 0.05), makeSndfile16(SF_FORMAT_AIFF, 22050, 2, 2205),
                                               makeOgg(44100, 440, 0.2)};
    for (const auto& full : files)
    {
        // Lengths go up by one byte below 200, where the headers are, and by 97 from there: 198,
        // 199, 200, 297, 394.
        for (std::size_t len = 1; len <= full.size(); len += len < 200 ? 1 : 97)
        {
            for (bool corrupt : {false, true})
            {
                std::vector<std::uint8_t> data(full.begin(), full.begin() + static_cast<long>(len));
                // Flips bits in bytes 8, 21, 34 and so on. The first eight bytes stay as they are,
                // so the container's leading tag still matches and the damage gets past the first
                // check.
                if (corrupt)
                    for (std::size_t i = 8; i < data.size(); i += 13)
                        data[i] ^= 0x5A;
                for (Mode m : {kModeOpenMemory, kModeOpenMemory | kModeCreateStream,
                               kModeOpenMemory | kModeCreateStream | kModeLoopNormal})
                {
                    CreateSoundExInfo ex{};
                    ex.cbSize = sizeof ex;
                    ex.length = static_cast<unsigned>(data.size());
                    Sound* snd = nullptr;
                    if (systemCreateSound(sys, reinterpret_cast<const char*>(data.data()), m, &ex, &snd) != kOk)
                    {
                        EXPECT_EQ(snd, nullptr);
                        continue;
                    }
                    Channel ch = 0;
                    systemPlaySound(sys, kChannelFree, snd, false, &ch);
                    systemPumpBlocks(sys, 3);
                    EXPECT_EQ(soundRelease(snd), kOk);
                }
            }
        }
    }
    systemRelease(sys);
}

std::uint64_t gBytesRead = 0;
// Passes a read on to MemoryFiles and adds the bytes it delivered to gBytesRead, whatever the
// result, so the count covers failed reads too. The test sets the counter to 0 before each open.
Result countingRead(void* handle, void* buffer, unsigned size, unsigned* got, void* user)
{
    Result r = MemoryFiles::read(handle, buffer, size, got, user);
    gBytesRead += *got;
    return r;
}

// The AIFF's sample rate (an 80-bit float in its COMM chunk) set to 0, which the decoder
// library reads as 1 Hz.
std::vector<std::uint8_t> aiffWithRateZero()
{
    std::vector<std::uint8_t> aiff = makeSndfile16(SF_FORMAT_AIFF, 22050, 1, 2205);
    for (std::size_t at = 12; at + 26 <= aiff.size(); ++at)
        if (std::memcmp(aiff.data() + at, "COMM", 4) == 0)
        {
            // The rate follows 16 bytes into the chunk: 4 of tag, 4 of size, 2 of channel count, 4
            // of frame count and 2 of sample size. The loop bound keeps all 26 bytes inside the
            // file.
            std::fill(aiff.begin() + long(at + 16), aiff.begin() + long(at + 26), std::uint8_t(0));
            return aiff;
        }
    ADD_FAILURE() << "no COMM chunk";
    return aiff;
}

TEST(VxaStreams, RatesOutsideTheKitsRangeAreRefusedInEveryFormat)
{
    MemoryFiles::clear();
    System* sys = makeSystem();
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool taken;
    };
    // The edges are tried on both sides: 999 Hz and 384001 Hz are refused, 1000 Hz and 384000 Hz
    // taken.
    const Case cases[] = {
        {"WAV at 1 Hz", makeToneWav(1, 1, 0.1, 100, 0.25), false},
        {"WAV at 999 Hz", makeToneWav(999, 1, 100, 100, 0.25), false},
        {"WAV at 1000 Hz", makeToneWav(kSoundRateMin, 1, 100, 100, 0.25), true},
        {"WAV at 384000 Hz", makeToneWav(kSoundRateMax, 1, 100, 100, 0.25), true},
        {"WAV at 384001 Hz", makeToneWav(kSoundRateMax + 1, 1, 100, 100, 0.25), false},
        {"AIFF at 22050 Hz", makeSndfile16(SF_FORMAT_AIFF, 22050, 1, 2205), true},
        {"AIFF at 0 Hz", aiffWithRateZero(), false},
    };
    for (const Case& c : cases)
    {
        MemoryFiles::add("rate", c.bytes);
        for (Mode m : {kModeDefault, kModeCreateStream})
        {
            Sound* snd = nullptr;
            Result r = systemCreateSound(sys, "rate", m, nullptr, &snd);
            EXPECT_EQ(r, c.taken ? kOk : kErrFormat) << c.what;
            EXPECT_EQ(snd != nullptr, c.taken) << c.what;
            if (snd)
                soundRelease(snd);
        }
    }
    // A user container names its rate itself.
    for (int rate : {0, kSoundRateMin, 48000, 999, kSoundRateMax + 1})
    {
        CreateSoundExInfo ex{};
        ex.cbSize = sizeof ex;
        ex.numSubSounds = 1;
        ex.defaultFrequency = rate;
        Sound* snd = nullptr;
        // A rate of 0 means none was given and is accepted. An outside rate is a bad argument
        // here, so the error is kErrInvalidParam and not the kErrFormat that a file gets.
        const bool taken = rate == 0 || (rate >= kSoundRateMin && rate <= kSoundRateMax);
        EXPECT_EQ(systemCreateSound(sys, nullptr, kModeOpenUser, &ex, &snd), taken ? kOk : kErrInvalidParam) << rate;
        if (snd)
            soundRelease(snd);
    }
    systemRelease(sys);
    EXPECT_EQ(MemoryFiles::openCount(), 0);
}

TEST(VxaStreams, OtherSoundFormatsAreRefusedFromTheirFirstBytes)
{
    MemoryFiles::clear();
    // Set up by hand instead of through makeSystem, so that countingRead can be installed as the
    // read callback before the system is initialised.
    System* sys = nullptr;
    ASSERT_EQ(systemCreate(&sys), kOk);
    systemSetOutput(sys, OutputType::kNoSoundManual);
    systemSetFileSystem(sys, MemoryFiles::open, MemoryFiles::close, countingRead, MemoryFiles::seek, 2048);
    ASSERT_EQ(systemInit(sys, 4, kInitNormal, nullptr), kOk);
    for (int format : {SF_FORMAT_AU, SF_FORMAT_W64, SF_FORMAT_CAF, SF_FORMAT_FLAC, SF_FORMAT_AIFF, SF_FORMAT_WAV})
    {
        MemoryFiles::add("other", makeSndfile16(format, 48000, 1, 4800));
        bool taken = format == SF_FORMAT_AIFF || format == SF_FORMAT_WAV;
        for (Mode m : {kModeDefault, kModeCreateStream})
        {
            gBytesRead = 0;
            Sound* snd = nullptr;
            Result r = systemCreateSound(sys, "other", m, nullptr, &snd);
            if (taken)
            {
                EXPECT_EQ(r, kOk) << std::hex << format;
                soundRelease(snd);
                continue;
            }
            EXPECT_EQ(r, kErrFormat) << std::hex << format;
            EXPECT_EQ(snd, nullptr);
            // Twelve bytes hold the outer tag, the size and the inner tag of a RIFF or FORM file,
            // which is enough to tell WAV and AIFF from the rest.
            EXPECT_LE(gBytesRead, 12u) << std::hex << format; // never handed to another reader
        }
    }
    systemRelease(sys);
    EXPECT_EQ(MemoryFiles::openCount(), 0);
}

TEST(VxaStreams, ALoopingStreamWithoutFramesEndsInsteadOfWrappingForever)
{
    MemoryFiles::clear();
    // Zero seconds give a valid header with no samples, so going back to the loop start yields
    // nothing to play.
    MemoryFiles::add("empty.wav", makeWav16(48000, 1, 440, 0.0));
    System* sys = makeSystem();
    for (int loops : {-1, 3})
    {
        Sound* snd = nullptr;
        ASSERT_EQ(systemCreateSound(sys, "empty.wav", kModeCreateStream | kModeLoopNormal, nullptr, &snd), kOk);
        soundSetLoopCount(snd, loops);
        Channel ch = 0;
        ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
        systemPumpBlocks(sys, 2);
        bool playing = true;
        // The handle of a channel that has ended is refused, so an error is expected here and not
        // kOk with a false value.
        EXPECT_NE(channelIsPlaying(ch, &playing), kOk); // ended by itself
        EXPECT_EQ(soundRelease(snd), kOk);
    }
    systemRelease(sys);
}

TEST(VxaStreams, GeometryBlockReadsBackAndEveryTruncationIsRefused)
{
    System* sys = makeSystem();
    Geometry* geo = nullptr;
    ASSERT_EQ(systemCreateGeometry(sys, 4, 16, &geo), kOk);
    Vector wall[4] = {{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}};
    int index = -1;
    ASSERT_EQ(geometryAddPolygon(geo, 0.5f, 0.25f, true, 4, wall, &index), kOk);
    EXPECT_EQ(index, 0);
    // The wall is a square from -1 to 1 in the plane z = 5. The line to the source crosses it at
    // (0, 0, 5); the line to the aside point passes z = 5 at x = 2.5 and misses it.
    Vector listener{0, 0, 0}, source{0, 0, 10}, aside{5, 0, 10};
    float direct = 0, reverb = 0;
    ASSERT_EQ(systemGetGeometryOcclusion(sys, &listener, &source, &direct, &reverb), kOk);
    EXPECT_FLOAT_EQ(direct, 0.5f);
    EXPECT_FLOAT_EQ(reverb, 0.25f);
    systemGetGeometryOcclusion(sys, &listener, &aside, &direct, &reverb);
    EXPECT_FLOAT_EQ(direct, 0.0f);
    int size = 0;
    // Saving takes two calls: a null block asks for the size, and the second call fills a block of
    // that size.
    ASSERT_EQ(geometrySave(geo, nullptr, &size), kOk);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    ASSERT_EQ(geometrySave(geo, block.data(), &size), kOk);
    // The original goes before the block is loaded, so the copy has to be built from the bytes
    // alone.
    geometryRelease(geo);
    Geometry* back = nullptr;
    ASSERT_EQ(systemLoadGeometry(sys, block.data(), size, &back), kOk);
    int polys = 0;
    geometryGetNumPolygons(back, &polys);
    EXPECT_EQ(polys, 1);
    Vector v{};
    geometryGetPolygonVertex(back, 0, 2, &v);
    EXPECT_FLOAT_EQ(v.x, 1);
    geometryRelease(back);
    // Every shorter prefix is tried, the empty one included, and each must be refused with the
    // output set to null.
    for (int cut = 0; cut < size; ++cut)
    {
        Geometry* g = reinterpret_cast<Geometry*>(1);
        EXPECT_EQ(systemLoadGeometry(sys, block.data(), cut, &g), kErrFormat) << cut;
        EXPECT_EQ(g, nullptr);
    }
    // A polygon count far beyond the block.
    std::vector<std::uint8_t> huge = block;
    // The size passed stays the true one, so the refusal can come only from the count and not from
    // a missing end.
    huge[16] = 0xFF;
    huge[17] = 0xFF;
    Geometry* g = nullptr;
    EXPECT_EQ(systemLoadGeometry(sys, huge.data(), size, &g), kErrFormat);
    systemRelease(sys);
}

} // namespace
