// The UI script: a table of good lines and the commands they give (written back as the script
// would), a table of bad lines and their errors, and whole scripts with comments and blanks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/kit/script/UiScript.h"

using namespace Vyx::Kit;

namespace
{

// Parses a script that should hold exactly one command and returns that command. The checks are
// EXPECT because gtest's ASSERT macros need a function returning void.
UiCommand one(const std::string& line)
{
    UiScript s;
    std::string error;
    EXPECT_TRUE(s.parse(line, error)) << line << ": " << error;
    EXPECT_EQ(s.commands.size(), 1u) << line;
    // After a failed parse a default command keeps the test running, so the caller's checks report
    // their mismatches too instead of reading an empty vector.
    return s.commands.empty() ? UiCommand{} : s.commands[0];
}

// Parses a script that must be refused and returns its message. The one command put in beforehand
// shows whether a refusal touches the caller's list: clearing it would give size 0, appending to
// it 2.
std::string errorOf(const std::string& text)
{
    UiScript s;
    s.commands.resize(1); // a refused script keeps what was there
    std::string error;
    EXPECT_FALSE(s.parse(text, error)) << text;
    EXPECT_EQ(s.commands.size(), 1u);
    return error;
}

} // namespace

// Each line is parsed, compared with its expected kind and written form, and then parsed again
// from what was written. The written form is the normal spelling, not a copy of the input: blanks
// and comments go, quotes stay only where the word needs them, and expect puts its text before its
// state, so "disabled text Go" comes back as "text Go disabled".
TEST(UiScript, GoodLines)
{
    // Several rows pin how a keyword is told from an argument by its place. In "expect label Go
    // text enabled hidden" the word after text is the wanted text, so enabled is text and hidden
    // is the state. In "wait label within within 3" the first within is the label and the second
    // starts the limit. A bare # starting a word opens a comment, which is why the label #1 keeps
    // its quotes while #x after the run command disappears.
    struct
    {
        // C++ escapes come on top of the script's own: a doubled backslash here is a single one in
        // the script.
        const char* line;
        UiCommand::Kind kind;
        const char* written; // toText()
    } cases[] = {
        {"tap Play", UiCommand::kTapLabel, "tap Play"},
        {"tap \"Play Game\"", UiCommand::kTapLabel, "tap \"Play Game\""},
        {"tap 10", UiCommand::kTapLabel, "tap 10"},                   // one word is a label
        {"tap \"say \\\"hi\\\" \\\\\"", UiCommand::kTapLabel, "tap \"say \\\"hi\\\" \\\\\""},
        {"tap \"#1\"", UiCommand::kTapLabel, "tap \"#1\""},
        {"tap a\\b", UiCommand::kTapLabel, "tap a\\b"},              // no escapes outside quotes
        {"tap \"Caf\xC3\xA9\"", UiCommand::kTapLabel, "tap Caf\xC3\xA9"},
        {"tap 160 240", UiCommand::kTapPoint, "tap 160 240"},
        {"  tap\t0 479   # the corner", UiCommand::kTapPoint, "tap 0 479"},
        {"drag 10 400 300 400 250", UiCommand::kDrag, "drag 10 400 300 400 250"},
        {"type hello", UiCommand::kType, "type hello"},
        {"type \"two words\"", UiCommand::kType, "type \"two words\""},
        {"key return", UiCommand::kKey, "key return"},
        {"wait screen MainMenuViewController", UiCommand::kWaitScreen, "wait screen MainMenuViewController"},
        {"wait label \"Song List\"", UiCommand::kWaitLabel, "wait label \"Song List\""},
        {"wait notification gameLoaded", UiCommand::kWaitNotification, "wait notification gameLoaded"},
        {"wait ms 0", UiCommand::kWaitMs, "wait ms 0"},
        {"wait ms 2500", UiCommand::kWaitMs, "wait ms 2500"},
        {"wait song 0", UiCommand::kWaitSong, "wait song 0"},
        {"wait song 15000 within 60", UiCommand::kWaitSong, "wait song 15000 within 60"},
        {"wait passes 20 within 30", UiCommand::kWaitPasses, "wait passes 20 within 30"},
        {"wait screen PauseViewController within 30", UiCommand::kWaitScreen, "wait screen PauseViewController within 30"},
        {"wait label \"Song Over\" within 1", UiCommand::kWaitLabel, "wait label \"Song Over\" within 1"},
        {"wait notification songOver within 86400", UiCommand::kWaitNotification, "wait notification songOver within 86400"},
        {"wait ms 100 within 2", UiCommand::kWaitMs, "wait ms 100 within 2"},
        {"wait label within", UiCommand::kWaitLabel, "wait label within"},           // a label, no limit
        {"wait label within within 3", UiCommand::kWaitLabel, "wait label within within 3"},
        {"expect label OK", UiCommand::kExpect, "expect label OK"},
        {"expect label Name text \"Ann Lee\"", UiCommand::kExpect, "expect label Name text \"Ann Lee\""},
        {"expect label Name text \"\"", UiCommand::kExpect, "expect label Name text \"\""},
        {"expect label Go disabled text Go", UiCommand::kExpect, "expect label Go text Go disabled"},
        {"expect label Go text enabled hidden", UiCommand::kExpect, "expect label Go text enabled hidden"},
        {"expect label text", UiCommand::kExpect, "expect label text"},
        {"lifecycle resign", UiCommand::kLifecycle, "lifecycle resign"},
        {"lifecycle memory", UiCommand::kLifecycle, "lifecycle memory"},
        {"screenshot out/start.png", UiCommand::kScreenshot, "screenshot out/start.png"},
        {"dump \"my dump.json\"", UiCommand::kDump, "dump \"my dump.json\""},
        {"dump out/list.json texts", UiCommand::kDump, "dump out/list.json texts"},
        {"dump texts", UiCommand::kDump, "dump texts"}, // a file named texts
        {"run tools/zqserver/zqserver ctl 4000 \"stop lobby\"", UiCommand::kRun,
         "run tools/zqserver/zqserver ctl 4000 \"stop lobby\""},
        {"run /bin/true \"\" #x", UiCommand::kRun, "run /bin/true \"\""},
        {"open AccountNamePromptViewController AccountNamePrompt", UiCommand::kOpen,
         "open AccountNamePromptViewController AccountNamePrompt"},
        {"open Mail \"Mail Box\"", UiCommand::kOpen, "open Mail \"Mail Box\""},
    };
    // A new kind of command needs at least one row here, and rows for its optional parts, since
    // the loop checks only what the table lists.
    for (const auto& c : cases)
    {
        // Names the script line in a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.line);
        const UiCommand cmd = one(c.line);
        EXPECT_EQ(cmd.kind, c.kind);
        EXPECT_EQ(cmd.line, 1);
        EXPECT_EQ(cmd.toText(), c.written);
        // What is written reads back as the same command.
        const UiCommand back = one(cmd.toText());
        // Equal written forms cover what toText writes, and the text is compared on its own as
        // well, so a quoting mistake that repeats itself in both written forms would still show
        // when the text differs.
        EXPECT_EQ(back.toText(), cmd.toText());
        EXPECT_EQ(back.text, cmd.text);
    }
}

// Checks the parsed fields themselves, which the written form shows only indirectly.
TEST(UiScript, ArgumentsLandInTheirFields)
{
    // Five different numbers, so that any two swapped fields would show.
    UiCommand c = one("drag 1 2 3 4 5");
    EXPECT_EQ(c.x1, 1);
    EXPECT_EQ(c.y1, 2);
    EXPECT_EQ(c.x2, 3);
    EXPECT_EQ(c.y2, 4);
    EXPECT_EQ(c.ms, 5);
    // The script reads tap "say \"hi\" \\", and the label keeps neither the outer quotes nor the
    // escaping backslashes: it is say "hi" followed by one backslash.
    c = one("tap \"say \\\"hi\\\" \\\\\"");
    EXPECT_EQ(c.text, "say \"hi\" \\");
    c = one("expect label \"Sign In\" text Ready hidden");
    EXPECT_EQ(c.text, "Sign In");
    EXPECT_TRUE(c.hasText);
    EXPECT_EQ(c.expectText, "Ready");
    EXPECT_EQ(c.state, UiCommand::kHidden);
    c = one("wait song 12500 within 45");
    EXPECT_EQ(c.ms, 12500);
    EXPECT_EQ(c.withinSeconds, 45);
    // 0 can stand for a limit that was not given because a script cannot ask for it: "within 0" is
    // refused.
    EXPECT_EQ(one("wait label \"Song List\"").withinSeconds, 0); // the default limit
    // hasText tells an expect that asks for no text from one that asks for an empty text, where
    // expectText would be empty in both cases.
    c = one("expect label X");
    EXPECT_FALSE(c.hasText);
    EXPECT_EQ(c.state, UiCommand::kAnyState);
    // The words and their values are paired here by hand, so a word mapped to its neighbour's
    // value fails even if it is written back correctly.
    struct
    {
        const char* word;
        UiCommand::Lifecycle value;
    } lifecycles[] = {{"resign", UiCommand::kResign},
                      {"active", UiCommand::kActive},
                      {"background", UiCommand::kBackground},
                      {"foreground", UiCommand::kForeground},
                      {"memory", UiCommand::kMemory}};
    for (const auto& l : lifecycles)
        EXPECT_EQ(one(std::string("lifecycle ") + l.word).lifecycle, l.value);
    // The largest int32_t is still accepted, which sets the upper end of the range for
    // milliseconds.
    EXPECT_EQ(one("wait ms 2147483647").ms, 2147483647);
    c = one("dump \"out/a b.json\" texts");
    // Quotes let the file name hold a blank without it being split, and the bare texts after it
    // sets the flag instead of joining the name.
    EXPECT_EQ(c.text, "out/a b.json");
    EXPECT_TRUE(c.texts);
    EXPECT_FALSE(one("dump out.json").texts);
    // The program is argv's first element. A quoted word with a blank stays one argument, and an
    // empty quoted word is kept as an empty argument, so the positions of those after it do not
    // shift.
    c = one("run zqcli \"a b\" \"\" c");
    EXPECT_EQ(c.argv, (std::vector<std::string>{"zqcli", "a b", "", "c"}));
    // Dropping the quotes when writing would split "a b" in two and lose the empty argument.
    EXPECT_EQ(one(c.toText()).argv, c.argv);
    c = one("open StoreViewController StoreView");
    EXPECT_EQ(c.text, "StoreViewController");
    EXPECT_EQ(c.nib, "StoreView");
}

// The messages are compared whole, so any change of wording in the parser must be made here too.
// The rows also fix which problem is reported when a line could be faulted in several ways: "tap
// Play Game" has two arguments and is therefore read as X Y, giving a complaint about x and not
// about a label with blanks.
TEST(UiScript, BadLinesNameTheLineAndTheProblem)
{
    // Quoting a word takes away its special meaning: "tap" is no command, "return" no key, "texts"
    // no option, and "10" no coordinate. In the wait rows a closing within with its number does
    // not count as an argument, so "wait within 5" is refused as a wait with nothing to wait for,
    // and "wait song 1 2 within 5" as one with too many arguments.
    struct
    {
        const char* text;
        // A word is quoted back in a readable form: the control character appears as the four
        // characters \x01, and a long label is cut short and ends in three dots, which keeps the
        // message to a sensible length.
        const char* error;
    } cases[] = {
        {"jump 1 2", "line 1: unknown command jump (tap, drag, type, key, wait, expect, lifecycle, screenshot, dump, run, "
                     "open)"},
        {"run", "line 1: run takes PROGRAM and its ARGS (a word with blanks is quoted)"},
        {"run \"\" x", "line 1: run takes PROGRAM and its ARGS (a word with blanks is quoted)"},
        {"open Store", "line 1: open takes CLASS NIB"},
        {"open Store Nib extra", "line 1: open takes CLASS NIB"},
        {"open \"Store View\" Nib", "line 1: the class \"Store View\" is not a class name"},
        {"open Store \"\"", "line 1: an empty nib name"},
        {"\"tap\" Play", "line 1: a command is a bare word, not tap"},
        {"tap", "line 1: tap takes a LABEL or X Y (a label with blanks is quoted)"},
        {"tap Play Game", "line 1: x Play is not 0 to 319"},
        {"tap 1 2 3", "line 1: tap takes a LABEL or X Y (a label with blanks is quoted)"},
        {"tap 320 10", "line 1: x 320 is not 0 to 319"},
        {"tap 10 480", "line 1: y 480 is not 0 to 479"},
        {"tap -1 10", "line 1: x -1 is not 0 to 319"},
        {"tap \"10\" \"20\"", "line 1: x 10 is not 0 to 319"},
        {"tap 1.5 2", "line 1: x 1.5 is not 0 to 319"},
        {"tap \"\"", "line 1: an empty label"},
        {"tap \"Play", "line 1: a quoted word has no closing '\"'"},
        {"tap \"a\\n\"", "line 1: only \\\" and \\\\ are escapes in a quoted word"},
        {"tap \"a\"b", "line 1: no blank after the quoted word a"},
        {"tap ab\"c\"", "line 1: a quote inside the word \"ab\\\"\" (quote the whole word)"},
        {"tap \"a\x01\"", "line 1: a control character in the word a\\x01"},
        {"tap Caf\xC3", "line 1: the line is not UTF-8"},
        {"drag 1 2 3 4", "line 1: drag takes X1 Y1 X2 Y2 MS"},
        {"drag 1 2 3 4 -5", "line 1: ms -5 is no whole number of milliseconds"},
        {"drag 1 2 3 4 99999999999", "line 1: ms 99999999999 is no whole number of milliseconds"},
        {"type", "line 1: type takes one TEXT (a text with blanks is quoted)"},
        {"type two words", "line 1: type takes one TEXT (a text with blanks is quoted)"},
        {"type \"\"", "line 1: an empty text"},
        {"key escape", "line 1: key takes return"},
        {"key \"return\"", "line 1: key takes return"},
        {"wait", "line 1: wait takes screen CLASS, label L, notification NAME, ms N, song MS or passes N [within S]"},
        {"wait screen", "line 1: wait takes screen CLASS, label L, notification NAME, ms N, song MS or passes N [within S]"},
        {"wait for Menu", "line 1: wait for for? (screen, label, notification, ms, song, passes)"},
        {"wait passes -3", "line 1: passes -3 is no whole number of game passes"},
        {"wait screen 9Lives", "line 1: the class 9Lives is not a class name"},
        {"wait screen \"Main Menu\"", "line 1: the class \"Main Menu\" is not a class name"},
        {"wait ms soon", "line 1: ms soon is no whole number of milliseconds"},
        {"wait notification \"\"", "line 1: an empty notification name"},
        {"wait song soon", "line 1: song soon is no whole number of milliseconds"},
        {"wait song -5", "line 1: song -5 is no whole number of milliseconds"},
        {"wait song 100 within 0", "line 1: within 0 is not 1 to 86400 seconds"},
        {"wait song 100 within 86401", "line 1: within 86401 is not 1 to 86400 seconds"},
        {"wait song 100 within \"5\"", "line 1: within \"5\" is not 1 to 86400 seconds"},
        {"wait song 100 within", "line 1: wait takes screen CLASS, label L, notification NAME, ms N, song MS or passes N [within S]"},
        {"wait within 5", "line 1: wait takes screen CLASS, label L, notification NAME, ms N, song MS or passes N [within S]"},
        {"wait song 1 2 within 5", "line 1: wait takes screen CLASS, label L, notification NAME, ms N, song MS or passes N [within S]"},
        {"expect OK", "line 1: expect takes label L [text T] [enabled|disabled|hidden]"},
        {"expect label", "line 1: expect takes label L [text T] [enabled|disabled|hidden]"},
        {"expect label OK text", "line 1: expect's text has no T"},
        {"expect label OK text a text b", "line 1: expect asks for the text twice"},
        {"expect label OK enabled hidden", "line 1: expect asks for a second state hidden"},
        {"expect label OK visible", "line 1: expect does not take visible (text T, enabled, disabled, hidden)"},
        {"lifecycle sleep", "line 1: lifecycle takes resign, active, background, foreground or memory"},
        {"lifecycle", "line 1: lifecycle takes resign, active, background, foreground or memory"},
        {"screenshot", "line 1: screenshot takes one FILE (a name with blanks is quoted)"},
        {"dump a b", "line 1: dump takes texts after its FILE, not b"},
        {"dump a \"texts\"", "line 1: dump takes texts after its FILE, not texts"},
        {"dump a texts b", "line 1: dump takes one FILE and texts or nothing (a name with blanks is quoted)"},
        {"dump", "line 1: dump takes one FILE and texts or nothing (a name with blanks is quoted)"},
        {"dump \"\"", "line 1: an empty file name"},
        {"tap OK\n\n# fine so far\nwait ms x", "line 4: ms x is no whole number of milliseconds"},
        {"tap \"a very long label that goes on and on and on\" 5",
         "line 1: x \"a very long label that goes on ... is not 0 to 319"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // errorOf also checks that the refused script left the list at its earlier size.
        EXPECT_EQ(errorOf(c.text), c.error);
    }
}

TEST(UiScript, CommentsAndBlankLinesKeepTheLineNumbers)
{
    // Covers the line ends and blanks that editors leave behind: a Windows line end, which must
    // count as one line, a line of blanks and a tab, and a last line without a line end.
    const char* text = "# the start-up screen\n"
                       "\n"
                       "wait screen StartUpViewController   # logo 1\r\n"
                       "   \t\n"
                       "tap \"Play # now\" # a quoted hash is text\n"
                       "lifecycle resign\n"
                       "dump out.json";
    UiScript s;
    std::string error;
    ASSERT_TRUE(s.parse(text, error)) << error;
    // Fatal on a mismatch, because the indexing below would read past the end of a shorter list.
    ASSERT_EQ(s.commands.size(), 4u);
    EXPECT_EQ(s.commands[0].line, 3);
    EXPECT_EQ(s.commands[0].text, "StartUpViewController");
    EXPECT_EQ(s.commands[1].line, 5);
    // The hash between the quotes belongs to the label, and the one after the closing quote starts
    // a comment.
    EXPECT_EQ(s.commands[1].text, "Play # now");
    EXPECT_EQ(s.commands[2].line, 6);
    // The last command is kept although no line end follows it.
    EXPECT_EQ(s.commands[3].line, 7);
    EXPECT_EQ(s.commands[3].kind, UiCommand::kDump);

    // The same script object is used again: a successful parse replaces the four commands from
    // before, and an empty text is a valid script with no commands.
    ASSERT_TRUE(s.parse("", error));
    EXPECT_TRUE(s.commands.empty());
    // Comments and blank lines alone are no error either.
    ASSERT_TRUE(s.parse("\n# nothing\n\n", error));
    EXPECT_TRUE(s.commands.empty());
}

// Runs a whole script in which waits, expectations, life-cycle events and input follow one
// another, as opposed to the single lines of the tables above.
TEST(UiScript, TheFormatsExampleParses)
{
    const char* text = "# the start-up screen, then the life cycle\n"
                       "wait screen StartUpViewController\n"
                       "screenshot out/logo1.png\n"
                       "wait label \"Play Game\"           # the front end is loaded\n"
                       "expect label \"Play Game\" enabled\n"
                       "lifecycle resign\n"
                       "lifecycle active\n"
                       "tap \"Play Game\"\n"
                       "type \"Ann Lee\"\n"
                       "key return\n"
                       "dump out/after.json\n";
    UiScript s;
    std::string error;
    ASSERT_TRUE(s.parse(text, error)) << error;
    // Eleven lines, of which the first is only a comment, give ten commands.
    ASSERT_EQ(s.commands.size(), 10u);
    EXPECT_EQ(s.commands[3].state, UiCommand::kEnabled);
    EXPECT_EQ(s.commands.back().line, 11);
}
