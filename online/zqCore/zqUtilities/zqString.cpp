#include "online/zqCore/zqUtilities/zqString.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
struct EmptyBuffer
{
    uint32_t count = 1;
    uint32_t length = 0;
    uint32_t capacity = 0;
    char text[4] = {0, 0, 0, 0};
};
EmptyBuffer gEmpty;
static_assert(offsetof(EmptyBuffer, text) == 12, "the header is three 32-bit words");

char* emptyChars()
{
    return gEmpty.text;
}

uint32_t textLength(const char* text)
{
    const size_t n = strlen(text);
    return n > zqString::kMaxLength ? UINT32_MAX : uint32_t(n);
}
} // namespace

uint64_t zqString::capacityFor(uint64_t length)
{
    if (length > kMaxLength)
        return 0;
    return (length + 1 + 63) / 64 * 64;
}

zqString::Header* zqString::header() const
{
    return reinterpret_cast<Header*>(m_chars - sizeof(Header));
}

bool zqString::isSharedEmpty() const
{
    return m_chars == emptyChars();
}

void zqString::release()
{
    if (isSharedEmpty())
        return;
    Header* h = header();
    if (--h->count == 0)
        zqMemory::deallocate(h);
    m_chars = emptyChars();
}

void zqString::makeBuffer(uint32_t length)
{
    const uint64_t capacity = capacityFor(length);
    if (capacity == 0)
    {
        // The capacity used to wrap into a tiny block for an enormous text.
        ZQ_LOG_ERR("string", "A string of %u characters does not fit.", length);
        m_chars = emptyChars();
        return;
    }
    auto* h = static_cast<Header*>(zqMemory::allocate(size_t(capacity) + sizeof(Header)));
    if (!h)
    {
        m_chars = emptyChars();
        return;
    }
    h->count = 1;
    h->length = length;
    h->capacity = uint32_t(capacity);
    m_chars = reinterpret_cast<char*>(h + 1);
    m_chars[length] = 0;
}

zqString::zqString() : m_chars(emptyChars()) {}

zqString::zqString(const char* text) : m_chars(emptyChars())
{
    if (!text || !*text)
        return;
    const uint32_t n = textLength(text);
    makeBuffer(n);
    if (!isSharedEmpty())
        memcpy(m_chars, text, n);
}

zqString::zqString(uint32_t length) : m_chars(emptyChars())
{
    makeBuffer(length);
}

zqString::zqString(const zqString& other) : m_chars(other.m_chars)
{
    if (!isSharedEmpty())
        ++header()->count;
}

zqString::~zqString()
{
    release();
}

uint32_t zqString::getLength() const
{
    return isSharedEmpty() ? 0 : header()->length;
}

uint32_t zqString::getCapacity() const
{
    return isSharedEmpty() ? 0 : header()->capacity;
}

uint32_t zqString::getReferenceCount() const
{
    return isSharedEmpty() ? 1 : header()->count;
}

bool zqString::hasCapacityFor(uint32_t n) const
{
    return uint64_t(getCapacity()) >= uint64_t(n) + 1;
}

zqString& zqString::operator=(const zqString& other)
{
    if (m_chars == other.m_chars)
        return *this;
    char* chars = other.m_chars;
    if (chars != emptyChars())
        ++reinterpret_cast<Header*>(chars - sizeof(Header))->count;
    release();
    m_chars = chars;
    return *this;
}

zqString& zqString::operator=(const char* text)
{
    if (!text)
        text = "";
    const uint32_t n = textLength(text);
    if (!isSharedEmpty() && header()->count <= 1 && hasCapacityFor(n))
    {
        memmove(m_chars, text, size_t(n) + 1);
        header()->length = n;
        return *this;
    }
    zqString fresh(n);
    if (fresh.getCapacity() != 0)
        memcpy(fresh.m_chars, text, n);
    return *this = fresh;
}

void zqString::append(const char* text, uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t length = getLength();
    if (uint64_t(length) + n > kMaxLength)
    {
        ZQ_LOG_ERR("string", "Appending %u characters to %u does not fit.", n, length);
        return;
    }
    if (!isSharedEmpty() && header()->count <= 1 && hasCapacityFor(length + n))
    {
        memmove(m_chars + length, text, n);
        m_chars[length + n] = 0;
        header()->length = length + n;
        return;
    }
    zqString fresh(length + n);
    if (fresh.getCapacity() == 0)
        return;
    memcpy(fresh.m_chars, m_chars, length);
    memcpy(fresh.m_chars + length, text, n);
    *this = fresh;
}

zqString& zqString::operator+=(const zqString& other)
{
    const zqString keep(other); // appending a string to itself
    append(keep.m_chars, keep.getLength());
    return *this;
}

zqString& zqString::operator+=(const char* text)
{
    if (text)
        append(text, textLength(text));
    return *this;
}

zqString& zqString::operator+=(char c)
{
    const char text[2] = {c, 0};
    append(text, 1);
    return *this;
}

zqString zqString::operator+(const zqString& other) const
{
    zqString result(*this);
    result += other;
    return result;
}

zqString zqString::operator+(const char* text) const
{
    zqString result(*this);
    result += text;
    return result;
}

bool zqString::operator==(const zqString& other) const
{
    return strcmp(m_chars, other.m_chars) == 0;
}

bool zqString::operator==(const char* text) const
{
    return strcmp(m_chars, text ? text : "") == 0;
}

bool zqString::find(char c, uint32_t* index) const
{
    const uint32_t length = getLength();
    for (uint32_t i = 0; i < length; ++i)
    {
        if (m_chars[i] == c)
        {
            if (index)
                *index = i;
            return true;
        }
    }
    return false;
}

zqString zqString::substring(uint32_t start, uint32_t end) const
{
    const uint32_t length = getLength();
    const uint32_t stop = end < length ? end : length;
    if (start >= stop)
        return zqString();
    zqString result(stop - start);
    if (result.getCapacity() != 0)
        memcpy(result.m_chars, m_chars + start, stop - start);
    return result;
}
