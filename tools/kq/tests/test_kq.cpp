/*
 * Runs the kq tool inside the test process and checks its exit code, standard output and standard
 * error, for good calls and for mistakes. All tests but one go through invoke, which captures both
 * outputs in temporary files; the one for unwritable output calls runKq itself to hand it a
 * failing stream. The info tests write their configurations under /tmp with writeTemp and remove
 * them themselves. Because the runs share a process, whatever one leaves behind can reach the
 * next, and one test repeats info to catch that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;

namespace
{
using Test::Outcome;

// Plain C strings let the tables below be written as nested braces. They are copied before the
// run, so a c_str() passed in has to live only as long as the call. An empty list is allowed and
// runs "kq" alone.
Outcome invoke(std::vector<const char*> args)
{
    return Test::invokeKq(std::vector<std::string>(args.begin(), args.end()));
}
} // namespace

TEST(KqTool, ArgumentsTable)
{
    const struct
    {
        std::vector<const char*> args;
        int code;
    } rows[] = {
        {{}, kExitUsage},
        {{"nope"}, kExitUsage},
        {{"info", "extra"}, kExitUsage},
        {{"info", "--config"}, kExitUsage},
        {{"info", "--config", "a", "b"}, kExitUsage},
        {{"info"}, kExitOk},
        {{"--help"}, kExitOk},
    };
    for (const auto& row : rows)
    {
        Outcome r = invoke(row.args);
        // The first row has no arguments, so args[0] may be read only after the check for empty.
        EXPECT_EQ(r.code, row.code) << (row.args.empty() ? "(none)" : row.args[0]);
        if (row.code == kExitUsage)
        {
            EXPECT_NE(r.err.find("usage: kq"), std::string::npos);
        }
    }
}

// --help is an answer (standard output, exit 0); a mistake is its line and the usage of the
// command it was made in, nothing more.
TEST(KqTool, HelpIsAnAnswerAndAMistakeShowsItsCommandsUsage)
{
    Outcome help = invoke({"--help"});
    EXPECT_EQ(help.code, kExitOk);
    EXPECT_EQ(help.out.rfind("usage: kq <command> [options]\ncommands:\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const struct
    {
        std::vector<const char*> args;
        const char* usage;
    } commands[] = {{{"play", "--help"}, "usage: kq play FILE [--wav OUT]\n"},
                    {{"image", "a.png", "-h"}, "usage: kq image FILE [--dump] [OUT]\n"},
                    {{"dump", "--help"}, "usage: kq dump [--layout] FILE\n"}};
    for (const auto& c : commands)
    {
        Outcome r = invoke(c.args);
        EXPECT_EQ(r.code, kExitOk) << c.args[0];
        // Only the beginning is compared, so a command's help may go on after its usage line. The
        // mistakes further down are compared whole, because there any additional text is an error.
        EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const struct
    {
        std::vector<const char*> args;
        const char* err;
    } mistakes[] = {
        {{"play", "--loud", "a.wav"}, "kq play: unknown option '--loud'\nusage: kq play FILE [--wav OUT]\n"},
        {{"convert", "a.kqx"}, "kq convert: expected IN and OUT\n"
                               "usage: kq convert [--allow-loss] [--big-endian] IN OUT\n"},
        {{"image"}, "kq image: missing FILE\nusage: kq image FILE [--dump] [OUT]\n"},
        {{"dupm", "a.kqx"}, "kq: unknown command 'dupm'\nusage: kq <command> [options] ('kq --help' lists the "
                            "commands)\n"},
    };
    // The unknown command "dupm" gets the short general usage with a pointer to --help, as there
    // is no command whose own usage could be shown.
    for (const auto& m : mistakes)
    {
        Outcome r = invoke(m.args);
        EXPECT_EQ(r.code, kExitUsage) << m.args[0];
        EXPECT_EQ(r.err, m.err);
        EXPECT_EQ(r.out, "");
    }
}

// The README's tool section names every command and every option its usage line gives.
TEST(KqTool, TheReadmeNamesEveryCommandAndOption)
{
    const std::string readme = Vyx::Tools::Test::readFile(std::string(KQ_CONTENT_DIR) + "/../README.md");
    const size_t start = readme.find("## The `kq` tool");
    ASSERT_NE(start, std::string::npos);
    // The section ends before the next second-level heading; the search starts one character on,
    // past the section's own. If it is the last section, find gives npos and the length is still
    // larger than what remains, so substr runs to the end of the file.
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    Outcome help = invoke({"--help"});
    // 10 is the length of "commands:\n", so reading starts at the first command's line.
    std::istringstream lines(help.out.substr(help.out.find("commands:\n") + 10));
    int commands = 0;
    for (std::string line; std::getline(lines, line); ++commands)
    {
        // A command line is two spaces, the synopsis, at least two spaces and the summary. From "
        // info [--config FILE]  ..." this takes "info [--config FILE]", and the name is then its
        // first word, "info".
        const std::string synopsis = line.substr(2, line.find("  ", 2) - 2);
        const std::string name = synopsis.substr(0, synopsis.find(' '));
        EXPECT_NE(section.find("    kq " + name + " "), std::string::npos) << name;
        std::istringstream words(synopsis);
        for (std::string word; words >> word;)
        {
            const size_t at = word.find("--");
            if (at == std::string::npos)
                continue;
            // Cuts the option out of its brackets. "[--dump]" has the dashes at 1 and the bracket
            // at 7, which gives the six characters "--dump"; "[--config" has no end mark, so the
            // rest of the word is taken.
            const std::string option = word.substr(at, word.find_first_of("]|", at) - at);
            EXPECT_NE(section.find(option), std::string::npos) << name << " " << option;
        }
    }
    // If the help text changed its form and no line were read, the loop would pass without
    // checking anything; this count prevents that.
    EXPECT_GT(commands, 8);
}

TEST(KqTool, InfoPrintsBannerClassesPoolsDevicesAndNoLeaks)
{
    // Twice: the Core registers and unregisters fully each time.
    for (int round = 0; round < 2; ++round)
    {
        Outcome r = invoke({"info"});
        EXPECT_EQ(r.code, kExitOk);
        EXPECT_EQ(r.out.rfind("Quorin v6.2.0", 0), 0u) << r.out;
        for (const char* part :
             {"\nclasses: ", "\nmemory pools:\n", "] Static ", "] Default ", "\ndevices:\n",
              "  ram:", "\nsettings:\n", "Core/@errorReportLevel = kError", "\nleaks: none\n"})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
        // Looks for the leak wording anywhere in the output, in addition to the "leaks: none" line
        // expected above.
        EXPECT_EQ(r.out.find("still allocated"), std::string::npos);
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
}

namespace
{
// Writes text to a new file and returns its path, which the caller must remove. The stream made by
// fdopen takes over the descriptor, so fclose closes both.
std::string writeTemp(const char* text)
{
    char path[] = "/tmp/kq_info_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0)
    {
        FILE* f = fdopen(fd, "w");
        fputs(text, f);
        fclose(f);
    }
    return path;
}
} // namespace

TEST(KqTool, InfoWithConfigurationShowsItsDevicesAndSettings)
{
    std::string path =
        writeTemp("<quorin><Core notifyReportLevel=\"kWarning\" stringPoolStatisticsLevel=\"2\">"
                  "<VirtualDevices songs=\"host:/Songs\" scratch=\"ram:/scratch\"/></Core></quorin>");
    Outcome r = invoke({"info", "--config", path.c_str()});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    // The device list shows the folder with a slash added, "ram:/scratch/", while the settings
    // repeat the value as the file gives it, "ram:/scratch".
    for (const char* part :
         {"  songs:", "  scratch:   ram:/scratch/", "Core/VirtualDevices/@songs = host:/Songs",
          "Core/VirtualDevices/@scratch = ram:/scratch", "Core/@notifyReportLevel = kWarning",
          "Core/@stringPoolStatisticsLevel = 2", "leaks: none"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    remove(path.c_str());
}

TEST(KqTool, InfoWithBadConfigurationFailsWithOneLine)
{
    // One file stops in the middle of a tag and the other does not exist, so both a parse failure
    // and an open failure have to give the same one-line form.
    std::string broken = writeTemp("<quorin><Core");
    const std::string missing = "/nonexistent/kq_info.xml";
    for (const std::string& path : {broken, missing})
    {
        Outcome r = invoke({"info", "--config", path.c_str()});
        EXPECT_EQ(r.code, kExitFailure) << path;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.err.rfind("kq info: " + path + ": ", 0), 0u) << r.err;
        // Exactly one newline means that no usage text and no second message follows the reason.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    remove(broken.c_str());

    // Each with its own reason, never a bare "cannot be read".
    char folder[] = "/tmp/kq_info_dir_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The last name is 300 letters plus ".xml", more than the 255 bytes that common Linux file
    // systems allow for a single name.
    const struct
    {
        std::string path;
        const char* reason;
    } rows[] = {
        {folder, "is a folder, not a file"},
        {missing, "no such file"},
        {"/tmp/" + std::string(300, 'C') + ".xml", "the path is too long"},
    };
    for (const auto& row : rows)
    {
        Outcome r = invoke({"info", "--config", row.path.c_str()});
        EXPECT_EQ(r.code, kExitFailure);
        EXPECT_EQ(r.err, "kq info: " + row.path + ": " + row.reason + "\n");
    }
    rmdir(folder);
}

TEST(KqTool, InfoFailsWhenTheCoreCannotTakeTheConfiguration)
{
    // Well-formed, but larger than the Core reads a configuration: the probe alone passes it.
    std::string path = writeTemp("");
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("<quorin><Core notifyReportLevel=\"kWarning\"/><!--", f);
        // 65 pieces of 1 MiB make the file a little over 65 MiB. They lie inside an XML comment,
        // where a run of x is allowed, so the size is the only thing wrong with the document.
        std::string filler(1024 * 1024, 'x');
        for (int i = 0; i < 65; ++i)
            fputs(filler.c_str(), f);
        fputs("--></quorin>", f);
        fclose(f);
    }
    Outcome r = invoke({"info", "--config", path.c_str()});
    remove(path.c_str());
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
    EXPECT_EQ(r.err, "kq info: " + path + ": the configuration was not read\n");
}

TEST(KqTool, InfoFailsWhenAConfiguredDeviceIsNotServed)
{
    // The XML is well formed and only the device prefix is unknown, so the failure comes from
    // setting up the device and not from parsing.
    std::string path = writeTemp("<quorin><Core><VirtualDevices songs=\"nosuch:/x\"/></Core></quorin>");
    Outcome r = invoke({"info", "--config", path.c_str()});
    remove(path.c_str());
    EXPECT_EQ(r.code, kExitFailure);
    // The failure has to be found before the banner or any other part of the report is printed.
    EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kq info: " + path + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("nosuch:/x"), std::string::npos) << r.err;
}

TEST(KqTool, InfoNamesTheConfigurationAsGivenWithoutEnginePrefixes)
{
    std::string path = writeTemp("garbage <<<");
    Outcome r = invoke({"info", "--config", path.c_str()});
    remove(path.c_str());
    EXPECT_EQ(r.code, kExitFailure);
    // The message must carry the path as it was typed, without a device prefix or the engine's own
    // error label, and still say where in the file parsing failed.
    EXPECT_EQ(r.err.find("host:/"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ERROR: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST(KqTool, ConfigWithoutFileSaysSo)
{
    // In both lists --config is the last word, so its value is missing. The option itself is
    // known, and the message must not claim otherwise.
    for (std::vector<const char*> args : {std::vector<const char*>{"info", "--config"},
                                          std::vector<const char*>{"info", "x", "--config"}})
    {
        Outcome r = invoke(args);
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_EQ(r.err.find("unknown option '--config'"), std::string::npos) << r.err;
    }
    Outcome r = invoke({"info", "--config"});
    EXPECT_EQ(r.err.rfind("kq info: --config needs FILE\n", 0), 0u) << r.err;
}

TEST(KqTool, UsageSummariesLineUp)
{
    Outcome r = invoke({"--help"});
    EXPECT_EQ(r.code, kExitOk);
    size_t column = std::string::npos;
    size_t at = r.out.find("commands:\n");
    ASSERT_NE(at, std::string::npos);
    // Each step moves to the character after the next newline, so line is always the start of a
    // command's line.
    for (size_t line = at + 10; line < r.out.size(); line = r.out.find('\n', line) + 1)
    {
        std::string text = r.out.substr(line, r.out.find('\n', line) - line);
        size_t gap = text.find("  ", 2); // two spaces part the synopsis from its summary
        ASSERT_NE(gap, std::string::npos) << text;
        size_t summary = text.find_first_not_of(' ', gap);
        // npos marks that no column is known yet. The first command sets it and the later ones
        // must start their summary in the same place.
        if (column == std::string::npos)
            column = summary;
        EXPECT_EQ(summary, column) << text;
    }
}

TEST(KqTool, InfoNamesTheArgumentItRefuses)
{
    // The first and the last row show that the report names the argument at fault: a bad option
    // after a complete --config, and a stray "x" that comes before a --config without its file.
    // The test makes no a.xml or b.xml, as these calls are refused for their arguments.
    const struct
    {
        std::vector<const char*> args;
        const char* line;
    } rows[] = {
        {{"info", "--config", "a.xml", "--bogus"}, "kq info: unknown option '--bogus'\n"},
        {{"info", "--bogus", "--config", "a.xml"}, "kq info: unknown option '--bogus'\n"},
        {{"info", "--config", "a.xml", "extra"}, "kq info: unexpected argument 'extra'\n"},
        {{"info", "--config", "a.xml", "--config", "b.xml"}, "kq info: --config given twice\n"},
        {{"info", "x", "--config"}, "kq info: unexpected argument 'x'\n"},
    };
    for (const auto& row : rows)
    {
        Outcome r = invoke(row.args);
        EXPECT_EQ(r.code, kExitUsage) << row.line;
        EXPECT_EQ(r.err.rfind(row.line, 0), 0u) << r.err;
    }
}

TEST(KqTool, OutputThatCannotBeWrittenIsAFailure)
{
    // These lists begin with "kq" because they go to runKq directly, without invokeKq to add the
    // program name.
    for (std::vector<const char*> args : {std::vector<const char*>{"kq", "info"},
                                          std::vector<const char*>{"kq", "classes"},
                                          std::vector<const char*>{"kq", "--help"}})
    {
        // On Linux every write to /dev/full fails as if the disk were full. Output is buffered, so
        // a short text may fail only when it is flushed.
        FILE* full = fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        FILE* err = tmpfile();
        // The code is taken before the stream is closed here, so runKq has to notice the failed
        // write itself before it returns.
        int code = runKq(int(args.size()), args.data(), full, err);
        fclose(full);
        std::string text = Vyx::Tools::Test::readAndClose(err);
        EXPECT_EQ(code, kExitFailure) << args[1];
        EXPECT_NE(text.find("standard output cannot be written"), std::string::npos) << text;
    }
}
