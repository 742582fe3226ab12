/*
 * Reads and writes math values as text with scanf and printf formats given by the caller. A format
 * is first checked against the value's component kind and count, since the C functions trust it
 * blindly; then the call runs under the C locale. Vectors, quaternions and matrices go through
 * kqComponents as one contiguous run, while boxes, spheres, planes and rays list their floats one
 * by one. Both routes meet in scanInto for reading and formatNumbers for writing.
 */
#include "engine/utils/values/kqValueText.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <string>

#include "engine/math/text/kqVectorText.h"

namespace Vyx::Utils
{

using namespace Core;
using namespace Math;

namespace
{

// A 4x4 matrix has the most components. The sscanf and snprintf calls spell out this many
// arguments, so they must change together with it.
constexpr int kMaxComponents = 16;

// Created on first use and kept for the life of the process. It is null if newlocale fails, and
// kqCLocaleScope then leaves the locale alone.
locale_t cLocale()
{
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The process locale switched to C on this thread for one call.
class kqCLocaleScope
{
public:
    // uselocale affects the calling thread alone and returns the locale to restore. Without the
    // switch, a process locale with a decimal comma would stop reading "1.5" at the point.
    kqCLocaleScope() : _previous(cLocale() ? uselocale(cLocale()) : locale_t(0)) {}
    ~kqCLocaleScope()
    {
        if (_previous)
            uselocale(_previous);
    }
    // A copy would restore the previous locale a second time, at the wrong moment.
    kqCLocaleScope(const kqCLocaleScope&) = delete;
    kqCLocaleScope& operator=(const kqCLocaleScope&) = delete;

private:
    locale_t _previous;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length modifier at p (advanced past it).
std::string lengthAt(const char*& p)
{
    // "hh" and "ll" must come before "h" and "l"; otherwise "hhu" would give "h" and leave an 'h'
    // as the conversion.
    static const char* const kLengths[] = {"hh", "ll", "h", "l", "L", "j", "z", "t", "q"};
    for (const char* l : kLengths)
        if (strncmp(p, l, strlen(l)) == 0)
        {
            p += strlen(l);
            return l;
        }
    return {};
}

// A width or precision when writing: more than a value's text ever needs is refused, so a
// format from a file cannot ask for a buffer of any size.
constexpr int kMaxPrintWidth = 1024;

// The decimal number at p (advanced past it), capped above kMaxPrintWidth; 0 when none.
int numberAt(const char*& p)
{
    int n = 0;
    // Past the cap, digits are still consumed but no longer added, so n cannot overflow: "99999"
    // yields 9999.
    for (; isDigit(*p); ++p)
        n = n > kMaxPrintWidth ? n : n * 10 + (*p - '0');
    return n;
}

bool isReal(char c)
{
    // strchr also finds the terminating zero, so a null character must be excluded first.
    return c && strchr("aAeEfFgG", c);
}

} // namespace

// Accepts a format if it stores exactly count components of this kind. For three floats "%f %f %f"
// fits, while "%lf" does not, as it would write 8 bytes into a 4-byte float.
bool kqScanFormatFits(const char* format, kqValueComponent kind, int count)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        // Steps onto the character after the percent sign; "%%" is literal text and takes no
        // argument.
        if (*++p == '%')
            continue;
        const bool suppressed = *p == '*';
        if (suppressed)
            ++p;
        // -1 means no width was given, which the %c rule below accepts as one character.
        int width = -1;
        if (isDigit(*p))
        {
            width = numberAt(p);
            if (*p == '$')
                return false; // positional arguments are not the components' order
        }
        const std::string length = lengthAt(p);
        const char conversion = *p;
        // Refuses a format that ends inside a conversion, and %n, which stores a count instead of
        // a component.
        if (!conversion || conversion == 'n')
            return false;
        if (conversion == '[')
        {
            // A set: only skipped, never stored.
            const char* q = p + 1;
            if (*q == '^')
                ++q;
            // A ']' directly after '[' or '[^' belongs to the set, so "%*[]x]" ends at its second
            // bracket.
            if (*q == ']')
                ++q;
            while (*q && *q != ']')
                ++q;
            if (!*q || !suppressed)
                return false;
            // Leaves p on the closing bracket; the loop's own step moves past it.
            p = q;
            continue;
        }
        // A suppressed conversion takes no argument, so its type need not match and it is not
        // counted: "%*s %f" has one component.
        if (suppressed)
        {
            if (!strchr("diouxXaAeEfFgGcsp", conversion))
                return false;
            continue;
        }
        bool fits = false;
        // The length must match what scanf writes: none for float, "l" for double, "hh" for a
        // byte. A %c wider than 1 would write over the bytes that follow.
        switch (kind)
        {
        case kqValueComponent::Float: fits = length.empty() && isReal(conversion); break;
        case kqValueComponent::Double: fits = length == "l" && isReal(conversion); break;
        case kqValueComponent::Byte:
            fits = (length == "hh" && strchr("diouxX", conversion)) ||
                   (length.empty() && conversion == 'c' && width <= 1);
            break;
        }
        if (!fits)
            return false;
        ++conversions;
    }
    // One conversion too few would leave a component unset, and one too many would store through a
    // null padding address.
    return conversions == count;
}

// Looser than the scan check, because variadic arguments are promoted: floats and doubles both
// arrive as double, and bytes as int.
bool kqPrintFormatFits(const char* format, kqValueComponent kind, int count)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        if (*++p == '%')
            continue;
        while (*p && strchr("-+ #0'", *p))
            ++p;
        // A '*' would take its width from the argument list and shift the components after it; '$'
        // would reorder them.
        if (numberAt(p) > kMaxPrintWidth || *p == '$' || *p == '*')
            return false;
        // The precision has the same cap as the width, since "%.5000f" also asks for a long text.
        if (*p == '.')
        {
            ++p;
            if (*p == '*' || numberAt(p) > kMaxPrintWidth)
                return false;
        }
        const std::string length = lengthAt(p);
        const char conversion = *p;
        bool fits = false;
        // "h" and "hh" are accepted for bytes because printf still takes an int and narrows it.
        if (kind == kqValueComponent::Byte)
            fits = (length.empty() || length == "h" || length == "hh") && conversion && strchr("diouxXc", conversion);
        else
            fits = (length.empty() || length == "l") && isReal(conversion);
        if (!fits)
            return false;
        ++conversions;
    }
    return conversions == count;
}

namespace
{

// A value's components: where they are and what they are.
struct kqComponents
{
    kqValueComponent kind;
    int count;
    void* first; // count contiguous components
};

template <class E> constexpr kqValueComponent kindOf()
{
    if constexpr (std::is_same_v<E, float>)
        return kqValueComponent::Float;
    else if constexpr (std::is_same_v<E, double>)
        return kqValueComponent::Double;
    else
    {
        // Stops the build for a component type with no matching kind.
        static_assert(std::is_same_v<E, uint8_t>);
        return kqValueComponent::Byte;
    }
}

template <class E, class T> kqComponents contiguous(T& value, int count)
{
    // In a standard-layout type the object's address is also that of its first member, which is
    // what the cast relies on.
    static_assert(std::is_standard_layout_v<T>);
    return {kindOf<E>(), count, static_cast<void*>(&value)};
}

// Size in bytes, used to step from one component to the next.
int elementSize(kqValueComponent kind)
{
    return kind == kqValueComponent::Double ? 8 : kind == kqValueComponent::Float ? 4 : 1;
}

// scanf into the components at addresses[0..count); the format was checked to assign
// exactly count of them, so the padding addresses are never written.
bool scanInto(const char* text, const char* format, kqValueComponent kind, int count, void* const* addresses)
{
    if (!text || !kqScanFormatFits(format, kind, count))
        return false;
    void* a[kMaxComponents];
    // sscanf receives sixteen addresses whatever the count; the surplus ones are ignored.
    for (int i = 0; i < kMaxComponents; ++i)
        a[i] = i < count ? addresses[i] : nullptr;
    kqCLocaleScope c;
    const int read = sscanf(text, format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                            a[12], a[13], a[14], a[15]);
    // A failed read may already have changed the value: "1 2 x" read with "%f %f %f" stores two
    // floats and returns false.
    return read == count;
}

bool parseComponents(const char* text, const kqComponents& c, const char* format)
{
    if (!text)
        return false;
    // With no format the text goes to parseVectorText, and the format check and scanInto are
    // skipped.
    if (!format)
        return parseVectorText(text, c.first, c.count, elementSize(c.kind), c.kind == kqValueComponent::Byte ? 0 : 1) > 0;
    void* addresses[kMaxComponents];
    const int size = elementSize(c.kind);
    // For doubles, component 2 lies 16 bytes from the start.
    for (int i = 0; i < c.count; ++i)
        addresses[i] = static_cast<char*>(c.first) + i * size;
    return scanInto(text, format, c.kind, c.count, addresses);
}

// Prints into 256 bytes and, if that is too short, once more at the length snprintf reported. A is
// int or double, to match what the checked format takes.
template <class A> std::string printWith(const char* format, const A (&a)[kMaxComponents])
{
    kqCLocaleScope c;
    std::string out(256, '\0');
    for (;;)
    {
        const int n = snprintf(out.data(), out.size(), format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                               a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
        if (n < 0)
            return {};
        // The terminator needs room too, so a text of 256 characters does not fit the first buffer
        // and gets 257 bytes.
        if (size_t(n) < out.size())
        {
            // Cuts off the terminator and the unused zeros.
            out.resize(size_t(n));
            return out;
        }
        out.assign(size_t(n) + 1, '\0');
    }
}

// Takes each kind as double, which holds floats and bytes exactly. A null or unfit format gives an
// empty kqStringRef.
kqStringRef formatNumbers(const char* format, kqValueComponent kind, const double* values, int count)
{
    if (!kqPrintFormatFits(format, kind, count))
        return kqStringRef();
    std::string text;
    if (kind == kqValueComponent::Byte)
    {
        // Integer conversions read an int from the arguments, so bytes cannot be passed on as
        // doubles.
        int a[kMaxComponents] = {};
        for (int i = 0; i < count; ++i)
            a[i] = int(values[i]);
        text = printWith(format, a);
    }
    else
    {
        double a[kMaxComponents] = {};
        for (int i = 0; i < count; ++i)
            a[i] = values[i];
        text = printWith(format, a);
    }
    return kqStringRef(text.c_str());
}

kqStringRef formatComponents(const kqComponents& c, const char* format)
{
    double values[kMaxComponents];
    for (int i = 0; i < c.count; ++i)
        switch (c.kind)
        {
        case kqValueComponent::Float: values[i] = static_cast<const float*>(c.first)[i]; break;
        case kqValueComponent::Double: values[i] = static_cast<const double*>(c.first)[i]; break;
        case kqValueComponent::Byte: values[i] = static_cast<const uint8_t*>(c.first)[i]; break;
        }
    return formatNumbers(format, c.kind, values, c.count);
}

// The primary template has no body; the types listed below are the ones with components.
template <class T> kqComponents componentsOf(T& value);
// The size check proves there is no padding, so stepping by component size stays within the value.
#define KQ_CONTIGUOUS(T, E, N)                                                                               \
    template <> kqComponents componentsOf<T>(T & value)                                                      \
    {                                                                                                        \
        static_assert(sizeof(T) == sizeof(E) * (N), "components without gaps");                            \
        return contiguous<E>(value, N);                                                                      \
    }
KQ_CONTIGUOUS(kqVec2f, float, 2)
KQ_CONTIGUOUS(kqVec2d, double, 2)
KQ_CONTIGUOUS(kqVec3f, float, 3)
KQ_CONTIGUOUS(kqVec3d, double, 3)
KQ_CONTIGUOUS(kqVec3uc, uint8_t, 3)
KQ_CONTIGUOUS(kqVec4f, float, 4)
KQ_CONTIGUOUS(kqVec4d, double, 4)
KQ_CONTIGUOUS(kqVec4uc, uint8_t, 4)
KQ_CONTIGUOUS(kqQuaternionf, float, 4)
KQ_CONTIGUOUS(kqQuaterniond, double, 4)
KQ_CONTIGUOUS(kqMatrix44f, float, 16)
KQ_CONTIGUOUS(kqMatrix44d, double, 16)
#undef KQ_CONTIGUOUS

// Six or four floats of a volume read straight into its fields.
bool scanFloats(const char* text, const char* format, std::initializer_list<float*> fields)
{
    void* addresses[kMaxComponents];
    int n = 0;
    for (float* f : fields)
        addresses[n++] = f;
    return scanInto(text, format, kqValueComponent::Float, n, addresses);
}

kqStringRef formatFloats(const char* format, std::initializer_list<float> fields)
{
    double values[kMaxComponents];
    int n = 0;
    for (float f : fields)
        values[n++] = f;
    return formatNumbers(format, kqValueComponent::Float, values, n);
}

} // namespace

// componentsOf takes a non-const reference for the sake of parsing; the const_cast is harmless
// here because formatComponents just reads.
#define KQ_UTILS_VALUE_TEXT_DEFINE(T)                                                                        \
    bool parseValueText(const char* text, T& value, const char* format)                                      \
    {                                                                                                        \
        return parseComponents(text, componentsOf<T>(value), format);                                       \
    }                                                                                                        \
    kqStringRef formatValueText(const T& value, const char* format)                                          \
    {                                                                                                        \
        return formatComponents(componentsOf<T>(const_cast<T&>(value)), format);                             \
    }
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec2f)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec2d)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec3f)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec3d)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec3uc)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec4f)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec4d)
KQ_UTILS_VALUE_TEXT_DEFINE(kqVec4uc)
KQ_UTILS_VALUE_TEXT_DEFINE(kqQuaternionf)
KQ_UTILS_VALUE_TEXT_DEFINE(kqQuaterniond)
KQ_UTILS_VALUE_TEXT_DEFINE(kqMatrix44f)
KQ_UTILS_VALUE_TEXT_DEFINE(kqMatrix44d)
#undef KQ_UTILS_VALUE_TEXT_DEFINE

bool parseValueText(const char* text, kqAABox& value, const char* format)
{
    // Unlike the vectors, a box has no default notation, so a null format fails. The minimum
    // corner comes first, and a partial read leaves some fields changed.
    return format && scanFloats(text, format,
                                {&value._min.x, &value._min.y, &value._min.z, &value._max.x, &value._max.y, &value._max.z});
}

bool parseValueText(const char* text, kqSphere& value, const char* format)
{
    return format &&
           scanFloats(text, format, {&value._center.x, &value._center.y, &value._center.z, &value._radius});
}

bool parseValueText(const char* text, kqPlane& value, const char* format)
{
    // Six numbers, a point and then the normal, are read into locals, so a failed read leaves the
    // plane as it was.
    kqVec3f point{}, normal{};
    if (!format || !scanFloats(text, format, {&point.x, &point.y, &point.z, &normal.x, &normal.y, &normal.z}))
        return false;
    value.setPointNormal(point, normal);
    return true;
}

bool parseValueText(const char* text, kqRay& value, const char* format)
{
    // The text holds two points, not a direction and a length; a failed read leaves the ray
    // unchanged.
    kqVec3f from{}, to{};
    if (!format || !scanFloats(text, format, {&from.x, &from.y, &from.z, &to.x, &to.y, &to.z}))
        return false;
    value.setFromPoints(from, to);
    return true;
}

kqStringRef formatValueText(const kqAABox& value, const char* format)
{
    return formatFloats(format, {value._min.x, value._min.y, value._min.z, value._max.x, value._max.y, value._max.z});
}

kqStringRef formatValueText(const kqSphere& value, const char* format)
{
    return formatFloats(format, {value._center.x, value._center.y, value._center.z, value._radius});
}

kqStringRef formatValueText(const kqPlane& value, const char* format)
{
    // Writes getCenter's point and then the normal, in the order the parser takes them.
    kqVec3f centre{};
    value.getCenter(centre);
    return formatFloats(format, {centre.x, centre.y, centre.z, value._norm.x, value._norm.y, value._norm.z});
}

kqStringRef formatValueText(const kqRay& value, const char* format)
{
    // Rebuilds the second point from the ray: position (1, 0, 0), direction (0, 1, 0) and length 2
    // end at (1, 2, 0).
    const kqVec3f end{value._pos.x + value._dir.x * value._len, value._pos.y + value._dir.y * value._len,
                      value._pos.z + value._dir.z * value._len};
    return formatFloats(format, {value._pos.x, value._pos.y, value._pos.z, end.x, end.y, end.z});
}

} // namespace Vyx::Utils
