#pragma once
// What the render package builder writes and the sorter reads: the package record, the
// attribute block entries, the package classes and the sorter's mode bits.
#include <cstddef>
#include <cstdint>

namespace Vyx::Attrs
{
class kqAttr;
}

namespace Vyx::Sg
{

class kqSorter;

// Sorter mode bits (registered as SORTER_MODE with the Sg enumerations).
enum SORTER_MODE : int32_t
{
    START_BIT = 0,
    PACKAGE_TRANSPARENT = 1,
    PACKAGE_OPAQUE = 2,
    PACKAGE_ALPHATEST = 4,
    SORT_TRANSPARENT_DISTANCE = 8,
    SORT_TRANSPARENT_TEXTURE = 16,
    SORT_OPAQUE_DISTANCE_FTB = 32,
    SORT_OPAQUE_TEXTURE = 64,
    SORT_ALPHATEST_DISTANCE_FTB = 256,
    SORT_ALPHATEST_TEXTURE = 512,
    SORT_OPAQUE = 96,
    SORT_TRANSPARENT = 24,
    SORT_ALPHATEST = 768,
    REQUIRE_OPAQUE_RENDER_PACKAGE = 98,
    REQUIRE_ALPHATEST_RENDER_PACKAGE = 772,
    REQUIRE_TRANSPARENT_RENDER_PACKAGE = 24,
    REQUIRE_OPAQUE_DISTANCE = 32,
    REQUIRE_ALPHATEST_DISTANCE = 256,
    REQUIRE_TRANSPARENT_DISTANCE = 8,
    REQUIRE_DISTANCE = 296,
    END_BIT = 512,
};

// Package classes, also the sorter's bucket indices.
enum RENDER_TYPE : int32_t
{
    RENDER_TYPE_OPAQUE = 0,
    RENDER_TYPE_ALPHATEST = 1,
    RENDER_TYPE_TRANSPARENT = 2,
    RENDER_TYPE_END = 3,
};

enum TRANSPARENCY_DRAW_MODE : int32_t
{
    TRANSPARENCY_DRAW_DEFAULT = 0,
    TRANSPARENCY_DRAW_NO_DEPTH_WRITE = 1,
};

// One entry of a package's attribute block: a state pair {attribute in force, unit}, or a
// drawable (unit not written). Pointer-sized: the block is native memory.
struct kqStatePair
{
    Attrs::kqAttr* _attr;
    int16_t _unit;
};

// A render package as the builder writes it and a sorter bucket holds it.
struct kqRenderPackage
{
    uint16_t _statePairCount;
    uint16_t _drawableCount;
    kqStatePair* _block; // state pairs first, then the drawables
    uint32_t _key;

    const kqStatePair* pairsBegin() const { return _block; }
    const kqStatePair* pairsEnd() const { return _block + _statePairCount; }
    const kqStatePair* drawablesBegin() const { return pairsEnd(); }
    const kqStatePair* drawablesEnd() const { return pairsEnd() + _drawableCount; }
};

// The render package stream is a sequence of pointer-sized words: a package class word, or
// kSorterMarker followed by the word holding the sorter that takes the packages from there
// on; each class word is followed by one kqRenderPackage, never split across chunks.
using kqPackageWord = intptr_t;
inline constexpr kqPackageWord kSorterMarker = -1;

// Orders records by key, descending; equal keys keep their order. Afterwards every key holds
// the complement of the key it had. False when the scratch room for a long run cannot be
// had: the run is then left in its order with its keys as they were.
bool kqSortRenderPackages(kqRenderPackage* first, kqRenderPackage* last);

// Records up to this many sort with scratch room on the stack.
inline constexpr size_t kSortStackRecords = 1024;

} // namespace Vyx::Sg
