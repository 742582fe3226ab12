// Golden tests of kq dump and kq convert over the files in tests/golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;

namespace
{

using Test::Outcome;
using Test::readFile;

Outcome invoke(const std::vector<std::string>& args)
{
    return Test::invokeKq(args);
}

// The golden inputs copied into a folder of the test's own (convert writes beside them).
class KqObjectFiles : public ::testing::Test
{
protected:
    // Runs before each test, so a test may overwrite or delete its inputs without touching the
    // golden files or another test's copies.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array. The name it makes is unique, so runs side by side do not collide.
        char pattern[] = "/tmp/kq_golden_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        for (const char* name : {"main.kqx", "dep.kqx", "broken.kqx", "wrongroot.kqx"})
        {
            // The stream lives for one turn of the loop: its destructor flushes and closes the
            // copy before a test can open it. Binary mode keeps the bytes exact for the
            // comparisons with the golden files.
            std::ofstream out(_dir + "/" + name, std::ios::binary);
            out << readFile(golden(name));
        }
    }
    // Takes away whatever the test added as well, such as subfolders and listings. rm removes a
    // symbolic link itself and does not follow it. The quotes keep the path one word for the
    // shell.
    void TearDown() override { std::system(("rm -rf '" + _dir + "'").c_str()); }
    // golden() names the stored original and at() the test's copy. Tests write through at() or
    // _dir, never through golden(), or one test's output would become the next one's expectation.
    static std::string golden(const char* name) { return std::string(KQ_GOLDEN_DIR) + "/" + name; }
    std::string at(const char* name) const { return _dir + "/" + name; }
    std::string _dir;
};

} // namespace

TEST_F(KqObjectFiles, DumpPrintsObjectsFieldsAndDependencies)
{
    Outcome o = invoke({"dump", at("main.kqx")});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    // The whole text is compared, so any change to the layout needs a new golden file. _dir has a
    // random name, so the match also shows that no part of that path is printed here.
    EXPECT_EQ(o.out, readFile(golden("main.dump.txt")));
    // main.kqx depends on dep.kqx, which SetUp copies beside it. A dependency that is not found is
    // named on the error output, so an empty one shows that it was read too.
    EXPECT_EQ(o.err, "");
}

TEST_F(KqObjectFiles, ConvertWritesTheSameObjectsAgain)
{
    Outcome o = invoke({"convert", at("main.kqx"), at("out.kqx")});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    EXPECT_EQ(readFile(at("out.kqx")), readFile(golden("main.converted.kqx")));
    // The converted file holds the same objects: its dump differs only in the directory name.
    Outcome again = invoke({"dump", at("out.kqx")});
    EXPECT_EQ(again.code, kExitOk) << again.err;
    std::string expected = readFile(golden("main.dump.txt"));
    // Both texts are cut at their first newline, which drops the line holding the directory name:
    // "x\nrest" is compared as "\nrest". If either had no newline, substr would throw and the test
    // would fail.
    EXPECT_EQ(again.out.substr(again.out.find('\n')), expected.substr(expected.find('\n')));
}

TEST_F(KqObjectFiles, FailuresAreOneLineAndExitCodes)
{
    const struct
    {
        std::vector<std::string> args;
        int code;
        // A part of the expected error text, not the whole of it. It also labels the row in a
        // failure report.
        const char* mentions;
    } rows[] = {
        {{"dump", at("broken.kqx")}, kExitFailure, "broken.kqx: not readable XML"},
        {{"dump", at("wrongroot.kqx")}, kExitFailure, "wrongroot.kqx: the first node is not a kqx element"},
        {{"dump", at("missing.kqx")}, kExitFailure, "missing.kqx: cannot be opened"},
        {{"dump"}, kExitUsage, "missing FILE"},
        {{"dump", "a", "b"}, kExitUsage, "unexpected argument"},
        {{"convert", at("main.kqx")}, kExitUsage, "expected IN and OUT"},
        {{"convert", at("main.kqx"), at("out.txt")}, kExitFailure, "no writer for this extension"},
        {{"convert", at("main.kqx"), "/nonexistent-folder/x.kqx"}, kExitFailure, "cannot be written"},
        {{"convert", at("broken.kqx"), at("out.kqx")}, kExitFailure, "not readable XML"},
    };
    // SetUp does not create missing.kqx, so its row meets the failure to open. The usage rows are
    // decided by their arguments: "a" and "b" need not exist.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.mentions);
        Outcome o = invoke(row.args);
        EXPECT_EQ(o.code, row.code);
        EXPECT_NE(o.err.find(row.mentions), std::string::npos) << o.err;
        // Usage errors are left out of the line count because they may print the usage text too,
        // as the KqOptions test expects.
        if (row.code == kExitFailure)
        {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
    }
}

namespace
{
// Replaces the file if it exists. The stream closes on return, so the text is complete on disk
// before the next invoke reads it.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}
} // namespace

TEST_F(KqObjectFiles, SkippedObjectsAreNamedAndConvertRefusesToLoseThem)
{
    // One object of a known class and one of an unknown class. The good one is needed: a file from
    // which no object can be read is a failure, not a success with warnings.
    writeText(at("lossy.kqx"), "<kqx>\n<object refname=\"kept\" type=\"kqInfo\" root=\"true\"/>\n"
                               "<object refname=\"lost\" type=\"kqNoSuchClass\" root=\"true\"/>\n</kqx>\n");
    Outcome dump = invoke({"dump", at("lossy.kqx")});
    // For dump a skipped object is a warning, not an error: the exit code stays kExitOk and the
    // messages go to the error output.
    EXPECT_EQ(dump.code, kExitOk) << dump.err;
    EXPECT_NE(dump.err.find("kq dump: "), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find("kqNoSuchClass"), std::string::npos) << dump.err;
    EXPECT_NE(dump.err.find("'lost'"), std::string::npos) << dump.err;

    // The same input is refused by convert, because writing OUT without 'lost' would drop data.
    // The message has to name both the object and the option that accepts the loss.
    Outcome refused = invoke({"convert", at("lossy.kqx"), at("out.kqx")});
    EXPECT_EQ(refused.code, kExitFailure);
    EXPECT_NE(refused.err.find("'lost'"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--allow-loss"), std::string::npos) << refused.err;
    // This has to come before the run with --allow-loss, which creates out.kqx. An empty file
    // would pass as well as an absent one.
    EXPECT_TRUE(readFile(at("out.kqx")).empty()) << "nothing written";

    Outcome allowed = invoke({"convert", "--allow-loss", at("lossy.kqx"), at("out.kqx")});
    EXPECT_EQ(allowed.code, kExitOk) << allowed.err;
    EXPECT_NE(allowed.err.find("'lost'"), std::string::npos) << "still named: " << allowed.err;
    EXPECT_NE(readFile(at("out.kqx")).find("kept"), std::string::npos);
}

// A file none of whose objects this tool can make (here the game's table, read without the
// game's classes) read nothing: dump and convert (even with --allow-loss) exit 1 saying so.
TEST_F(KqObjectFiles, AFileWhoseEveryObjectIsSkippedIsAFailure)
{
    // Two unreadable objects, which is where the "2 warnings above" in the expected messages comes
    // from: one warning for each.
    writeText(at("lost.kqx"), "<kqx>\n<object refname=\"a\" type=\"kqNoSuchClass\" root=\"true\"/>\n"
                              "<object refname=\"b\" type=\"kqNoSuchClass\" root=\"true\"/>\n</kqx>\n");
    // The row for this file stops at "(", so the number of its warnings is left open and the table
    // can grow without changing the test.
    const std::string songs = std::string(KQ_CONTENT_DIR) + "/game/Kqx/Songlist.kqx";
    const struct
    {
        std::vector<std::string> args;
        std::string last; // the last line of the error output
    } rows[] = {
        {{"dump", at("lost.kqx")}, "kq dump: " + at("lost.kqx") + ": none of its objects could be read (2 warnings above)"},
        {{"convert", "--allow-loss", at("lost.kqx"), at("out.kqx")},
         "kq convert: " + at("lost.kqx") + ": none of its objects could be read (2 warnings above)"},
        {{"dump", songs}, "kq dump: " + songs + ": none of its objects could be read ("},
    };
    for (const auto& row : rows)
    {
        Outcome o = invoke(row.args);
        EXPECT_EQ(o.code, kExitFailure) << row.args[1];
        EXPECT_TRUE(o.out.empty()) << o.out;
        // Cuts out the last line. The search starts before the final newline and so finds the one
        // that ends the line before: in "a\nbc\n" it starts at 3, finds 1, and substr(2) gives
        // "bc\n". With a single line rfind returns npos, and npos + 1 wraps to 0, which keeps the
        // whole text.
        std::string last = o.err.substr(o.err.rfind('\n', o.err.size() - 2) + 1);
        // rfind with position 0 can match at the start alone, so this tests for a prefix.
        EXPECT_EQ(last.rfind(row.last, 0), 0u) << o.err;
    }
    EXPECT_TRUE(readFile(at("out.kqx")).empty()) << "nothing written";
}

TEST_F(KqObjectFiles, FailedWriteLeavesTheInputAsItWas)
{
    std::string before = readFile(at("main.kqx"));
    // Files may grow to a few hundred bytes: the converted text (larger) cannot be written.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default a write past the limit kills the process with SIGXFSZ. With the signal ignored
    // the write fails with an error instead, which is the case to be tested.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowering the soft limit alone leaves the hard limit as it was, so the process may raise it
    // again afterwards without special rights.
    small.rlim_cur = 400;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Input and output are the same file, the worst case: a writer that emptied OUT first would
    // have destroyed the input by the time the write fails.
    Outcome o = invoke({"convert", at("main.kqx"), at("main.kqx")});
    // The limit is put back before the signal, so that no write can meet the small limit with the
    // killing action in force. Both come before the checks, which may write output of their own
    // and need the normal limit for the listing.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(o.code, kExitFailure);
    EXPECT_NE(o.err.find("cannot be written"), std::string::npos) << o.err;
    EXPECT_EQ(readFile(at("main.kqx")), before);
    // No temporary file is left beside it.
    std::system(("ls -A '" + _dir + "' > '" + _dir + "/.listing'").c_str());
    // ls -A also shows names that begin with a dot. The shell creates .listing before ls runs, so
    // it lists itself, which does no harm: neither it nor "main.kqx" contains ".kq-" with the
    // hyphen.
    std::string files = readFile(at(".listing"));
    EXPECT_EQ(files.find(".kq-"), std::string::npos) << files;

    // A successful conversion over its own input replaces it whole.
    Outcome again = invoke({"convert", at("main.kqx"), at("main.kqx")});
    EXPECT_EQ(again.code, kExitOk) << again.err;
    // Equal to the golden text byte for byte, so nothing of the older contents is left behind the
    // new ones.
    EXPECT_EQ(readFile(at("main.kqx")), readFile(golden("main.converted.kqx")));
}

TEST_F(KqObjectFiles, ReadsExactlyTheFileGivenNotASiblingTmpFile)
{
    // Two folders side by side, each with a one.kqx. The files differ in the name of their object,
    // so the dump tells which of them was read.
    std::system(("mkdir -p '" + _dir + "/in' '" + _dir + "/tmp'").c_str());
    writeText(_dir + "/in/one.kqx", "<kqx><object refname=\"given\" type=\"kqInfo\" root=\"true\"/></kqx>");
    writeText(_dir + "/tmp/one.kqx", "<kqx><object refname=\"impostor\" type=\"kqInfo\" root=\"true\"/></kqx>");
    Outcome o = invoke({"dump", _dir + "/in/one.kqx"});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    EXPECT_NE(o.out.find("\"given\""), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("impostor"), std::string::npos) << o.out;
}

TEST_F(KqObjectFiles, ErrorLinesAreWholeWithTheirOwnReasons)
{
    // The folder has the right extension, so the refusal must come from what it is and not from
    // its name.
    std::system(("mkdir '" + _dir + "/folder.kqx'").c_str());
    // The link leads to a readable file, so a tool that followed it would succeed and the row
    // would fail.
    ASSERT_EQ(symlink(at("main.kqx").c_str(), at("link.kqx").c_str()), 0);
    // This name has 244 bytes, which fits the usual limit of 255 for one name, so the file can be
    // created. The one with 300 letters has 304 and cannot exist.
    std::string longName = std::string(240, 'A') + ".kqx";
    writeText(at(longName.c_str()), "<kqx");
    std::string tooLong = _dir + "/" + std::string(300, 'B') + ".kqx";
    // Holds the bytes 0x01 and ESC; printed raw, ESC followed by [2J would clear a terminal. No
    // such file is created, so the tool has to name it in an error.
    std::string control = _dir + "/a\x01\x1b[2Jb.kqx";
    const struct
    {
        std::string path;
        // Left empty for the long name, where either of two reasons is accepted further down.
        std::string reason;
    } rows[] = {
        {at("folder.kqx"), "is a folder, not a file"},
        {at("link.kqx"), "is a link, not a file (give the file it names)"},
        {tooLong, "the path is too long"},
        {at(longName.c_str()), ""},
        {control, "cannot be opened"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path.substr(0, 80));
        Outcome o = invoke({"dump", row.path});
        EXPECT_EQ(o.code, kExitFailure);
        ASSERT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.err.find('\x1b'), std::string::npos) << "control bytes escaped";
        EXPECT_EQ(o.err.find('\x01'), std::string::npos) << "control bytes escaped";
        // The whole line is compared where it can be built from the path. The control path is
        // printed escaped, so row.path would not match it; its exact line is checked after the
        // loop.
        if (!row.reason.empty() && row.path != control)
        {
            EXPECT_EQ(o.err, "kq dump: " + row.path + ": " + row.reason + "\n");
        }
    }
    // The long name is followed by a whole reason, never a cut one.
    Outcome cut = invoke({"dump", at(longName.c_str())});
    // std::min keeps the start within the text. If the message were shorter than the prefix,
    // substr would otherwise throw; this way tail is empty and the next check fails and shows the
    // message.
    std::string tail = cut.err.substr(std::min(cut.err.size(), ("kq dump: " + at(longName.c_str()) + ": ").size()));
    EXPECT_TRUE(tail == "not readable XML\n" || tail == "cannot be read\n") << cut.err;
    Outcome escaped = invoke({"dump", control});
    // The doubled backslashes stand for the printed characters \x01 and \x1b. Only the control
    // bytes are replaced: the "[2Jb" after them appears as it is.
    EXPECT_EQ(escaped.err, "kq dump: " + _dir + "/a\\x01\\x1b[2Jb.kqx: cannot be opened\n");
}

TEST(KqOptions, UnknownOptionsOfEveryCommandExitWithTheUsage)
{
    // The option stands second in each row, and the checks below rely on that through args[1].
    // "convert --bogus a.kqx" also lacks an output, yet the unknown option is what must be
    // reported.
    const std::vector<std::vector<std::string>> rows = {
        {"dump", "--bogus"},
        {"dump", "-x", "a.kqx"},
        {"convert", "--bogus", "a.kqx"},
        {"convert", "--bogus", "a.kqx", "b.kqx"},
        {"info", "--bogus"},
        {"classes", "--bogus"},
    };
    for (const auto& args : rows)
    {
        Outcome o = invoke(args);
        EXPECT_EQ(o.code, kExitUsage) << args[0] << " " << args[1];
        EXPECT_NE(o.err.find("unknown option '" + args[1] + "'"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("usage: kq"), std::string::npos) << o.err;
    }
}

TEST_F(KqObjectFiles, DumpShowsTheElementsOfListsAndTables)
{
    // "this.info" names the object in the same file, and the listitem without a ref gives the
    // (null) element. The last two containers carry no count attribute and must be read all the
    // same.
    std::string text = "<kqx>\n<object refname=\"info\" type=\"kqInfo\" root=\"true\"/>\n"
                       "<object refname=\"objs\" type=\"kqObjectList\" root=\"true\" count=\"2\">"
                       "<listitem ref=\"this.info\"/><listitem/></object>\n"
                       "<object refname=\"handles\" type=\"kqHandleList\" root=\"true\" count=\"1\">"
                       "<listitem ref=\"this.info\"/></object>\n"
                       "<object refname=\"table\" type=\"kqIntIntHashTable\" root=\"true\">"
                       "<dictitem key=\"4\" value=\"40\"/></object>\n"
                       "<object refname=\"many\" type=\"kqIntList\" root=\"true\">";
    // Twenty elements, more than the sixteen that dump prints, so the line must end with the
    // remainder: 20 - 16 = 4 more.
    for (int i = 1; i <= 20; ++i)
        text += "<listitem value=\"" + std::to_string(i) + "\"/>";
    writeText(at("lists.kqx"), text + "</object>\n</kqx>\n");
    Outcome o = invoke({"dump", at("lists.kqx")});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    // The first three texts span two lines, so the elements must stand directly under their own
    // object. The numbers follow the order in the file, with "info" as object 0.
    for (const char* line : {
             "object 1 \"objs\" kqObjectList\n  items = 2 elements: object 0 \"info\", (null)\n",
             "object 2 \"handles\" kqHandleList\n  items = 1 elements: lists.info\n",
             "object 3 \"table\" kqIntIntHashTable\n  items = 1 entries: 4 -> 40\n",
             "  items = 20 elements: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, ... (4 more)\n",
         })
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    EXPECT_EQ(o.out.find(" bytes"), std::string::npos) << "elements, not byte counts:\n" << o.out;

    // Handles survive a conversion: the tool starts the handle manager reading needs.
    Outcome c = invoke({"convert", at("lists.kqx"), at("again.kqx")});
    EXPECT_EQ(c.code, kExitOk) << c.err;
    std::string converted = readFile(at("again.kqx"));
    // The search for the reference starts here, so that one written in an earlier object is not
    // taken for the handle's. The handle keeps the name "lists" although the output is again.kqx.
    size_t handles = converted.find("type=\"kqHandleList\"");
    ASSERT_NE(handles, std::string::npos) << converted;
    EXPECT_NE(converted.find("<listitem ref=\"lists.info\"/>", handles), std::string::npos) << converted;
}

TEST_F(KqObjectFiles, DumpEscapesControlBytesFromTheFile)
{
    // The control characters are written as character references because an XML parser turns a
    // literal tab or newline in an attribute into a space.
    writeText(at("controls.kqx"), "<kqx><object refname=\"a&#9;b\" type=\"kqInfo\" root=\"true\">"
                                  "<var name=\"_name\" value=\"one&#10;two&#13;\"/></object></kqx>");
    Outcome o = invoke({"dump", at("controls.kqx")});
    EXPECT_EQ(o.code, kExitOk) << o.err;
    // The escape has two hex digits, so "\x09b" reads as a tab followed by the letter b.
    EXPECT_NE(o.out.find("object 0 \"a\\x09b\" kqInfo\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  _name = one\\x0atwo\\x0d\n"), std::string::npos) << o.out;
    // Tab and carriage return must not appear at all. Newline cannot be tested this way, since the
    // dump ends its own lines with it.
    EXPECT_EQ(o.out.find('\t'), std::string::npos);
    EXPECT_EQ(o.out.find('\r'), std::string::npos);
}

TEST_F(KqObjectFiles, AMissingDependencyIsNamedAndConvertRefusesToLoseIt)
{
    // gone.kqx is never created. The object "outside" refers into it, while "kept" can be read, so
    // part of the file survives.
    writeText(at("lone.kqx"), "<kqx><dependency name=\"gone\" path=\"gone.kqx\"/>"
                              "<object ref=\"gone.x\" refname=\"outside\" root=\"true\"/>"
                              "<object refname=\"kept\" type=\"kqInfo\" root=\"true\"/></kqx>");
    Outcome dump = invoke({"dump", at("lone.kqx")});
    EXPECT_NE(dump.err.find("gone"), std::string::npos) << dump.err;
    // Messages name files by their native path; the host:/ form must not reach the user.
    EXPECT_EQ(dump.err.find("host:/"), std::string::npos) << dump.err;

    Outcome refused = invoke({"convert", at("lone.kqx"), at("out.kqx")});
    EXPECT_EQ(refused.code, kExitFailure) << refused.err;
    EXPECT_NE(refused.err.find("--allow-loss"), std::string::npos) << refused.err;
    EXPECT_TRUE(readFile(at("out.kqx")).empty()) << "nothing written";

    Outcome allowed = invoke({"convert", "--allow-loss", at("lone.kqx"), at("out.kqx")});
    EXPECT_EQ(allowed.code, kExitOk) << allowed.err;
    EXPECT_NE(readFile(at("out.kqx")).find("kept"), std::string::npos);
}

TEST_F(KqObjectFiles, ADependencysWarningsNameItsNativePath)
{
    // The unknown class is in the dependency, and m2.kqx holds nothing but a reference to the good
    // object. The warning about kqNope therefore has to carry the path of d2.kqx.
    writeText(at("d2.kqx"), "<kqx><object refname=\"shared\" type=\"kqInfo\" root=\"true\"/>"
                            "<object refname=\"odd\" type=\"kqNope\" root=\"true\"/></kqx>");
    writeText(at("m2.kqx"), "<kqx><dependency name=\"d2\" path=\"d2.kqx\"/>"
                            "<object ref=\"d2.shared\" refname=\"outside\" root=\"true\"/></kqx>");
    Outcome dump = invoke({"dump", at("m2.kqx")});
    EXPECT_EQ(dump.code, kExitOk) << dump.err;
    EXPECT_NE(dump.err.find(at("d2.kqx") + ": no registered class kqNope"), std::string::npos) << dump.err;
    EXPECT_EQ(dump.err.find("host:/"), std::string::npos) << dump.err;
}

TEST_F(KqObjectFiles, AFullDiskIsAFailureNotAKill)
{
    // EXPECT_EXIT runs its block in a child process, so the lowered limit ends with the child and
    // needs no restoring. The child exits with 7 for the expected failure and 8 for another
    // result; death by a signal matches neither. _Exit leaves without running TearDown, which
    // would delete the folder still read below.
    std::string before = readFile(at("main.kqx"));
    // Without ignoring SIGXFSZ here: the tool must not die of the file size limit.
    EXPECT_EXIT(
        {
            struct rlimit small;
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 400;
            setrlimit(RLIMIT_FSIZE, &small);
            Outcome o = invoke({"convert", at("main.kqx"), at("main.kqx")});
            bool named = o.err.find("cannot be written") != std::string::npos;
            std::_Exit(o.code == kExitFailure && named ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(readFile(at("main.kqx")), before);
    std::system(("ls -A '" + _dir + "' > '" + _dir + "/.listing'").c_str());
    std::string files = readFile(at(".listing"));
    EXPECT_EQ(files.find(".kq-"), std::string::npos) << files;
}

TEST_F(KqObjectFiles, AnOutputThatCannotBeWrittenSaysWhy)
{
    std::system(("mkdir '" + _dir + "/folder.kqx'").c_str());
    std::string tooLong = _dir + "/" + std::string(300, 'B') + ".kqx";
    // The link leads to dep.kqx and not to the input, so a write that went through it would show
    // up in dep.kqx.
    ASSERT_EQ(symlink(at("dep.kqx").c_str(), at("link.kqx").c_str()), 0);
    const struct
    {
        std::string out;
        std::string reason;
    } rows[] = {
        {at("folder.kqx"), "is a folder, not a file"},
        {tooLong, "the path is too long"},
        {"/nonexistent-folder/x.kqx", "cannot be written: No such file or directory"},
        {at("link.kqx"), "is a link, not a file (give the file it names)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.reason);
        Outcome o = invoke({"convert", at("main.kqx"), row.out});
        EXPECT_EQ(o.code, kExitFailure);
        EXPECT_EQ(o.err, "kq convert: " + row.out + ": " + row.reason + "\n");
    }
    // The link still names its file, which is as it was.
    char target[4096] = "";
    // readlink returns -1 for a path that is not a link, so a positive length shows that the link
    // was not replaced by a file.
    EXPECT_GT(readlink(at("link.kqx").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(readFile(at("dep.kqx")), readFile(golden("dep.kqx")));
}

TEST(KqPaths, ARelativePathWithoutAWorkingFolderSaysSo)
{
    // The working folder belongs to the whole process, so it is remembered here and must be
    // restored for the tests that follow.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    char pattern[] = "/tmp/kq_gone_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Linux lets a process remove the folder it stands in. After that getcwd fails, and a relative
    // path can no longer be made absolute.
    ASSERT_EQ(chdir(pattern), 0);
    ASSERT_EQ(rmdir(pattern), 0);
    Outcome dump = invoke({"dump", "main.kqx"});
    Outcome info = invoke({"info", "--config", "x.xml"});
    // Both commands run before the return and the checks come after it, so a failed expectation
    // cannot leave the process in the removed folder.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(dump.code, kExitFailure);
    EXPECT_EQ(dump.err, "kq dump: main.kqx: the working folder cannot be read\n");
    EXPECT_EQ(info.code, kExitFailure);
    EXPECT_EQ(info.err, "kq info: x.xml: the working folder cannot be read\n");
}

TEST_F(KqObjectFiles, ADependencyOutOfTheOutputsReachIsLoss)
{
    // A file names its dependencies on its own device only: written into another folder it
    // could not name dep.kqx, so the converted file would lose it and what it reaches.
    std::system(("mkdir '" + _dir + "/sub'").c_str());
    Outcome refused = invoke({"convert", at("main.kqx"), at("sub/out.kqx")});
    EXPECT_EQ(refused.code, kExitFailure) << refused.err;
    EXPECT_NE(refused.err.find("dependency 'dep'"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--allow-loss"), std::string::npos) << refused.err;
    EXPECT_TRUE(readFile(at("sub/out.kqx")).empty()) << "nothing written";
    Outcome allowed = invoke({"convert", "--allow-loss", at("main.kqx"), at("sub/out.kqx")});
    EXPECT_EQ(allowed.code, kExitOk) << allowed.err;
}

TEST_F(KqObjectFiles, FilesMayNameTheClassesOfEveryLinkedLibrary)
{
    // A Math volume, and a Utils socket whose descriptor a file must not set.
    {
        // _min belongs to the class, _lost does not, and _socket does but may not be set from a
        // file. The inner scope closes the stream before dump reads the file.
        std::ofstream out(at("libs.kqx"), std::ios::binary);
        out << "<kqx>\n\t<object refname=\"box\" type=\"kqAABox\" root=\"true\">\n"
               "\t\t<var name=\"_min\" value=\"1 2 3\"/>\n\t\t<var name=\"_lost\" value=\"1\"/>\n\t</object>\n"
               "\t<object refname=\"socket\" type=\"kqSocket\" root=\"true\">\n"
               "\t\t<var name=\"_socket\" value=\"0\"/>\n\t</object>\n</kqx>\n";
    }
    Outcome dump = invoke({"dump", at("libs.kqx")});
    EXPECT_EQ(dump.code, kExitOk) << dump.err;
    EXPECT_NE(dump.out.find("kqAABox"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("kqSocket"), std::string::npos) << dump.out;
    // The search is for the field with its underscore and small s, so neither the class name
    // kqSocket nor the object name "socket" matches it.
    EXPECT_EQ(dump.out.find("_socket"), std::string::npos) << "a run-time field is never shown as read";
    EXPECT_NE(dump.err.find("_socket"), std::string::npos) << "the refused field is named";
    EXPECT_NE(dump.err.find("has no field _lost"), std::string::npos) << "so is a field the class lacks";
    Outcome convert = invoke({"convert", "--allow-loss", at("libs.kqx"), at("libs2.kqx")});
    EXPECT_EQ(convert.code, kExitOk) << convert.err;
    std::string written = readFile(at("libs2.kqx"));
    EXPECT_NE(written.find("kqAABox"), std::string::npos) << written;
    EXPECT_EQ(written.find("_socket"), std::string::npos) << written;
}

TEST_F(KqObjectFiles, AnObjectKeyedTableSurvivesConversion)
{
    {
        std::ofstream out(at("keys.kqx"), std::ios::binary);
        out << "<kqx><object refname=\"c\" type=\"kqInfo\" root=\"true\"/>"
               "<object refname=\"t\" type=\"kqObjectIntHashTable\" root=\"true\" count=\"1\">"
               "<dictitem key=\"this.c\" value=\"7\"/></object></kqx>\n";
    }
    Outcome first = invoke({"convert", at("keys.kqx"), at("keys2.kqx")});
    ASSERT_EQ(first.code, kExitOk) << first.err;
    // Converts the result of the first conversion, so the key has to survive being written by the
    // tool and then read back.
    Outcome second = invoke({"convert", at("keys2.kqx"), at("keys3.kqx")});
    ASSERT_EQ(second.code, kExitOk) << second.err;
    std::string text = readFile(at("keys3.kqx"));
    EXPECT_NE(text.find("<dictitem key=\"this.c\" value=\"7\"/>"), std::string::npos) << text;
    // Equal texts under different file names show that a second conversion changes nothing and
    // that the file's own name is not written into it.
    EXPECT_EQ(text, readFile(at("keys2.kqx")));
}
