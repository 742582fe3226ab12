#pragma once
// The Core's command-line option parser: options by short or long name (exact), values for
// options that take one, loose arguments into a caller's buffer, and the usage text.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

struct kqCommandLineOption
{
    static constexpr int kValueSize = 256;

    const char* shortName;    // may be null, e.g. "-h"
    const char* longName;
    const char* group;        // heading in the usage text
    const char* description;
    int takesArgument;        // 1: the option takes a value
    const char* defaultValue; // may be null
    char value[kValueSize];   // empty while the option was not given
};

class kqCommandLine
{
public:
    static constexpr int kMaxLooseArguments = 256;
    static constexpr int kMaxWords = 256;
    using ExitFunction = void (*)(int status);

    kqCommandLine(const char* programName, const char* description, const char* usageArguments,
                  const char* version, kqCommandLineOption* options, int optionCount,
                  char* looseBuffer = nullptr, int looseBufferSize = 0);

    // Failure when parsing stopped early (a missing value, an unknown argument, an '@' file).
    kqResult parseCommandLine(int argc, const char* const* argv, int firstIndex);
    // Splits the text in place into at most 256 words (quotes group, \" is a quote), then parses.
    kqResult parseCommandLineText(char* text, int firstIndex);
    void printUsage() const;

    int findOption(const char* name) const;
    bool isOptionSet(const char* name) const;
    // The value when given, else the default (may be null); *isDefault tells which.
    const char* getOptionValue(const char* name, bool* isDefault = nullptr) const;
    bool getOptionBool(const char* name) const;
    int getOptionInt(const char* name) const;
    float getOptionFloat(const char* name) const;
    const char* getLooseArgument(int index) const;
    int getLooseArgumentCount() const { return _looseCount; }

    // "-h" and "-v" end the program (status 0) through this; tests install their own.
    static ExitFunction setExitFunction(ExitFunction exitFunction);

    const char* _programName;
    const char* _description;
    const char* _usageArguments;
    const char* _version;
    kqCommandLineOption* _options;
    int _optionCount;
    const char* _looseArguments[kMaxLooseArguments] = {};
    int _looseCount = 0;
    char* _looseBuffer;
    int _looseUsed = 0;
    int _looseSize;
};

} // namespace Vyx::Core
