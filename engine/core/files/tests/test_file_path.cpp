/*
 * Checks how path text is split into device, folder, name and extension, and how the parts are
 * joined again as an engine path and a native path. Path objects resolve devices through a lookup
 * callback that here reads the list behind gDevices, so a test chooses its devices by moving that
 * pointer before setPath. The executable's folder, default medium, lookup and report output are
 * process-wide; the fixture sets them up front and restores the last two. One test swaps the
 * native rules by overriding the engine class's virtual methods.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/files/kqFilePath.h"
#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/system/kqReportHandler.h"

using namespace Vyx::Core;

namespace {
#define EXE "/opt/vyx/bin"

// Device lists in the file context's order: longest native path first, newest first among equals.
const std::vector<kqFilePathDevice> kStartUpDevices = {
    {"cwd:", EXE "/", EXE "/", "host:"},  {"quorin:", EXE "/", EXE "/", "host:"},
    {"app:", EXE "/", EXE "/", "host:"},  {"disc:", EXE "/", EXE "/", "disc:"},
    {"host:", EXE "/", EXE "/", "host:"}, {"ram:", "ram:", "ram:", "ram:"},
    {"mem:", "mem:", "mem:", "mem:"},     {"hdd:", "hdd:", "hdd:", "hdd:"},
};
const std::vector<kqFilePathDevice> kMediumDevices = {
    {"disc:", EXE "/", EXE "/", "disc:"}, {"host:", EXE "/", EXE "/", "host:"},
    {"ram:", "ram:", "ram:", "ram:"},     {"mem:", "mem:", "mem:", "mem:"},
    {"hdd:", "hdd:", "hdd:", "hdd:"},
};
const std::vector<kqFilePathDevice>* gDevices = nullptr;

// Answers with the first entry whose engine name or native folder begins the text, so list order
// decides between devices on one folder: "/opt/vyx/bin/Data/x.kqx" stops at cwd: in the start-up
// list and at disc: in the medium list. The folders end in a slash, which keeps "/opt/vyx/binary/"
// from matching. On false, device is left untouched.
bool lookup(const char* text, bool caseSensitive, kqFilePathDevice* device)
{
    EXPECT_TRUE(caseSensitive);
    for (const kqFilePathDevice& d : *gDevices)
    {
        size_t n = strlen(d.name), m = strlen(d.internalNativePath);
        // An empty native folder gives m of 0, and strncmp over zero characters reports equality
        // for any text, so the length is tested first.
        if (strncmp(text, d.name, n) == 0 || (m && strncmp(text, d.internalNativePath, m) == 0))
        {
            *device = d;
            return true;
        }
    }
    return false;
}

int gReports = 0;
int countReports(int, const char*)
{
    ++gReports;
    return 0;
}

class FilePathTest : public ::testing::Test
{
protected:
    // The executable's path is passed with its file name, and the folder kept is the part before
    // the last slash. The old lookup and output function are saved for TearDown; the counter is
    // cleared last, so it starts at zero for the test body.
    void SetUp() override
    {
        ASSERT_EQ(kqOsxSetExecutableFolder(EXE "/vyx"), kSuccess);
        kqSetDefaultMedium(KQ_CORE_MEDIA_HOST);
        gDevices = &kStartUpDevices;
        previous = kqSetFilePathDeviceLookup(&lookup);
        previousOutput = kqReportHandler::getOutputFunction();
        kqReportHandler::setOutputFunction(&countReports);
        gReports = 0;
    }
    // Runs after a failed test too, so later tests in the process do not inherit this lookup or
    // counter. The executable's folder and gDevices stay as they are until the next SetUp.
    void TearDown() override
    {
        kqSetFilePathDeviceLookup(previous);
        kqReportHandler::setOutputFunction(previousOutput);
    }
    kqFilePathDeviceLookup previous = nullptr;
    kqReportHandler::OutputFunction previousOutput = nullptr;
};

// One input, the device list it is parsed against and the expected answer of each accessor. full
// begins with media; native begins with the matched device's native folder, and with the empty
// list it is the same text as full.
struct PathCase
{
    const char* input;
    const std::vector<kqFilePathDevice>* devices;
    const char* media;
    const char* directory;
    const char* file;
    const char* extension;
    const char* full;
    const char* native;
};
} // namespace

TEST_F(FilePathTest, ParsesTheEdgeCasesOfEnginePaths)
{
    const std::vector<kqFilePathDevice> none;
    // The extension starts at the first dot that follows the name's leading dots: "name.tar.gz"
    // gives "name" and "tar.gz", while "..hidden" has no extension. One version suffix is cut, at
    // the last semicolon, so "a.b;1;2" keeps "b;1" as its extension. A lone trailing dot is
    // dropped from the full path.
    const PathCase cases[] = {
        // version suffix, normalised onto the first device sharing the executable's folder
        {"host:/Data/Songs/a.kqz;1", &kStartUpDevices, "cwd:", "/Data/Songs/", "a", "kqz",
         "cwd:/Data/Songs/a.kqz", EXE "/Data/Songs/a.kqz"},
        {"host:/Data/Songs/a.kqz;1", &kMediumDevices, "disc:", "/Data/Songs/", "a", "kqz",
         "disc:/Data/Songs/a.kqz", EXE "/Data/Songs/a.kqz"},
        {"a.kqz", &kStartUpDevices, "cwd:", "/", "a", "kqz", "cwd:/a.kqz", EXE "/a.kqz"},
        {"host:Data/a.kqz", &kStartUpDevices, "cwd:", "/Data/", "a", "kqz", "cwd:/Data/a.kqz",
         EXE "/Data/a.kqz"},
        {"ram:/x/y.bin", &kStartUpDevices, "ram:", "/x/", "y", "bin", "ram:/x/y.bin", "ram:/x/y.bin"},
        {"app:/x/y.kqx", &kStartUpDevices, "cwd:", "/x/", "y", "kqx", "cwd:/x/y.kqx", EXE "/x/y.kqx"},
        {"cwd:/Songs/s.kqz", &kStartUpDevices, "cwd:", "/Songs/", "s", "kqz", "cwd:/Songs/s.kqz",
         EXE "/Songs/s.kqz"},
        // native absolute paths: inside the executable's folder onto a device, outside under the root
        {EXE "/Data/x.kqx", &kStartUpDevices, "cwd:", "/Data/", "x", "kqx", "cwd:/Data/x.kqx",
         EXE "/Data/x.kqx"},
        {"/etc/other/f.txt", &none, "host:", "/etc/other/", "f", "txt", "host:/etc/other/f.txt",
         "host:/etc/other/f.txt"},
        {"/etc/other/f.txt", &kStartUpDevices, "cwd:", "/etc/other/", "f", "txt", "cwd:/etc/other/f.txt",
         EXE "/etc/other/f.txt"},
        // a folder that only begins with the executable's folder's text is not inside it
        {"/opt/vyx/binary/x.kqz", &kStartUpDevices, "cwd:", "/opt/vyx/binary/", "x", "kqz",
         "cwd:/opt/vyx/binary/x.kqz", EXE "/opt/vyx/binary/x.kqz"},
        // names with dots
        {"host:/d/..hidden", &none, "host:", "/d/", "..hidden", "", "host:/d/..hidden", "host:/d/..hidden"},
        {"host:/d/.hidden", &none, "host:", "/d/", ".hidden", "", "host:/d/.hidden", "host:/d/.hidden"},
        {"host:/d/name.tar.gz", &none, "host:", "/d/", "name", "tar.gz", "host:/d/name.tar.gz",
         "host:/d/name.tar.gz"},
        {"host:/d/trail.", &none, "host:", "/d/", "trail", "", "host:/d/trail", "host:/d/trail"},
        {"host:/d/README", &none, "host:", "/d/", "README", "", "host:/d/README", "host:/d/README"},
        {"host:/d/readme;3", &none, "host:", "/d/", "readme", "", "host:/d/readme", "host:/d/readme"},
        {"host:/d/a.b;1;2", &none, "host:", "/d/", "a", "b;1", "host:/d/a.b;1", "host:/d/a.b;1"},
        // separators
        {"host:\\Data\\Win\\f.kqb", &none, "host:", "/Data/Win/", "f", "kqb", "host:/Data/Win/f.kqb",
         "host:/Data/Win/f.kqb"},
        {"host:", &none, "host:", "/", "", "", "host:/", "host:/"},
        {"", &none, "host:", "/", "", "", "host:/", "host:/"},
    };
    for (const PathCase& c : cases)
    {
        gDevices = c.devices;
        kqOsxFilePath path;
        ASSERT_EQ(path.setPath(c.input), kSuccess) << c.input;
        EXPECT_STREQ(path.getMedia(), c.media) << c.input;
        EXPECT_STREQ(path.getDirectory(), c.directory) << c.input;
        EXPECT_STREQ(path.getFile(), c.file) << c.input;
        EXPECT_STREQ(path.getExtension(), c.extension) << c.input;
        EXPECT_STREQ(path.getFullPath(), c.full) << c.input;
        EXPECT_STREQ(path.getNativePath(), c.native) << c.input;
        EXPECT_TRUE(path.isValid());
    }
    EXPECT_EQ(gReports, 0);
}

TEST_F(FilePathTest, AccessorsAndExtensions)
{
    kqOsxFilePath path;
    ASSERT_EQ(path.setPath("ram:/cfg/quorin.xml"), kSuccess);
    EXPECT_STREQ(path.getMediaDirectory(), "ram:/cfg/");
    EXPECT_STREQ(path.getFileNameWithExtension(), "quorin.xml");
    EXPECT_STREQ(path.getInternalPath(), "ram:/cfg/quorin.xml");
    EXPECT_STREQ(path.getNativeMedia(), "ram:");
    // A leading dot and letter case make no difference, but the whole extension has to match; "xm"
    // merely begins "xml".
    EXPECT_TRUE(path.hasExtension(".XML"));
    EXPECT_TRUE(path.hasExtension("xml"));
    EXPECT_FALSE(path.hasExtension("xm"));
    // Replaces name and extension together and keeps device and folder, so "plain" below also
    // drops the old "kqz".
    ASSERT_EQ(path.setFileName("song.kqz"), kSuccess);
    EXPECT_STREQ(path.getFullPath(), "ram:/cfg/song.kqz");
    ASSERT_EQ(path.setFileName("plain"), kSuccess);
    EXPECT_STREQ(path.getExtension(), "");

    kqOsxFilePath host;
    ASSERT_EQ(host.setPath("host:/a/b.kqx"), kSuccess);
    // The path lands on cwd:, the first entry with the executable's folder, and the last field of
    // that entry is host:.
    EXPECT_STREQ(host.getNativeMedia(), "host:");
    EXPECT_STREQ(host.getInternalPath(), EXE "/a/b.kqx");
}

// The start's last component becomes a folder with its extension kept: "x.dir" plus "a\b\c.kqb"
// gives "x.dir/a/b/c.kqb". A start that ends in a slash gets no second one.
TEST_F(FilePathTest, AppendPathTurnsTheFileIntoAFolder)
{
    const struct
    {
        const char* start;
        const char* appended;
        const char* full;
    } cases[] = {
        {"ram:/Data/Songs", "Pack/s.kqz", "ram:/Data/Songs/Pack/s.kqz"},
        {"ram:/Data/", "s.kqz", "ram:/Data/s.kqz"},
        {"ram:/Data/x.dir", "a\\b\\c.kqb", "ram:/Data/x.dir/a/b/c.kqb"},
        {"", "ram:/fresh/f.kqx", "ram:/fresh/f.kqx"},
    };
    for (const auto& c : cases)
    {
        kqOsxFilePath path;
        // Through setPath an empty text would become "host:/". Skipping the call leaves a path
        // that was never set, and the appended text is then taken as a complete path.
        if (*c.start)
        {
            ASSERT_EQ(path.setPath(c.start), kSuccess);
        }
        ASSERT_EQ(path.appendPath(c.appended), kSuccess) << c.start;
        EXPECT_STREQ(path.getFullPath(), c.full) << c.start;
    }
}

TEST_F(FilePathTest, OverlongPartsAreRefusedNotCut)
{
    // The limit for one part is 255 characters, so these lengths sit directly on either side of
    // it.
    const std::string name255(255, 'n'), name256(256, 'n'), folder256(256, 'd');
    {
        kqOsxFilePath path;
        EXPECT_EQ(path.setPath(("ram:/" + name255).c_str()), kSuccess);
        EXPECT_EQ(std::string(path.getFile()), name255);
    }
    // Each text breaks the limit in one place: the name, the extension behind a name that fits, a
    // folder, a name still 256 long once ";1" is gone, the extension, and the device name.
    const std::string refused[] = {"ram:/" + name256,
                                   "ram:/" + name255 + "." + name256,
                                   "ram:/" + folder256 + "/f.kqz",
                                   "ram:/d/" + name256 + ";1",
                                   "ram:/d/f." + name256,
                                   std::string(300, 'm') + ":/f.kqz"};
    for (const std::string& text : refused)
    {
        kqOsxFilePath path;
        gReports = 0;
        EXPECT_EQ(path.setPath(text.c_str()), kFailure) << text.size();
        EXPECT_FALSE(path.isValid());
        EXPECT_STREQ(path.getFile(), "");
        EXPECT_EQ(gReports, 1);
    }
    // Parts that fit alone but not together: the built path is refused, not cut.
    kqOsxFilePath path;
    // Device 4, folder 202 with its slashes, name 100 and extension 4 with its dot make 310
    // characters. setPath succeeds because each part fits; the caller learns of the excess from
    // the empty full path and from isValid.
    std::string folder = "ram:/" + std::string(200, 'd') + "/";
    ASSERT_EQ(path.setPath((folder + std::string(100, 'f') + ".kqz").c_str()), kSuccess);
    EXPECT_STREQ(path.getFullPath(), "");
    EXPECT_FALSE(path.isValid());
    kqOsxFilePath named;
    EXPECT_EQ(named.setFileName(name256.c_str()), kFailure);
    kqOsxFilePath versioned; // the suffix goes before the length is checked
    EXPECT_EQ(versioned.setPath(("ram:/d/" + name255 + ";1").c_str()), kSuccess);
    EXPECT_EQ(std::string(versioned.getFile()), name255);
}

TEST_F(FilePathTest, PlatformRulesAndExecutableFolder)
{
    kqOsxFilePath path;
    // The folder is answered without a closing slash, unlike in the device lists. An empty prefix,
    // as for HDD, is a regular answer and not an error.
    EXPECT_STREQ(path.getNativePrefix(KQ_CORE_MEDIA_HOST), EXE);
    EXPECT_STREQ(path.getNativePrefix(KQ_CORE_MEDIA_AUTO), EXE);
    EXPECT_STREQ(path.getNativePrefix(KQ_CORE_MEDIA_HDD), "");
    EXPECT_STREQ(path.getNativePrefix(KQ_CORE_MEDIA_RAM), "ram:");
    EXPECT_STREQ(path.getNativeInternalPath(KQ_CORE_MEDIA_MEM), "mem:");
    // The device classes themselves, not their names.
    kqMetaObject* types[KQ_CORE_MEDIA_MAX_COUNT] = {
        kqOsxStorageDevice::getClassMetaSafe(), kqOsxStorageDevice::getClassMetaSafe(),
        kqOsxStorageDevice::getClassMetaSafe(), kqOsxStorageDevice::getClassMetaSafe(),
        kqMemoryStorageDevice::getClassMetaSafe(), nullptr};
    for (int medium = 0; medium < KQ_CORE_MEDIA_MAX_COUNT; ++medium)
        EXPECT_EQ(path.getNativeStorageDeviceType(medium), types[medium]) << medium;
    EXPECT_STREQ(path.getNativeActivePrefix(), EXE);
    EXPECT_STREQ(path.getNativeSeparator("x"), "/");
    EXPECT_EQ(path.getNativeCaseSensitive(), 1);
    EXPECT_EQ(path.getNativeAllowRelativePaths("x"), 0);
    EXPECT_STREQ(kqGetMediaName(KQ_CORE_MEDIA_DISC), "disc:");
    EXPECT_EQ(kqGetMediaName(KQ_CORE_MEDIA_MAX_COUNT), nullptr);

    kqFilePath base;
    EXPECT_STREQ(base.getNativeInternalPath(KQ_CORE_MEDIA_HDD), "hdd:");
    EXPECT_STREQ(base.getNativePrefix(KQ_CORE_MEDIA_HOST), "");

    // The folder part is 601 characters long. A refusal has to keep the earlier folder, since a
    // shortened one would name a different place.
    EXPECT_EQ(kqOsxSetExecutableFolder(("/" + std::string(600, 'x') + "/exe").c_str()), kFailure);
    EXPECT_STREQ(kqOsxGetExecutableFolder(), EXE); // unchanged
    // A program path without a slash has no folder part; it is accepted and leaves the folder
    // empty until the next SetUp.
    EXPECT_EQ(kqOsxSetExecutableFolder("vyx"), kSuccess);
    EXPECT_STREQ(kqOsxGetExecutableFolder(), "");
    EXPECT_EQ(kqOsxSetExecutableFolder(nullptr), kFailure);
}

namespace {
// A platform whose native paths use another separator, a postfix and capitals, and that
// allows relative paths under an active prefix.
class ShoutingPath : public kqFilePath
{
public:
    const char* getNativeSeparator(const char*) override { return "\\"; }
    const char* getNativePostfix(const char*) override { return ";1"; }
    // Capitals reach folders, name and extension, but the device name in front keeps its case, as
    // in "disc:\A\B.KQZ;1".
    int getNativeCapitalize(const char*) override { return 1; }
    int getNativeAllowRelativePaths(const char*) override { return 1; }
    // Goes before a relative path that names no device or names disc: itself. A relative path on
    // another device gets "./" instead, as "host:y.kqb" shows.
    const char* getNativeActivePrefix() override { return "disc:/games/"; }
};
} // namespace

TEST_F(FilePathTest, NativeRulesOfOtherPlatforms)
{
    gDevices = nullptr;
    // lookup has to be taken out because its list pointer is null now. Device names then stay as
    // written, and the native form comes from the overridden rules alone.
    kqSetFilePathDeviceLookup(nullptr);
    const struct
    {
        const char* input;
        const char* full;
        const char* native;
    } cases[] = {
        {"disc:/a/b.kqz", "disc:/a/b.kqz", "disc:\\A\\B.KQZ;1"},
        {"sub/c.kqb", "disc:/games/sub/c.kqb", "disc:\\GAMES\\SUB\\C.KQB;1"}, // under the active prefix
        {"disc:x.kqb", "disc:/games/x.kqb", "disc:\\GAMES\\X.KQB;1"},
        {"host:y.kqb", "host:./y.kqb", "host:.\\Y.KQB;1"}, // relative to another device
    };
    for (const auto& c : cases)
    {
        ShoutingPath path;
        ASSERT_EQ(path.setPath(c.input), kSuccess) << c.input;
        EXPECT_STREQ(path.getFullPath(), c.full) << c.input;
        EXPECT_STREQ(path.getNativePath(), c.native) << c.input;
    }
}

// The native rules this platform's paths follow: "/" separates, a path written with
// backslashes comes out with "/" in their place, nothing is appended and nothing is
// upper-cased; the engine class's own answers are the neutral ones.
TEST_F(FilePathTest, NativeRulesOfThisPlatformKeepSlashesAndCase)
{
    kqFilePath base;
    for (int medium = 0; medium < KQ_CORE_MEDIA_MAX_COUNT; ++medium)
    {
        EXPECT_STREQ(base.getNativePrefix(medium), "") << medium;
        EXPECT_EQ(base.getNativeStorageDeviceType(medium), nullptr) << medium;
    }
    // Asked of the engine class, this yields an object of the platform's class, as the name check
    // confirms. The test owns it and gives it back with release.
    kqFilePath* path = kqFilePath::instantiateFromPool(nullptr);
    ASSERT_NE(path, nullptr);
    ASSERT_STREQ(path->getClassName(), "kqOsxFilePath");
    for (kqFilePath* rules : {&base, path})
    {
        const char* text = "host:\\Mixed\\Case.Kqz";
        EXPECT_EQ(rules->getNativeAllowRelativePaths(text), 0);
        EXPECT_STREQ(rules->getNativePostfix(text), "");
        EXPECT_STREQ(rules->getNativeSeparator(text), "/");
        EXPECT_EQ(rules->getNativeCapitalize(text), 0);
        EXPECT_EQ(rules->getNativeCaseSensitive(), 1);
    }
    EXPECT_STREQ(base.getNativeActivePrefix(), "");

    const std::vector<kqFilePathDevice> none;
    gDevices = &none;
    ASSERT_EQ(path->setPath("host:\\Mixed\\Folder/Case.Kqz"), kSuccess);
    EXPECT_STREQ(path->getNativePath(), "host:/Mixed/Folder/Case.Kqz");
    gDevices = &kStartUpDevices;
    ASSERT_EQ(path->setPath("cwd:\\Songs\\Intro.kqz"), kSuccess);
    EXPECT_STREQ(path->getNativePath(), EXE "/Songs/Intro.kqz");
    path->release();
    EXPECT_EQ(gReports, 0);
}
