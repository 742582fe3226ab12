#pragma once
// Base64 (RFC 4648, "=" fill, no line breaks) and URL escaping. Destinations carry their
// capacity: decoding refuses characters outside the alphabet and output past the capacity,
// and encoding refuses output (sized on 64 bits) that would not fit.
#include <cstdint>

namespace zqBase64 {
// 4 × ceil(n / 3) + 1: what encode writes, with its terminator.
uint64_t encodedSize(uint32_t sourceLength);
// Writes the text and a terminator; false (nothing written) when the capacity is too small.
bool encode(const uint8_t* source, char* destination, uint32_t sourceLength, uint64_t capacity);
// Decodes whole groups of four characters, stopping at the first "=" in the third or fourth
// place of a group. Returns the bytes written, or -1 for a character outside the alphabet,
// a "=" elsewhere, a trailing partial group, or output past the capacity.
int64_t decode(const char* source, uint8_t* destination, uint32_t sourceLength, uint32_t capacity);
} // namespace zqBase64

// 3n + 1: the most zqURLEncode writes.
uint64_t zqURLEncodedSize(uint32_t sourceLength);
// '/', digits and ASCII letters stay; every other byte becomes "%" and two lower-case hex
// digits. Returns the output length, or -1 (nothing written) when the capacity is too small.
int64_t zqURLEncode(const char* source, char* destination, uint32_t sourceLength, uint64_t capacity);
// "%" and two hex digits become that byte; everything else is copied. The output is never
// longer than the input; returns the output length, or -1 when the capacity is too small.
int64_t zqURLDecode(const char* source, char* destination, uint32_t sourceLength, uint64_t capacity);

// A copy of the text in SDK memory (null for null).
char* zqStrdup(const char* text);
// count × size zero-filled bytes in SDK memory; null when the product does not fit.
void* zqCallocate(uint64_t count, uint64_t size);
