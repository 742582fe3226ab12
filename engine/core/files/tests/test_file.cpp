// File objects: positions and seeks, the buffered reader's refills, text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <string>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/tests/support_file_root.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Testing;

namespace
{

// Exercises kqFile, kqBufferedFile and kqFolder on real files: a test puts bytes on disk, opens
// them by a "host:" path and checks return values, positions and contents. What the file objects
// write is read back from the write folder, while makeFile fills the application folder. Some
// tests read or set fields such as _offset and _bufferPos directly, so a change to how those are
// kept shows up here.
class FileTest : public FileRootTest
{
protected:
    // Goes straight to disk without a file object. The name has no leading slash, and using a name
    // again replaces the earlier contents, which the shrinking file test relies on.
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
    // The size itself is a valid position: 100 of 100 bytes is the end, and only 101 is refused. A
    // refused seek leaves the position where it was.
    EXPECT_EQ(file.seek(100, kqFile::kSeekSet), kSuccess);
    EXPECT_EQ(file.seek(1, kqFile::kSeekCur), kFailure);
    EXPECT_EQ(file.tell(), 100);
    EXPECT_EQ(file.seek(-10, kqFile::kSeekEnd), kSuccess);
    EXPECT_EQ(file.tell(), 90);
    // From 90, a step of -91 would land at -1, before the start.
    EXPECT_EQ(file.seek(-91, kqFile::kSeekCur), kFailure);
    // An origin that is none of the kSeek values fails, even with a distance of zero.
    EXPECT_EQ(file.seek(0, 7), kFailure);
    EXPECT_EQ(file.close(), kSuccess);
    EXPECT_EQ(file.tell(), -1);
}

TEST_F(FileTest, BufferedReadRefillsShortAtTheEnd)
{
    std::string bytes(5000, 0);
    // The pattern repeats every 13 bytes, so data taken from a slightly wrong offset does not
    // match in the comparisons below.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 13);
    makeFile("b.bin", bytes);
    kqBufferedFile file;
    ASSERT_EQ(file.open("host:/b.bin", kqFile::kModeRead), kSuccess);
    ASSERT_EQ(file.seek(4090, kqFile::kSeekSet), kSuccess);
    char out[2000];
    EXPECT_EQ(file.read(out, 10), 10);
    // The buffer starts at the read position, not at a rounded block boundary, and holds what is
    // left of the file: 5000 - 4090 = 910 bytes.
    EXPECT_EQ(file._bufferPos, 4090);
    EXPECT_EQ(file._bufferLen, 910);
    EXPECT_EQ(memcmp(out, bytes.data() + 4090, 10), 0);
    // The first read moved the position to 4100, so 900 of the 2000 bytes asked for exist. They
    // come from the buffer, and the refill tried at 5000 finds nothing, which leaves an empty
    // buffer at the end.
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

// A file cut short under an open reader: the read ends with what is there, it never waits
// for bytes that are gone (it used to ask the device again for ever).
TEST_F(FileTest, AReadPastTheEndOfAFileThatShrankEnds)
{
    makeFile("shrinks.bin", std::string(20000, 'x'));
    kqFile file;
    ASSERT_EQ(file.open("host:/shrinks.bin", kqFile::kModeRead), kSuccess);
    makeFile("shrinks.bin", std::string(100, 'y'));
    // Set directly, past the checks of seek. 5000 lies inside the 20000 bytes seen at open but
    // beyond the 100 bytes there now.
    file._offset = 5000; // where the old size said the bytes were
    char out[64];
    EXPECT_EQ(file.read(out, 10), 0);
    file._offset = 50;
    // 100 - 50 leaves 50 bytes of the 64 asked for; a short count is the normal result, not an
    // error.
    EXPECT_EQ(file.read(out, 64), 50);
    EXPECT_EQ(out[0], 'y');
}

TEST_F(FileTest, GetsStopsAtNewlineAnd0xFF)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\xffcd" would
    // be one escape, not 0xFF followed by "cd".
    makeFile("t.txt", std::string("line one\nab\xff"
                                  "cd"));
    kqFile file;
    ASSERT_EQ(file.open("host:/t.txt", kqFile::kModeReadText), kSuccess);
    char line[64];
    EXPECT_EQ(file.gets(line, sizeof line), 9);
    EXPECT_STREQ(line, "line one\n");
    // The newline above is stored and counted, but 0xFF is neither. It is still consumed, since
    // the next call starts at 'c'.
    EXPECT_EQ(file.gets(line, sizeof line), 2);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(file.gets(line, 2), 1); // capacity - 1 bytes
    EXPECT_STREQ(line, "c");
}

TEST_F(FileTest, PrintfPutsAndScanfRoundTrip)
{
    kqFile out;
    ASSERT_EQ(out.open("host:/f.txt", kqFile::kModeWriteText), kSuccess);
    // "12 abc 3.5" is 10 characters and the newline makes 11.
    EXPECT_EQ(out.printf("%d %s %.1f\n", 12, "abc", 3.5), 11);
    std::string longText(6000, 'q');
    EXPECT_EQ(out.printf("%s", longText.c_str()), 6000); // longer than any fixed buffer, written whole
    // puts adds no newline of its own; the total of 11 + 6000 + 1 bytes below depends on that.
    EXPECT_EQ(out.puts("!"), 1);
    ASSERT_EQ(out.close(), kSuccess);
    std::string written = readWholeFile(writeFolder() + "/f.txt");
    EXPECT_EQ(written.size(), 11u + 6000u + 1u);

    kqFile in;
    ASSERT_EQ(in.open("host:/f.txt", kqFile::kModeReadText), kSuccess);
    int number = 0;
    char word[16] = {};
    float value = 0;
    // The width 15 leaves room for the terminator in the 16 bytes of word.
    EXPECT_EQ(in.scanf("%d %15s %f", &number, word, &value), 3);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(word, "abc");
    EXPECT_FLOAT_EQ(value, 3.5f);
    // The number ends at the newline, which is not consumed: "12 abc 3.5" is 10 bytes. The leading
    // space of the next format then skips it.
    EXPECT_EQ(in.tell(), 10);
    char set[8] = {};
    EXPECT_EQ(in.scanf(" %7[q]", set), 1);
    EXPECT_STREQ(set, "qqqqqqq");
}

// The letters of every C conversion: each piece of the format takes one argument.
TEST_F(FileTest, ScanfTakesEveryConversionLetterApart)
{
    // kind: 'u' unsigned int, 'l' unsigned long, 'd' double.
    struct
    {
        const char* format;
        const char* text;
        char kind;
        // Expected value in decimal, whatever the notation of the text: hex 1F is 31, octal 17 is
        // 15, and 0x1p3 is 1 * 2^3 = 8.
        double first;
    } table[] = {
        {"%X,%d", "1F,42", 'u', 31},      {"%lE;%d", "2.5E1;42", 'd', 25}, {"%lG|%d", "4|42", 'd', 4},
        {"%la/%d", "0x1p3/42", 'd', 8},   {"%lA/%d", "0X1P2/42", 'd', 4},  {"%lF %d", "1.5 42", 'd', 1.5},
        {"%lg %d", "0.25 42", 'd', 0.25}, {"%lx-%d", "ff-42", 'l', 255},   {"%o:%d", "17:42", 'u', 15},
    };
    int index = 0;
    for (auto& row : table)
    {
        std::string name = "scan" + std::to_string(index++) + ".txt";
        makeFile(name.c_str(), row.text);
        kqFile in;
        ASSERT_EQ(in.open(("host:/" + name).c_str(), kqFile::kModeReadText), kSuccess);
        int second = 0;
        unsigned int small = 0;
        unsigned long whole = 0;
        double real = 0;
        // scanf writes through the pointer with the width the conversion names, so the target must
        // have exactly that type.
        void* first = row.kind == 'u'   ? static_cast<void*>(&small)
                      : row.kind == 'l' ? static_cast<void*>(&whole)
                                        : static_cast<void*>(&real);
        // The %d after the separator checks that the first conversion stopped in the right place.
        // A letter not recognised would give a lower count and leave second at 0.
        EXPECT_EQ(in.scanf(row.format, first, &second), 2) << row.format;
        double got = row.kind == 'u' ? double(small) : row.kind == 'l' ? double(whole) : real;
        EXPECT_DOUBLE_EQ(got, row.first) << row.format;
        EXPECT_EQ(second, 42) << row.format;
        EXPECT_EQ(in.tell(), int64_t(std::strlen(row.text))) << row.format;
    }
}

TEST_F(FileTest, ScanfStopsAtAMalformedConversion)
{
    makeFile("m.txt", "5 6");
    kqFile in;
    ASSERT_EQ(in.open("host:/m.txt", kqFile::kModeReadText), kSuccess);
    // Both start at 0, and the text does hold a 6 for b, so b staying 0 shows that the last %d was
    // not tried.
    int a = 0, b = 0;
    // "%y" is no conversion: the call ends there, nothing after it is read.
    EXPECT_EQ(in.scanf("%d %y %d", &a, &b), 1);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
}

// A file of the application folder opened to read and write starts from its bytes: the
// write tree takes a copy, which reads and appends then work on.
TEST_F(FileTest, ReadWriteOfAnApplicationFileKeepsItsBytes)
{
    makeFile("orig.txt", "hello");
    kqFile file;
    ASSERT_EQ(file.open("host:/orig.txt", kqFile::kModeReadWrite), kSuccess);
    EXPECT_EQ(file.getSize(), 5);
    char text[8] = {};
    EXPECT_EQ(file.read(text, 5), 5);
    EXPECT_STREQ(text, "hello");
    // The reads left the position at 5 already; the explicit seek makes the append independent of
    // that. 5 + 6 gives the 11 bytes found on reopening.
    ASSERT_EQ(file.seek(0, kqFile::kSeekEnd), kSuccess);
    EXPECT_EQ(file.write(" world", 6), 6);
    ASSERT_EQ(file.close(), kSuccess);
    EXPECT_EQ(readWholeFile(writeFolder() + "/orig.txt"), "hello world");
    EXPECT_EQ(readWholeFile(appFolder() + "/orig.txt"), "hello");

    // The copy in the write tree is the file from now on.
    ASSERT_EQ(file.open("host:/orig.txt", kqFile::kModeReadWrite), kSuccess);
    EXPECT_EQ(file.getSize(), 11);
    EXPECT_EQ(file.close(), kSuccess);

    kqFile missing;
    // This mode does not create files: with no copy in either folder there is nothing to start
    // from.
    EXPECT_EQ(missing.open("host:/none.txt", kqFile::kModeReadWrite), kFailure);
}

// Counts directory entries, including "." and ".." and the descriptor opendir itself holds. The
// number is therefore too high by a constant, and only the difference between two calls has a
// meaning.
int openDescriptorCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd"))
    {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

TEST_F(FileTest, OpeningAnOpenFileClosesItsDescriptorFirst)
{
    makeFile("one.bin", "1");
    makeFile("two.bin", "22");
    int before = openDescriptorCount();
    {
        kqFile file;
        ASSERT_EQ(file.open("host:/one.bin", kqFile::kModeRead), kSuccess);
        // No close in between: open itself must give up the first descriptor, or the count at the
        // end would be higher than before.
        ASSERT_EQ(file.open("host:/two.bin", kqFile::kModeRead), kSuccess);
        EXPECT_EQ(file.getSize(), 2);
        EXPECT_EQ(file.close(), kSuccess);
    }
    {
        kqBufferedFile file;
        ASSERT_EQ(file.open("host:/one.bin", kqFile::kModeRead), kSuccess);
        ASSERT_EQ(file.open("host:/two.bin", kqFile::kModeRead), kSuccess);
        char bytes[2] = {};
        // one.bin has a single byte, so two bytes can only come from the second file.
        EXPECT_EQ(file.read(bytes, 2), 2);
        EXPECT_EQ(bytes[1], '2');
        EXPECT_EQ(file.close(), kSuccess);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST_F(FileTest, FolderPaths)
{
    // A folder with no path still puts the separator in front of the name.
    kqFolder none;
    kqStackStringBuf<256> rooted;
    none.getPathOf("name", rooted);
    EXPECT_STREQ(rooted.c_str(), "/name");

    kqFolder folder("host:/a");
    kqStackStringBuf<256> path;
    folder.getPathOf("b.bin", path);
    EXPECT_STREQ(path.c_str(), "host:/a/b.bin");
    // The trailing slash is not doubled when the next name is joined on.
    folder.enterFolder("c/");
    folder.getPathOf("d", path);
    EXPECT_STREQ(path.c_str(), "host:/a/c/d");
}

} // namespace
