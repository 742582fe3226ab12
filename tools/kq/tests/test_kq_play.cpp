// kq play: a sound through the audio context, from a file or from inside an archive, into a
// 48 kHz stereo WAV file; bad arguments and unreadable sounds.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/tests/support_vxa.h"
#include "tools/kq/kqObjectFileCommands.h"
#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;
using Vyx::Tools::Test::Outcome;

namespace
{

// Reads n bytes, at most four, with the lowest byte first, as WAV stores its numbers: 80 BB 00 00
// gives 0xBB80, which is 48000. The cast to uint8_t keeps bytes from 0x80 up from being
// sign-extended. The caller must see to it that at + n lies within the text.
uint32_t readWord(const std::string& s, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

// Gives each test a folder with one tone under pack/sounds, while archives and outputs go beside
// pack. Tests move the working folder of the whole process, because pack is given names relative
// to it, so the fixture saves and restores it.
class KqPlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/kq-play-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        _folder = folder;
        std::filesystem::create_directories(_folder + "/pack/sounds");
        // half a second at 44.1 kHz
        ASSERT_TRUE(vxatest::writeBytes(_folder + "/pack/sounds/tone.wav",
                                        vxatest::makeToneWav(44100, 1, 440.0, 22050, 0.25)));
        _cwd = std::filesystem::current_path();
    }
    void TearDown() override
    {
        // Goes back first: an ASSERT that fails while a test stands in _folder skips the test's
        // own way back, and the folder about to be removed must not stay the working folder.
        std::filesystem::current_path(_cwd);
        std::error_code ignored;
        // The overload with an error_code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(_folder, ignored);
    }
    std::string _folder;
    std::filesystem::path _cwd;
};

// The output's format chunk and its data length, in frames.
void expectStereo48k(const std::string& wav, double seconds)
{
    // A plain header takes 44 bytes (12 for RIFF, 24 for the format chunk, 8 for the data chunk's
    // head), so a longer file holds some sound. A failed ASSERT returns from this helper alone;
    // the calling test goes on.
    ASSERT_GT(wav.size(), 44u);
    ASSERT_EQ(wav.substr(0, 4), "RIFF");
    ASSERT_EQ(wav.substr(8, 4), "WAVE");
    size_t at = 12;
    uint32_t channels = 0, rate = 0, blockAlign = 0, dataBytes = 0;
    // Walks the chunks by name instead of assuming fixed places, so additional chunks before the
    // data do no harm.
    while (at + 8 <= wav.size())
    {
        const std::string id = wav.substr(at, 4);
        const uint32_t size = readWord(wav, at + 4, 4);
        if (id == "fmt ")
        {
            // The chunk's contents begin at + 8 with a two-byte format tag; then come channels at
            // 10, rate at 12, bytes per second at 16 and the frame size at 20.
            channels = readWord(wav, at + 10, 2);
            rate = readWord(wav, at + 12, 4);
            blockAlign = readWord(wav, at + 20, 2);
        }
        else if (id == "data")
            dataBytes = size;
        // Chunks are padded to an even length and the padding byte is not counted in size: a size
        // of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 48000u);
    // The next line divides by it, so a missing format chunk has to stop here.
    ASSERT_GT(blockAlign, 0u);
    // Half a second should give 24000 frames; up to 512 more or fewer are accepted.
    EXPECT_NEAR(double(dataBytes / blockAlign), seconds * 48000, 512.0) << "within one block";
}

TEST_F(KqPlay, AFileAndTheSameFileInsideAnArchiveRenderAlike)
{
    const std::string plain = _folder + "/plain.wav", packed = _folder + "/packed.wav";
    Outcome r = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav", "--wav", plain});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("500 ms played"), std::string::npos) << r.out;
    expectStereo48k(Vyx::Tools::Test::readFile(plain), 0.5);

    // The archive takes its names from the arguments, so packing "sounds" from here gives
    // sounds/tone.wav, the name played below.
    std::filesystem::current_path(_folder + "/pack");
    Outcome pack = Vyx::Tools::Test::invokeKq({"pack", _folder + "/sounds.kqa", "sounds"});
    ASSERT_EQ(pack.code, kExitOk) << pack.err;
    std::filesystem::current_path(_cwd);
    // The path runs on through the archive: the part up to sounds.kqa is a file on disk and the
    // rest is the name inside it.
    r = Vyx::Tools::Test::invokeKq({"play", _folder + "/sounds.kqa/sounds/tone.wav", "--wav", packed});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::string a = Vyx::Tools::Test::readFile(plain), b = Vyx::Tools::Test::readFile(packed);
    expectStereo48k(b, 0.5);
    EXPECT_EQ(a.size(), b.size());
}

TEST_F(KqPlay, AnOggInsideAnArchive)
{
    ASSERT_TRUE(vxatest::writeBytes(_folder + "/pack/sounds/tone.ogg", vxatest::makeOgg(44100, 440.0, 0.75)));
    std::filesystem::current_path(_folder + "/pack");
    // Only the Ogg file is named, so the tone.wav beside it does not go into the archive.
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"pack", _folder + "/music.kqa", "sounds/tone.ogg"}).code, kExitOk);
    std::filesystem::current_path(_cwd);
    const std::string out = _folder + "/ogg.wav";
    Outcome r = Vyx::Tools::Test::invokeKq({"play", _folder + "/music.kqa/sounds/tone.ogg", "--wav", out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("750 ms played"), std::string::npos) << r.out;
    expectStereo48k(Vyx::Tools::Test::readFile(out), 0.75);
}

TEST_F(KqPlay, BadArgumentsAndUnplayableFiles)
{
    // No sound, two sounds, --wav without its value, and an unknown option. None of these files
    // exists, yet the result is a usage error: the arguments are judged before any file is looked
    // for.
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play", "a.wav", "b.wav"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play", "a.wav", "--wav"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play", "--loud", "a.wav"}).code, kExitUsage);

    Outcome missing = Vyx::Tools::Test::invokeKq({"play", _folder + "/none.wav", "--wav", _folder + "/o.wav"});
    EXPECT_EQ(missing.code, kExitFailure);
    EXPECT_EQ(missing.err, "kq play: " + _folder + "/none.wav: no such file\n");
    const std::string junk = _folder + "/junk.wav";
    FILE* f = fopen(junk.c_str(), "wb");
    // Begins with the right four letters and nothing valid after them, so recognising the tag must
    // not be enough to accept a file.
    fputs("RIFF not really", f);
    fclose(f);
    Outcome unplayable = Vyx::Tools::Test::invokeKq({"play", junk, "--wav", _folder + "/o.wav"});
    EXPECT_EQ(unplayable.code, kExitFailure);
    EXPECT_NE(unplayable.err.find(junk + ": not a sound the kit can open"), std::string::npos) << unplayable.err;
    Outcome unwritable = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav", "--wav", _folder + "/no/o.wav"});
    EXPECT_EQ(unwritable.code, kExitFailure);
    EXPECT_NE(unwritable.err.find("cannot be written"), std::string::npos) << unwritable.err;
    // Goes through a plain WAV file as if it were an archive, which has to fail like any other
    // unreadable sound.
    Outcome notInArchive = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav/x.wav"});
    EXPECT_EQ(notInArchive.code, kExitFailure);
}

// OUT naming the sound itself, or the archive it is in, would be emptied before it is read.
TEST_F(KqPlay, AnOutputOverTheSoundIsRefusedAndLeavesItWhole)
{
    const std::string tone = _folder + "/pack/sounds/tone.wav";
    const std::string before = Vyx::Tools::Test::readFile(tone);
    Outcome r = Vyx::Tools::Test::invokeKq({"play", tone, "--wav", tone});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, "kq play: " + tone + ": is the file being played; --wav needs another file\n");
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(Vyx::Tools::Test::readFile(tone) == before) << "the sound is untouched";

    std::filesystem::current_path(_folder + "/pack");
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"pack", _folder + "/sounds.kqa", "sounds"}).code, kExitOk);
    std::filesystem::current_path(_folder);
    const std::string packed = Vyx::Tools::Test::readFile(_folder + "/sounds.kqa");
    // The sound is given by a relative path and OUT by an absolute one. They name the same
    // archive, so comparing the two texts would not notice it.
    r = Vyx::Tools::Test::invokeKq({"play", "sounds.kqa/sounds/tone.wav", "--wav", _folder + "/sounds.kqa"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, "kq play: " + _folder + "/sounds.kqa: is the file being played; --wav needs another file\n");
    EXPECT_TRUE(Vyx::Tools::Test::readFile(_folder + "/sounds.kqa") == packed) << "the archive is untouched";
}

TEST_F(KqPlay, ANameTheArchiveDoesNotHoldIsSaidSo)
{
    std::filesystem::current_path(_folder + "/pack");
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"pack", _folder + "/sounds.kqa", "sounds"}).code, kExitOk);
    std::filesystem::current_path(_cwd);
    const std::string name = _folder + "/sounds.kqa/sounds/none.wav";
    Outcome r = Vyx::Tools::Test::invokeKq({"play", name, "--wav", _folder + "/o.wav"});
    EXPECT_EQ(r.code, kExitFailure);
    // The archive itself exists, and the message says so: it differs from the "no such file" given
    // for a path missing on disk.
    EXPECT_EQ(r.err, "kq play: " + name + ": no such file in the archive\n");
}

// Without an audio device the sound is mixed into a silent sink, and the tool says so.
TEST_F(KqPlay, WithoutADeviceItSaysNothingWasHeard)
{
    const char* driver = getenv("SDL_AUDIODRIVER");
    // Copied into a string, since the pointer from getenv may not survive the setenv below.
    const std::string saved = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "vyx-no-such-driver", 1);
    Outcome r = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav"});
    // A variable that was not set is removed again and not left empty, which could mean something
    // else to SDL. This is done before the ASSERT, which could leave the test early.
    if (driver)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("500 ms played, no audio device: mixed silently"), std::string::npos) << r.out;
}

// A file that stops growing part-way (here a file-size limit) leaves a short WAV: said so.
TEST_F(KqPlay, AShortWrittenOutputIsAFailure)
{
    const std::string out = _folder + "/short.wav";
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // 65536 bytes, less than the half second needs: 24000 stereo frames take 96000 bytes even with
    // 16-bit samples. The limit is thus met part-way and not at the header.
    small.rlim_cur = 64 * 1024;
    // Ignored before the limit is lowered, so that the write fails with an error and does not kill
    // the process.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Outcome r = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav", "--wav", out});
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(r.code, kExitFailure) << r.out;
    EXPECT_NE(r.err.find("kq play: " + out + ": only "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" frames could be written\n"), std::string::npos) << r.err;
    // The line reporting the milliseconds played must not appear when the output is incomplete.
    EXPECT_EQ(r.out, "");
    // A device that keeps nothing (no file to measure) is not taken for a short file.
    r = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav", "--wav", "/dev/null"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
}

// A sound whose rate the kit refuses (here 35 frames at 1 Hz: 35 s of sound from 70 bytes)
// is said so, and nothing is rendered.
TEST_F(KqPlay, ASoundWhoseRateIsOutsideTheKitsRangeIsRefused)
{
    const std::string slow = _folder + "/slow.wav";
    ASSERT_TRUE(vxatest::writeBytes(slow, vxatest::makeToneWav(1, 1, 0.1, 35, 0.25)));
    Outcome r = Vyx::Tools::Test::invokeKq({"play", slow, "--wav", _folder + "/slow-out.wav"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_NE(r.err.find(slow + ": not a sound the kit can open"), std::string::npos) << r.err;
    // No file, or one of at most 4096 bytes, counts as nothing rendered. The full 35 seconds would
    // be 1680000 frames, far beyond that.
    EXPECT_FALSE(std::filesystem::exists(_folder + "/slow-out.wav") &&
                 std::filesystem::file_size(_folder + "/slow-out.wav") > 4096)
        << "nothing rendered";
}

} // namespace

namespace
{

// A 48 kHz stereo 32-bit float WAV of the shape tunelark --headless --wav writes (format 3
// with a fact chunk), a quiet 440 Hz tone.
std::vector<uint8_t> makeFloatWav(double seconds)
{
    // A frame is two channels of four bytes, hence 8. For 26 seconds that is 1248000 frames and
    // 9984000 bytes.
    const uint32_t frames = uint32_t(seconds * 48000), dataBytes = frames * 8;
    std::string bytes;
    bytes.reserve(dataBytes + 64);
    // Appends the lowest n bytes of v, lowest first, the reverse of readWord: 48000 becomes 80 BB
    // 00 00.
    auto word = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(char(uint8_t(v >> (8 * i))));
    };
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the format chunk, 12 for the fact
    // chunk, 8 for the data chunk's head, then the samples. The comma operator runs from left to
    // right, so the bytes land in the order written.
    bytes += "RIFF", word(4 + 24 + 12 + 8 + dataBytes, 4), bytes += "WAVE";
    bytes += "fmt ", word(16, 4), word(3, 2), word(2, 2), word(48000, 4), word(48000 * 8, 4), word(8, 2), word(32, 2);
    bytes += "fact", word(4, 4), word(frames, 4);
    bytes += "data", word(dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        float v = float(0.25 * std::sin(2 * M_PI * 440.0 * i / 48000));
        uint32_t bits;
        // Copies the bit pattern of the float; a conversion to uint32_t would round the value
        // instead.
        memcpy(&bits, &v, 4);
        word(bits, 4), word(bits, 4);
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

// A sound the kit cannot open leaves an existing OUT as it was and no file beside it.
TEST_F(KqPlay, AnUnplayableSoundLeavesAnExistingOutputWhole)
{
    const std::vector<uint8_t> ogg = vxatest::makeOgg(44100, 440.0, 0.75);
    const struct
    {
        // An empty file, a text with a sound's extension, and the first 200 bytes of a good Ogg
        // file, which starts correctly and then breaks off.
        const char* name;
        std::string bytes;
    } cases[] = {{"empty.ogg", ""}, {"text.wav", "hello\n"}, {"cut.ogg", std::string(ogg.begin(), ogg.begin() + 200)}};
    const std::string out = _folder + "/out.wav";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so that damage done by one does not show up in the next.
        ASSERT_TRUE(vxatest::writeBytes(out, std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        ASSERT_TRUE(vxatest::writeBytes(_folder + "/" + c.name, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())));
        Outcome r = Vyx::Tools::Test::invokeKq({"play", _folder + "/" + c.name, "--wav", out});
        EXPECT_EQ(r.code, kExitFailure);
        EXPECT_EQ(r.err, "kq play: " + _folder + "/" + c.name +
                             ": not a sound the kit can open (WAV, AIFF or Ogg Vorbis)\n");
        EXPECT_EQ(Vyx::Tools::Test::readFile(out), "keep");
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(_folder))
        ++files;
    // The iterator does not enter subfolders, so pack counts once: 1 + 1 + 3 inputs = 5. A
    // temporary file left behind would make it 6.
    EXPECT_EQ(files, 1u + 1u + std::size(cases)) << "pack/, out.wav and the inputs only";
}

// The 26 s float WAV the game renders is larger decoded than the Default pool.
TEST_F(KqPlay, TheGamesLongFloatRenderPlays)
{
    const std::string song = _folder + "/song.wav", out = _folder + "/again.wav";
    ASSERT_TRUE(vxatest::writeBytes(song, makeFloatWav(26.0)));
    Outcome r = Vyx::Tools::Test::invokeKq({"play", song, "--wav", out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("26000 ms played"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    expectStereo48k(Vyx::Tools::Test::readFile(out), 26.0);
}

// OUT that is a folder, or in a folder that is not there, is refused before anything plays.
TEST_F(KqPlay, AnOutputThatCannotBeAFileIsSaidSo)
{
    const std::string tone = _folder + "/pack/sounds/tone.wav";
    Outcome r = Vyx::Tools::Test::invokeKq({"play", tone, "--wav", _folder + "/pack"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, "kq play: " + _folder + "/pack: is a folder, not a file\n");
    r = Vyx::Tools::Test::invokeKq({"play", tone, "--wav", _folder + "/no/o.wav"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, "kq play: " + _folder + "/no/o.wav: cannot be written: No such file or directory\n");
}

// An interrupt (Ctrl-C) or a kill while OUT is rendered beside it ends the tool as that signal
// does and takes the half-made file with it: only the user's OUT is left.
TEST_F(KqPlay, AnInterruptRemovesTheFileBesideTheOutput)
{
    const std::string out = _folder + "/out.wav";
    ASSERT_TRUE(vxatest::writeBytes(out, std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Each of these ends a process by default, and each gets a child and a temporary file of its
    // own.
    for (int number : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(number);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::string why;
            // Status 3 means that no temporary file could be made, so the signal would have proved
            // nothing. The child leaves through _exit, which runs neither TearDown nor the rest of
            // the tests in a second process.
            if (kqTemporaryBeside(out, why).empty())
                _exit(3);
            kill(getpid(), number);
            _exit(4); // not reached: the signal ends the child
        }
        int status = 0;
        // Waits for the child to end before looking into the folder; otherwise its file might
        // still be there or just being removed.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die of the signal itself. A handler that removed the file and then called
        // exit would fail here, because the parent would see an ordinary exit code.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), number);
        for (const auto& entry : std::filesystem::directory_iterator(_folder))
            EXPECT_EQ(entry.path().filename().string().find(".kq-"), std::string::npos) << entry.path();
        EXPECT_EQ(Vyx::Tools::Test::readFile(out), "keep");
    }
}
