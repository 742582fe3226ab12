/*
 * Matches arguments against a caller-owned option table and stores the results in that table. Text
 * input is first split into words and then follows the same path as an argc/argv pair. An argument
 * that names no option is tried as a built-in switch, then as the value of an option still without
 * one, then as a loose argument. The getters read the table afterwards and fall back to the
 * defaults.
 */
#include "engine/core/system/kqCommandLine.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core {

namespace {
void defaultExit(int status)
{
    exit(status);
}
// Shared by all parsers; atomic so that one thread may replace it while another loads it.
std::atomic<kqCommandLine::ExitFunction> gExit{&defaultExit};

// Taking the array by reference lets sizeof see its full size. Longer text is cut to 255
// characters, and the last byte is set because strncpy does not terminate a cut copy.
void copyValue(char (&value)[kqCommandLineOption::kValueSize], const char* text)
{
    strncpy(value, text ? text : "", sizeof value - 1);
    value[sizeof value - 1] = '\0';
}

bool sameName(const char* a, const char* b)
{
    return a && b && strcmp(a, b) == 0;
}
} // namespace

kqCommandLine::ExitFunction kqCommandLine::setExitFunction(ExitFunction exitFunction)
{
    // Returns the previous function so a caller can put it back; null restores the default.
    return gExit.exchange(exitFunction ? exitFunction : &defaultExit);
}

kqCommandLine::kqCommandLine(const char* programName, const char* description, const char* usageArguments,
                             const char* version, kqCommandLineOption* options, int optionCount, char* looseBuffer,
                             int looseBufferSize)
    : _programName(programName ? programName : ""), _description(description ? description : ""),
      _usageArguments(usageArguments ? usageArguments : ""), _version(version ? version : ""), _options(options),
      _optionCount(options && optionCount > 0 ? optionCount : 0), _looseBuffer(looseBuffer),
      _looseSize(looseBuffer && looseBufferSize > 0 ? looseBufferSize : 0)
{
    if (_looseBuffer && _looseSize)
        _looseBuffer[0] = '\0';
}

int kqCommandLine::findOption(const char* name) const
{
    // A null name ends the loop at once. If two options share a name, the first in the table wins.
    for (int i = 0; name && i < _optionCount; ++i)
        if (sameName(_options[i].shortName, name) || sameName(_options[i].longName, name))
            return i;
    return -1;
}

kqResult kqCommandLine::parseCommandLine(int argc, const char* const* argv, int firstIndex)
{
    // Without an array, the call succeeds only if there was nothing to read.
    if (!argv)
        return argc <= firstIndex ? kSuccess : kFailure;
    for (int i = firstIndex < 0 ? 0 : firstIndex; i < argc; ++i)
    {
        const char* arg = argv[i] ? argv[i] : "";
        // The table is searched before the built-in switches, so a caller's own "-h" or "-v" takes
        // precedence over them.
        int option = findOption(arg);
        if (option >= 0)
        {
            if (_options[option].takesArgument == 1)
            {
                // The next argument is taken as the value even if it looks like an option: "-o -h"
                // stores "-h" for -o.
                if (i + 1 >= argc)
                    return kFailure;
                copyValue(_options[option].value, argv[++i]);
            }
            else
                copyValue(_options[option].value, "true");
            continue;
        }
        if (kqCompareStringsNoCase(arg, "-h") == 0 || kqCompareStringsNoCase(arg, "--help") == 0)
        {
            printUsage();
            // The default function does not return. If an installed one does, parsing ends here
            // with success and the remaining arguments are not read.
            gExit.load()(0);
            return kSuccess;
        }
        if (kqCompareStringsNoCase(arg, "-v") == 0 || kqCompareStringsNoCase(arg, "--version") == 0)
        {
            kqPrintf("%s %s\n", _programName, _version);
            kqPrintf("Built on the Quorin engine Core.\n\n");
            gExit.load()(0);
            return kSuccess;
        }
        if (arg[0] == '@')
            return kFailure; // no reader for argument files
        // Positional arguments fill value-taking options in table order. With empty --in and
        // --out, the arguments "a b" set --in to "a" and --out to "b".
        bool taken = false;
        for (int k = 0; k < _optionCount && !taken; ++k)
            if (_options[k].takesArgument == 1 && _options[k].value[0] == '\0')
            {
                copyValue(_options[k].value, arg);
                taken = true;
            }
        if (taken)
            continue;
        if (!_looseBuffer)
        {
            kqPrintf("Error: Unrecognized command line argument %s.\n", arg);
            printUsage();
            return kFailure;
        }
        // Loose arguments are packed one after another, each with its terminator. In a buffer of
        // 8, "hello" takes 6 bytes and a following "abc" is cut to "a". Once the buffer or the
        // pointer array is full, further ones are dropped and parsing still succeeds.
        int space = _looseSize - _looseUsed;
        if (_looseCount < kMaxLooseArguments && space > 0)
        {
            int n = int(strlen(arg)) + 1;
            if (n > space)
                n = space;
            char* start = _looseBuffer + _looseUsed;
            memcpy(start, arg, size_t(n - 1));
            start[n - 1] = '\0';
            _looseArguments[_looseCount++] = start;
            _looseUsed += n;
        }
    }
    return kSuccess;
}

kqResult kqCommandLine::parseCommandLineText(char* text, int firstIndex)
{
    if (!text)
        return kFailure;
    // The words point into the caller's text. parseCommandLine copies what it keeps, so neither
    // the array nor the text is needed after the call.
    const char* words[kMaxWords];
    int count = 0;
    bool quoted = false;
    bool inWord = false;
    for (char* p = text; *p; ++p)
    {
        bool ends = false;
        // A quote also ends the current word, so a"b c" gives the two words a and b c, and an
        // empty pair gives none. The backslash before an escaped quote stays in the word.
        if (*p == '"' && (p == text || p[-1] != '\\'))
        {
            quoted = !quoted;
            ends = true;
        }
        else if (*p == '\n' || *p == '\r' || (!quoted && (*p == ' ' || *p == '\t')))
            ends = true;
        if (ends)
        {
            *p = '\0';
            inWord = false;
            continue;
        }
        if (!inWord)
        {
            // Too many words fail here, before any option has been changed.
            if (count == kMaxWords)
                return kFailure;
            words[count++] = p;
            inWord = true;
        }
    }
    return parseCommandLine(count, words, firstIndex);
}

void kqCommandLine::printUsage() const
{
    kqPrintf("Usage: %s %s [OPTION] ... @[FILE]\n", _programName, _usageArguments);
    kqPrintf("%s\n", _description);
    const char* previousGroup = "";
    for (int i = 0; i < _optionCount; ++i)
    {
        const kqCommandLineOption& o = _options[i];
        const char* group = o.group ? o.group : "";
        // A heading is printed when the group differs from the previous option's, so options of
        // one group must be adjacent in the table.
        if (strcmp(group, previousGroup) != 0)
            kqPrintf("\n%s:\n", group);
        previousGroup = group;
        const char* longName = o.longName ? o.longName : "";
        if (o.shortName)
            kqPrintf("  %s, %s", o.shortName, longName);
        else
            kqPrintf("      %s", longName);
        if (o.takesArgument == 1)
            kqPrintf(" ARG");
        // " ARG" takes 4 columns, hence 21 against 25, which lines the descriptions up. The test
        // for a positive pad matters because printf reads a negative width as left-justified
        // padding.
        int pad = (o.takesArgument == 1 ? 21 : 25) - int(strlen(longName));
        if (pad > 0)
            kqPrintf("%*s", pad, "");
        kqPrintf("%s\n", o.description ? o.description : "");
        if (o.defaultValue)
            kqPrintf("                                 default: %s\n", o.defaultValue);
    }
}

bool kqCommandLine::isOptionSet(const char* name) const
{
    int i = findOption(name);
    return i >= 0 && _options[i].value[0] != '\0';
}

const char* kqCommandLine::getOptionValue(const char* name, bool* isDefault) const
{
    int i = findOption(name);
    // Set before the lookup, so an unknown name returns null with *isDefault true.
    if (isDefault)
        *isDefault = true;
    if (i < 0)
        return nullptr;
    if (_options[i].value[0])
    {
        if (isDefault)
            *isDefault = false;
        return _options[i].value;
    }
    return _options[i].defaultValue;
}

bool kqCommandLine::getOptionBool(const char* name) const
{
    const char* p = getOptionValue(name);
    if (!p)
        return false;
    while (*p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    unsigned char c = static_cast<unsigned char>(*p);
    // The first non-blank character decides: 'T', 't' and '1' are true and anything else is false,
    // so "yes" answers false.
    if (c == '0' || (c >= 'F' && c <= 'S'))
        return false;
    if (c == 'T' || c == 't')
        return true;
    if (c > 'T' && c < 128)
        return false;
    return c == '1';
}

int kqCommandLine::getOptionInt(const char* name) const
{
    const char* p = getOptionValue(name);
    int value = 0;
    // %i also reads hexadecimal and octal: "0x10" is 16 and "010" is 8. Text after the number is
    // ignored, and text without a number gives 0.
    return p && sscanf(p, " %i ", &value) == 1 ? value : 0;
}

float kqCommandLine::getOptionFloat(const char* name) const
{
    const char* p = getOptionValue(name);
    float value = 0.0f;
    return p && sscanf(p, " %f ", &value) == 1 ? value : 0.0f;
}

const char* kqCommandLine::getLooseArgument(int index) const
{
    return index >= 0 && index < _looseCount ? _looseArguments[index] : nullptr;
}

} // namespace Vyx::Core
