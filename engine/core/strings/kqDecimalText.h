#pragma once
// Decimal numbers in text, read and written in the C form ('.' as the decimal point)
// whatever locale the process runs in.
#include <cstddef>

namespace Vyx::Core
{

// strtod in the C locale; end (when given) receives the first character not read.
double kqDecimalFromText(const char* text, const char** end = nullptr);
// snprintf of one double in the C locale; the result as snprintf gives it.
int kqDecimalToText(char* out, size_t capacity, const char* format, double value);

} // namespace Vyx::Core
