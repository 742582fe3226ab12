// kq image: format, shape and level hashes; the bytes; OUT by extension; one line for a bad file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/gfx/image/files/tests/support_image_fixtures.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;
using namespace Vyx::Gfx::Test;

namespace
{

// Feeds kq image picture files built in memory and checks what it prints, what it writes and what
// it leaves behind. Each test gets a new folder in SetUp, fills it through put(), which gives back
// the path to pass to the command, and loses it in TearDown. As the folder starts empty, a test
// can count its entries to show that no partial output stays. The folder's name changes from run
// to run, so expected messages are put together from the paths.
class KqImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kq-image-XXXXXX";
        // A fatal failure in SetUp makes gtest skip the test body. Otherwise _dir would be empty
        // and put() would build paths from the root folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::string put(const char* name, const Bytes& bytes)
    {
        std::string path = _dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is handed out. An existing file of that name is replaced.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string _dir;
};

// 64-bit FNV-1a, worked out apart from the command so that the printed hash is checked against a
// second calculation. The byte is mixed in before the multiplication, and the product is meant to
// wrap at 64 bits.
uint64_t fnv1a(const Bytes& b)
{
    uint64_t h = 14695981039346656037ull;
    for (uint8_t c : b)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

TEST_F(KqImage, PrintsFormatShapeAndAHashPerLevelAndDumpsTheBytes)
{
    // A 24-bit BMP stores blue, green, red. The pixels 1 2 3 and 4 5 6 therefore come out as 3 2 1
    // 255 and 6 5 4 255 in r8g8b8a8 with full alpha, which are the bytes hashed and dumped below.
    std::string bmp = put("a.bmp", writeBmpFixture(24, 2, 1, {}, {{1, 2, 3, 4, 5, 6}}));
    Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", bmp});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    // Sixteen hex digits for 64 bits, plus the closing null.
    char hash[17];
    snprintf(hash, sizeof hash, "%016llx", (unsigned long long)fnv1a({3, 2, 1, 255, 6, 5, 4, 255}));
    EXPECT_EQ(r.out, "format r8g8b8a8, 2 x 1 x 1, 1 levels, 1 images\nimage 0 level 0: 2 x 1, 8 bytes, fnv1a " +
                         std::string(hash) + "\n");
    r = Vyx::Tools::Test::invokeKq({"image", "--dump", bmp});
    ASSERT_EQ(r.code, kExitOk);
    EXPECT_NE(r.out.find("  00000000: 03 02 01 ff 06 05 04 ff\n"), std::string::npos) << r.out;
}

TEST_F(KqImage, WritesOutByItsExtensionBesideAndRenamed)
{
    // 1024 palette bytes are 256 entries of four. The pixels 1 2 3 are indices, and the PNG is
    // expected to keep them as indices instead of turning them into colours.
    std::string bmp = put("a.bmp", writeBmpFixture(8, 3, 1, Bytes(1024, 9), {{1, 2, 3}}));
    std::string out = _dir + "/b.png";
    Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", bmp, out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    r = Vyx::Tools::Test::invokeKq({"image", "--dump", out});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_NE(r.out.find("format p8_r8g8b8a8, 3 x 1 x 1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  00000000: 01 02 03\n"), std::string::npos) << r.out;
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(_dir))
        ++files;
    EXPECT_EQ(files, 2); // nothing left beside
    // BMP is read but not written, so this OUT extension fails.
    r = Vyx::Tools::Test::invokeKq({"image", bmp, _dir + "/c.bmp"});
    EXPECT_EQ(r.code, kExitFailure);
}

TEST_F(KqImage, ADamagedFileIsOneLineNamingItAndTheProblem)
{
    PngFixture png;
    png.colourType = 0;
    for (int i = 0; i < 15; ++i)
        png.samples.push_back(uint32_t(i));
    // The first 40 bytes of this are used below: the signature takes 8 and the header chunk 25, so
    // the cut falls 7 bytes into the chunk that follows.
    Bytes good = writePngFixture(png);
    DdsFixture dds;
    dds.fourCC = fourCC("DXT1");
    // Nine levels need a longest side of at least 256, since 256 halves to 1 in eight steps. The
    // row below expects the fixture's picture to be smaller than that.
    dds.mips = 9;
    // problem is the text that must come straight after the path in the message; it may be just
    // the start of it, as in the first row.
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* problem;
    } cases[] = {
        {"cut.png", Bytes(good.begin(), good.begin() + 40), "PNG"},
        {"bad.png", Bytes{'G', 'I', 'F', '8'}, "not a PNG file"},
        {"short.tga", Bytes(7, 0), "TGA header cut short"},
        {"mips.dds", writeDdsFixture(dds, Bytes(8, 0)), "DDS mip-map count past the full chain"},
        {"rows.bmp", writeBmpFixture(24, 4, 4, {}, {{1, 2, 3}}), "BMP pixel rows cut short"},
        {"x.jpg", Bytes(4, 0), "not an image file extension"},
    };
    for (const auto& c : cases)
    {
        std::string path = put(c.name, c.bytes);
        Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", path});
        EXPECT_EQ(r.code, kExitFailure) << c.name;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(r.err.rfind("kq image: " + path + ": " + c.problem, 0), 0u) << r.err;
        // The first line break must be the last character, which means exactly one line. Empty
        // text would pass as well, because npos equals 0 - 1, so the prefix check is what rules
        // that out.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", _dir + "/missing.png"});
    EXPECT_EQ(r.code, kExitFailure);
}

TEST_F(KqImage, AnOutThatCannotBeWrittenIsOneLineAndLeavesWhatWasThere)
{
    // A 4-bit palette image has no TGA form; a folder in place of OUT, or a missing folder,
    // cannot take the file. OUT keeps its bytes and nothing is left beside it.
    std::string p4 = put("p4.bmp", writeBmpFixture(4, 2, 1, Bytes(64, 7), {{0x12}}));
    std::string rgb = put("rgb.bmp", writeBmpFixture(24, 1, 1, {}, {{1, 2, 3}}));
    std::string keep = put("keep.tga", Bytes{'o', 'l', 'd'});
    std::filesystem::create_directory(_dir + "/folder.png");
    const struct
    {
        std::string in, out;
    } cases[] = {{p4, keep}, {rgb, _dir + "/folder.png"}, {rgb, _dir + "/none/x.png"}, {_dir + "/p4.bmp.cut", keep}};
    // The last row above holds only this path, so the file has to be written before the loop
    // starts.
    put("p4.bmp.cut", Bytes(10, 0));
    for (const auto& c : cases)
    {
        Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", c.in, c.out});
        EXPECT_EQ(r.code, kExitFailure) << c.out;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.err.rfind("kq image: ", 0), 0u) << r.err;
    }
    // Read after all the runs, as two of the rows name this file as OUT and neither may touch it.
    std::ifstream in(keep, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(_dir))
        ++files;
    EXPECT_EQ(files, 5); // the three inputs, the kept file and the folder
}

// Pictures larger than the Core's 16 MB Default pool are read whole (the pool is sized for
// them); one past what an image can hold is one line saying so.
TEST_F(KqImage, LargePicturesAreReadAndOneTooLargeIsSaidSo)
{
    PngFixture png;
    // 2100 x 2100 x 4 is 17,640,000 bytes, just over 16 MB (16,777,216).
    png.width = png.height = 2100;
    png.colourType = 6;
    png.samples.assign(size_t(2100) * 2100 * 4, 200);
    TgaFixture tga;
    tga.width = tga.height = 2100;
    DdsFixture dxt;
    // DXT1 takes 8 bytes for each block of 4 x 4 pixels, half a byte per pixel, so this picture is
    // 33,554,432 bytes.
    dxt.width = dxt.height = 8192;
    dxt.fourCC = fourCC("DXT1");
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* first; // the first line printed
    } cases[] = {
        {"big.png", writePngFixture(png), "format r8g8b8a8, 2100 x 2100 x 1, 1 levels, 1 images\n"},
        {"big.tga", writeTgaFixture(tga, {}, Bytes(size_t(2100) * 2100 * 4, 9)),
         "format r8g8b8a8, 2100 x 2100 x 1, 1 levels, 1 images\n"},
        {"big.dds", writeDdsFixture(dxt, Bytes(size_t(8192) * 8192 / 2, 0)),
         "format dxt1, 8192 x 8192 x 1, 1 levels, 1 images\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = put(c.name, c.bytes);
        Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", path});
        ASSERT_EQ(r.code, kExitOk) << r.err;
        EXPECT_EQ(r.err, "");
        // Only the first line is compared; the line for each level follows it.
        EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out.substr(0, 200);
    }
    // Uses the file the loop left in the folder. At 17,640,000 bytes the picture is far below the
    // image limit, so writing it has to work.
    Vyx::Tools::Test::Outcome r = Vyx::Tools::Test::invokeKq({"image", _dir + "/big.png", _dir + "/copy.tga"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    // The DXT1 picture fits, but its 8-bit RGBA form, which the writers take, is 256 MB.
    r = Vyx::Tools::Test::invokeKq({"image", _dir + "/big.dds", _dir + "/copy.png"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, "kq image: " + _dir + "/copy.png: cannot be written: " + _dir +
                         "/big.dds as 8-bit RGBA passes 134217727 bytes, the most an image holds\n");
    EXPECT_FALSE(std::filesystem::exists(_dir + "/copy.png"));
    // DXT1 at 16384 x 16384 is 2^27 bytes, one past what a memory reference holds.
    DdsFixture huge = dxt;
    // Half of 16384 x 16384 is 134,217,728. The file carries only 64 bytes of pixels, yet the
    // message expected is about size and not about missing data, so the size has to be judged from
    // the header first.
    huge.width = huge.height = 16384;
    std::string path = put("huge.dds", writeDdsFixture(huge, Bytes(64, 0)));
    r = Vyx::Tools::Test::invokeKq({"image", path});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err, "kq image: " + path + ": too large: its picture passes 134217727 bytes, the most an image holds\n");
}

} // namespace
