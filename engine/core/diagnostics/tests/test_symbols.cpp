// Code addresses to names, call stacks, the map-file reader and the ELF32 reader with its
// dumps (golden text for both byte orders).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/diagnostics/kqCallStack.h"
#include "engine/core/diagnostics/kqElfFile.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
#include "engine/core/diagnostics/tests/support_diagnostics.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Test;

// Exported (the program links with its symbols visible), so the symbolizer names it.
__attribute__((noinline)) int diagnosticsKnownFunction(int x)
{
    return x * 3 + 1;
}

TEST(Symbols, AKnownFunctionsAddressResolvesToItsName)
{
    kqProgramSymbolContext* context = kqProgramSymbolContext::getInstance();
    ASSERT_NE(context, nullptr);
    char name[256];
    const uintptr_t address = reinterpret_cast<uintptr_t>(&diagnosticsKnownFunction);
    // Four bytes past the entry still lie inside the function, so the lookup must find the symbol
    // that covers an address, not only one that starts there. The name comes back demangled,
    // parameter list included, followed by the distance from the entry.
    ASSERT_EQ(context->getSymbolName(address + 4, name, int32_t(sizeof name)), kSuccess);
    EXPECT_STREQ(name, "diagnosticsKnownFunction(int) + 4");
    char tiny[8];
    // Eight bytes hold seven characters and the terminator, hence "diagnos". A cut name still
    // counts as success, so the result alone does not tell a caller that text was lost.
    ASSERT_EQ(context->getSymbolName(address, tiny, int32_t(sizeof tiny)), kSuccess);
    EXPECT_STREQ(tiny, "diagnos") << "cut to the buffer";
    EXPECT_EQ(context->getSymbolName(0x10, name, int32_t(sizeof name)), kFailure);
    EXPECT_EQ(context->getSymbolName(address, nullptr, 10), kFailure);
    int32_t line = 0;
    EXPECT_EQ(context->getSourceLocation(address, name, int32_t(sizeof name), &line), kFailure);

    std::string text = kqAddressToString(address);
    EXPECT_NE(text.find("\tdiagnosticsKnownFunction(int) + 0[???]"), std::string::npos) << text;
    // With no symbol the name and offset are left out and only the address, a tab and the unknown
    // location remain. functionAt relies on this form having no " + ".
    EXPECT_EQ(std::string(kqAddressToString(0x10)), "0x10\t[???]");
}

TEST(Symbols, APrintedCallStackNamesTheTestFunction)
{
    std::string text = kqCallStackToString(4, 0);
    // GoogleTest turns TEST(Symbols, X) into a class Symbols_X_Test whose body is TestBody, so
    // renaming this test means changing this string as well.
    EXPECT_NE(text.find("Symbols_APrintedCallStackNamesTheTestFunction_Test::TestBody()"), std::string::npos)
        << text;
    void* frames[4];
    EXPECT_GT(kqCaptureCallStack(frames, 4, 0), 0);
    EXPECT_EQ(kqCaptureCallStack(frames, 4, 1000), 0) << "more skipped than captured";
    EXPECT_EQ(std::string(kqCallStackToString(4, 1000)), "");
    // Counts near the top of the int range never overflow the frames wanted.
    EXPECT_EQ(kqCaptureCallStack(frames, 4, INT32_MAX), 0);
    // Only four slots stand behind frames, whatever the count says. Nothing is stored because the
    // skip count exceeds the depth of the stack; a small skip with this count could write past the
    // array.
    EXPECT_EQ(kqCaptureCallStack(frames, INT32_MAX, INT32_MAX), 0);
    EXPECT_EQ(std::string(kqCallStackToString(4, INT32_MAX)), "");
    EXPECT_EQ(kqBacktrace(nullptr, 4), 0);
}

namespace
{
// The symbol name of an address, without its offset.
std::string functionAt(const void* address)
{
    // A resolved line reads address, tab, name, " + ", offset. The last plus is searched for
    // because a demangled name may itself contain one, and an unresolved address gives an empty
    // string.
    std::string line = kqAddressToString(reinterpret_cast<uintptr_t>(address));
    size_t tab = line.find('\t'), plus = line.rfind(" + ");
    return tab == std::string::npos || plus == std::string::npos ? "" : line.substr(tab + 1, plus - tab - 1);
}
} // namespace

// Not inlined and not tail-called (the frames are used after the calls): its frame is the
// first of each capture, whatever the build's optimisation.
__attribute__((noinline)) std::string diagnosticsCapturingFunction(void** frames, int32_t* count,
                                                                   const void** own)
{
    *count = kqCaptureCallStack(frames, 2, 0);
    // Two frames from here give two lines, each ended by a newline. The backtrace name is appended
    // after them, so the test can find it behind the last newline.
    std::string text = kqCallStackToString(2, 0);
    *own = __builtin_return_address(0); // an address in this function's caller
    void* mine[1] = {};
    EXPECT_EQ(kqBacktrace(mine, 1), 1);
    text += functionAt(mine[0]);
    return text;
}

TEST(Symbols, EachCaptureStartsAtItsCallersFrame)
{
    // Without a context no address would resolve, functionAt would return empty strings, and the
    // comparisons of two names below would hold without proving anything.
    ASSERT_NE(kqProgramSymbolContext::getInstance(), nullptr);
    void* frames[2] = {};
    int32_t count = 0;
    const void* callerAddress = nullptr;
    std::string text = diagnosticsCapturingFunction(frames, &count, &callerAddress);
    ASSERT_EQ(count, 2);
    // One byte past the entry is inside the function, as a return address in a captured frame is.
    // functionAt drops the offset, so both give the same text.
    const std::string self = functionAt(reinterpret_cast<const char*>(&diagnosticsCapturingFunction) + 1);
    ASSERT_NE(self.find("diagnosticsCapturingFunction"), std::string::npos) << self;
    EXPECT_EQ(functionAt(frames[0]), self);
    EXPECT_EQ(functionAt(frames[1]), functionAt(callerAddress)) << "then the caller's caller";
    // Two lines (this function, then its caller) and the backtrace's first frame's name.
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find("\t" + self + " + "), std::string::npos) << text;
    // The second line starts one past the first newline and ends before the next. With a first
    // line of 10 characters and the next newline at 25, it starts at 11 and is 25 - 10 - 1 = 14
    // long.
    std::string second = text.substr(first.size() + 1, text.find('\n', first.size() + 1) - first.size() - 1);
    EXPECT_NE(second.find("\t" + functionAt(callerAddress) + " + "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), self) << "the backtrace starts at its caller too";
    void* here[1] = {};
    ASSERT_EQ(kqCaptureCallStack(here, 1, 0), 1);
    EXPECT_EQ(functionAt(here[0]), functionAt(callerAddress)) << "a capture here starts at this test";
    ASSERT_EQ(kqCaptureCallStack(here, 1, 1), 1);
    EXPECT_NE(functionAt(here[0]), functionAt(callerAddress)) << "skipping one passes over this test";
}

TEST(Symbols, TheTextBuffersAreEachThreads)
{
    const char* mine = kqAddressToString(0x10);
    std::string theirs;
    const char* theirBuffer = nullptr;
    std::thread other([&] {
        theirBuffer = kqAddressToString(0x20);
        // The text is copied while its thread still runs, because a per-thread buffer need not
        // outlive the thread. After the join only the pointer's value is used.
        theirs = theirBuffer;
    });
    other.join();
    // This thread's buffer still exists while the other is in use, so two equal pointers could
    // only mean one shared buffer.
    EXPECT_NE(mine, theirBuffer);
    EXPECT_STREQ(mine, "0x10\t[???]") << "another thread's text leaves this one alone";
    EXPECT_EQ(theirs, "0x20\t[???]");
}

TEST(Symbols, BacktraceLinesOfThisHost)
{
    struct Row
    {
        const char* line;
        bool named;
        const char* name;
        int32_t offset;
    };
    // A line counts as named only with a symbol before the plus, a readable hexadecimal offset
    // after it and a closing bracket. The last four rows each lack one of these; 0x1f in the first
    // row is offset 31.
    const Row rows[] = {
        {"./game(_Z4tickv+0x1f) [0x55d0c0de1234]", true, "_Z4tickv", 0x1f},
        {"/lib/libc.so.6(__libc_start_main+0x80) [0x7f00]", true, "__libc_start_main", 0x80},
        {"./game(+0x1234) [0x55d0c0de1234]", false, "", 0},
        {"[0x55d0c0de1234]", false, "", 0},
        {"./game(name+zz) [0x1]", false, "", 0},
        {"./game(name+0x1f", false, "", 0},
    };
    for (const Row& row : rows)
    {
        char name[64];
        int32_t offset = 0;
        EXPECT_EQ(kqParseBacktraceLine(row.line, name, int32_t(sizeof name), &offset), row.named) << row.line;
        if (row.named)
        {
            EXPECT_STREQ(name, row.name);
            EXPECT_EQ(offset, row.offset);
        }
    }
}

TEST(Symbols, MapFileEntriesAfterTheSectionStart)
{
    std::string path = fixtureInRam("symbols.map");
    kqUnsignedLongList* addresses = kqUnsignedLongList::instantiateFromPool(nullptr);
    kqUnsignedIntList* sizes = kqUnsignedIntList::instantiateFromPool(nullptr);
    kqStringRefList* names = kqStringRefList::instantiateFromPool(nullptr);
    // The three lists run in parallel: entry i of each belongs to the same symbol, which the loop
    // below depends on.
    ASSERT_EQ(kqReadMapFileSymbols(path.c_str(), addresses, names, sizes), kSuccess);
    std::string dump;
    for (int32_t i = 0; i < names->getCount(); ++i)
        dump += std::to_string((*addresses)[i]) + " " + std::to_string((*sizes)[i]) + " " +
                (*names)[i].c_str() + "\n";
    EXPECT_EQ(dump, goldenText("symbols.map.golden", dump));
    EXPECT_EQ(kqReadMapFileSymbols(path.c_str(), nullptr, nullptr, nullptr), kSuccess);
    EXPECT_EQ(kqReadMapFileSymbols("ram:/none.map", addresses, names, sizes), kFailure);
    // The line has the shape of an entry but no section start comes before it, so the read
    // succeeds and adds nothing.
    ASSERT_TRUE(writeWholeFile("ram:/plain.map", "0x1\t0x2\t[ 1] a\n"));
    // The list still holds the names of the first read. It is emptied so that the count below
    // speaks for this file alone.
    names->setCount(0);
    EXPECT_EQ(kqReadMapFileSymbols("ram:/plain.map", nullptr, names, nullptr), kSuccess);
    EXPECT_EQ(names->getCount(), 0) << "no section start, no symbols";
    addresses->release();
    sizes->release();
    names->release();
}

namespace
{

// Opens the fixture, captures its header, section and symbol dumps as one text, and appends each
// loaded symbol to names as address:size:name with a space after it.
std::string dumpElf(const char* fixture, std::string* names)
{
    kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
    std::string path = fixtureInRam(fixture);
    // The marker returned here matches no golden text, so a fixture that does not open fails the
    // comparison in the caller instead of passing with empty output.
    if (elf->open(path.c_str()) != kSuccess)
    {
        elf->release();
        return "<not opened>";
    }
    kqElfSymbolTable* table = kqElfSymbolTable::instantiateFromPool(nullptr);
    ::testing::internal::CaptureStdout();
    elf->dumpHeader();
    elf->dumpSectionHeaders();
    // The result is kept and checked only after the capture has ended; a failure message printed
    // in between would land in the captured text and be lost from the test's output.
    kqResult loaded = elf->loadSymbols(table);
    elf->dumpSymbols();
    std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(loaded, kSuccess);
    for (int32_t i = 0; i < table->_symbolList->getCount(); ++i)
        *names += std::to_string((*table->_addressList)[i]) + ":" + std::to_string((*table->_sizeList)[i]) + ":" +
                  (*table->_symbolList)[i] + " ";
    elf->close();
    elf->release();
    table->release(); // its name block goes with it
    return text;
}

} // namespace

TEST(ElfFile, BothByteOrdersDumpAsTheirGoldenText)
{
    for (const char* order : {"little", "big"})
    {
        SCOPED_TRACE(order);
        std::string names;
        std::string fixture = std::string("symbols-") + order + ".elf";
        // Both byte orders must give the same symbol string, while each has a golden dump of its
        // own. The first symbol, 4096:16:helper, lies at 0x1000 and is 16 bytes long.
        std::string text = dumpElf(fixture.c_str(), &names);
        EXPECT_EQ(text, goldenText((fixture + ".golden").c_str(), text));
        // Sorted, without the size-0 symbol, names from the table the symbols link to; a
        // name outside its table reads empty.
        EXPECT_EQ(names, "4096:16:helper 4112:8:main 4128:4: 8192:4:data ");
    }
}

TEST(ElfFile, MalformedFilesFailAndLeaveTheObjectCleared)
{
    const std::string good = fixtureBytes("symbols-little.elf");
    // An ELF32 header takes 52 bytes. The patches below write without a bounds check up to byte
    // 49, so a shorter fixture has to stop the test here.
    ASSERT_GT(good.size(), 52u);
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        std::string b = good;
        size_t i = at;
        for (uint8_t v : bytes)
            b[i++] = char(v);
        return b;
    };
    struct Row
    {
        const char* what;
        std::string bytes;
    };
    // Multi-byte patches are in little-endian order to match the fixture. {36, 0} at 46 makes a
    // section header 36 bytes instead of the 40 that ten words take, and {0xff, 0} at 48 claims
    // 255 headers, 10200 bytes at that size.
    const Row rows[] = {
        {"wrong magic", patched(1, {'X'})},
        {"no section headers (e_shoff 0)", patched(32, {0, 0, 0, 0})},
        {"section headers shorter than ten words", patched(46, {36, 0})},
        // Two headers of 41 bytes fit the file; the second would lie off its words' alignment.
        {"section headers of a size no multiple of four", patched(46, {41, 0, 2, 0})},
        {"section headers beyond the file", patched(48, {0xff, 0})},
        {"section table offset beyond the file", patched(32, {0, 0, 0, 0x7f})},
        {"cut header", good.substr(0, 30)},
        {"empty", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(writeWholeFile("ram:/bad.elf", row.bytes));
        kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
        EXPECT_EQ(elf->open("ram:/bad.elf"), kFailure);
        EXPECT_EQ(elf->_file, nullptr);
        EXPECT_EQ(elf->_sectionHeaders, nullptr);
        EXPECT_EQ(elf->_sectionHeaderCount, 0);
        elf->release();
    }
    kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
    EXPECT_EQ(elf->open("ram:/missing.elf"), kFailure);
    EXPECT_EQ(elf->open(nullptr), kFailure);
    // This object never opened a file, so the look-ups must cope with having no headers: null for
    // a header, -1 for a section.
    EXPECT_EQ(elf->getSectionHeader(0), nullptr);
    EXPECT_EQ(elf->findSection(2, 0), -1);
    elf->release();
}

TEST(ElfFile, SectionLookUpsAndAStringTableFoundBesideTheSymbols)
{
    std::string path = fixtureInRam("symbols-big.elf");
    kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
    ASSERT_EQ(elf->open(path.c_str()), kSuccess);
    EXPECT_EQ(elf->findSection(kqElfFile::kSectionStrings, 0), 2);
    // The second argument counts matches from zero and is not a section to start from: match 2 is
    // section 5, while 3 finds nothing, although section 5 lies beyond index 3.
    EXPECT_EQ(elf->findSection(kqElfFile::kSectionStrings, 2), 5);
    EXPECT_EQ(elf->findSection(kqElfFile::kSectionStrings, 3), -1);
    EXPECT_EQ(elf->getSectionHeader(6), nullptr);
    EXPECT_EQ(elf->getSectionHeader(-1), nullptr);
    // The fixture is big-endian, yet the field compares equal to a plain host number, so headers
    // have been converted by the time they are handed out.
    EXPECT_EQ(elf->getSectionHeader(1)->sh_addr, 0x1000u);
    // Without a usable link the neighbours serve: the one right after comes first.
    const_cast<kqElf32SectionHeader*>(elf->getSectionHeader(3))->sh_link = 0;
    kqElfSymbolTable* table = kqElfSymbolTable::instantiateFromPool(nullptr);
    ASSERT_EQ(elf->loadSymbols(table), kSuccess);
    ASSERT_EQ(table->_symbolList->getCount(), 4);
    EXPECT_STREQ((*table->_symbolList)[0], "_alpha") << "helper's offset in the table after the symbols";
    // A load without a table counts as a failed load and closes the file, so this check has to
    // come after those that need the file open.
    EXPECT_EQ(elf->loadSymbols(nullptr), kFailure);
    EXPECT_EQ(elf->_file, nullptr) << "a failed load closes the file";
    elf->release();
    table->release();
}

TEST(ElfFile, MutatedFixturesFailCleanlyOrLoad)
{
    // Every byte and every word of both fixtures changed in turn, and every cut: each file
    // opens, dumps and loads within its blocks (the sanitizer builds watch), or fails and
    // leaves the object cleared.
    auto attempt = [](const std::string& bytes) {
        ASSERT_TRUE(writeWholeFile("ram:/mutated.elf", bytes));
        kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
        kqElfSymbolTable* table = kqElfSymbolTable::instantiateFromPool(nullptr);
        ::testing::internal::CaptureStdout();
        if (elf->open("ram:/mutated.elf") == kSuccess)
        {
            elf->dumpHeader();
            elf->dumpSectionHeaders();
            if (elf->loadSymbols(table) == kSuccess)
            {
                elf->dumpSymbols();
                // A name comes from inside the file, so one as long as the file itself would show
                // that reading ran past its string table.
                for (int32_t i = 0; i < table->_symbolList->getCount(); ++i)
                    EXPECT_LT(strlen((*table->_symbolList)[i]), bytes.size());
            }
        }
        else
        {
            EXPECT_EQ(elf->_file, nullptr);
            EXPECT_EQ(elf->_sectionHeaders, nullptr);
        }
        ::testing::internal::GetCapturedStdout();
        // The file goes before the table on purpose of order: symbols handed to the table must not
        // depend on the file object when the table is torn down.
        elf->release();
        table->release();
    };
    for (const char* fixture : {"symbols-little.elf", "symbols-big.elf"})
    {
        SCOPED_TRACE(fixture);
        const std::string good = fixtureBytes(fixture);
        for (size_t at = 0; at < good.size(); ++at)
            for (int v : {0x00, 0xFF, 0x80, 0x29, -1})
            {
                std::string b = good;
                // -1 flips the lowest bit, turning 1 into 0 or 2 into 3, for a value only just
                // wrong; the others replace the byte outright.
                b[at] = v < 0 ? char(b[at] ^ 1) : char(v);
                attempt(b);
            }
        // Steps of two reach word fields as well as pairs of neighbouring halfwords. On a
        // little-endian host 0x01000000 is stored as 00 00 00 01, which a big-endian file reads as
        // 1.
        for (size_t at = 0; at + 4 <= good.size(); at += 2)
            for (uint32_t w : {0u, 0xFFFFFFFFu, 0x80000000u, uint32_t(good.size()), 0x01000000u})
            {
                std::string b = good;
                memcpy(&b[at], &w, 4);
                attempt(b);
            }
        for (size_t cut = 0; cut < good.size(); cut += 7)
            attempt(good.substr(0, cut));
        // Section header sizes and counts together, in the fixture's byte order.
        const bool big = good[5] == 2;
        for (int size = 40; size <= 48; ++size)
            for (int count = 1; count <= 6; ++count)
            {
                std::string b = good;
                // Both fields are halfwords, high byte first in the big-endian fixture. A size of
                // 41 is 00 29 there and 29 00 in the other.
                b[46] = char(big ? 0 : size);
                b[47] = char(big ? size : 0);
                b[48] = char(big ? 0 : count);
                b[49] = char(big ? count : 0);
                attempt(b);
            }
    }
}

TEST(ElfFile, TheFilesDumpOutlivesTheTableThatTookTheNames)
{
    // The name block passes to the table; the file's dump must not read it once the table
    // has gone, nor after a second load into another table.
    std::string path = fixtureInRam("symbols-little.elf");
    kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
    ASSERT_EQ(elf->open(path.c_str()), kSuccess);
    for (int load = 0; load < 2; ++load)
    {
        kqElfSymbolTable* table = kqElfSymbolTable::instantiateFromPool(nullptr);
        ASSERT_EQ(elf->loadSymbols(table), kSuccess);
        // The table goes before the dump, so a name still read through it would touch freed
        // memory. The second round repeats this when the file object has already handed names over
        // once.
        table->release();
        ::testing::internal::CaptureStdout();
        elf->dumpSymbols();
        std::string text = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(text.find("st_name:\t     0x6 \"helper\""), std::string::npos) << text;
    }
    elf->release();
}
