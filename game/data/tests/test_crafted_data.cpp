// Crafted data in copies of the sample data folder, met by the data check and by the game,
// each run as a child process: a run that crashes fails its test, not the whole program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "game/core/GameRegistration.h"
#include "game/data/ChallengeData.h"
#include "game/data/ChartData.h"

using namespace Vyx::Core;
using namespace Vyx::Game::Data;
namespace fs = std::filesystem;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VQ_TEST_ASAN 1
#endif

namespace
{

constexpr int32_t kDeep = 100000;

struct ChildRun
{
    int status = -1; // the exit status; -1 when the child did not exit (a signal)
    std::string output;
};

// A command through the shell, its standard output and error together.
ChildRun run(const std::string& command)
{
    ChildRun r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append(buffer.data(), n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A sanitizer's report ends a child with status 1 too, the check's own "problems found".
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << command << "\n" << r.output;
    EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << command << "\n" << r.output;
    return r;
}

// A copy of the sample data folder (without the game's start-up copy of its data).
fs::path copySample(const std::string& name)
{
    fs::path root = fs::temp_directory_path() / ("tunelark_crafted_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(root);
    fs::copy(VQ_SAMPLE_DATA, root, fs::copy_options::recursive);
    fs::remove_all(root / "Documents/CorePacks");
    fs::remove(root / ".built");
    return root;
}

// The Core and the game's classes over the folder while fill runs, with a default pool
// large enough for the records made (the files it writes are read with the usual one).
template <class F> void withCore(const fs::path& app, F fill)
{
    kqCoreParameters& parameters = kqGetCoreParameters();
    const int32_t poolSize = parameters.defaultPoolSize;
    parameters.defaultPoolSize = 256 << 20;
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(app.c_str());
    kqSetFileWriteFolder(app.c_str()); // content written into the folder itself
    kqCoreRegister(kqCoreHeaderVersion);
    Vyx::Game::registerGameClasses();
    fill();
    kqCoreUnregister();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
    parameters.defaultPoolSize = poolSize;
}

// The directory written as a .kqz at the data folder's path.
void writeKqz(kqObjectDirectory* d, const std::string& path)
{
    std::string error;
    EXPECT_EQ(kqKQZWriteFile(d, ("Data/" + path).c_str(), kqKQZ::kPlatformThis, kqKQZSaveOptions{}, error),
              kSuccess)
        << path << ": " << error;
}

template <class List> List* namedList(kqObjectDirectory* d, const char* name)
{
    List* list = List::instantiateFromPool(nullptr);
    d->appendNamedObject(list, kqName(name));
    list->release();
    return list;
}

// Records linked one to the next and reached only from the file's root, as a crafted
// file holds them; a vector keeps one reference of each while the file is written.
struct Records
{
    std::vector<kqObject*> held;
    ~Records()
    {
        for (kqObject* o : held)
            o->release();
    }
};

// The challenge file: one challenge whose conditions nest kDeep lists deep.
void writeDeepChallenge()
{
    Records records;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    auto* challenge = ChallengeDesc::instantiateFromPool(nullptr);
    namedList<ChallengeDescList>(d, "list")->append(challenge);
    challenge->release();
    ChallengeComponentListBase* above = nullptr;
    for (int32_t i = 0; i < kDeep; ++i)
    {
        ChallengeComponentBase* node = i + 1 < kDeep
                                           ? static_cast<ChallengeComponentBase*>(
                                                 ChallengeComponentListAndSync::instantiateFromPool(nullptr))
                                           : ChallengeComponentNoteStreak::instantiateFromPool(nullptr);
        records.held.push_back(node);
        if (above)
            ASSERT_EQ(
                (kqObjectVector<ChallengeComponentBase>{above, &above->_children, "_children"}.append(node)),
                kSuccess);
        else
            node->addRef(), challenge->_component = node;
        above = i + 1 < kDeep ? static_cast<ChallengeComponentListBase*>(node) : nullptr;
    }
    writeKqz(d, "Kqx/ChallengeData.kqz");
    d->release();
}

// A file of suggestions, each the special case of the one before it, kDeep long.
void writeDeepSuggestions()
{
    Records records;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    ChallengeSuggestion* before = nullptr;
    for (int32_t i = 0; i < kDeep; ++i)
    {
        auto* s = ChallengeSuggestion::instantiateFromPool(nullptr);
        records.held.push_back(s);
        if (before)
            s->addRef(), before->_specialCase = s;
        else
            namedList<ChallengeSuggestionList>(d, "chain")->append(s);
        before = s;
    }
    writeKqz(d, "Kqx/DeepSuggestions.kqz");
    d->release();
}

uint32_t crc32(const std::string& bytes)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes)
    {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string chunk(const std::string& type, const std::string& data)
{
    return be32(uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

// A small PNG file whose header claims width x height RGBA pixels.
std::string pngClaiming(uint32_t width, uint32_t height)
{
    const std::string header = be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    const std::string emptyStream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", emptyStream) +
           chunk("IEND", "");
}

std::string check(const fs::path& root)
{
    return std::string(VQ_CONTENT_TOOL) + " check " + root.string();
}

} // namespace

// Conditions nesting 100,000 lists deep, and suggestions chained 100,000 long: the check
// walks them on stacks of its own and names the tree the game leaves out; the game leaves
// it out with the same reason and plays on.
TEST(CraftedData, DeepTreesAndChainsAreWalkedWithoutTheCallStack)
{
    const fs::path root = copySample("deep");
    withCore(root,
             []
             {
                 writeDeepChallenge();
                 writeDeepSuggestions();
             });
    const std::string reason = "challenge '(unnamed)': its conditions nest deeper than 1024 levels";

    ChildRun checked = run(check(root));
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_NE(checked.output.find("Kqx/ChallengeData.kqz: " + reason), std::string::npos) << checked.output;
    EXPECT_EQ(checked.output.find("DeepSuggestions"), std::string::npos)
        << checked.output; // nothing wrong there

    ChildRun game = run(std::string(VQ_TUNELARK) + " run --frames 2 --data " + root.string());
    EXPECT_EQ(game.status, 0) << game.output;
    EXPECT_NE(game.output.find("Kqx/ChallengeData.kqz: " + reason + ": the challenge is left out"),
              std::string::npos)
        << game.output;

    ChildRun headless = run(std::string(VQ_TUNELARK) + " --headless --autoplay --data " + root.string());
    EXPECT_EQ(headless.status, 0) << headless.output;
    EXPECT_NE(headless.output.find("\"completed\":true"), std::string::npos) << headless.output;
    fs::remove_all(root);
}

// A PNG file of 65 bytes whose header claims 32767 x 32767 pixels: the check refuses the
// size before it allocates anything for the pixels, also under a memory limit.
TEST(CraftedData, AnImageHeaderNeverSizesAnAllocation)
{
    const fs::path root = copySample("png");
    std::ofstream(root / "Data/Textures/tier_small.png", std::ios::binary) << pngClaiming(32767, 32767);
    std::string command = check(root);
#ifndef VQ_TEST_ASAN
    // 1 GiB of address space: the 4 GiB of pixels the header claims cannot be had.
    command = "ulimit -v 1048576 && " + command;
#endif
    ChildRun checked = run(command);
    EXPECT_EQ(checked.status, 1) << checked.output;
    EXPECT_NE(checked.output.find(
                  "Textures/tier_small.png: is a PNG image of 32767 x 32767 pixels: the check decodes "
                  "none above 4096 on a side"),
              std::string::npos)
        << checked.output;
    fs::remove_all(root);
}

// What the game refuses, reported by the check as the game sees it: pack files it leaves
// out (no pack name, a number past nine digits, a second file of a number), a chart whose
// notes run backwards, a beat list out of order and a time signature of 0 beats.
TEST(CraftedData, TheCheckRefusesWhatTheGameRefuses)
{
    const fs::path root = copySample("refused");
    for (const char* copy : {"ContentPack0001x.kqa", "ContentPack4294967297.kqa", "ContentPack1.kqa"})
        fs::copy_file(root / "Documents/ContentPack0001.kqa", root / "Documents" / copy);
    withCore(root,
             []
             {
                 kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
                 auto* notes = namedList<BeatList>(d, "gems");
                 for (int32_t t : {1000, 500, 1500})
                 {
                     Beat* b = Beat::instantiateFromPool(nullptr);
                     b->mTimestamp = t, b->mHoldLength = 0, b->mFlags = 0, b->mGems = 1;
                     notes->append(b);
                     b->release();
                 }
                 writeKqz(d, ChartFiles::gems("openstrings", 0, 3));
                 d->release();
                 d = kqObjectDirectory::instantiateFromPool();
                 auto* beats = namedList<FretList>(d, "frets");
                 for (int32_t t : {0, 484, 400})
                 {
                     Fret* f = Fret::instantiateFromPool(nullptr);
                     f->mTimestamp = t;
                     beats->append(f);
                     f->release();
                 }
                 writeKqz(d, ChartFiles::frets("openstrings"));
                 d->release();
                 d = kqObjectDirectory::instantiateFromPool();
                 TimeSig* sig = TimeSig::instantiateFromPool(nullptr);
                 sig->mNumerator = 0, sig->mDenominator = 4;
                 namedList<TimeSigList>(d, "timesig")->append(sig);
                 sig->release();
                 writeKqz(d, ChartFiles::timeSignature("openstrings"));
                 d->release();
             });
    ChildRun checked = run(check(root));
    EXPECT_EQ(checked.status, 1) << checked.output;
    for (const char* line :
         {"Documents/ContentPack0001x.kqa: not a content pack (\"ContentPack<number>.kqa\"): left out",
          "Documents/ContentPack4294967297.kqa: not a content pack (\"ContentPack<number>.kqa\"): left out",
          "Documents/ContentPack1.kqa: pack number 1 is that of ContentPack0001.kqa too: left out",
          "Audio/KQZ/openstrings_gems_expert.kqz: note 1 at 500 ms comes before the one ahead of it (1000 "
          "ms): the chart "
          "is refused",
          "Audio/KQZ/openstrings_frets.kqz: beat 2 at 400 ms comes before the one ahead of it (484 ms): the "
          "beat list is "
          "refused",
          "Audio/KQZ/openstrings_timesig.kqz: has 0 beats per measure: the time signature is refused"})
        EXPECT_NE(checked.output.find(line), std::string::npos) << line << "\n" << checked.output;
    // Each pack's songs once: the second file of number 1 is not checked as a pack of its own,
    // and the game mounts one pack of each number.
    EXPECT_EQ(checked.output.find("Documents/ContentPack1.kqa: Kqx"), std::string::npos) << checked.output;
    ChildRun game = run(std::string(VQ_TUNELARK) + " run --frames 1 --data " + root.string());
    EXPECT_EQ(game.status, 0) << game.output;
    EXPECT_NE(game.output.find("content packs: 1 ContentPack0001\n"), std::string::npos) << game.output;
    fs::remove_all(root);
}
