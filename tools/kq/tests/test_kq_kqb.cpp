// kq convert to and from .kqb in either byte order, and kq dump of a .kqb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;
using Vyx::Tools::Test::invokeKq;
using Vyx::Tools::Test::Outcome;

namespace
{

using KqKqb = Vyx::Tools::Test::ListsFolder;

} // namespace

TEST_F(KqKqb, ConvertToAndFromKqbInBothByteOrdersKeepsTheText)
{
    // The text kq writes for the file (the input's comment is not an object and is not kept).
    ASSERT_EQ(invokeKq({"convert", at("lists.kqx"), at("first.kqx")}).code, kExitOk);
    // The reference for both passes is kq's own text, so the final comparison can be exact to the
    // byte.
    std::string original = Vyx::Tools::Test::readFile(at("first.kqx"));
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "native");
        Outcome to = big ? invokeKq({"convert", "--big-endian", at("lists.kqx"), at("lists.kqb")})
                         : invokeKq({"convert", at("lists.kqx"), at("lists.kqb")});
        ASSERT_EQ(to.code, kExitOk) << to.err;
        std::string bytes = Vyx::Tools::Test::readFile(at("lists.kqb"));
        // Stops the test here if the file is too short, because the next check indexes up to byte
        // 43.
        ASSERT_GE(bytes.size(), 48u);
        // Words are four bytes, so word 10 starts at byte 40. Its low byte is 0xDA, which comes
        // first in little-endian order (byte 40) and last in big-endian order (byte 43). The
        // native case therefore assumes a little-endian host.
        EXPECT_EQ(uint8_t(bytes[big ? 43 : 40]), 0xDA) << "header word 10 in the chosen byte order";
        Outcome dump = invokeKq({"dump", at("lists.kqb")});
        ASSERT_EQ(dump.code, kExitOk) << dump.err;
        // The .kqb is read without being told its byte order, and both orders must show the same
        // objects as the text file.
        EXPECT_EQ(body(dump.out), body(invokeKq({"dump", at("lists.kqx")}).out));
        Outcome back = invokeKq({"convert", at("lists.kqb"), at("back.kqx")});
        ASSERT_EQ(back.code, kExitOk) << back.err;
        EXPECT_EQ(Vyx::Tools::Test::readFile(at("back.kqx")), original);
    }
}

TEST_F(KqKqb, BigEndianIsForKqbOutputOnlyAndACorruptFileIsOneLine)
{
    // The flag does not fit a .kqx output, which counts as a mistake in the command line and not
    // as a failed conversion.
    Outcome wrong = invokeKq({"convert", "--big-endian", at("lists.kqx"), at("out.kqx")});
    EXPECT_EQ(wrong.code, kExitUsage);
    EXPECT_NE(wrong.err.find("--big-endian is for .kqb output only"), std::string::npos) << wrong.err;
    {
        std::ofstream out(at("bad.kqb"), std::ios::binary);
        // Makes 48 bytes, the least size accepted above, with the two marker bytes at offset 40
        // and zeros elsewhere. The enclosing block closes the stream before the file is dumped.
        out << std::string(40, '\0') << "\xDA\xFA" << std::string(6, '\0');
    }
    Outcome bad = invokeKq({"dump", at("bad.kqb")});
    EXPECT_EQ(bad.code, kExitFailure);
    EXPECT_NE(bad.err.find("bad.kqb"), std::string::npos) << bad.err;
}

TEST_F(KqKqb, ADependencyBesideTheOutputIsNamedSoTheKqbReadsBack)
{
    {
        std::ofstream(at("d2.kqx"), std::ios::binary) << "<kqx><object refname=\"shared\" type=\"kqInfo\" root=\"true\"/></kqx>";
        std::ofstream(at("m2.kqx"), std::ios::binary)
            << "<kqx><dependency name=\"d2\" path=\"d2.kqx\"/>"
               "<object refname=\"mine\" type=\"kqInfo\" root=\"true\"/></kqx>";
    }
    Outcome to = invokeKq({"convert", at("m2.kqx"), at("m2.kqb")});
    ASSERT_EQ(to.code, kExitOk) << to.err;
    // The length 7 takes in the closing null, which a plain literal would lose, so the match is a
    // stored name that ends right there.
    EXPECT_NE(Vyx::Tools::Test::readFile(at("m2.kqb")).find(std::string("d2.kqx\0", 7)), std::string::npos);
    // Dumping shows that the stored name can be followed from the .kqb file's own folder.
    Outcome dump = invokeKq({"dump", at("m2.kqb")});
    EXPECT_EQ(dump.code, kExitOk) << dump.err;
    EXPECT_NE(dump.out.find("dependency \"d2\""), std::string::npos) << dump.out;
    // Into another folder the file could not name it: refused unless loss is allowed.
    ASSERT_EQ(mkdir(at("other").c_str(), 0755), 0);
    // From inside other/ the dependency lies one folder up, where a path below the output cannot
    // reach it.
    Outcome away = invokeKq({"convert", at("m2.kqx"), at("other/m2.kqb")});
    EXPECT_EQ(away.code, kExitFailure);
    EXPECT_NE(away.err.find("dependency 'd2' is out of the output's reach"), std::string::npos) << away.err;
    // The refusal must come without leaving an output file behind.
    EXPECT_EQ(access(at("other/m2.kqb").c_str(), F_OK), -1);
}

TEST_F(KqKqb, AFileNamingAClassThisProgramLacksIsOneLineNamingItAndTheFile)
{
    ASSERT_EQ(invokeKq({"convert", at("lists.kqx"), at("lists.kqb")}).code, kExitOk);
    std::string bytes = Vyx::Tools::Test::readFile(at("lists.kqb"));
    // Twelve letters and the closing null, so a longer class name that merely starts the same way
    // is not matched.
    size_t name = bytes.find(std::string("kqObjectList\0", 13));
    ASSERT_NE(name, std::string::npos);
    // Replaces the final t, giving kqObjectLisX. The length stays the same, so every offset in the
    // file still holds and the class name is the only thing wrong.
    bytes[name + 11] = 'X';
    std::ofstream(at("odd.kqb"), std::ios::binary) << bytes;
    Outcome dump = invokeKq({"dump", at("odd.kqb")});
    EXPECT_EQ(dump.code, kExitFailure);
    EXPECT_NE(dump.err.find("class kqObjectLisX which does not exist"), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find(at("odd.kqb")), std::string::npos) << dump.err;
    // The message has to show the path as it was typed, without the device prefix used inside.
    EXPECT_EQ(dump.err.find("host:/"), std::string::npos) << dump.err;
    // The searches above already require some text, so a line break found only at the end means
    // exactly one line.
    EXPECT_EQ(dump.err.find('\n'), dump.err.size() - 1) << "one line";
}

TEST_F(KqKqb, ClassesTheKqbReaderRefusesAreNotWrittenAndListsOfAddressesReadBack)
{
    // A .kqx file may hold these; a .kqb file of them could not be read back.
    for (const char* cls : {"kqHandlePool", "kqStatisticPool", "kqPoolNamePairList", "kqMetaFunctionPairList"})
    {
        SCOPED_TRACE(cls);
        std::ofstream(at("refused.kqx"), std::ios::binary)
            << "<kqx><object refname=\"x\" type=\"" << cls << "\" root=\"true\"/></kqx>";
        Outcome to = invokeKq({"convert", at("refused.kqx"), at("refused.kqb")});
        EXPECT_EQ(to.code, kExitFailure);
        EXPECT_NE(to.err.find(std::string("an object of class ") + cls + " cannot be written"), std::string::npos)
            << to.err;
        // The name is the same in every round, so a file left by one class would also fail the
        // rounds after it.
        EXPECT_EQ(access(at("refused.kqb").c_str(), F_OK), -1) << "nothing is written";
    }
    for (const char* cls : {"kqRawRefList", "kqRawStringList", "kqThreadNotifyFunctionList"})
    {
        SCOPED_TRACE(cls);
        // Two elements are asked for without listing any, so the lists have a size but no values
        // given for them.
        std::ofstream(at("raw.kqx"), std::ios::binary)
            << "<kqx><object refname=\"x\" type=\"" << cls << "\" count=\"2\" root=\"true\"/></kqx>";
        Outcome to = invokeKq({"convert", at("raw.kqx"), at("raw.kqb")});
        ASSERT_EQ(to.code, kExitOk) << to.err;
        Outcome dump = invokeKq({"dump", at("raw.kqb")});
        ASSERT_EQ(dump.code, kExitOk) << dump.err;
        EXPECT_EQ(body(dump.out), body(invokeKq({"dump", at("raw.kqx")}).out));
    }
}
