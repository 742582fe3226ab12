#pragma once
// The engine's own small regular-expression engine: a compiler that turns a pattern into a
// compact node program and a backtracking matcher that records where the whole match and up
// to nine parenthesised groups begin and end. Supported: literals, '.', sets "[...]" and
// "[^...]", '^', '$', groups, '|', and the '*', '+', '?' repetitions; a backslash quotes one
// character. No character classes, counted repetition or back-references.
//
// Errors go to one replaceable handler. The default handler reports the message as an
// engine error and the operation fails; it never ends the process.
#include <cstddef>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

inline constexpr int kRegexGroups = 10; // the whole match and groups 1-9
inline constexpr unsigned char kRegexMagic = 0x9C;
// Work the matcher does for one regexec before it gives up (patterns like (a|aa)*b
// backtrack exponentially on long texts), and what each start position adds to it.
inline constexpr long kRegexStepBudget = 4000000;
inline constexpr long kRegexStepsPerStart = 64;

struct kqRegexProgram
{
    const char* startp[kRegexGroups];
    const char* endp[kRegexGroups];
    char regstart;       // non-zero: every match begins with this character
    char reganch;        // the pattern begins with '^'
    const char* regmust; // a literal every match contains, or null
    int regmlen;
    char program[1]; // the magic byte, then the nodes
};

using kqRegexErrorHandler = void (*)(const char* message);

// Size of the compiled block, or 0 when the pattern is null or does not compile.
size_t regcompsize(const char* pattern);
// Compiles into storage (regcompsize bytes) or, with null storage, into a block from the
// engine allocator (freed with kqFreeMemory). Null on any error.
kqRegexProgram* regcomp(const char* pattern, void* storage = nullptr);
// 1 when the pattern matches somewhere in the text (group pointers filled in), else 0.
int regexec(kqRegexProgram* program, const char* text);
void regreport(const char* message);
// Installs the handler; null restores the default. Returns the previous one.
kqRegexErrorHandler regsethandler(kqRegexErrorHandler handler);
// The handler the engine installs: errors show only as a null program or a failed match.
void kqRegexSilentHandler(const char* message);

} // namespace Vyx::Core
