#pragma once
// The game's sound over the audio-kit layer for the play tests: a scratch application folder
// whose Data holds the sample waves and tracks (copied from the built data folder) and a sound
// file the test writes, a pumped sink (null or WAV), and a sound manager of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/play/SoundManager.h"
#include "platform/audio/vxaKit.h"

namespace Vyx::Game::Test {

namespace fs = std::filesystem;

// One <object> of a Sound in the written sound file.
struct SoundRow
{
    const char* name;
    std::vector<const char*> files;
    const char* extra; // further <var> lines
};

inline std::string soundObject(const SoundRow& row)
{
    std::string s = std::string("\t<object refname=\"") + row.name + "\" type=\"Sound\" root=\"true\">\n\t\t<var name=\"_name\" value=\"" +
                    row.name + "\"/>\n\t\t<var name=\"_speed\" value=\"22050\"/>\n";
    if (!row.files.empty())
    {
        s += "\t\t<var name=\"_filenames\" count=\"" + std::to_string(row.files.size()) + "\">\n";
        for (const char* f : row.files)
            s += std::string("\t\t\t<vectoritem value=\"") + f + "\"/>\n";
        s += "\t\t</var>\n";
    }
    s += row.extra ? row.extra : "";
    return s + "\t</object>\n";
}

struct AudioTest : ::testing::Test
{
    // The sink of the next start (manual: the test pumps; a file for the WAV sink).
    vxa::OutputType sink = vxa::OutputType::kNoSoundManual;
    std::string wavFile;

    void startAudio(const std::vector<SoundRow>& rows, const std::string& globals = "")
    {
        char pattern[] = "/tmp/vq-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        const fs::path sample = VQ_SAMPLE_DATA;
        fs::create_directories(folder / "Data/Audio");
        fs::create_directories(folder / "Documents/CorePacks/Audio");
        // Copies: the engine's host device does not follow links out of its folder.
        fs::copy(sample / "Data/Audio/Sfx", folder / "Data/Audio/Sfx");
        fs::copy(sample / "Data/Audio/Tracks", folder / "Data/Audio/Tracks");
        std::ofstream out(folder / "Data/Audio/test_sounds.kqx");
        out << "<kqx>\n\t<object refname=\"globalSounds\" type=\"GlobalSounds\" root=\"true\">\n" << globals << "\t</object>\n";
        for (const SoundRow& row : rows)
            out << soundObject(row);
        out << "</kqx>\n";
        out.close();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(folder.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        registerGameClasses();
        FileSystem::getInstance().init();
        resetGameServices();
        ObjectMessenger::getInstance().initialise();
        if (!wavFile.empty())
            wavFile = (folder / wavFile).string();
        Audio::kqSetLayerSink(sink, wavFile.empty() ? nullptr : wavFile.c_str());
        Audio::kqUseLayerAudioKit();
        manager = std::make_unique<GameSoundManager>();
        manager->setSongModeQuery([this] { return songMode; });
        ASSERT_TRUE(manager->initialize("Audio/test_sounds.kqx"));
    }
    void TearDown() override
    {
        manager.reset();
        Audio::kqSetAudioKit(nullptr);
        Audio::kqSetLayerSink(vxa::OutputType::kAuto);
        FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }
    // The sample's song list and its content pack in the scratch folder; the pack file's path.
    fs::path copySamplePack()
    {
        const fs::path sample = VQ_SAMPLE_DATA;
        fs::create_directories(folder / "Data/Kqx");
        fs::copy_file(sample / "Data/Kqx/Songlist.kqx", folder / "Data/Kqx/Songlist.kqx");
        const fs::path packFile = folder / "Documents/ContentPack0001.kqa";
        fs::copy_file(sample / "Documents/ContentPack0001.kqa", packFile);
        return packFile;
    }
    // The song list's (last) pack song; a refresh of the packs reads the list again, so it is
    // looked up anew after one.
    static const Data::SongDefinition* findPackSong()
    {
        const Data::SongDefinition* found = nullptr;
        if (Data::SongList* list = Data::SongList::getInstance())
            for (int32_t i = 0; i < list->getSongCount(); ++i)
                if (list->getSong(i)->_contentPack)
                    found = list->getSong(i);
        return found;
    }
    Data::SystemData& tuning() { return *Data::SystemDataManager::get()->getData(); }
    void pump(unsigned blocks) { vxa::systemPumpBlocks(Audio::kqGetLayerSystem(), blocks); }
    uint64_t framesMixed()
    {
        uint64_t frames = 0;
        vxa::systemGetFramesMixed(Audio::kqGetLayerSystem(), &frames);
        return frames;
    }

    fs::path folder;
    std::unique_ptr<GameSoundManager> manager;
    bool songMode = true;
};

// The float frames (stereo interleaved) of a WAV file the sink wrote.
inline std::vector<float> readWavFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            size = uint32_t(std::min<size_t>(size, bytes.size() - at - 8));
            samples.resize(size / 4);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 4);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

// The first stereo frame with a sample above the threshold; -1 when none.
inline int64_t firstLoudFrame(const std::vector<float>& samples, size_t fromFrame = 0, float threshold = 1e-4f)
{
    for (size_t i = fromFrame * 2; i < samples.size(); ++i)
        if (samples[i] > threshold || samples[i] < -threshold)
            return int64_t(i / 2);
    return -1;
}

} // namespace Vyx::Game::Test
