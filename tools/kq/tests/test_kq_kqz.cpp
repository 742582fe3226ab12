// kq convert to and from .kqz and kq dump --layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;

namespace
{

using KqKqz = Vyx::Tools::Test::ListsFolder;

} // namespace

TEST_F(KqKqz, ConvertToAndFromKqzKeepsTheObjects)
{
    Vyx::Tools::Test::Outcome to = Vyx::Tools::Test::invokeKq({"convert", at("lists.kqx"), at("lists.kqz")});
    ASSERT_EQ(to.code, kExitOk) << to.err;
    Vyx::Tools::Test::Outcome back = Vyx::Tools::Test::invokeKq({"convert", at("lists.kqz"), at("back.kqx")});
    ASSERT_EQ(back.code, kExitOk) << back.err;
    Vyx::Tools::Test::Outcome original = Vyx::Tools::Test::invokeKq({"dump", at("lists.kqx")});
    Vyx::Tools::Test::Outcome again = Vyx::Tools::Test::invokeKq({"dump", at("back.kqx")});
    // Compares dumps of the objects and not the .kqx files themselves, so differences in how the
    // text is written do not matter.
    EXPECT_EQ(body(again.out), body(original.out));
}

TEST_F(KqKqz, LayoutShowsTheChunksInWriterOrder)
{
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"convert", at("lists.kqx"), at("lists.kqz")}).code, kExitOk);
    Vyx::Tools::Test::Outcome o = Vyx::Tools::Test::invokeKq({"dump", "--layout", at("lists.kqz")});
    ASSERT_EQ(o.code, kExitOk) << o.err;
    std::vector<std::string> order;
    // Finds each "chunk ", skips the word after it and takes the text up to the colon: "chunk N
    // strings:" gives "strings". In this loop at is a position in the output and hides the
    // fixture's at().
    for (size_t at = o.out.find("chunk "); at != std::string::npos; at = o.out.find("chunk ", at + 1))
    {
        size_t name = o.out.find(' ', at + 6) + 1;
        order.push_back(o.out.substr(name, o.out.find(':', name) - name));
    }
    // Comparing the whole list fails on a missing or extra chunk as well as on a changed order.
    EXPECT_EQ(order, (std::vector<std::string>{"strings", "meta", "metaSizes", "resolve_vtables", "resolve_strings",
                                               "resolve_offsets", "kqz_root", "kqz_names"}))
        << o.out;
    // Pointer width 8 ties this check to a 64-bit build.
    EXPECT_NE(o.out.find("platform 4, pointer width 8"), std::string::npos) << o.out;
}

TEST_F(KqKqz, ALayoutOfAnotherFileIsOneLineNamingIt)
{
    // Text, binary object files, a .kqz of the other byte order, nothing at all.
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"convert", at("lists.kqx"), at("lists.kqb")}).code, kExitOk);
    const std::string other = "kqz of the other order";
    // Only the four leading bytes mark this as a .kqz file; the rest is plain text. The answer
    // expected below must therefore come from the start of the file, before anything further is
    // read.
    std::ofstream(at("swapped.kqz"), std::ios::binary) << std::string("\x4B\x51\x5A\x01", 4) << other;
    // Opening and closing the stream is enough to create the file with no bytes in it.
    std::ofstream(at("empty.kqz"), std::ios::binary);
    const std::string notKqz = "not a .kqz file (--layout shows platform object files only)";
    struct Case
    {
        std::string file, why;
    } cases[] = {
        {"lists.kqx", notKqz},
        {"lists.kqb", notKqz},
        {"empty.kqz", notKqz},
        {"swapped.kqz", "a .kqz file of the other byte order, not this host's"},
    };
    for (const Case& c : cases)
    {
        Vyx::Tools::Test::Outcome o = Vyx::Tools::Test::invokeKq({"dump", "--layout", at(c.file.c_str())});
        EXPECT_EQ(o.code, kExitFailure) << c.file;
        // The whole error text is compared, so the path must appear as given and nothing may
        // follow the reason.
        EXPECT_EQ(o.err, "kq dump: " + at(c.file.c_str()) + ": " + c.why + "\n");
        EXPECT_EQ(o.out, "") << c.file;
    }
}

TEST_F(KqKqz, ALayoutOfACutFileSaysWhatIsMissing)
{
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"convert", at("lists.kqx"), at("lists.kqz")}).code, kExitOk);
    std::ifstream in(at("lists.kqz"), std::ios::binary);
    // The extra parentheses round the first iterator keep this from being read as the declaration
    // of a function.
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    struct Case
    {
        size_t keep;
        const char* why;
    } cases[] = {
        {whole.size() - 4, "section 0 lies outside the file"},
        {2048 + 40, "the header block lies outside the file"},
        {100, "not a platform object file of this byte order"},
    };
    for (const Case& c : cases)
    {
        // Opening the stream empties the file first, so a shorter cut leaves nothing of the longer
        // one before it.
        std::ofstream(at("cut.kqz"), std::ios::binary) << whole.substr(0, c.keep);
        Vyx::Tools::Test::Outcome o = Vyx::Tools::Test::invokeKq({"dump", "--layout", at("cut.kqz")});
        EXPECT_EQ(o.code, kExitFailure) << c.why;
        EXPECT_EQ(o.err, "kq dump: " + at("cut.kqz") + ": " + c.why + "\n");
        EXPECT_EQ(o.out.find(c.why), std::string::npos) << "the reason is the error line, not output";
    }
}

TEST_F(KqKqz, ADamagedFileIsOneErrorLine)
{
    ASSERT_EQ(Vyx::Tools::Test::invokeKq({"convert", at("lists.kqx"), at("lists.kqz")}).code, kExitOk);
    std::ifstream in(at("lists.kqz"), std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The same 4-byte cut as in the layout test, but here the file is loaded for its objects, and
    // loading reports it in other words than --layout does.
    std::ofstream(at("cut.kqz"), std::ios::binary) << whole.substr(0, whole.size() - 4);
    for (const char* command : {"dump", "convert"})
    {
        std::vector<std::string> args = {command, at("cut.kqz")};
        // convert also needs an output path, while dump takes the input alone.
        if (strcmp(command, "convert") == 0)
            args.push_back(at("back.kqx"));
        Vyx::Tools::Test::Outcome o = Vyx::Tools::Test::invokeKq(args);
        EXPECT_EQ(o.code, kExitFailure) << command;
        // Both commands must give the same reason, each under its own name.
        EXPECT_EQ(o.err, std::string("kq ") + command + ": " + at("cut.kqz") +
                             ": a section's size, alignment or place is damaged\n");
    }
}

TEST_F(KqKqz, ADependencyBesideTheOutputIsNamedSoTheKqzLoads)
{
    {
        std::ofstream(at("d3.kqx"), std::ios::binary)
            << "<kqx><object refname=\"shared\" type=\"kqInfo\" root=\"true\"/></kqx>";
        std::ofstream(at("m3.kqx"), std::ios::binary)
            << "<kqx><dependency name=\"d3\" path=\"d3.kqx\"/>"
               "<object refname=\"mine\" type=\"kqInfo\" root=\"true\"/></kqx>";
    }
    Vyx::Tools::Test::Outcome to = Vyx::Tools::Test::invokeKq({"convert", at("m3.kqx"), at("m3.kqz")});
    ASSERT_EQ(to.code, kExitOk) << to.err;
    std::string bytes = Vyx::Tools::Test::readFile(at("m3.kqz"));
    // Looks for the name d3 followed directly by the path d3.kqx, each with its null: 2 + 1 + 6 +
    // 1 = 10 bytes. The escape \0 works here because the next character is d; before a digit from
    // 0 to 7 it would be read as a longer octal escape.
    EXPECT_NE(bytes.find(std::string("d3\0d3.kqx\0", 10)), std::string::npos) << "named relative to the file";
    // No device prefix may be stored, since it would tie the file to the way this run named its
    // folders.
    EXPECT_EQ(bytes.find("cwd:"), std::string::npos);
    EXPECT_EQ(bytes.find("host:"), std::string::npos);
    Vyx::Tools::Test::Outcome dump = Vyx::Tools::Test::invokeKq({"dump", at("m3.kqz")});
    EXPECT_EQ(dump.code, kExitOk) << dump.err;
    EXPECT_NE(dump.out.find("mine"), std::string::npos) << dump.out;
    // Into another folder the file could not name it: refused unless loss is allowed.
    ASSERT_EQ(mkdir(at("other").c_str(), 0755), 0);
    Vyx::Tools::Test::Outcome away = Vyx::Tools::Test::invokeKq({"convert", at("m3.kqx"), at("other/m3.kqz")});
    EXPECT_EQ(away.code, kExitFailure);
    EXPECT_NE(away.err.find("dependency 'd3' is out of the output's reach"), std::string::npos) << away.err;
    // As with .kqb, a refused conversion must not leave a file.
    EXPECT_EQ(access(at("other/m3.kqz").c_str(), F_OK), -1);
}

TEST_F(KqKqz, ADependencyInASubfolderIsNamedRelativeToTheOutput)
{
    // Loaded through another device name than the output is named on: the folders below are
    // kept, so every format's file names it and loads.
    ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
    {
        std::ofstream(at("sub/d4.kqx"), std::ios::binary)
            << "<kqx><object refname=\"shared\" type=\"kqInfo\" root=\"true\"/></kqx>";
        std::ofstream(at("m4.kqx"), std::ios::binary)
            << "<kqx><dependency name=\"d4\" path=\"sub/d4.kqx\"/>"
               "<object refname=\"mine\" type=\"kqInfo\" root=\"true\"/></kqx>";
    }
    // The text output has its own base name because m4.kqx is the input and must survive for the
    // next conversion.
    for (const char* out : {"m4.kqz", "m4.kqb", "m4out.kqx"})
    {
        SCOPED_TRACE(out);
        Vyx::Tools::Test::Outcome to = Vyx::Tools::Test::invokeKq({"convert", at("m4.kqx"), at(out)});
        ASSERT_EQ(to.code, kExitOk) << to.err;
        std::string bytes = Vyx::Tools::Test::readFile(at(out));
        // The subfolder has to stay in the path: d4.kqx alone would not be found beside the
        // output.
        EXPECT_NE(bytes.find("sub/d4.kqx"), std::string::npos);
        EXPECT_EQ(bytes.find("cwd:"), std::string::npos);
        // Finding the path in the bytes shows only that it was stored; loading the file again
        // shows that it leads to the dependency.
        Vyx::Tools::Test::Outcome dump = Vyx::Tools::Test::invokeKq({"dump", at(out)});
        EXPECT_EQ(dump.code, kExitOk) << dump.err;
        EXPECT_NE(dump.out.find("mine"), std::string::npos) << dump.out;
    }
}
