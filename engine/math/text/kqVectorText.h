#pragma once
// Text forms of vectors and matrices, read and written the same in every process locale.
#include "engine/math/base/kqMathBase.h"

#include <cstddef>

namespace Vyx::Math
{

// Longest number token accepted; a longer one fails the parse instead of growing a buffer.
inline constexpr int kqMaxNumberToken = 512;

// Reads count numbers of elementSize bytes (1, 2, 4 or 8) from NUL-terminated text into out,
// as floats when isFloat is 1 and integers otherwise. Accepts an optional bracket pair and
// numbers separated all by commas or all by white space; real numbers may also be written
// inf, infinity or nan (any case, after an optional minus). Returns the characters consumed,
// 0 on failure (elements stored before the failure stay stored).
int parseVectorText(const char* text, void* out, int count, int elementSize, int isFloat);

// The shortest text that reads back (through parseVectorText) as the same value; for the few
// floats whose shortest text the reader's double rounds to a neighbour, the fewest digits that
// do read back.
// Returns the length written (no NUL counted), or 0 when capacity is too small.
size_t formatFloatText(float value, char* buffer, size_t capacity);
size_t formatDoubleText(double value, char* buffer, size_t capacity);

// Writes count elements separated by ",", with ", " after every rowLength elements (0: no
// rows). Elements are read as parseVectorText stores them (signed ints of 4 bytes, unsigned
// bytes of 1). Always NUL-terminates when capacity > 0; returns the length, or 0 when the
// text would not fit (then buffer holds an empty string).
size_t formatVectorText(char* buffer, size_t capacity, const void* value, int count, int elementSize, int isFloat,
                        int rowLength);

} // namespace Vyx::Math
