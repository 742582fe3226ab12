/*
 * Turns the text of a UI script into a list of commands, one a line, and turns a command back into
 * its line. The parser cuts each line into words, which keep a note of whether they were quoted,
 * and then reads them by the verb in the first word. Each step returns false with a message, and
 * the outermost one adds the line number. Reading and writing share the keyword tables and the
 * quoting rules, so a change to the syntax has to be made on both sides.
 */
#include "interface/kit/script/UiScript.h"

#include <charconv>

#include "platform/text/vxt.h"

namespace Vyx::Kit {

namespace {

// A carriage return counts as a blank, so lines ending in CR LF read the same as those ending in
// LF.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The quoted flag outlives the splitting because a quoted word is never taken as a keyword or a
// number: "enabled" in quotes is plain text.
struct Word
{
    std::string text;
    bool quoted = false;
};

// A word as an error shows it: quoted as the script would write it, other bytes as \xNN,
// long ones cut.
std::string shown(std::string_view word)
{
    return vxt::printableExcerpt(uiScriptWord(word));
}

// Splits a line into words: bare ones end at a blank, quoted ones at their closing quote;
// "#" outside a quoted word starts a comment. False with the problem in error.
bool split(std::string_view line, std::vector<Word>& words, std::string& error)
{
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        // Reached only between words, so this ends the line both at its end and at a comment.
        if (i == line.size() || line[i] == '#')
            return true;
        Word w;
        if (line[i] == '"')
        {
            w.quoted = true;
            ++i;
            // The loop has no end condition of its own: running off the line is the error, and the
            // closing quote is the way out. An empty pair of quotes gives an empty word, which is
            // still added.
            for (;; ++i)
            {
                if (i == line.size())
                {
                    error = "a quoted word has no closing '\"'";
                    return false;
                }
                if (line[i] == '"')
                    break;
                if (line[i] == '\\')
                {
                    // The length is tested first, as a backslash may be the line's last character.
                    if (i + 1 == line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
                    {
                        error = "only \\\" and \\\\ are escapes in a quoted word";
                        return false;
                    }
                    // Steps onto the escaped character, which is then added like any other: \"
                    // adds a quote that does not close the word.
                    ++i;
                }
                w.text += line[i];
            }
            ++i; // the closing quote
            // Without this, "a"b would silently become two words. A comment may follow directly.
            if (i < line.size() && !isBlank(line[i]) && line[i] != '#')
            {
                error = "no blank after the quoted word " + shown(w.text);
                return false;
            }
        }
        else
        {
            const size_t start = i;
            while (i < line.size() && !isBlank(line[i]) && line[i] != '#')
            {
                if (line[i] == '"')
                {
                    // The excerpt runs up to and including the quote, so the message shows where
                    // the word went wrong.
                    error = "a quote inside the word " + shown(line.substr(start, i + 1 - start)) +
                            " (quote the whole word)";
                    return false;
                }
                ++i;
            }
            w.text = std::string(line.substr(start, i - start));
        }
        // The cast matters where char is signed: bytes of 0x80 and above would be negative there
        // and count as control characters, which would refuse every non-ASCII word. A tab can only
        // get here inside quotes.
        for (char c : w.text)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            {
                error = "a control character in the word " + shown(w.text);
                return false;
            }
        words.push_back(std::move(w));
    }
    return true;
}

// Takes a whole word of digits that fits an int32_t. The sign is refused beforehand because
// from_chars accepts a minus; "12x" fails as the reading stops before the end, and 2147483648
// fails as out of range.
bool number(const Word& word, int32_t& out)
{
    if (word.quoted || word.text.empty() || word.text[0] == '-' || word.text[0] == '+')
        return false;
    const char* end = word.text.data() + word.text.size();
    auto [ptr, ec] = std::from_chars(word.text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

template <class T> struct Named
{
    const char* name;
    T value;
};

// Keyword tables, read by find when parsing and by nameOf when writing. A new entry is understood
// in both directions, but the usage messages in parseLine list the words separately.
constexpr Named<UiCommand::Lifecycle> kLifecycles[] = {
    {"resign", UiCommand::kResign},         {"active", UiCommand::kActive}, {"background", UiCommand::kBackground},
    {"foreground", UiCommand::kForeground}, {"memory", UiCommand::kMemory},
};
constexpr Named<UiCommand::State> kStates[] = {
    {"enabled", UiCommand::kEnabled},
    {"disabled", UiCommand::kDisabled},
    {"hidden", UiCommand::kHidden},
};
constexpr Named<UiCommand::Key> kKeys[] = {{"return", UiCommand::kReturn}};

// Returns a pointer into the table, or null when the word is quoted or unknown. The tables are
// static, so the pointer stays good.
template <class T, size_t N> const Named<T>* find(const Named<T> (&table)[N], const Word& word)
{
    if (word.quoted)
        return nullptr;
    for (const Named<T>& n : table)
        if (word.text == n.name)
            return &n;
    return nullptr;
}

template <class T, size_t N> const char* nameOf(const Named<T> (&table)[N], T value)
{
    for (const Named<T>& n : table)
        if (n.value == value)
            return n.name;
    return "?";
}

// ASCII letters, digits and underscores, not starting with a digit. toText relies on this when it
// writes class names without quoting them.
bool isClassName(std::string_view s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// One line's command; false with the problem in error.
bool parseLine(const std::vector<Word>& w, UiCommand& cmd, std::string& error)
{
    // Returns false so that each check can set its message and leave in one statement.
    auto fail = [&](const std::string& what) {
        error = what;
        return false;
    };
    const size_t args = w.size() - 1;
    const std::string& verb = w[0].text;
    // A text argument: any one word but an empty one.
    auto text = [&](size_t i, const char* what) {
        if (w[i].text.empty())
            return fail(std::string("an empty ") + what);
        cmd.text = w[i].text;
        return true;
    };
    // Only the upper bounds are tested, because number already refuses a sign. The messages spell
    // out 319 and 479 themselves and have to be kept in step with the screen constants.
    auto point = [&](size_t i, int32_t& x, int32_t& y) {
        if (!number(w[i], x) || x >= UiScript::kScreenWidth)
            return fail("x " + shown(w[i].text) + " is not 0 to 319");
        if (!number(w[i + 1], y) || y >= UiScript::kScreenHeight)
            return fail("y " + shown(w[i + 1].text) + " is not 0 to 479");
        return true;
    };
    // A command of one keyword from its table.
    auto keyword = [&](const auto& table, UiCommand::Kind kind, auto& field, const char* usage) {
        // The count is tested before the word is looked at, so a missing argument and an unknown
        // one both end in the usage message.
        const auto* named = args == 1 ? find(table, w[1]) : nullptr;
        if (!named)
            return fail(usage);
        cmd.kind = kind;
        field = named->value;
        return true;
    };
    if (w[0].quoted)
        return fail("a command is a bare word, not " + shown(verb));
    if (verb == "tap")
    {
        // The number of arguments alone picks the form: "tap 10" looks for a label reading 10,
        // while "tap 10 20" is a point.
        if (args == 1)
        {
            cmd.kind = UiCommand::kTapLabel;
            return text(1, "label");
        }
        if (args == 2)
        {
            cmd.kind = UiCommand::kTapPoint;
            return point(1, cmd.x1, cmd.y1);
        }
        return fail("tap takes a LABEL or X Y (a label with blanks is quoted)");
    }
    if (verb == "drag")
    {
        if (args != 5)
            return fail("drag takes X1 Y1 X2 Y2 MS");
        cmd.kind = UiCommand::kDrag;
        if (!point(1, cmd.x1, cmd.y1) || !point(3, cmd.x2, cmd.y2))
            return false;
        if (!number(w[5], cmd.ms))
            return fail("ms " + shown(w[5].text) + " is no whole number of milliseconds");
        return true;
    }
    if (verb == "type")
    {
        if (args != 1)
            return fail("type takes one TEXT (a text with blanks is quoted)");
        cmd.kind = UiCommand::kType;
        return text(1, "text");
    }
    if (verb == "key")
        return keyword(kKeys, UiCommand::kKey, cmd.key, "key takes return");
    if (verb == "wait")
    {
        static const char* const kUsage =
            "wait takes screen CLASS, label L, notification NAME, ms N, song MS or passes N [within S]";
        // A trailing "within S": the wait's own limit in seconds.
        size_t last = w.size();
        // Taken off the end before the rest is read, so each kind of wait gets the limit without
        // code of its own. "wait label Play within 5" has five words; last drops to 3, the same as
        // without a limit. A quoted "within" stays an ordinary word.
        if (w.size() >= 2 && !w[w.size() - 2].quoted && w[w.size() - 2].text == "within")
        {
            const Word& limit = w.back();
            if (!number(limit, cmd.withinSeconds) || cmd.withinSeconds < 1 ||
                cmd.withinSeconds > UiScript::kMaxWithinSeconds)
                return fail("within " + (limit.quoted ? "\"" + shown(limit.text) + "\"" : shown(limit.text)) +
                            " is not 1 to " +
                            std::to_string(UiScript::kMaxWithinSeconds) + " seconds");
            last -= 2;
        }
        // Whatever is waited for, exactly verb, kind and one argument remain, so w[2] exists in
        // all the branches below.
        if (last != 3 || w[1].quoted)
            return fail(kUsage);
        const std::string& what = w[1].text;
        if (what == "screen")
        {
            cmd.kind = UiCommand::kWaitScreen;
            if (!isClassName(w[2].text))
                return fail("the class " + shown(w[2].text) + " is not a class name");
            cmd.text = w[2].text;
            return true;
        }
        if (what == "label")
        {
            cmd.kind = UiCommand::kWaitLabel;
            return text(2, "label");
        }
        if (what == "notification")
        {
            cmd.kind = UiCommand::kWaitNotification;
            return text(2, "notification name");
        }
        if (what == "ms" || what == "song")
        {
            // Both kinds keep their number in ms, and so does the count of passes further down;
            // the kind tells which it is.
            cmd.kind = what == "ms" ? UiCommand::kWaitMs : UiCommand::kWaitSong;
            if (!number(w[2], cmd.ms))
                return fail(what + " " + shown(w[2].text) + " is no whole number of milliseconds");
            return true;
        }
        if (what == "passes")
        {
            cmd.kind = UiCommand::kWaitPasses;
            if (!number(w[2], cmd.ms) || cmd.ms < 0)
                return fail("passes " + shown(w[2].text) + " is no whole number of game passes");
            return true;
        }
        return fail("wait for " + shown(what) + "? (screen, label, notification, ms, song, passes)");
    }
    if (verb == "expect")
    {
        if (args < 2 || w[1].quoted || w[1].text != "label")
            return fail("expect takes label L [text T] [enabled|disabled|hidden]");
        cmd.kind = UiCommand::kExpect;
        if (!text(2, "label"))
            return false;
        // The text and the state may come in either order, each at most once.
        for (size_t i = 3; i < w.size(); ++i)
        {
            if (!w[i].quoted && w[i].text == "text")
            {
                if (cmd.hasText)
                    return fail("expect asks for the text twice");
                if (i + 1 == w.size())
                    return fail("expect's text has no T");
                // An empty text is a valid expectation, so its presence needs a flag of its own.
                cmd.hasText = true;
                // Steps over the word after "text", whatever it is: in "text enabled disabled" the
                // first is the expected text and only the second is a state.
                cmd.expectText = w[++i].text;
            }
            else if (const Named<UiCommand::State>* s = find(kStates, w[i]))
            {
                if (cmd.state != UiCommand::kAnyState)
                    return fail("expect asks for a second state " + shown(w[i].text));
                cmd.state = s->value;
            }
            else
                return fail("expect does not take " + shown(w[i].text) + " (text T, enabled, disabled, hidden)");
        }
        return true;
    }
    if (verb == "lifecycle")
        return keyword(kLifecycles, UiCommand::kLifecycle, cmd.lifecycle,
                       "lifecycle takes resign, active, background, foreground or memory");
    if (verb == "screenshot")
    {
        if (args != 1)
            return fail("screenshot takes one FILE (a name with blanks is quoted)");
        cmd.kind = UiCommand::kScreenshot;
        return text(1, "file name");
    }
    if (verb == "dump")
    {
        // Comes before the count check so that a wrong second word is named in the message. With
        // one argument w[2] isn't touched.
        if (args == 2 && (w[2].quoted || w[2].text != "texts"))
            return fail("dump takes texts after its FILE, not " + shown(w[2].text));
        if (args != 1 && args != 2)
            return fail("dump takes one FILE and texts or nothing (a name with blanks is quoted)");
        cmd.kind = UiCommand::kDump;
        cmd.texts = args == 2;
        return text(1, "file name");
    }
    if (verb == "run")
    {
        if (args < 1 || w[1].text.empty())
            return fail("run takes PROGRAM and its ARGS (a word with blanks is quoted)");
        cmd.kind = UiCommand::kRun;
        // The program itself is the first entry of argv. It can't be empty, but the arguments
        // after it can.
        for (size_t i = 1; i < w.size(); ++i)
            cmd.argv.push_back(w[i].text);
        return true;
    }
    if (verb == "open")
    {
        if (args != 2)
            return fail("open takes CLASS NIB");
        if (!isClassName(w[1].text))
            return fail("the class " + shown(w[1].text) + " is not a class name");
        cmd.kind = UiCommand::kOpen;
        cmd.text = w[1].text;
        if (w[2].text.empty())
            return fail("an empty nib name");
        cmd.nib = w[2].text;
        return true;
    }
    return fail("unknown command " + shown(verb) +
                " (tap, drag, type, key, wait, expect, lifecycle, screenshot, dump, run, open)");
}

} // namespace

// Writes a word so that split reads the same word back. A backslash alone needs no quotes, since
// it has no special meaning in a bare word: a\b stays as it is, while "a b\c" is written with its
// backslash doubled. The empty word becomes a pair of quotes.
std::string uiScriptWord(std::string_view word)
{
    bool bare = !word.empty();
    for (char c : word)
        if (isBlank(c) || c == '"' || c == '#')
            bare = false;
    if (bare)
        return std::string(word);
    std::string out = "\"";
    for (char c : word)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Gives the command in the form parse accepts, with single blanks and without comments. Numbers
// are written as they stand, without checking their ranges.
std::string UiCommand::toText() const
{
    auto n = [](int32_t v) { return std::to_string(v); };
    // Zero or less means no limit was given; parsing accepts only 1 and up, so no valid limit is
    // lost.
    auto within = [&](int32_t seconds) { return seconds > 0 ? " within " + n(seconds) : std::string(); };
    switch (kind)
    {
    case kTapLabel:
        return "tap " + uiScriptWord(text);
    case kTapPoint:
        return "tap " + n(x1) + " " + n(y1);
    case kDrag:
        return "drag " + n(x1) + " " + n(y1) + " " + n(x2) + " " + n(y2) + " " + n(ms);
    case kType:
        return "type " + uiScriptWord(text);
    case kKey:
        return std::string("key ") + nameOf(kKeys, key);
    case kWaitScreen:
        return "wait screen " + text + within(withinSeconds);
    case kWaitLabel:
        return "wait label " + uiScriptWord(text) + within(withinSeconds);
    case kWaitNotification:
        return "wait notification " + uiScriptWord(text) + within(withinSeconds);
    case kWaitMs:
        return "wait ms " + n(ms) + within(withinSeconds);
    case kWaitSong:
        return "wait song " + n(ms) + within(withinSeconds);
    case kWaitPasses:
        return "wait passes " + n(ms) + within(withinSeconds);
    case kExpect:
    {
        std::string s = "expect label " + uiScriptWord(text);
        // Goes by the flag and not by the string, so that an expected empty text is written as a
        // pair of quotes and survives being read again.
        if (hasText)
            s += " text " + uiScriptWord(expectText);
        if (state != kAnyState)
            s += std::string(" ") + nameOf(kStates, state);
        return s;
    }
    case kLifecycle:
        return std::string("lifecycle ") + nameOf(kLifecycles, lifecycle);
    case kScreenshot:
        return "screenshot " + uiScriptWord(text);
    case kDump:
        return "dump " + uiScriptWord(text) + (texts ? " texts" : "");
    case kRun:
    {
        std::string s = "run";
        for (const std::string& word : argv)
            s += " " + (word.empty() ? std::string("\"\"") : uiScriptWord(word));
        return s;
    }
    case kOpen:
        return "open " + text + " " + uiScriptWord(nib);
    }
    return "?";
}

// All or nothing: the commands are collected aside and replace the old ones only after the last
// line has parsed. On failure the earlier commands stay and error names the first bad line.
bool UiScript::parse(std::string_view text, std::string& error)
{
    std::vector<UiCommand> parsed;
    int32_t lineNumber = 0;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        // Steps past the newline. After a last line without one this lies beyond the text and ends
        // the loop; a final newline adds no further line.
        at = end + 1;
        // Counted from 1 and before anything is skipped, so blank and comment lines keep the
        // numbers in messages and commands true to the text.
        ++lineNumber;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        if (!vxt::isValidUtf8(line))
            return fail("the line is not UTF-8");
        std::vector<Word> words;
        std::string problem;
        if (!split(line, words, problem))
            return fail(problem);
        if (words.empty())
            continue;
        UiCommand cmd;
        cmd.line = lineNumber;
        if (!parseLine(words, cmd, problem))
            return fail(problem);
        parsed.push_back(std::move(cmd));
    }
    commands = std::move(parsed);
    return true;
}

} // namespace Vyx::Kit
