/*
 * Wraps a compiled regular expression program and records where it matched. A pattern has to be
 * compiled before matching; each match run then refills parallel lists of offsets and lengths,
 * which the getters and the replacement code read by match and group number. The lists hold
 * positions and no text, so callers pass the matched text again to extract a piece. Compiling and
 * matching both empty the lists first, so earlier results do not survive either call. The regex
 * library keeps its latest spans inside the program, so even a plain test writes to shared state.
 */
#include "engine/core/text/kqRegularExpression.h"

#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core {

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqRegularExpression, &kqRegularExpression::installSilentHandler)
KQ_FIELDS(kqRegularExpression)
{
    KQ_FIELD(_global);
    KQ_FIELD(_regularExpression);
    // Never shared by copies: each object frees its own program.
    KQ_FIELD(_internalRegularExpression).copy(kCopyByReset);
    KQ_FIELD(_matchStartIndexList).construct(true).reconstruct(true);
    KQ_FIELD(_matchLengthList).construct(true).reconstruct(true);
    KQ_FIELD(_submatchStartIndexList).construct(true).reconstruct(true);
    KQ_FIELD(_submatchLengthList).construct(true).reconstruct(true);
    r.ensure(&kqIntList::getClassMetaSafe);
}

namespace {
// The entry at an index, or -1 outside the list.
int32_t entryAt(const kqIntList* list, int index)
{
    return list && index >= 0 && index < list->getCount() ? (*list)[index] : -1;
}
void appendTo(kqIntList* list, int32_t value)
{
    if (list)
        list->append(value);
}
} // namespace

void kqRegularExpression::installSilentHandler()
{
    regsethandler(&kqRegexSilentHandler);
}

// May run before the destructor, which frees the program too; freeProgram clears the pointer, so
// the block is not freed twice.
void kqRegularExpression::userDeallocateFields()
{
    freeProgram();
    kqObject::userDeallocateFields();
}

void kqRegularExpression::userShallowCopy(const kqObject* source)
{
    kqObject::userShallowCopy(source);
    auto* other = static_cast<const kqRegularExpression*>(source);
    // The copy compiles its own program from _regularExpression, and only if the source had one.
    // Compiling also empties the copy's match lists.
    if (other->_internalRegularExpression && !_regularExpression.isNull())
        compile(_regularExpression.c_str());
}

void kqRegularExpression::userDeepCopy(const kqObject* source)
{
    kqRegularExpression::userShallowCopy(source);
}

kqRegularExpression::kqRegularExpression()
    : _global(false), _internalRegularExpression(nullptr),
      _matchStartIndexList(kqIntList::instantiateFromPool(nullptr)),
      _matchLengthList(kqIntList::instantiateFromPool(nullptr)),
      _submatchStartIndexList(kqIntList::instantiateFromPool(nullptr)),
      _submatchLengthList(kqIntList::instantiateFromPool(nullptr))
{
}

kqRegularExpression::~kqRegularExpression()
{
    freeProgram();
    for (kqIntList** list :
         {&_matchStartIndexList, &_matchLengthList, &_submatchStartIndexList, &_submatchLengthList})
    {
        kqReleaseObject(*list);
        *list = nullptr;
    }
}

void kqRegularExpression::clearLists()
{
    for (kqIntList* list : {_matchStartIndexList, _matchLengthList, _submatchStartIndexList, _submatchLengthList})
        if (list)
            list->setCount(0);
}

void kqRegularExpression::freeProgram()
{
    kqFreeMemory(_internalRegularExpression);
    _internalRegularExpression = nullptr;
}

// Sizes the program first, then lets regcomp build it inside a block of that size. Any failure
// leaves the object without a program, so match answers null and test answers 0. The pattern is
// not stored in _regularExpression, although that field is what a copy compiles from.
kqRegexProgram* kqRegularExpression::compile(const char* pattern)
{
    clearLists();
    freeProgram();
    if (!pattern)
        return nullptr;
    size_t size = regcompsize(pattern);
    if (!size)
        return nullptr;
    // The program takes its exact bytes from the object's own pool.
    void* block = allocateAlignedInOwnPool(size, alignof(kqRegexProgram));
    if (!block)
        return nullptr;
    // freeProgram later frees this pointer as the block, which relies on regcomp answering the
    // address it was given.
    _internalRegularExpression = regcomp(pattern, block);
    if (!_internalRegularExpression)
        kqFreeMemory(block);
    return _internalRegularExpression;
}

namespace {
// Offset and length of a span, or -1, -1 for one that took no part, starts before the text
// or is empty.
void span(const char* text, const char* start, const char* end, int32_t* offset, int32_t* length)
{
    if (!start || !end || start < text || end - start < 1)
    {
        *offset = -1;
        *length = -1;
        return;
    }
    *offset = int32_t(start - text);
    *length = int32_t(end - start);
}
} // namespace

// Answers the end of the last match, or null as soon as a search fails. In global mode that null
// can follow successful matches, which stay in the lists, so the match count tells whether
// anything was found. For "[0-9]+" on "a1b22", a global run records offsets 1 and 3 with lengths 1
// and 2, and answers the end of the text.
const char* kqRegularExpression::match(const char* text)
{
    clearLists();
    kqRegexProgram* program = _internalRegularExpression;
    if (!program || !text)
        return nullptr;
    const char* textEnd = text + strlen(text);
    const char* from = text;
    const char* lastEnd = nullptr;
    for (;;)
    {
        if (!regexec(program, from))
            return nullptr;
        int32_t offset, length;
        // Offsets are taken from text even when the search began at from, so every recorded
        // position refers to the whole string.
        span(text, program->startp[0], program->endp[0], &offset, &length);
        appendTo(_matchStartIndexList, offset);
        appendTo(_matchLengthList, length);
        // Groups that took no part are appended as -1 as well. Each match must add exactly
        // kGroupsPerMatch entries, or the index computed by getSubmatchStart and getSubmatchLength
        // would point into another match.
        for (int g = 1; g <= kGroupsPerMatch; ++g)
        {
            span(text, program->startp[g], program->endp[g], &offset, &length);
            appendTo(_submatchStartIndexList, offset);
            appendTo(_submatchLengthList, length);
        }
        lastEnd = program->endp[0];
        if (!_global || lastEnd >= textEnd)
            return lastEnd;
        // An empty match searches again one character on, never at the same place.
        from = lastEnd > program->startp[0] ? lastEnd : lastEnd + 1;
        if (from > textEnd)
            return lastEnd;
    }
}

int kqRegularExpression::test(const char* text)
{
    // Leaves the recorded lists alone, but regexec overwrites the spans held in the program.
    return _internalRegularExpression && text && regexec(_internalRegularExpression, text) ? 1 : 0;
}

namespace {
// Copies a recorded span, cut to what the text and the destination can hold. With 6 characters of
// text, offset 3, length 5 and size 3, the length drops to 3 and then to 2, plus the terminator.
// The destination is cleared before text is read, so the two must not overlap.
void copySpan(char* destination, const char* text, int size, int32_t offset, int32_t length)
{
    if (!destination || size <= 0)
        return;
    destination[0] = '\0';
    if (!text || offset < 0 || length < 1)
        return;
    size_t available = strlen(text);
    if (size_t(offset) >= available)
        return;
    size_t n = size_t(length);
    if (n > available - size_t(offset))
        n = available - size_t(offset);
    if (n > size_t(size - 1))
        n = size_t(size - 1);
    memcpy(destination, text + offset, n);
    destination[n] = '\0';
}
} // namespace

// Gives an empty string both for an empty match and for an index outside the list.
void kqRegularExpression::getMatch(char* destination, const char* text, int size, int match) const
{
    copySpan(destination, text, size, entryAt(_matchStartIndexList, match), entryAt(_matchLengthList, match));
}

void kqRegularExpression::getSubmatch(char* destination, const char* text, int size, int match,
                                      int group) const
{
    copySpan(destination, text, size, getSubmatchStart(match, group), getSubmatchLength(match, group));
}

int kqRegularExpression::getSubmatchStart(int match, int group) const
{
    // Without the group check, a group number that is too large would read an entry of the next
    // match. Group 0 is the first parenthesised group, stored for match 1 at index
    // kGroupsPerMatch.
    if (match < 0 || group < 0 || group >= kGroupsPerMatch)
        return -1;
    return entryAt(_submatchStartIndexList, match * kGroupsPerMatch + group);
}

int kqRegularExpression::getSubmatchLength(int match, int group) const
{
    if (match < 0 || group < 0 || group >= kGroupsPerMatch)
        return -1;
    return entryAt(_submatchLengthList, match * kGroupsPerMatch + group);
}

namespace {
// Appends up to n characters; false once the destination is full (it is then cut there).
struct Output
{
    char* destination;
    int size;
    int used = 0;
    bool add(const char* text, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            // One place stays reserved for the terminator, so used never passes size - 1. What
            // fitted before the limit is kept.
            if (used >= size - 1)
                return false;
            destination[used++] = text[i];
        }
        return true;
    }
};
} // namespace

// Copies source with its recorded matches replaced; without global only the first is. "\0" in the
// template stands for the whole match and "\1" to "\9" for its groups. With "[0-9]+", global and
// the template "<\0>", "a1b22" becomes "a<1>b<22>". A null template removes the matches, and
// destination must not overlap source, since it is cleared first.
void kqRegularExpression::replace(char* destination, const char* source, int size,
                                  const char* replacementTemplate)
{
    if (!destination || size <= 0)
        return;
    destination[0] = '\0';
    if (!source)
        return;
    const char* templateText = replacementTemplate ? replacementTemplate : "";
    // The result is ignored because a global run can end in null after finding matches; the loop
    // goes by the lists. Results of an earlier match call are lost here.
    match(source);
    Output out{destination, size};
    size_t sourceLength = strlen(source);
    size_t position = 0;
    bool full = false;
    for (int m = 0; m < getMatchCount() && !full; ++m)
    {
        int32_t start = entryAt(_matchStartIndexList, m);
        int32_t length = entryAt(_matchLengthList, m);
        if (start < 0 || size_t(start) < position)
            continue; // an empty match replaces nothing and never moves backwards
        // position marks the first source character not yet handled, so this copies the untouched
        // stretch before the match.
        full = !out.add(source + position, size_t(start) - position);
        for (const char* t = templateText; *t && !full; ++t)
        {
            if (*t != '\\')
            {
                full = !out.add(t, 1);
                continue;
            }
            ++t;
            if (*t == '\0')
                break; // a backslash at the very end ends the template
            if (*t >= '0' && *t <= '9')
            {
                // Template digits count groups from 1 and the getters from 0, hence *t - '1'. A
                // group that is missing or empty adds nothing.
                int32_t offset = *t == '0' ? start : getSubmatchStart(m, *t - '1');
                int32_t n = *t == '0' ? length : getSubmatchLength(m, *t - '1');
                if (offset >= 0 && n > 0)
                    full = !out.add(source + offset, size_t(n));
            }
            else
                full = !out.add(t, 1);
        }
        position = size_t(start) + size_t(length);
    }
    // Copies the rest after the last replacement, or the whole source when nothing matched or no
    // program is compiled.
    if (!full && position < sourceLength)
        out.add(source + position, sourceLength - position);
    destination[out.used] = '\0';
}

} // namespace Vyx::Core
