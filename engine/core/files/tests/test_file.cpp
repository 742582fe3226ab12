// File objects: positions and seeks, the buffered reader's refills, text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/tests/support_file_root.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;

namespace
{

class FileTest : public FileRootTest
{
protected:
    void makeFile(const char* name, const std::string& bytes)
    {
        writeWholeFile(appFolder() + "/" + name, bytes);
    }
};

TEST_F(FileTest, SeekStaysWithinTheFile)
{
    makeFile("s.bin", std::string(100, 's'));
    kqFile file;
    ASSERT_EQ(file.open("host:/s.bin", kqFile::kModeRead), kSuccess);
    EXPECT_EQ(file.seek(100, kqFile::kSeekSet), kSuccess);
    EXPECT_EQ(file.seek(1, kqFile::kSeekCur), kFailure);
    EXPECT_EQ(file.tell(), 100);
    EXPECT_EQ(file.seek(-10, kqFile::kSeekEnd), kSuccess);
    EXPECT_EQ(file.tell(), 90);
    EXPECT_EQ(file.seek(-91, kqFile::kSeekCur), kFailure);
    EXPECT_EQ(file.seek(0, 7), kFailure);
    EXPECT_EQ(file.close(), kSuccess);
    EXPECT_EQ(file.tell(), -1);
}

TEST_F(FileTest, BufferedReadRefillsShortAtTheEnd)
{
    std::string bytes(5000, 0);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 13);
    makeFile("b.bin", bytes);
    kqBufferedFile file;
    ASSERT_EQ(file.open("host:/b.bin", kqFile::kModeRead), kSuccess);
    ASSERT_EQ(file.seek(4090, kqFile::kSeekSet), kSuccess);
    char out[2000];
    EXPECT_EQ(file.read(out, 10), 10);
    EXPECT_EQ(file._bufferPos, 4090);
    EXPECT_EQ(file._bufferLen, 910);
    EXPECT_EQ(memcmp(out, bytes.data() + 4090, 10), 0);
    EXPECT_EQ(file.read(out, 2000), 900);
    EXPECT_EQ(file._bufferPos, 5000);
    EXPECT_EQ(file._bufferLen, 0);
    EXPECT_EQ(memcmp(out, bytes.data() + 4100, 900), 0);

    // Large reads go straight to the caller.
    ASSERT_EQ(file.seek(0, kqFile::kSeekSet), kSuccess);
    std::string all(5000, 0);
    EXPECT_EQ(file.read(all.data(), 5000), 5000);
    EXPECT_EQ(all, bytes);
}

TEST_F(FileTest, GetsStopsAtNewlineAnd0xFF)
{
    makeFile("t.txt", std::string("line one\nab\xff"
                                  "cd"));
    kqFile file;
    ASSERT_EQ(file.open("host:/t.txt", kqFile::kModeReadText), kSuccess);
    char line[64];
    EXPECT_EQ(file.gets(line, sizeof line), 9);
    EXPECT_STREQ(line, "line one\n");
    EXPECT_EQ(file.gets(line, sizeof line), 2);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(file.gets(line, 2), 1); // capacity - 1 bytes
    EXPECT_STREQ(line, "c");
}

TEST_F(FileTest, PrintfPutsAndScanfRoundTrip)
{
    kqFile out;
    ASSERT_EQ(out.open("host:/f.txt", kqFile::kModeWriteText), kSuccess);
    EXPECT_EQ(out.printf("%d %s %.1f\n", 12, "abc", 3.5), 11);
    std::string longText(6000, 'q');
    EXPECT_EQ(out.printf("%s", longText.c_str()), 6000); // longer than any fixed buffer, written whole
    EXPECT_EQ(out.puts("!"), 1);
    ASSERT_EQ(out.close(), kSuccess);
    std::string written = readWholeFile(writeFolder() + "/f.txt");
    EXPECT_EQ(written.size(), 11u + 6000u + 1u);

    kqFile in;
    ASSERT_EQ(in.open("host:/f.txt", kqFile::kModeReadText), kSuccess);
    int number = 0;
    char word[16] = {};
    float value = 0;
    EXPECT_EQ(in.scanf("%d %15s %f", &number, word, &value), 3);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(word, "abc");
    EXPECT_FLOAT_EQ(value, 3.5f);
    EXPECT_EQ(in.tell(), 10);
    char set[8] = {};
    EXPECT_EQ(in.scanf(" %7[q]", set), 1);
    EXPECT_STREQ(set, "qqqqqqq");
}

TEST_F(FileTest, FolderPaths)
{
    kqFolder folder("host:/a");
    kqStackStringBuf<256> path;
    folder.getPathOf("b.bin", path);
    EXPECT_STREQ(path.c_str(), "host:/a/b.bin");
    folder.enterFolder("c/");
    folder.getPathOf("d", path);
    EXPECT_STREQ(path.c_str(), "host:/a/c/d");
}

} // namespace
