// kq pack, list and extract, and the project's sample content pack opened as the game opens
// its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;
using namespace Vyx::Core;
namespace fs = std::filesystem;

namespace
{

// A temporary folder that is the current folder while the test runs.
class InFolder
{
public:
    InFolder()
    {
        char pattern[] = "/tmp/vyx_kqa_XXXXXX";
        _path = mkdtemp(pattern);
        // The old folder is noted before the switch, as the destructor needs it to go back. From
        // here on relative names in a test land in the temporary folder.
        _previous = fs::current_path();
        fs::current_path(_path);
    }
    ~InFolder()
    {
        // Leaves the folder before removing it; otherwise the process would be left standing in a
        // deleted folder and later relative paths would fail.
        fs::current_path(_previous);
        fs::remove_all(_path);
    }
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
    fs::path _previous;
};

void writeText(const fs::path& path, const std::string& text)
{
    // A bare name such as a.txt has an empty parent path and needs no folder made.
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(KqArchive, PackListAndExtractRoundTripInEveryForm)
{
    InFolder folder;
    std::string big;
    // About 104,000 bytes of lines that repeat every 97, large and regular enough that the listing
    // below is expected to show this file as stored in blocks.
    for (int i = 0; i < 5000; ++i)
        big += "bar " + std::to_string(i % 97) + " strum down up\n";
    writeText("songs/intro.txt", "one two three");
    writeText("songs/long.txt", big);
    writeText("empty.bin", "");
    // The four combinations of the two flags. Each pass packs over the same out.kqa.
    for (std::vector<std::string> flags :
         {std::vector<std::string>{}, {"--big-endian"}, {"--nocase"}, {"--big-endian", "--nocase"}})
    {
        std::vector<std::string> args{"pack", "out.kqa"};
        args.insert(args.end(), flags.begin(), flags.end());
        // The folder brings its two files along, which with empty.bin makes the "3 files" looked
        // for below.
        args.insert(args.end(), {"songs", "./empty.bin"});
        Vyx::Tools::Test::Outcome packed = Vyx::Tools::Test::invokeKq(args);
        ASSERT_EQ(packed.code, kExitOk) << packed.err;
        Vyx::Tools::Test::Outcome listed = Vyx::Tools::Test::invokeKq({"list", "out.kqa"});
        ASSERT_EQ(listed.code, kExitOk) << listed.err;
        EXPECT_NE(listed.out.find("3 files"), std::string::npos);
        EXPECT_NE(listed.out.find("blocks  songs/long.txt"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("empty.bin"), std::string::npos);
        Vyx::Tools::Test::Outcome extracted = Vyx::Tools::Test::invokeKq({"extract", "out.kqa", "x"});
        ASSERT_EQ(extracted.code, kExitOk) << extracted.err;
        EXPECT_EQ(Vyx::Tools::Test::readFile("x/songs/long.txt"), big);
        EXPECT_EQ(Vyx::Tools::Test::readFile("x/songs/intro.txt"), "one two three");
        // Checked by existence because a missing file and an empty one could look alike when
        // compared by content.
        EXPECT_TRUE(fs::exists("x/empty.bin"));
        // Without this the next pass could find the files of this one and pass even if it
        // extracted nothing.
        fs::remove_all("x");
    }
}

TEST(KqArchive, RefusesNamesOutsideTheirFolderAndDamagedArchives)
{
    InFolder folder;
    writeText("a.txt", "a");
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"pack", "out.kqa", "../a.txt"}).code, kExitFailure);
    // The file exists, so it is the absolute name that makes this fail.
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"pack", "out.kqa", (folder.path() / "a.txt").string()}).code, kExitFailure);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"pack", "out.kqa", "missing.txt"}).code, kExitFailure);
    // Covers the three refused runs above: none of them may leave an archive behind.
    EXPECT_FALSE(fs::exists("out.kqa"));
    // No input at all and an unknown flag are mistakes in the command line, so they give
    // kExitUsage where the names above give kExitFailure.
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"pack", "out.kqa"}).code, kExitUsage);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"pack", "out.kqa", "--fast", "a.txt"}).code, kExitUsage);

    // An archive written by other means with names that would leave the output folder.
    for (const char* evil : {"../evil.txt", "/tmp/evil.txt", "a/../../evil.txt", "a//b"})
    {
        // The writer is used directly because kq pack turns away names such as ../a.txt, as shown
        // above. The last name, a//b, climbs nowhere but has an empty part, and is refused with
        // the same words.
        kqArchiveWriter writer({});
        // The good entry goes in first, so an extraction that checked each name only on reaching
        // it would already have written this file.
        writer.addBytes("good.txt", {'g'});
        writer.addBytes(evil, {'e'});
        std::string error;
        ASSERT_TRUE(kqWriteArchiveFile(writer, "evil.kqa", error)) << error;
        Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"extract", "evil.kqa", "out"});
        EXPECT_EQ(r.code, kExitFailure) << evil;
        EXPECT_NE(r.err.find("would leave"), std::string::npos);
        EXPECT_FALSE(fs::exists("out/good.txt")) << "nothing is written before every name is checked";
    }

    writeText("junk.kqa", std::string(100, 'j'));
    Vyx::Tools::Test::Outcome listed = Vyx::Tools::Test::invokeKq({"list", "junk.kqa"});
    EXPECT_EQ(listed.code, kExitFailure);
    EXPECT_NE(listed.err.find("bad magic"), std::string::npos);
    EXPECT_EQ(Vyx::Tools::Test::invokeKq({"list", "nothing.kqa"}).code, kExitFailure);
}

TEST(KqArchive, TheSampleContentPackIsMadeFromTheContentAndOpensAsTheGameOpensFiles)
{
    const fs::path content = KQ_CONTENT_DIR;
    const fs::path pack = content / "ContentPack1.kqa";
    {
        // The committed pack is exactly what kq pack makes of the content.
        InFolder scratch;
        // The path is absolute, since the current folder changes before it is used.
        fs::path fresh = scratch.path() / "fresh.kqa";
        // Packing runs inside the content folder so that the inputs can be given as objects and
        // config, matching the relative names that are opened further down.
        fs::current_path(content);
        Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"pack", fresh.string(), "objects", "config"});
        fs::current_path(scratch.path());
        ASSERT_EQ(r.code, kExitOk) << r.err;
        EXPECT_EQ(Vyx::Tools::Test::readFile(fresh.string()), Vyx::Tools::Test::readFile(pack.string()))
            << "content changed: remake content/ContentPack1.kqa with kq pack (see README.md)";
    }

    // The game: the packs beside it, mounted without a name, files opened by relative path.
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(content.c_str());
    // The archive system is shared by the whole process and may already be up from an earlier
    // test; it is initialized here only if it is not.
    ASSERT_EQ(kqArchive::isInitialized() || kqArchive::initialize() == kSuccess, true);
    kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
    // With a null name the mount is named after the file: ContentPack1.kqa becomes
    // "ContentPack1:".
    ASSERT_EQ(archive->mount("ContentPack1.kqa", nullptr), kSuccess);
    EXPECT_STREQ(archive->getName(), "ContentPack1:");
    for (const char* name : {"objects/setlist.kqx", "config/quorin.xml"})
    {
        kqFile file;
        ASSERT_EQ(file.open(name, kqFile::kModeRead), kSuccess) << name;
        ASSERT_NE(file._file, nullptr);
        // The same files also lie loose in the content folder, so equal bytes alone would not show
        // where they came from. The device tells that the pack served them.
        EXPECT_EQ(file._file->_device, archive) << name;
        std::string source = Vyx::Tools::Test::readFile((content / name).string());
        // The buffer takes its size from the opened file while the count read is compared with the
        // loose file, so a difference in length is caught as well as one in content.
        std::string bytes(size_t(file.getSize()), '\0');
        EXPECT_EQ(file.read(bytes.data(), int64_t(bytes.size())), int64_t(source.size()));
        EXPECT_EQ(bytes, source) << name;
        file.close();
    }
    // Taken down in reverse: the mount, the archive, the archive system, then the file context and
    // the app folder, so that later tests in this process do not resolve names against the content
    // folder. Each file was closed in the loop before its archive goes.
    archive->unmount();
    archive->release();
    kqArchive::shutdown();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
}

} // namespace

// A folder where an archive should be, or an output that cannot be made, is one line saying
// so (with the system's reason), not a file read as an archive.
TEST(KqArchive, AFolderOrAnUnwritableOutputIsSaidSo)
{
    // Working by relative names keeps the random folder name out of the messages, so they can be
    // compared whole below.
    InFolder folder;
    writeText("a.txt", "alpha");
    fs::create_directory("dir");
    // "dir" exists as a folder, while "none" does not exist, so the second row fails in the system
    // call and carries the system's text for it.
    const struct
    {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"pack", "dir", "a.txt"}, "kq pack: dir: is a folder, not a file\n"},
        {{"pack", "none/out.kqa", "a.txt"}, "kq pack: none/out.kqa: cannot create none/out.kqa: No such file or directory\n"},
        {{"list", "dir"}, "kq list: dir: is a folder, not a file\n"},
        {{"extract", "dir", "out"}, "kq extract: dir: is a folder, not a file\n"},
    };
    for (const auto& row : rows)
    {
        Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq(row.args);
        EXPECT_EQ(r.code, kExitFailure) << row.args[0] << " " << row.args[1];
        // Equality, not a search: a second line or any extra text fails the row.
        EXPECT_EQ(r.err, row.err);
    }
}
