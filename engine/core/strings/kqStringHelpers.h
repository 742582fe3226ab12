#pragma once
// Helpers on zero-terminated C strings: lengths, comparisons with and without case,
// searches within a window, prefix and suffix tests, number and bool parsing, bounded
// copies, tokenising, UTF-8 stepping and decoding, and the conversion of a file-name
// wildcard into a regular expression. Positions are character indexes; a count of -1
// reaches to the end of the string; a result of -1 means not found.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

int kqStringLength(const char* text);
int kqCompareStrings(const char* a, const char* b);
int kqCompareStringsN(const char* a, const char* b, int n);
// upper(a) - upper(b) where they first differ; 0 when equal ignoring case.
int kqCompareStringsNoCase(const char* a, const char* b);
// 0 when the limited count is 0 or negative.
int kqCompareSubstringsNoCase(const char* a, int aStart, int aCount, const char* b, int bStart, int n);
int compareNoCaseN(const char* a, const char* b, int n);

// First occurrence lying wholly inside [start, start + count); an empty pattern gives start.
int kqFindSubstring(const char* text, const char* pattern, int start = 0, int count = -1);
inline int kqStringFind(const char* text, const char* pattern, int start = 0, int count = -1)
{
    return kqFindSubstring(text, pattern, start, count);
}
int kqStringFindNoCase(const char* text, const char* pattern, int start = 0, int count = -1);
int kqStringFindLast(const char* text, const char* pattern, int start = 0, int count = -1);
int kqStringFindLastNoCase(const char* text, const char* pattern, int start = 0, int count = -1);
int kqStringCompareRange(const char* string, int offset1, int count1, const char* text, int offset2,
                         int count2);

bool kqStringStartsWith(const char* string, const char* prefix);
bool kqStringStartsWithNoCase(const char* string, const char* prefix);
bool kqStringEndsWith(const char* string, const char* suffix);
bool kqStringEndsWithNoCase(const char* string, const char* suffix);

// " %i " / " %f " from the offset; 0 and failure when it does not convert.
int kqStringToInt(const char* string, int offset = 0, bool* success = nullptr);
float kqStringToFloat(const char* string, int offset = 0, bool* success = nullptr);
// After leading white space: 1, T, t true; 0, F, f false; anything else false and failure.
bool kqStringToBool(const char* string, int offset = 0, bool* success = nullptr);

// The destination stays zero-terminated within its size.
void kqStringAppendBounded(const char* source, char* destination, int destinationSize);
// n characters from the start index (fewer when the source ends first), then a terminator.
void kqStringCopySubstring(const char* source, char* destination, int start, int n);
// At most n characters; position n - 1 always holds a terminator. Returns the destination.
char* kqCopyStringBounded(const char* source, char* destination, int n);
// The next token (the text is changed in place), or null; a null buffer goes on from *next.
char* kqStringTokenize(char* buffer, const char* delimiters, char** next);
bool kqStringListContains(const char* string, const char* delimiters, const char* word);

// 32-bit FNV-1a of the lower-cased characters, continued from the start value.
uint32_t kqHashStringNoCase(const char* text, uint32_t start = 0x811c9dc5u);

int kqUtf8Length(const char* text);
// Never steps over the terminator of a cut sequence.
int kqUtf8NextIndex(const char* text, int index);
// 0 for a byte that starts no character or a sequence cut by the terminator.
uint32_t kqUtf8Decode(const char* text, int index);

// "^" + translation ('*' -> ".*", '?' -> ".?", '.' -> "\.") + "$", cut to size - 1.
void wildcardToRegularExpression(const char* pattern, char* destination, int destinationSize);

} // namespace Vyx::Core
