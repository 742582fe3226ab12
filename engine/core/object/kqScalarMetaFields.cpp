// The scalar kinds and their arrays: values in place, text through the C conversions,
// pointer-sized integers stored as 4 bytes.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{

// Copies the bytes out with memcpy, so the address needs no alignment and may point at storage of
// another declared type. V must be trivially copyable, and sizeof(V) readable bytes must be there.
template <class V> V load(const void* p)
{
    V v;
    memcpy(&v, p, sizeof(V));
    return v;
}
// V is deduced from the argument, so the cast at the call site decides how many bytes are written:
// storeValue(v, uint8_t(n)) touches one byte, storeValue(v, n) with a uint64_t touches eight.
// Changing the type of an argument changes the memory that is overwritten.
template <class V> void storeValue(void* p, V v)
{
    memcpy(p, &v, sizeof(V));
}

// These are the kinds whose size in memory and size in the binary image can differ. imageSize,
// write and read all branch on this test, so a kind added here changes its size in all three
// together.
bool isPointerSized(kqScalarId id)
{
    return id == kqScalarId::IntPtr || id == kqScalarId::UnsignedIntPtr || id == kqScalarId::SizeType ||
           id == kqScalarId::PtrDiffType;
}
// Picks the range that counts as fitting 32 bits, and whether a 4-byte value is widened with its
// sign or with zeros. toText, fromText, write and read must agree on it, or a negative value would
// come back as a large positive one.
bool isSignedPointerSized(kqScalarId id)
{
    return id == kqScalarId::IntPtr || id == kqScalarId::PtrDiffType;
}

// Integer scan with sscanf's "%d%n" shape (leading blanks, optional sign, digits), without
// its undefined behaviour on overflow. With a width, a number that the field's bits cannot
// hold in either signedness is refused (0), so no file text wraps into another value.
int32_t scanInteger(const char* text, uint32_t width, uint64_t* out)
{
    // Returns the number of characters used, counted from text and including the skipped blanks,
    // so that a caller can add it to its position. Success needs at least one digit, which leaves
    // 0 free to mean that no number was taken; *out is then left unset.
    const char* p = kqSkipTextBlanks(text);
    bool negative = false;
    // The pointer moves past either sign, but only '-' sets the flag. A sign with no digit behind
    // it fails the next test.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return 0;
    uint64_t v = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        uint64_t digit = uint64_t(*p - '0');
        // Tests before multiplying whether v * 10 + digit would pass the 64-bit maximum. The flag
        // is sticky because v wraps and may look small again after later digits. Scanning goes on
        // regardless, so that the whole run of digits is consumed.
        overflow |= v > (~uint64_t(0) - digit) / 10;
        v = v * 10 + digit;
    }
    // For width 1 the limits are 255 and a magnitude of 128: "255" and "-128" are taken, "256" and
    // "-129" give 0. A width of 0 skips the check, which is how scanBool calls this. Width 8 needs
    // its own case for the maximum, since shifting a 64-bit value by 64 is undefined.
    if (width)
    {
        // Non-negative up to the unsigned maximum; negative down to the signed minimum.
        uint64_t highest = width >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1;
        uint64_t lowestMagnitude = uint64_t(1) << (8 * width - 1);
        if (overflow || (negative ? v > lowestMagnitude : v > highest))
            return 0;
    }
    *out = negative ? uint64_t(0) - v : v;
    return int32_t(p - text);
}

// Finds the end of the number by hand and only then lets strtod convert that exact span. The
// return value counts from text, blanks included, and 0 means no number was found, with *out
// unset.
int32_t scanFloating(const char* text, double* out)
{
    // Decimal forms and the infinities and NaN the text writer produces; no hexadecimal floats.
    const char* p = kqSkipTextBlanks(text);
    // p stays on the sign while q moves ahead, so the sign can still be read from *p for the
    // special words and is part of the span copied for strtod.
    const char* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    // The longer word has to come first: with "inf" ahead of it, "infinity" would match after
    // three letters and leave "inity" for the next element of an array. Case is ignored.
    for (const char* special : {"infinity", "inf", "nan"})
        if (strncasecmp(q, special, strlen(special)) == 0)
        {
            bool negative = *p == '-';
            double v = special[0] == 'n' ? std::nan("") : HUGE_VAL;
            *out = negative ? -v : v;
            return int32_t(q + strlen(special) - text);
        }
    bool digits = false;
    while (*q >= '0' && *q <= '9')
        ++q, digits = true;
    if (*q == '.')
        for (++q; *q >= '0' && *q <= '9'; ++q)
            digits = true;
    // Digits may stand on either side of the point, so "5." and ".5" both pass, while "." alone or
    // a bare sign is refused.
    if (!digits)
        return 0;
    if (*q == 'e' || *q == 'E')
    {
        // Looks ahead with a separate pointer, and q moves only once a digit of the exponent is
        // seen. "2e+" is therefore read as 2 with one character used, and "2e+3" as 2000 with
        // four.
        const char* e = q + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (*e >= '0' && *e <= '9')
        {
            while (*e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    // The copy ends the text where the scan ended. Given the original text, strtod could read
    // further than the count returned here; with "0x10" it would see a hexadecimal number, while
    // the scan stops after the 0.
    char buffer[128];
    size_t n = size_t(q - p) < sizeof(buffer) - 1 ? size_t(q - p) : sizeof(buffer) - 1;
    memcpy(buffer, p, n);
    buffer[n] = 0;
    *out = strtod(buffer, nullptr);
    return int32_t(q - text);
}

// Tries a number first, then words. For empty text it sets false and still returns 0, since no
// characters were used; fromText tells that case apart from a failure by looking at text[0]. On
// other failures *value is left unset.
int32_t scanBool(const char* text, bool* value)
{
    uint64_t n;
    // Any nonzero integer counts as true, so "2" and "-1" both set it.
    if (int32_t used = scanInteger(text, 0, &n))
    {
        *value = n != 0;
        return used;
    }
    char word[256];
    int32_t wordLength = 0;
    const char* p = kqSkipTextBlanks(text);
    int32_t skipped = int32_t(p - text);
    // The limit of 255 keeps one byte of word free for the terminator written below.
    wordLength = int32_t(kqTextWordLength(p, 255));
    memcpy(word, p, size_t(wordLength));
    word[wordLength] = 0;
    if (wordLength > 0 && strncasecmp(word, "true", 4) == 0)
        return *value = true, skipped + wordLength;
    if (wordLength > 0 && strncasecmp(word, "false", 5) == 0)
        return *value = false, skipped + wordLength;
    if (strcasecmp(text, "Yes") == 0 || strcasecmp(text, "Y") == 0)
        return *value = true, skipped + wordLength;
    if (strcasecmp(text, "No") == 0 || strcasecmp(text, "N") == 0 || text[0] == 0)
        return *value = false, skipped + wordLength;
    return 0;
}

} // namespace

// The number of bytes a value takes in memory. The default case covers the 64-bit integers and
// Double, so a new narrower kind must get its own case or eight bytes would be copied for it.
uint32_t kqScalarOps::width(kqScalarId id)
{
    switch (id)
    {
    case kqScalarId::Bool:
    case kqScalarId::Char:
    case kqScalarId::UnsignedChar:
        return 1;
    case kqScalarId::Short:
    case kqScalarId::UnsignedShort:
        return 2;
    case kqScalarId::Int:
    case kqScalarId::UnsignedInt:
    case kqScalarId::Float:
        return 4;
    case kqScalarId::IntPtr:
    case kqScalarId::UnsignedIntPtr:
    case kqScalarId::SizeType:
    case kqScalarId::PtrDiffType:
        return sizeof(void*);
    default:
        return 8;
    }
}

// The bytes a value takes in the binary image, which read compares with what is left of the input.
// It must match what write returns for the same kind.
uint32_t kqScalarOps::imageSize(kqScalarId id)
{
    return isPointerSized(id) ? 4 : width(id);
}

// A null address yields the text of a zero value. The formats are chosen so that fromText can take
// the result back, hence the checks on the floating kinds and the 32-bit form of the pointer-sized
// ones.
kqStringRef kqScalarOps::toText(kqScalarId id, const void* v)
{
    char buffer[1024];
    if (!v)
        return kqStringRef(id == kqScalarId::Bool ? "false" : "0");
    switch (id)
    {
    case kqScalarId::Bool:
        // Loads a byte and not a bool, because a bool object holding anything but 0 or 1 has no
        // defined value. Only the lowest bit decides the word.
        return kqStringRef((load<uint8_t>(v) & 1) ? "true" : "false");
    case kqScalarId::Char:
        snprintf(buffer, sizeof(buffer), "%d", int(load<int8_t>(v)));
        break;
    case kqScalarId::UnsignedChar:
        snprintf(buffer, sizeof(buffer), "%u", unsigned(load<uint8_t>(v)));
        break;
    case kqScalarId::Short:
    case kqScalarId::UnsignedShort:
        // Both 16-bit kinds print as signed, so an unsigned 65535 becomes "-1". fromText accepts
        // that text for a 2-byte field and stores the same bits, 0xffff.
        snprintf(buffer, sizeof(buffer), "%hd", load<int16_t>(v));
        break;
    case kqScalarId::Int:
        snprintf(buffer, sizeof(buffer), "%d", load<int32_t>(v));
        break;
    case kqScalarId::UnsignedInt:
        snprintf(buffer, sizeof(buffer), "%u", load<uint32_t>(v));
        break;
    case kqScalarId::Long:
    case kqScalarId::UnsignedLong:
        snprintf(buffer, sizeof(buffer), "%lld", load<long long>(v));
        break;
    // The usual forms, unless they would lose the value (very small numbers, long fractions):
    // then as many significant digits as bring the same value back.
    case kqScalarId::Float:
    {
        float f = load<float>(v);
        // 0.5 prints as "0.50000000" and stays so. 1e-10 would print as "0.00000000", which reads
        // back as 0, so the nine-digit form replaces it; nine significant digits are enough to
        // identify any float. NaN is kept out of the comparison because it never equals itself and
        // would always look lost.
        snprintf(buffer, sizeof(buffer), "%.8f", double(f));
        if (!std::isnan(f) && strtof(buffer, nullptr) != f)
            snprintf(buffer, sizeof(buffer), "%.9g", double(f));
        break;
    }
    case kqScalarId::Double:
    {
        double d = load<double>(v);
        // 0.1 prints as "0.1" and is kept. 1234567 first prints as "1.23457e+06", which reads back
        // as 1234570, so the second form writes "1234567". Seventeen significant digits are enough
        // to identify any double.
        snprintf(buffer, sizeof(buffer), "%g", d);
        if (!std::isnan(d) && strtod(buffer, nullptr) != d)
            snprintf(buffer, sizeof(buffer), "%.17g", d);
        break;
    }
    default:
    {
        // Pointer-sized: the 32-bit text while the value fits 32 bits, else the full number.
        int64_t s = load<int64_t>(v);
        // An IntPtr of -1 fits and prints through uint32_t as "4294967295"; fromText turns that
        // text back into -1. A SizeType of 5000000000 does not fit and is printed in full.
        bool fits = isSignedPointerSized(id) ? (s >= INT32_MIN && s <= INT32_MAX) : uint64_t(s) <= UINT32_MAX;
        if (fits)
            snprintf(buffer, sizeof(buffer), "%u", uint32_t(s));
        else if (isSignedPointerSized(id))
            snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(s));
        else
            snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(s));
        break;
    }
    }
    return kqStringRef(buffer);
}

// Returns the characters used, or 0 when the text is refused, in which case the field keeps its
// old value. The exception is empty text for a Bool, which stores false and returns 0.
int32_t kqScalarOps::fromText(kqScalarId id, void* v, const char* text)
{
    if (!v || !text)
        return 0;
    if (id == kqScalarId::Bool)
    {
        bool b;
        int32_t used = scanBool(text, &b);
        // b has a value only if something was scanned or the text was empty, so the store is
        // limited to those two cases.
        if (used || text[0] == 0)
            storeValue(v, b);
        return used;
    }
    if (id == kqScalarId::Float || id == kqScalarId::Double)
    {
        double d;
        int32_t used = scanFloating(text, &d);
        if (!used)
            return 0;
        if (id == kqScalarId::Float)
            storeValue(v, float(d));
        else
            storeValue(v, d);
        return used;
    }
    uint64_t n;
    // Passing the width makes the scan refuse numbers that the casts below would cut short: "300"
    // for a Char returns 0. "200" is accepted, as its bits fit one byte, and the Char then reads
    // as -56.
    int32_t used = scanInteger(text, width(id), &n);
    if (!used)
        return 0;
    switch (width(id))
    {
    case 1:
        storeValue(v, uint8_t(n));
        break;
    case 2:
        storeValue(v, uint16_t(n));
        break;
    case 4:
        storeValue(v, uint32_t(n));
        break;
    default:
        // Undoes the 32-bit form that toText writes: "4294967295" for an IntPtr is 0xffffffff,
        // which becomes int32_t -1 and is then widened with its sign. "-1" arrives with all 64
        // bits set, lies outside the range and is stored as it is. Long must not take this path,
        // as its text is always the full number.
        if (isSignedPointerSized(id) && n >= 0x80000000ull && n <= 0xffffffffull)
            n = uint64_t(int64_t(int32_t(uint32_t(n)))); // the 32-bit text of a negative value
        storeValue(v, n);
        break;
    }
    return used;
}

// Returns the bytes written, or -1 before touching out when a pointer-sized value does not fit.
// There is no capacity argument, so the caller must provide at least imageSize(id) bytes.
int32_t kqScalarOps::write(kqScalarId id, const void* v, uint8_t* out, bool swap)
{
    if (isPointerSized(id))
    {
        int64_t s = load<int64_t>(v);
        // The range depends on the sign: 0xffffffff passes for SizeType but not for IntPtr, whose
        // largest value is 0x7fffffff. Without this check the cut to 32 bits would drop the upper
        // half silently.
        bool fits = isSignedPointerSized(id) ? (s >= INT32_MIN && s <= INT32_MAX) : uint64_t(s) <= UINT32_MAX;
        if (!fits)
            return -1;
        uint32_t w = uint32_t(s);
        if (swap)
            w = kqSwap32(w);
        memcpy(out, &w, 4);
        return 4;
    }
    uint32_t n = width(id);
    memcpy(out, v, n);
    if (swap)
        kqSwapBytes(out, n);
    return int32_t(n);
}

// Mirrors write and returns the bytes consumed. The length is checked first, so input that is too
// short gives -1 with the field unchanged.
int32_t kqScalarOps::read(kqScalarId id, void* v, const uint8_t* in, size_t avail, bool swap)
{
    uint32_t n = imageSize(id);
    if (avail < n)
        return -1;
    if (isPointerSized(id))
    {
        uint32_t w;
        memcpy(&w, in, 4);
        if (swap)
            w = kqSwap32(w);
        // Rebuilds the upper half that write left out. Stored bytes 0xffffffff become -1 for
        // IntPtr and 4294967295 for SizeType. The byte swap has to come before this, since the
        // sign bit is only in place afterwards.
        int64_t s = isSignedPointerSized(id) ? int64_t(int32_t(w)) : int64_t(w);
        storeValue(v, s);
        return 4;
    }
    memcpy(v, in, n);
    // The swap works on the field itself after the copy, so input stays unmodified.
    if (swap)
        kqSwapBytes(v, n);
    // The field will later be used as a bool, so a stored byte such as 2 is turned into 1 here.
    if (id == kqScalarId::Bool)
        storeValue(v, uint8_t(load<uint8_t>(v) != 0)); // only 0 and 1 are bools
    return int32_t(n);
}

namespace
{
// Zeros are stored even without default storage for these kinds.
constexpr bool storesZero(kqScalarId id)
{
    // setDefaultValue asks this when it is given 0 and the field has no default yet. An Int then
    // returns without storing anything, while a Short goes on to setDefault. Other values, and a 0
    // that replaces an existing default, are stored for every kind.
    return id == kqScalarId::Short || id == kqScalarId::IntPtr || id == kqScalarId::PtrDiffType ||
           id == kqScalarId::SizeType;
}
} // namespace

// Defines the scalar class and array class of one kind. Raw reads and writes derive the element
// count from _size, so 12 bytes of int32_t are 3 elements. Memory advances by sizeof(V) and the
// image by the returned count, which differ for pointer-sized kinds. The first failing element
// ends the call, with -1 in raw form or 0 in text, and elements already handled stay changed.
// setRequiredAlignment fills in alignof(V) the first time an unset alignment is asked for. Array
// setDefault ignores an index outside 0 to _num - 1.
#define KQ_DEFINE_SCALAR_KIND(N, V)                                                                          \
    uint32_t kq##N##MetaField::getRequiredAlignment()                                                        \
    {                                                                                                        \
        if (!((_properties >> kAlignShift) & 0xff))                                                          \
            setRequiredAlignment(uint8_t(alignof(V)));                                                       \
        return (_properties >> kAlignShift) & 0xff;                                                          \
    }                                                                                                        \
    int32_t kq##N##MetaField::writeRawFieldMem(const void* src, uint8_t* out, kqObjectWriterContext*,        \
                                               bool swap)                                                    \
    {                                                                                                        \
        uint32_t count = _size / sizeof(V), at = 0;                                                          \
        for (uint32_t i = 0; i < count; ++i)                                                                 \
        {                                                                                                    \
            int32_t n = kqScalarOps::write(kId, static_cast<const V*>(src) + i, out + at, swap);             \
            if (n < 0)                                                                                       \
                return -1;                                                                                   \
            at += uint32_t(n);                                                                               \
        }                                                                                                    \
        return int32_t(at);                                                                                  \
    }                                                                                                        \
    int32_t kq##N##MetaField::readRawFieldMem(void* dst, const uint8_t* in, size_t avail,                    \
                                              kqObjectReaderContext*, bool swap)                             \
    {                                                                                                        \
        uint32_t count = _size / sizeof(V), at = 0;                                                          \
        for (uint32_t i = 0; i < count; ++i)                                                                 \
        {                                                                                                    \
            int32_t n = kqScalarOps::read(kId, static_cast<V*>(dst) + i, in + at, avail - at, swap);         \
            if (n < 0)                                                                                       \
                return -1;                                                                                   \
            at += uint32_t(n);                                                                               \
        }                                                                                                    \
        return int32_t(at);                                                                                  \
    }                                                                                                        \
    void kq##N##MetaField::endianSwapMemory(void* memory, uint32_t count)                                    \
    {                                                                                                        \
        uint32_t n = count * (_size / sizeof(V));                                                            \
        if (sizeof(V) > 1)                                                                                   \
            for (uint32_t i = 0; i < n; ++i)                                                                 \
                kqSwapBytes(static_cast<V*>(memory) + i, sizeof(V));                                         \
    }                                                                                                        \
    int32_t kq##N##MetaField::fromText(void* address, const char* text, void*)                               \
    {                                                                                                        \
        return kqScalarOps::fromText(kId, address, text);                                                    \
    }                                                                                                        \
    kqStringRef kq##N##MetaField::toText(const void* address, void*)                                         \
    {                                                                                                        \
        return kqScalarOps::toText(kId, address);                                                            \
    }                                                                                                        \
    void kq##N##MetaField::setDefaultValue(V value)                                                          \
    {                                                                                                        \
        if (value == V(0) && !storesZero(kId) && !getDefault())                                              \
            return;                                                                                          \
        kqMetaField::setDefault(&value);                                                                     \
    }                                                                                                        \
    void kq##N##ArrayMetaField::initKind()                                                                   \
    {                                                                                                        \
        kq##N##MetaField::initKind();                                                                        \
        _num = 1;                                                                                            \
    }                                                                                                        \
    uint32_t kq##N##ArrayMetaField::getSize() const                                                          \
    {                                                                                                        \
        uint64_t n = _num > 0 ? uint64_t(_num) : 0;                                                          \
        return sizeof(V) == 1 ? uint32_t(n) : uint32_t((n * sizeof(V)) & 0xffff);                            \
    }                                                                                                        \
    int32_t kq##N##ArrayMetaField::fromText(void* address, const char* text, void*)                          \
    {                                                                                                        \
        if (!address || !text)                                                                               \
            return 0;                                                                                        \
        int32_t at = 0;                                                                                      \
        for (uint32_t i = 0, n = _size / sizeof(V); i < n; ++i)                                              \
        {                                                                                                    \
            int32_t used = kqScalarOps::fromText(kId, static_cast<V*>(address) + i, text + at);              \
            if (used <= 0)                                                                                   \
                return 0;                                                                                    \
            at += used;                                                                                      \
        }                                                                                                    \
        return at;                                                                                           \
    }                                                                                                        \
    kqStringRef kq##N##ArrayMetaField::toText(const void* address, void*)                                    \
    {                                                                                                        \
        return kqJoinElementTexts(address, _size / sizeof(V), sizeof(V),                                     \
                                  [](const void* e, void*) { return kqScalarOps::toText(kId, e); });         \
    }                                                                                                        \
    void kq##N##ArrayMetaField::setDefault(int32_t index, V value)                                           \
    {                                                                                                        \
        if (index < 0 || index >= _num || allocateDefault() != kSuccess)                                     \
            return;                                                                                          \
        if (void* d = const_cast<void*>(getDefault()))                                                       \
            memcpy(static_cast<V*>(d) + index, &value, sizeof(V));                                           \
    }                                                                                                        \
    void kq##N##ArrayMetaField::setDefaultAll(V value)                                                       \
    {                                                                                                        \
        if (value == V(0) && !getDefault())                                                                  \
            return;                                                                                          \
        for (int32_t i = 0; i < _num; ++i)                                                                   \
            setDefault(i, value);                                                                            \
    }                                                                                                        \
    KQ_IMPLEMENT_FIELD_KIND(kq##N##MetaField)                                                                \
    KQ_IMPLEMENT_FIELD_KIND(kq##N##ArrayMetaField)

// The type given here must be as wide as kqScalarOps::width says for the kind: the macro steps
// through memory by sizeof(V), while the shared functions copy width(id) bytes. A mismatch would
// make elements overlap or leave gaps.
KQ_DEFINE_SCALAR_KIND(Bool, bool)
KQ_DEFINE_SCALAR_KIND(Char, int8_t)
KQ_DEFINE_SCALAR_KIND(UnsignedChar, uint8_t)
KQ_DEFINE_SCALAR_KIND(Short, int16_t)
KQ_DEFINE_SCALAR_KIND(UnsignedShort, uint16_t)
KQ_DEFINE_SCALAR_KIND(Int, int32_t)
KQ_DEFINE_SCALAR_KIND(UnsignedInt, uint32_t)
KQ_DEFINE_SCALAR_KIND(Long, int64_t)
KQ_DEFINE_SCALAR_KIND(UnsignedLong, uint64_t)
KQ_DEFINE_SCALAR_KIND(IntPtr, intptr_t)
KQ_DEFINE_SCALAR_KIND(UnsignedIntPtr, uintptr_t)
KQ_DEFINE_SCALAR_KIND(SizeType, size_t)
KQ_DEFINE_SCALAR_KIND(PtrDiffType, ptrdiff_t)
KQ_DEFINE_SCALAR_KIND(Float, float)
KQ_DEFINE_SCALAR_KIND(Double, double)

KQ_IMPLEMENT_CLASS(kqStatHandleMetaField)

} // namespace Vyx::Core
