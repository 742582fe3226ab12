/*
 * Reads a touch script line by line into timed events. Each line is cut at its comment, split into
 * words, matched to a command and range-checked before its event is added to a local list. The
 * first bad line ends the parse with its number in the error, and a script that passes is sorted
 * by time and replaces the events held before.
 */
#include "game/play/TouchScript.h"

#include <algorithm>
#include <charconv>

#include "platform/text/vxt.h"

namespace Vyx::Game {

namespace {

// Splits a line at spaces, tabs and carriage returns, so files with CRLF line ends read the same.
// The items are views into the script text and are valid only as long as it is.
struct Words
{
    std::vector<std::string_view> items;
    explicit Words(std::string_view line)
    {
        size_t i = 0;
        while (i < line.size())
        {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > start)
                items.push_back(line.substr(start, i - start));
        }
    }
};

bool number(std::string_view word, int32_t& out)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    // The whole word must be used up: \"12\" passes, while \"12ms\" stops at the m and
    // \"99999999999\" is out of range. A leading minus is accepted, so callers check the range
    // themselves.
    return ec == std::errc() && ptr == end;
}

// A word of the script as an error shows it: printable, other bytes as \xNN, long ones cut.
std::string shown(std::string_view word)
{
    return vxt::printableExcerpt(word);
}

struct Command
{
    const char* name;
    TouchScriptEvent::Kind kind;
    int32_t arguments; // after the time and the command
};
// The argument count also decides how a line is read: 1 means a slot, 3 means a slot, x and y. A
// new command with another count needs its own reading code in parse().
constexpr Command kCommands[] = {
    {"down", TouchScriptEvent::kDown, 3},     {"move", TouchScriptEvent::kMove, 3},
    {"up", TouchScriptEvent::kUp, 1},         {"pause", TouchScriptEvent::kPause, 0},
    {"resume", TouchScriptEvent::kResume, 0}, {"quit", TouchScriptEvent::kQuit, 0},
    {"starpower", TouchScriptEvent::kStarPower, 0}, {"tap", TouchScriptEvent::kTap, 3},
};

} // namespace

bool TouchScript::parse(std::string_view text, std::string& error)
{
    std::vector<TouchScriptEvent> parsed;
    int32_t lineNumber = 0;
    size_t at = 0;
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Without a further newline this goes one past the end, which stops the loop. Text ending
        // in a newline gets one last empty line, which is skipped.
        at = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        if (size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        Words words(line);
        if (words.items.empty())
            continue;
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        TouchScriptEvent event;
        event.line = lineNumber;
        if (!number(words.items[0], event.timeMs))
            return fail("'" + shown(words.items[0]) + "' is no time in milliseconds");
        if (words.items.size() < 2)
            return fail("a time without a command");
        const Command* command = nullptr;
        for (const Command& c : kCommands)
            if (words.items[1] == c.name)
                command = &c;
        if (!command)
            return fail("unknown command '" + shown(words.items[1]) +
                        "' (down, move, up, tap, pause, resume, quit, starpower)");
        // For example, \"100 down 2 160\" has four words, which leaves 2 arguments where down
        // takes 3, so it is refused. This check also makes the fixed word indexes below valid.
        if (int32_t(words.items.size()) - 2 != command->arguments)
            return fail(std::string(command->name) + " takes " + std::to_string(command->arguments) + " argument" +
                        (command->arguments == 1 ? "" : "s"));
        event.kind = command->kind;
        if (command->arguments >= 1)
        {
            if (!number(words.items[2], event.slot) || event.slot < 0 || event.slot >= kSlotCount)
                return fail("slot '" + shown(words.items[2]) + "' is not 0 to 4");
        }
        if (command->arguments == 3)
        {
            if (!number(words.items[3], event.x) || event.x < 0 || event.x >= kScreenWidth)
                return fail("x '" + shown(words.items[3]) + "' is not 0 to 319");
            if (!number(words.items[4], event.y) || event.y < 0 || event.y >= kScreenHeight)
                return fail("y '" + shown(words.items[4]) + "' is not 0 to 479");
        }
        parsed.push_back(event);
    }
    // The sort must be stable: an up and a down at the same time keep the order they have in the
    // file.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const TouchScriptEvent& a, const TouchScriptEvent& b) { return a.timeMs < b.timeMs; });
    // Reached only when every line passed, so a refused script leaves the earlier events as they
    // were.
    events = std::move(parsed);
    return true;
}

} // namespace Vyx::Game
