#include "online/zqCore/zqUtilities/zqEncoding.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool keptInURL(unsigned char c)
{
    return c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

namespace zqBase64 {
uint64_t encodedSize(uint32_t sourceLength)
{
    return 4 * ((uint64_t(sourceLength) + 2) / 3) + 1;
}

bool encode(const uint8_t* source, char* destination, uint32_t sourceLength, uint64_t capacity)
{
    if (!destination || (!source && sourceLength) || capacity < encodedSize(sourceLength))
        return false;
    char* out = destination;
    uint32_t i = 0;
    for (; i + 3 <= sourceLength; i += 3)
    {
        const uint32_t v = uint32_t(source[i]) << 16 | uint32_t(source[i + 1]) << 8 | source[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    const uint32_t left = sourceLength - i;
    if (left)
    {
        const uint32_t v = uint32_t(source[i]) << 16 | (left == 2 ? uint32_t(source[i + 1]) << 8 : 0);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = 0;
    return true;
}

int64_t decode(const char* source, uint8_t* destination, uint32_t sourceLength, uint32_t capacity)
{
    if (!source || !destination)
        return -1;
    uint64_t written = 0;
    for (uint32_t i = 0; i < sourceLength; i += 4)
    {
        if (sourceLength - i < 4)
            return -1; // a partial group would be read past the text's end
        int v[4];
        int used = 4;
        for (int k = 0; k < 4; ++k)
        {
            const char c = source[i + k];
            if (c == '=' && k >= 2)
            {
                used = k;
                break;
            }
            v[k] = sextet(c);
            if (v[k] < 0)
                return -1;
        }
        if (used == 2 && source[i + 3] != '=')
            return -1; // "x=" followed by a data character
        const int bytes = used - 1;
        if (written + uint64_t(bytes) > capacity)
            return -1; // used to run on past the caller's buffer
        const uint32_t word = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | (used > 2 ? uint32_t(v[2]) << 6 : 0) |
                              (used > 3 ? uint32_t(v[3]) : 0);
        destination[written++] = uint8_t(word >> 16);
        if (bytes > 1)
            destination[written++] = uint8_t(word >> 8);
        if (bytes > 2)
            destination[written++] = uint8_t(word);
        if (used < 4)
            break;
    }
    return int64_t(written);
}
} // namespace zqBase64

uint64_t zqURLEncodedSize(uint32_t sourceLength)
{
    return 3 * uint64_t(sourceLength) + 1;
}

int64_t zqURLEncode(const char* source, char* destination, uint32_t sourceLength, uint64_t capacity)
{
    // The 3n + 1 the caller provided used to be computed on 32 bits and wrap.
    if (!destination || (!source && sourceLength))
        return -1;
    uint64_t need = 1;
    for (uint32_t i = 0; i < sourceLength; ++i)
        need += keptInURL(static_cast<unsigned char>(source[i])) ? 1 : 3;
    if (need > capacity)
        return -1;
    static const char kHex[] = "0123456789abcdef";
    uint64_t o = 0;
    for (uint32_t i = 0; i < sourceLength; ++i)
    {
        const auto c = static_cast<unsigned char>(source[i]);
        if (keptInURL(c))
            destination[o++] = char(c);
        else
        {
            destination[o++] = '%';
            destination[o++] = kHex[c >> 4];
            destination[o++] = kHex[c & 15];
        }
    }
    destination[o] = 0;
    return int64_t(o);
}

int64_t zqURLDecode(const char* source, char* destination, uint32_t sourceLength, uint64_t capacity)
{
    if (!destination || (!source && sourceLength) || capacity < uint64_t(sourceLength) + 1)
        return -1;
    uint64_t o = 0;
    for (uint32_t i = 0; i < sourceLength; ++i)
    {
        const int high = (source[i] == '%' && sourceLength - i >= 3) ? hexValue(source[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(source[i + 2]) : -1;
        if (low >= 0)
        {
            destination[o++] = char(high << 4 | low);
            i += 2;
        }
        else
            destination[o++] = source[i]; // a "%" without two hex digits stays as it is
    }
    destination[o] = 0;
    return int64_t(o);
}

char* zqStrdup(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = strlen(text) + 1;
    auto* copy = static_cast<char*>(zqMemory::allocate(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

void* zqCallocate(uint64_t count, uint64_t size)
{
    if (count > SIZE_MAX || size > SIZE_MAX)
        return nullptr;
    return zqMemory::allocateZeroed(size_t(count), size_t(size));
}
