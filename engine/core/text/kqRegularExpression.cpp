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
}

void kqRegularExpression::installSilentHandler()
{
    regsethandler(&kqRegexSilentHandler);
}

void kqRegularExpression::userDeallocateFields()
{
    freeProgram();
    for (kqRegexIntList* list :
         {&_matchStartIndexList, &_matchLengthList, &_submatchStartIndexList, &_submatchLengthList})
    {
        kqFreeMemory(list->_data);
        list->_data = nullptr;
        list->_count = list->_capacity = 0;
    }
    kqObject::userDeallocateFields();
}

void kqRegularExpression::userShallowCopy(const kqObject* source)
{
    kqObject::userShallowCopy(source);
    auto* other = static_cast<const kqRegularExpression*>(source);
    if (other->_internalRegularExpression && !_regularExpression.isNull())
        compile(_regularExpression.c_str());
}

void kqRegularExpression::userDeepCopy(const kqObject* source)
{
    kqRegularExpression::userShallowCopy(source);
}

kqRegexIntList::~kqRegexIntList()
{
    kqFreeMemory(_data);
}

kqResult kqRegexIntList::append(int32_t value)
{
    if (_count == _capacity)
    {
        int32_t capacity = _capacity ? _capacity * 2 : 16;
        void* grown = kqDefaultReallocate(_data, size_t(capacity) * sizeof(int32_t));
        if (!grown)
            return kFailure;
        _data = static_cast<int32_t*>(grown);
        _capacity = capacity;
    }
    _data[_count++] = value;
    return kSuccess;
}

kqRegularExpression::~kqRegularExpression()
{
    freeProgram();
}

void kqRegularExpression::clearLists()
{
    _matchStartIndexList.clear();
    _matchLengthList.clear();
    _submatchStartIndexList.clear();
    _submatchLengthList.clear();
}

void kqRegularExpression::freeProgram()
{
    kqFreeMemory(_internalRegularExpression);
    _internalRegularExpression = nullptr;
}

kqRegexProgram* kqRegularExpression::compile(const char* pattern)
{
    clearLists();
    freeProgram();
    if (!pattern)
        return nullptr;
    size_t size = regcompsize(pattern);
    if (!size)
        return nullptr;
    void* block = kqDefaultAllocate(size, alignof(kqRegexProgram));
    if (!block)
        return nullptr;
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
        span(text, program->startp[0], program->endp[0], &offset, &length);
        _matchStartIndexList.append(offset);
        _matchLengthList.append(length);
        for (int g = 1; g <= kGroupsPerMatch; ++g)
        {
            span(text, program->startp[g], program->endp[g], &offset, &length);
            _submatchStartIndexList.append(offset);
            _submatchLengthList.append(length);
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
    return _internalRegularExpression && text && regexec(_internalRegularExpression, text) ? 1 : 0;
}

namespace {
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

void kqRegularExpression::getMatch(char* destination, const char* text, int size, int match) const
{
    copySpan(destination, text, size, _matchStartIndexList.get(match), _matchLengthList.get(match));
}

void kqRegularExpression::getSubmatch(char* destination, const char* text, int size, int match,
                                      int group) const
{
    copySpan(destination, text, size, getSubmatchStart(match, group), getSubmatchLength(match, group));
}

int kqRegularExpression::getSubmatchStart(int match, int group) const
{
    if (match < 0 || group < 0 || group >= kGroupsPerMatch)
        return -1;
    return _submatchStartIndexList.get(match * kGroupsPerMatch + group);
}

int kqRegularExpression::getSubmatchLength(int match, int group) const
{
    if (match < 0 || group < 0 || group >= kGroupsPerMatch)
        return -1;
    return _submatchLengthList.get(match * kGroupsPerMatch + group);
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
            if (used >= size - 1)
                return false;
            destination[used++] = text[i];
        }
        return true;
    }
};
} // namespace

void kqRegularExpression::replace(char* destination, const char* source, int size,
                                  const char* replacementTemplate)
{
    if (!destination || size <= 0)
        return;
    destination[0] = '\0';
    if (!source)
        return;
    const char* templateText = replacementTemplate ? replacementTemplate : "";
    match(source);
    Output out{destination, size};
    size_t sourceLength = strlen(source);
    size_t position = 0;
    bool full = false;
    for (int m = 0; m < getMatchCount() && !full; ++m)
    {
        int32_t start = _matchStartIndexList.get(m);
        int32_t length = _matchLengthList.get(m);
        if (start < 0 || size_t(start) < position)
            continue; // an empty match replaces nothing and never moves backwards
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
    if (!full && position < sourceLength)
        out.add(source + position, sourceLength - position);
    destination[out.used] = '\0';
}

} // namespace Vyx::Core
