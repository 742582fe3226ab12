// Vector lists packed to 16 bits a component: the ends of the range, round trips within one
// step, the wrap of values outside a given range, and the degenerate lists.
#include <gtest/gtest.h>

#include <vector>

#include "engine/utils/quantize/kqCompression.h"

using namespace Vyx::Math;
using namespace Vyx::Utils;

namespace
{

// Packs and unpacks each case with a given range and compares component by component. The cases
// cover a unit range, one centred on zero, and a narrow one far from zero.
TEST(Quantize, RoundTripsWithinOneStepOfTheRange)
{
    struct Case
    {
        float minimum, range;
        std::vector<kqVec4f> values;
    };
    const Case cases[] = {
        {0, 1, {{0, 1, 0.5f, 0.25f}, {0.75f, 0.1f, 0.9f, 1}}},
        {-10, 20, {{-10, 10, 0, 3.3f}, {-9.99f, 9.99f, 0.001f, -0.001f}}},
        {1000, 0.5f, {{1000, 1000.5f, 1000.25f, 1000.125f}}},
    };
    for (const Case& c : cases)
    {
        kqVec4fList* list = kqVec4fList::instantiateFromPool(nullptr);
        for (const kqVec4f& v : c.values)
            list->append(v);
        // The filler is not 0, so a slot the packing skipped would come back as a wrong value
        // instead of passing for the minimum.
        std::vector<uint16_t> packed(c.values.size() * 4, 0xABCD);
        kqCompression::quantizeVec4fList(*list, c.minimum, c.range, packed.data());
        std::vector<kqVec4f> back(c.values.size());
        kqCompression::dequantizeVec4f(packed.data(), c.minimum, c.range, back.data(), int(back.size()));
        // Truncation can lose almost a whole step. The extra 1e-4 in the tolerance covers float
        // rounding: near 1000 neighbouring floats are about 6e-5 apart, while the step for a range
        // of 0.5 is only about 7.6e-6.
        const float step = c.range / 65535.0f;
        for (size_t i = 0; i < back.size(); ++i)
        {
            const float* want = &c.values[i].x;
            const float* got = &back[i].x;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got[k], want[k], step * 1.01f + 1e-4f) << "range " << c.range << " vector " << i;
        }
        list->release();
    }
}

// With minimum 2 and range 4 the scale is 16383.75. The value 4 gives 32767.5, cut to 32767; 1
// gives -16383.75, cut to -16383; 7 gives 81918.75, cut to 81918 and stored as 16382.
TEST(Quantize, TheEndsOfTheRangeAreZeroAndFullAndOutsideValuesWrap)
{
    kqVec3fList* list = kqVec3fList::instantiateFromPool(nullptr);
    list->append(kqVec3f{2, 6, 4});
    list->append(kqVec3f{1, 7, 2}); // 1 is below the minimum 2
    uint16_t packed[6] = {};
    kqCompression::quantizeVec3fList(*list, 2, 4, packed);
    EXPECT_EQ(packed[0], 0);
    EXPECT_EQ(packed[1], 65535);
    EXPECT_EQ(packed[2], 32767);
    EXPECT_EQ(packed[3], uint16_t(-16383)) << "no clamping: the low 16 bits of the step count";
    EXPECT_EQ(packed[4], uint16_t(81918));
    kqVec3f back[2];
    // Only the first vector is unpacked, because the wrapped values of the second do not lead back
    // to their originals.
    kqCompression::dequantizeVec3f(packed, 2, 4, back, 1);
    EXPECT_EQ(back[0].x, 2.0f);
    EXPECT_NEAR(back[0].y, 6.0f, 1e-5f);
    list->release();
}

// The components run from -1 to 9, so the range is 10. The extremes sit in different vectors and
// different components, which a scan of one component or one vector would miss.
TEST(Quantize, TheAutomaticRangeSpansEveryComponent)
{
    kqVec3fList* list = kqVec3fList::instantiateFromPool(nullptr);
    list->append(kqVec3f{3, -1, 2});
    list->append(kqVec3f{5, 0, 9});
    uint16_t packed[6] = {};
    float minimum = 0, range = 0;
    kqCompression::quantizeVec3fListAutoRange(*list, packed, minimum, range);
    EXPECT_EQ(minimum, -1.0f);
    EXPECT_EQ(range, 10.0f);
    EXPECT_EQ(packed[1], 0);
    EXPECT_EQ(packed[5], 65535);
    list->release();

    kqVec4fList* four = kqVec4fList::instantiateFromPool(nullptr);
    // Here the minimum is in w and the maximum is 0, so the range is 8 and the three zeros pack to
    // 65535.
    four->append(kqVec4f{0, 0, 0, -8});
    uint16_t p4[4] = {};
    kqCompression::quantizeVec4fListAutoRange(*four, p4, minimum, range);
    EXPECT_EQ(minimum, -8.0f) << "w counts too";
    EXPECT_EQ(p4[3], 0);
    EXPECT_EQ(p4[0], 65535);
    four->release();
}

TEST(Quantize, EqualComponentsAndEmptyListsAreHandled)
{
    // All components equal: a range of 0, written as zeros and read back as the minimum.
    kqVec3fList* same = kqVec3fList::instantiateFromPool(nullptr);
    same->append(kqVec3f{4, 4, 4});
    // The slots and the range start at values other than the expected ones, so the checks prove
    // that they were written.
    uint16_t packed[3] = {1, 2, 3};
    float minimum = 0, range = 1;
    kqCompression::quantizeVec3fListAutoRange(*same, packed, minimum, range);
    EXPECT_EQ(minimum, 4.0f);
    EXPECT_EQ(range, 0.0f);
    for (uint16_t q : packed)
        EXPECT_EQ(q, 0);
    kqVec3f back{};
    // Zero steps times any range leave just the minimum, 4.
    kqCompression::dequantizeVec3f(packed, minimum, range, &back, 1);
    EXPECT_EQ(back.x, 4.0f);
    same->release();

    // An empty list writes nothing and has neither minimum nor spread.
    kqVec4fList* empty = kqVec4fList::instantiateFromPool(nullptr);
    uint16_t untouched[4] = {7, 7, 7, 7};
    // Both outputs start at 5 to show that the empty list sets them to 0.
    minimum = 5, range = 5;
    kqCompression::quantizeVec4fListAutoRange(*empty, untouched, minimum, range);
    // The nonzero range gets past the zero-range branch, so the main loop is also run with no
    // components.
    kqCompression::quantizeVec4fList(*empty, 0, 1, untouched);
    EXPECT_EQ(minimum, 0.0f);
    EXPECT_EQ(range, 0.0f);
    for (uint16_t q : untouched)
        EXPECT_EQ(q, 7);
    // A null destination is allowed when the count is 0.
    kqCompression::dequantizeVec4f(untouched, 0, 1, nullptr, 0);
    empty->release();

    // A value the step count cannot hold (NaN) is packed as 0, not left to the conversion.
    kqVec3fList* odd = kqVec3fList::instantiateFromPool(nullptr);
    // 1e30 times 65535 is far beyond the 32-bit range, so it packs as 0 just as the NaN does.
    odd->append(kqVec3f{__builtin_nanf(""), 1e30f, 0});
    uint16_t q[3] = {9, 9, 9};
    kqCompression::quantizeVec3fList(*odd, 0, 1, q);
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(q[1], 0);
    odd->release();
}

} // namespace
