/*
 * Converts bytes to Base64 text and back along two separate paths that share one alphabet. The
 * free functions take a pointer and a length and handle a whole block in one call. The class
 * methods work on terminated strings: encode fills one line and returns the input bytes used, so a
 * caller advances its input by that count and calls again, while decode sizes its result with
 * getDecodedSize before it writes.
 */
#include "engine/core/system/kqBinaryEncoder.h"

#include <cstring>

#include "engine/core/memory/kqAllocation.h"

namespace Vyx::Core
{

namespace
{
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet position of a character, -1 outside it.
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

// Padding reads as 0 in the encoder's own decoding.
int valueOf(char c)
{
    return c == '=' ? 0 : sextet(c);
}
} // namespace

size_t kqBase64Encode(const uint8_t* bytes, size_t n, char* out)
{
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3)
    {
        // Three bytes form a 24-bit value that is cut into four 6-bit positions; missing bytes
        // count as 0. The single byte 0x4D gives 0x4D0000, positions 19 and 16, and so "TQ==".
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < n)
            v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < n)
            v |= bytes[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = i + 2 < n ? kAlphabet[v & 63] : '=';
    }
    // The terminator is not in the returned count, so out needs one character more than the text.
    out[o] = 0;
    return o;
}

int64_t kqBase64Decode(const char* text, size_t length, uint8_t* out, size_t capacity)
{
    if (length % 4 != 0)
        return -1;
    size_t o = 0;
    for (size_t i = 0; i < length; i += 4)
    {
        int a = sextet(text[i]), b = sextet(text[i + 1]);
        // Only the last group may be padded; elsewhere sextet answers -1 for '=' and the text is
        // refused.
        bool last = i + 4 == length;
        bool pad2 = last && text[i + 2] == '=' && text[i + 3] == '=';
        bool pad1 = last && !pad2 && text[i + 3] == '=';
        int c = pad2 ? 0 : sextet(text[i + 2]);
        int d = (pad1 || pad2) ? 0 : sextet(text[i + 3]);
        if (a < 0 || b < 0 || c < 0 || d < 0)
            return -1;
        uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        size_t produce = pad2 ? 1 : pad1 ? 2 : 3;
        // Checked before the group is written, so out is never overrun; after a failure it may
        // still hold earlier groups.
        if (o + produce > capacity)
            return -1;
        out[o++] = uint8_t(v >> 16);
        if (produce > 1)
            out[o++] = uint8_t(v >> 8);
        if (produce > 2)
            out[o++] = uint8_t(v);
    }
    return int64_t(o);
}

int kqBinaryEncoder::encode(char* output, const void* input, int inputSize) const
{
    if (!output || _lineLength == 0)
        return 0;
    output[0] = '\0';
    // Below 5 there is no room for a group and its terminator, and below 4 the unsigned line - 4
    // would wrap.
    if (!input || inputSize <= 0 || _lineLength < 5)
        return 0;
    size_t line = _lineLength;
    // Zeroed scratch: the bytes of a last, short group read as 0.
    auto* scratch = static_cast<unsigned char*>(kqDefaultCalloc(line + 3, 1));
    if (!scratch)
        return 0;
    size_t n = size_t(inputSize);
    memcpy(scratch, input, n < line ? n : line);
    size_t i = 0, o = 0;
    // With a line of 64, i runs from 0 to 56: 15 groups, 45 input bytes, 60 characters, and the
    // terminator at index 60.
    for (; o < n && i < line - 4; o += 3, i += 4)
    {
        uint32_t triple = uint32_t(scratch[o]) << 16 | uint32_t(scratch[o + 1]) << 8 | scratch[o + 2];
        output[i] = kAlphabet[(triple >> 18) & 63];
        output[i + 1] = kAlphabet[(triple >> 12) & 63];
        output[i + 2] = kAlphabet[(triple >> 6) & 63];
        output[i + 3] = kAlphabet[triple & 63];
    }
    // The amount by which o overshoots n is the number of missing bytes. For n = 1, o is 3, so the
    // last two characters become '='.
    if (o > n)
        for (size_t k = 0; k < o - n; ++k)
            output[i - 1 - k] = '=';
    output[i] = '\0';
    kqFreeMemory(scratch);
    return int(o < n ? o : n);
}

int kqBinaryEncoder::getDecodedSize(const char* text)
{
    if (!text)
        return 0;
    size_t length = strlen(text);
    int64_t size = int64_t(length / 4) * 3;
    if (length && text[length - 1] == '=')
    {
        --size;
        if (length > 1 && text[length - 2] == '=')
            --size;
    }
    // A lone "=" reaches -1 here and is reported as 0.
    return size < 0 ? 0 : (size > INT32_MAX ? INT32_MAX : int(size));
}

unsigned char* kqBinaryEncoder::decode(unsigned char* output, int outputSize, const char* text)
{
    if (!output || !text)
        return nullptr;
    int size = getDecodedSize(text);
    if (size > outputSize)
        return nullptr;
    int written = 0;
    // The size drives the loop, so empty text returns output itself, and a trailing '=' yields no
    // byte although it reads as 0.
    for (const char* p = text; written < size; p += 4)
    {
        int v[4];
        for (int k = 0; k < 4; ++k)
            if ((v[k] = valueOf(p[k])) < 0)
                return nullptr;
        uint32_t triple = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        const unsigned char bytes[3] = {uint8_t(triple >> 16), uint8_t(triple >> 8), uint8_t(triple)};
        for (int k = 0; k < 3 && written < size; ++k)
            output[written++] = bytes[k];
    }
    return output + written;
}

// A 0 entry stands both for 'A' and for a character outside the alphabet, so the table alone
// cannot detect bad text.
uint8_t kqBinaryEncoder::sReverseTable[256];

void kqBinaryEncoder::buildReverseTable()
{
    for (uint8_t& v : sReverseTable)
        v = 0;
    for (int i = 0; i < 64; ++i)
        sReverseTable[uint8_t(kAlphabet[i])] = uint8_t(i);
    sReverseTable[uint8_t('=')] = 0;
}

} // namespace Vyx::Core
