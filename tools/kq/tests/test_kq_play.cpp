// kq play: a sound through the audio context, from a file or from inside an archive, into a
// 48 kHz stereo WAV file; bad arguments and unreadable sounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/tests/support_vxa.h"
#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;
using Vyx::Tools::Test::Outcome;

namespace
{

std::vector<uint8_t> toneWav(int rate, int frames)
{
    std::vector<uint8_t> b;
    auto word = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    auto text = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    text("RIFF");
    word(36 + frames * 2, 4);
    text("WAVE");
    text("fmt ");
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(uint32_t(rate), 4);
    word(uint32_t(rate * 2), 4);
    word(2, 2);
    word(16, 2);
    text("data");
    word(uint32_t(frames * 2), 4);
    for (int i = 0; i < frames; ++i)
        word(uint16_t(int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / rate))), 2);
    return b;
}

uint32_t readWord(const std::string& s, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

class KqPlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/kq-play-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        _folder = folder;
        std::filesystem::create_directories(_folder + "/pack/sounds");
        const auto wav = toneWav(44100, 22050); // half a second at 44.1 kHz
        FILE* f = fopen((_folder + "/pack/sounds/tone.wav").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(wav.data(), 1, wav.size(), f);
        fclose(f);
        _cwd = std::filesystem::current_path();
    }
    void TearDown() override
    {
        std::filesystem::current_path(_cwd);
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }
    std::string _folder;
    std::filesystem::path _cwd;
};

// The output's format chunk and its data length, in frames.
void expectStereo48k(const std::string& wav, double seconds)
{
    ASSERT_GT(wav.size(), 44u);
    ASSERT_EQ(wav.substr(0, 4), "RIFF");
    ASSERT_EQ(wav.substr(8, 4), "WAVE");
    size_t at = 12;
    uint32_t channels = 0, rate = 0, blockAlign = 0, dataBytes = 0;
    while (at + 8 <= wav.size())
    {
        const std::string id = wav.substr(at, 4);
        const uint32_t size = readWord(wav, at + 4, 4);
        if (id == "fmt ")
        {
            channels = readWord(wav, at + 10, 2);
            rate = readWord(wav, at + 12, 4);
            blockAlign = readWord(wav, at + 20, 2);
        }
        else if (id == "data")
            dataBytes = size;
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(rate, 48000u);
    ASSERT_GT(blockAlign, 0u);
    EXPECT_NEAR(double(dataBytes / blockAlign), seconds * 48000, 512.0) << "within one block";
}

TEST_F(KqPlay, AFileAndTheSameFileInsideAnArchiveRenderAlike)
{
    const std::string plain = _folder + "/plain.wav", packed = _folder + "/packed.wav";
    Outcome r = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav", "--wav", plain});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("500 ms played"), std::string::npos) << r.out;
    expectStereo48k(Vyx::Tools::Test::readFile(plain), 0.5);

    std::filesystem::current_path(_folder + "/pack");
    Outcome pack = Vyx::Tools::Test::invokeKq({"pack", _folder + "/sounds.kqa", "sounds"});
    ASSERT_EQ(pack.code, kExitOk) << pack.err;
    std::filesystem::current_path(_cwd);
    r = Vyx::Tools::Test::invokeKq({"play", _folder + "/sounds.kqa/sounds/tone.wav", "--wav", packed});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    const std::string a = Vyx::Tools::Test::readFile(plain), b = Vyx::Tools::Test::readFile(packed);
    expectStereo48k(b, 0.5);
    EXPECT_EQ(a.size(), b.size());
}

TEST_F(KqPlay, AnOggInsideAnArchive)
{
    const auto ogg = vxatest::makeOgg(44100, 440.0, 0.75);
    FILE* f = fopen((_folder + "/pack/sounds/tone.ogg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(ogg.data(), 1, ogg.size(), f);
    fclose(f);
    std::filesystem::current_path(_folder + "/pack");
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
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play", "a.wav", "b.wav"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play", "a.wav", "--wav"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"play", "--loud", "a.wav"}).code, kExitUsage);

    Outcome missing = Vyx::Tools::Test::invokeKq({"play", _folder + "/none.wav", "--wav", _folder + "/o.wav"});
    EXPECT_EQ(missing.code, kExitFailure);
    EXPECT_EQ(missing.err, "kq play: " + _folder + "/none.wav: no such file\n");
    const std::string junk = _folder + "/junk.wav";
    FILE* f = fopen(junk.c_str(), "wb");
    fputs("RIFF not really", f);
    fclose(f);
    Outcome unplayable = Vyx::Tools::Test::invokeKq({"play", junk, "--wav", _folder + "/o.wav"});
    EXPECT_EQ(unplayable.code, kExitFailure);
    EXPECT_NE(unplayable.err.find(junk + ": not a sound the kit can open"), std::string::npos) << unplayable.err;
    Outcome unwritable = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav", "--wav", _folder + "/no/o.wav"});
    EXPECT_EQ(unwritable.code, kExitFailure);
    EXPECT_NE(unwritable.err.find("cannot be written"), std::string::npos) << unwritable.err;
    Outcome notInArchive = Vyx::Tools::Test::invokeKq({"play", _folder + "/pack/sounds/tone.wav/x.wav"});
    EXPECT_EQ(notInArchive.code, kExitFailure);
}

} // namespace
