/*
 * Turns one list of rows into the pixel-format classes' definitions and into three tables of them.
 * The row file is included four times, and what a row becomes depends on the four row macros
 * defined just before each inclusion; they are undefined afterwards so that the next pass can give
 * them new meanings. The first pass writes the class members, which hand their row to shared
 * functions for describing, resetting and setting up a format. The later passes collect class
 * accessors, and the functions at the end give out the tables with their counts.
 */
#include "engine/gfx/catalogue/formats/kqPixelFormats.h"

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/image/formats/kqPixelFormatRow.h"

namespace Vyx::Gfx
{

// Definitions: the class's registration family, its field callback over its row and, for a
// platform format, its reset and set-up over the same row.
#define KQ_CANONICAL(name, ...)                                                                              \
    KQ_IMPLEMENT_CLASS(kqMetaImage_##name)                                                                   \
    KQ_FIELDS(kqMetaImage_##name)                                                                            \
    {                                                                                                        \
        kqDescribePixelFormat(r.meta(), kqPixelFormatRow{__VA_ARGS__}, false);                               \
    }
// A late row is defined like any other canonical one; the difference matters only in
// kFirstFormats, which skips it.
#define KQ_CANONICAL_LATE KQ_CANONICAL
// The row is a named constant because three members use it: the field callback, the reset and the
// set-up. Platform and canonical are written first, and C++ wants designated initialisers in
// declaration order, so a row's own arguments must be designated too and name members declared
// after those two.
#define KQ_PLATFORM(name, platform_, canonical_, ...)                                                        \
    namespace                                                                                                \
    {                                                                                                        \
    constexpr kqPixelFormatRow kRow_##name{.platform = KQ_GFX_PLATFORM_##platform_,                          \
                                           .canonical = canonical_, __VA_ARGS__};                            \
    }                                                                                                        \
    KQ_IMPLEMENT_CLASS(kqMetaImage_##name)                                                                   \
    KQ_FIELDS(kqMetaImage_##name)                                                                            \
    {                                                                                                        \
        kqDescribePixelFormat(r.meta(), kRow_##name, true);                                                  \
    }                                                                                                        \
    void kqMetaImage_##name::userReset(bool full)                                                            \
    {                                                                                                        \
        kqResetPixelFormat(*this, kRow_##name, full);                                                        \
    }                                                                                                        \
    void kqMetaImage_##name::setupMetaImage()                                                                \
    {                                                                                                        \
        kqSetUpPixelFormat(*this, kRow_##name);                                                              \
    }
// Supplies the platform, so a Zorva row starts with its canonical format right after the name.
// Having a macro of its own lets the tables below pick out these rows.
#define KQ_ZORVA(name, canonical_, ...) KQ_PLATFORM(name, ZORVA, canonical_, __VA_ARGS__)
#include "engine/gfx/catalogue/formats/kqPixelFormatRows.inl"
#undef KQ_CANONICAL
#undef KQ_CANONICAL_LATE
#undef KQ_PLATFORM
#undef KQ_ZORVA

namespace
{
// Stores the accessor's address without calling it, so building a table registers no class. The
// closing comma makes successive rows an initialiser list.
#define KQ_GETTER(name, ...) &kqMetaImage_##name::getClassMetaSafe,
// Expands to nothing, so a skipped row leaves no gap in the table.
#define KQ_SKIP(name, ...)

// The hook's rows: canonical then Zorva, b8g8r8 and the other platforms left out.
const Core::kqMetaGetter kFirstFormats[] = {
#define KQ_CANONICAL KQ_GETTER
#define KQ_CANONICAL_LATE KQ_SKIP
#define KQ_ZORVA KQ_GETTER
#define KQ_PLATFORM KQ_SKIP
#include "engine/gfx/catalogue/formats/kqPixelFormatRows.inl"
#undef KQ_CANONICAL
#undef KQ_CANONICAL_LATE
#undef KQ_ZORVA
#undef KQ_PLATFORM
};

// Takes all four kinds of row in file order, as kAllFormats does, so the same index means the same
// class in both tables.
const Core::kqMetaGetter kAllClasses[] = {
#define KQ_CANONICAL KQ_GETTER
#define KQ_CANONICAL_LATE KQ_GETTER
#define KQ_ZORVA KQ_GETTER
#define KQ_PLATFORM KQ_GETTER
#include "engine/gfx/catalogue/formats/kqPixelFormatRows.inl"
#undef KQ_CANONICAL
#undef KQ_CANONICAL_LATE
#undef KQ_ZORVA
#undef KQ_PLATFORM
};

// Builds the name from the row's own, so b8g8r8 becomes "kqMetaImage_b8g8r8". The test fixture
// matches these texts against the library's class order, so they must agree with the names used
// there.
#define KQ_PLACE(name, ...) Core::kqCoreClassPlace{"kqMetaImage_" #name, &kqMetaImage_##name::getClassMetaSafe},
const Core::kqCoreClassPlace kAllFormats[] = {
#define KQ_CANONICAL KQ_PLACE
#define KQ_CANONICAL_LATE KQ_PLACE
#define KQ_ZORVA KQ_PLACE
#define KQ_PLATFORM KQ_PLACE
#include "engine/gfx/catalogue/formats/kqPixelFormatRows.inl"
#undef KQ_CANONICAL
#undef KQ_CANONICAL_LATE
#undef KQ_ZORVA
#undef KQ_PLATFORM
};
#undef KQ_GETTER
#undef KQ_SKIP
#undef KQ_PLACE
} // namespace

// The table has no closing entry; a caller has to stop at *count. The order is that of the rows,
// which makes moving a row a change of registration order.
const Core::kqMetaGetter* kqGetFirstFormatClasses(int32_t* count)
{
    return Core::kqCatalogueRows(kFirstFormats, count);
}

const Core::kqMetaGetter* kqGetPixelFormatClasses(int32_t* count)
{
    return Core::kqCatalogueRows(kAllClasses, count);
}

// For callers that need to find a class by name, such as the test fixture, which registers the
// formats in the library's order instead of this table's.
const Core::kqCoreClassPlace* kqGetPixelFormatPlaces(int32_t* count)
{
    return Core::kqCatalogueRows(kAllFormats, count);
}

} // namespace Vyx::Gfx
