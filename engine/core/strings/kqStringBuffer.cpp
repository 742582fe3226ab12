/*
 * Builds and edits a zero-terminated text that lies either in owned storage or in storage lent by
 * the caller. Methods that add text ask for room first and then cut the text to the capacity they
 * have, so a failed allocation and full caller storage take the same path. Owned storage changes
 * size through reallocateTo, which keeps characters, capacity, length and terminator in step.
 * Formatting reserves through resize and retries until the text fits; replacing is built from
 * erase and insert. After a direct write to the characters, updateLength has to run before the
 * length is relied on.
 */
#include "engine/core/strings/kqStringBuffer.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core {

namespace {
// Callers pass the needed length plus one step, so the rounded result exceeds that length and
// leaves room for the terminator: a length of 255 arrives as 511 and gives 256, while 256 arrives
// as 512 and gives 512. Near INT_MAX the largest multiple of the step is returned.
int roundDownToStep(int64_t value)
{
    int64_t stepped = value / kqStringBuffer::kGrowStep * kqStringBuffer::kGrowStep;
    return stepped > INT_MAX - kqStringBuffer::kGrowStep
               ? INT_MAX / kqStringBuffer::kGrowStep * kqStringBuffer::kGrowStep
               : int(stepped);
}

// Half of INT_MAX is the ceiling so that the sum of two clamped lengths still fits an int.
int clampLength(size_t length)
{
    return length > size_t(INT_MAX / 2) ? INT_MAX / 2 : int(length);
}
} // namespace

kqStringBuffer::kqStringBuffer() = default;

kqStringBuffer::kqStringBuffer(char* storage, int capacity)
    : _capacity(storage && capacity > 0 ? capacity : 0), _characters(storage), _ownsStorage(false)
{
    if (_capacity > 0)
        _characters[0] = '\0';
}

kqStringBuffer::kqStringBuffer(const kqStringBuffer& other) : _pool(other._pool)
{
    // A copy always owns its storage; one of caller storage gets it from the default pool.
    if (other._capacity > 0)
        reallocateTo(other._capacity);
    set(other.c_str());
}

kqStringBuffer& kqStringBuffer::operator=(const kqStringBuffer& other)
{
    if (this != &other)
        set(other.c_str());
    return *this;
}

kqStringBuffer::~kqStringBuffer()
{
    if (_ownsStorage)
        kqFreeMemory(_characters);
}

// Drops the current text and makes the buffer an owning one, even over caller storage, which is
// not freed. On failure it stays empty with capacity 0, and a later write tries to allocate again.
kqResult kqStringBuffer::initWithPool(kqMemoryPool* pool, int capacity)
{
    if (_ownsStorage)
        kqFreeMemory(_characters);
    _pool = pool;
    _ownsStorage = true;
    // The pointer must be null before reallocateTo runs: that selects a new allocation from the
    // pool instead of reallocating the block just freed.
    _characters = nullptr;
    _capacity = 0;
    _length = 0;
    int64_t wanted = capacity < 1 ? 1 : capacity;
    wanted = (wanted + kGrowStep - 1) / kGrowStep * kGrowStep;
    reallocateTo(int(wanted > INT_MAX / 2 ? INT_MAX / 2 : wanted));
    return _characters ? kSuccess : kFailure;
}

void kqStringBuffer::reallocateTo(int capacity)
{
    char* grown = _characters ? static_cast<char*>(kqDefaultReallocate(_characters, size_t(capacity)))
                              : static_cast<char*>(kqDefaultAllocate(size_t(capacity), 0, _pool));
    if (!grown)
        return; // the old storage stays: the text is cut as without a pool
    bool fresh = !_characters;
    _characters = grown;
    _capacity = capacity;
    if (_length > _capacity - 1)
        _length = _capacity - 1;
    if (fresh)
        _length = 0;
    _characters[_length] = '\0';
}

void kqStringBuffer::grow(int needed)
{
    // needed leaves out the terminator, so a capacity equal to it is already too small.
    if (needed >= _capacity && _ownsStorage)
        reallocateTo(roundDownToStep(int64_t(needed) + kGrowStep));
}

void kqStringBuffer::set(const char* text)
{
    if (!text)
    {
        clear();
        return;
    }
    int length = clampLength(strlen(text));
    grow(length);
    if (_capacity < 1)
        return;
    int n = length < _capacity - 1 ? length : _capacity - 1;
    // memmove allows text to lie inside this buffer. Such text is shorter than the capacity, so
    // grow has not moved the storage beneath it.
    memmove(_characters, text, size_t(n));
    _characters[n] = '\0';
    _length = n;
}

void kqStringBuffer::clear()
{
    if (_capacity > 0)
        _characters[0] = '\0';
    _length = 0;
}

// count is not checked against the end of text: the caller guarantees that many readable
// characters. When room is short, the front part is kept.
void kqStringBuffer::appendN(const char* text, int count)
{
    if (!text || count <= 0)
        return;
    grow(_length + count);
    int room = _capacity - 1 - _length;
    int n = count < room ? count : room;
    if (n <= 0)
        return;
    memmove(_characters + _length, text, size_t(n));
    _length += n;
    _characters[_length] = '\0';
}

void kqStringBuffer::append(const char* text)
{
    if (text)
        appendN(text, clampLength(strlen(text)));
}

void kqStringBuffer::appendChar(char c)
{
    grow(_length + 1);
    if (_length + 1 > _capacity - 1)
        return;
    _characters[_length++] = c;
    _characters[_length] = '\0';
    if (c == '\0')
        _length = int(strlen(_characters)); // a terminator ends the text
}

void kqStringBuffer::appendInt(int32_t value)
{
    char digits[16];
    int n = 0;
    // The magnitude in 64 bits: the smallest int has no positive counterpart.
    int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    // Digits come out lowest first and are reversed below: -120 collects 0, 2, 1 and gives "-120".
    // The body runs once even for 0, which therefore yields a digit.
    do
    {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    char text[16];
    int k = 0;
    if (value < 0)
        text[k++] = '-';
    while (n)
        text[k++] = digits[--n];
    appendN(text, k);
}

void kqStringBuffer::appendFloat(float value)
{
    char text[64];
    int n = 0;
    if (std::isnan(value))
    {
        append("nan");
        return;
    }
    if (value < 0.0f)
    {
        text[n++] = '-';
        value = -value;
    }
    // Infinity must leave before the scaling loop, where dividing it by ten would never bring it
    // below ten.
    if (std::isinf(value))
    {
        appendN(text, n);
        append("inf");
        return;
    }
    int exponent = 0;
    float current = value;
    // Scales the value to one leading digit and counts the powers of ten: 250 becomes 2.5 with
    // exponent 2, so three digits precede the point.
    if (value != 0.0f)
    {
        while (current >= 10.0f)
        {
            current /= 10.0f;
            ++exponent;
        }
        while (current < 1.0f)
        {
            current *= 10.0f;
            --exponent;
        }
    }
    auto takeDigit = [&current]()
    {
        int digit = int(current);
        digit = digit < 0 ? 0 : (digit > 9 ? 9 : digit);
        current = (current - float(digit)) * 10.0f;
        return char('0' + digit);
    };
    if (exponent >= 0)
        for (int i = 0; i <= exponent; ++i)
            text[n++] = takeDigit();
    else
    {
        // Below 1 the digits are taken from the unscaled value: 0.25 yields 0, then 2, 5, 0, 0
        // after the point, giving "0.2500".
        current = value;
        text[n++] = takeDigit();
    }
    text[n++] = '.';
    for (int i = 0; i < 4; ++i)
        text[n++] = takeDigit();
    appendN(text, n);
}

void kqStringBuffer::appendBool(bool value)
{
    append(value ? "true" : "false");
}

void kqStringBuffer::setChar(char c)
{
    if (_ownsStorage && _capacity <= 1)
        reallocateTo(kGrowStep);
    if (_capacity < 2)
        return;
    _characters[0] = c;
    _characters[1] = '\0';
    _length = c ? 1 : 0;
}

void kqStringBuffer::insert(int position, const char* text)
{
    if (!text)
        return;
    int length = clampLength(strlen(text));
    if (position < 0)
        position = 0;
    if (position > _length)
        position = _length;
    grow(_length + length);
    int room = _capacity - 1 - _length;
    int n = length < room ? length : room;
    if (n <= 0)
        return;
    // The tail moves first, terminator included, then the gap is filled: "XY" at 2 in "abcd"
    // shifts "cd" to 4 and gives "abXYcd". With too little room the inserted text is cut, not the
    // tail.
    memmove(_characters + position + n, _characters + position, size_t(_length - position + 1));
    memmove(_characters + position, text, size_t(n));
    _length += n;
}

void kqStringBuffer::insertChar(int position, char c)
{
    if (c == '\0')
        return;
    if (_length + 1 >= _capacity)
    {
        if (!_ownsStorage)
            return;
        reallocateTo(roundDownToStep(int64_t(_length) + kGrowStep + 1));
        if (_length + 1 >= _capacity)
            return;
    }
    if (position < 0)
        position = 0;
    if (position > _length)
        position = _length;
    memmove(_characters + position + 1, _characters + position, size_t(_length - position + 1));
    _characters[position] = c;
    ++_length;
}

int kqStringBuffer::reserve(int length)
{
    if (length >= _capacity)
        grow(length);
    return _capacity > 0 ? _capacity - 1 : 0;
}

// A greater length with a zero fill only reserves storage and leaves the text length alone, which
// vformat relies on. Another fill extends the text, and a smaller length cuts it.
void kqStringBuffer::resize(int length, char fill)
{
    if (length < 0)
        length = 0;
    if (length > _length)
    {
        grow(length);
        int limit = _capacity > 0 ? _capacity - 1 : 0;
        if (length > limit)
            length = limit;
        if (fill != '\0' && length > _length)
        {
            memset(_characters + _length, fill, size_t(length - _length));
            _characters[length] = '\0';
            _length = length;
        }
    }
    else if (length < _length)
    {
        _characters[length] = '\0';
        _length = length;
    }
    if (_ownsStorage && _characters)
    {
        // Gives back unused owned storage: with capacity 1024 and length 10, 266 rounds down to
        // 256 and the block shrinks to that.
        int stepped = roundDownToStep(int64_t(length) + kGrowStep);
        if (stepped < _capacity && stepped > _length)
            reallocateTo(stepped);
    }
}

void kqStringBuffer::erase(int position, int count)
{
    if (position < 0 || position >= _length)
        return;
    if (count != -1 && count >= 0 && position + count < _length)
    {
        memmove(_characters + position, _characters + position + count,
                size_t(_length - position - count + 1));
        _length -= count;
    }
    else
    {
        _characters[position] = '\0';
        _length = position;
    }
}

void kqStringBuffer::toLower(int start, int count)
{
    if (start < 0)
        start = 0;
    int end = (count < 0 || start + int64_t(count) > _length) ? _length : start + count;
    for (int i = start; i < end; ++i)
        _characters[i] = char(tolower(static_cast<unsigned char>(_characters[i])));
}

void kqStringBuffer::toUpper(int start, int count)
{
    if (start < 0)
        start = 0;
    int end = (count < 0 || start + int64_t(count) > _length) ? _length : start + count;
    for (int i = start; i < end; ++i)
        _characters[i] = char(toupper(static_cast<unsigned char>(_characters[i])));
}

void kqStringBuffer::updateLength()
{
    if (_capacity < 1)
    {
        _length = 0;
        return;
    }
    _characters[_capacity - 1] = '\0'; // a direct write may have filled the storage
    _length = int(strlen(_characters));
}

// Arguments must not point into this buffer, because its text is cleared before they are read.
int kqStringBuffer::vformat(int sizeHint, const char* fmt, va_list args)
{
    clear();
    if (!fmt)
        return 0;
    int64_t need = sizeHint;
    int failures = 0;
    for (;;)
    {
        clear();
        if (need > 0)
            resize(int(need > INT_MAX / 2 ? INT_MAX / 2 : need), '\0');
        // Reached, for instance, when the storage is the caller's or an allocation failed. A hint
        // above a caller buffer's capacity also ends here, before any formatting.
        if (_capacity < need || _capacity < 1)
            return _capacity; // does not fit; the text stays empty
        va_list copy;
        // vsnprintf uses up the list it is given, so each attempt needs a fresh copy.
        va_copy(copy, args);
        int r = vsnprintf(_characters, size_t(_capacity), fmt, copy);
        va_end(copy);
        if (r >= 0 && r < _capacity)
        {
            _length = r;
            return r;
        }
        clear();
        if (r < 0 && ++failures >= kMaxFormatFailures)
        {
            kqReportHandler::reportError("kqStringBuffer::format: the text of \"%s\" cannot be formatted",
                                         fmt);
            return -1;
        }
        // A result that did not fit is the full length, so the next attempt has a known target:
        // 400 characters in a capacity of 256 ask for 401, resize grows to 512 and the text fits.
        // A failure adds one step instead.
        need = r < 0 ? need + kGrowStep : int64_t(r) + 1;
    }
}

int kqStringBuffer::format(int sizeHint, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int r = vformat(sizeHint, fmt, args);
    va_end(args);
    return r;
}

int kqStringBuffer::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The current capacity first: no growth unless the text needs it.
    int r = vformat(_capacity > 1 ? _capacity - 1 : 1, fmt, args);
    va_end(args);
    return r;
}

void kqStringBuffer::trimLeft()
{
    int skip = 0;
    while (skip < _length && isspace(static_cast<unsigned char>(_characters[skip])))
        ++skip;
    if (skip)
        erase(0, skip < _length ? skip : -1);
}

void kqStringBuffer::trimRight()
{
    while (_length > 0 && isspace(static_cast<unsigned char>(_characters[_length - 1])))
        _characters[--_length] = '\0';
}

bool kqStringBuffer::replace(const char* text, const char* replacement, int start, int count, bool noCase)
{
    // An empty search text is refused, since it would match at each position.
    if (!text || !*text || !replacement || start < 0 || start > _length)
        return false;
    int textLength = clampLength(strlen(text));
    int replacementLength = clampLength(strlen(replacement));
    // The window keeps covering the same original text as replacements change its length.
    int64_t end = count < 0 ? -1 : int64_t(start) + count;
    int position = start;
    bool replaced = false;
    while (position <= _length)
    {
        int window = end < 0 ? -1 : int(end - position);
        if (end >= 0 && window <= 0)
            break;
        int p = noCase ? kqStringFindNoCase(_characters, text, position, window)
                       : kqFindSubstring(_characters, text, position, window);
        if (p < 0)
            break;
        replaced = true;
        if (textLength == replacementLength)
            memcpy(_characters + p, replacement, size_t(replacementLength));
        else
        {
            erase(p, textLength);
            insert(p, replacement);
        }
        // With start 0, count 5 and "ab" replaced by "xyz", the end moves from 5 to 6.
        if (end >= 0)
            end += replacementLength - textLength;
        // The search resumes behind the replacement, so replacing "a" with "aa" ends instead of
        // matching its own output.
        position = p + replacementLength;
        if (position > _length)
            break;
    }
    return replaced;
}

bool kqStringBuffer::replaceAll(const char* text, const char* replacement, int start, int count)
{
    return replace(text, replacement, start, count, false);
}

bool kqStringBuffer::replaceAllNoCase(const char* text, const char* replacement, int start, int count)
{
    return replace(text, replacement, start, count, true);
}

} // namespace Vyx::Core
