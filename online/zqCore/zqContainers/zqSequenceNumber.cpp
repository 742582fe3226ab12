/*
 * Rebuilds full sequence numbers from their low bits, does saturating arithmetic on them and
 * tracks which recent ones were seen. The arithmetic runs on 64 bits, so range checks come before
 * the result is narrowed to int32.
 */
#include "online/zqCore/zqContainers/zqSequenceNumber.h"

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqCore/zqContainers/sequenceNumber";

int32_t saturate(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}
} // namespace

// When set refuses, the value stays at its initial -1, so isKnown() tells whether the widening
// worked.
zqSequenceNumber::zqSequenceNumber(zqSequenceNumber reference, uint32_t truncated, uint32_t bits)
{
    set(reference, truncated, bits);
}

bool zqSequenceNumber::set(zqSequenceNumber reference, uint32_t truncated, uint32_t bits)
{
    if (bits == 0 || bits > 31)
    {
        ZQ_LOG_WARN(kChannel, "Sequence numbers of %u bits cannot be widened.", bits);
        return false;
    }
    const int64_t range = int64_t(1) << bits;
    ZQ_ASSERT_TEXT(int64_t(truncated) < range, "static_cast<zqInt>(seqNumber) < range",
                   "Sequence number given outside the range.");
    const int64_t L = reference.m_value;
    // With a reference of -1 the remainder is -1, and the truncated number is then taken as it is.
    const int64_t l = L % range;
    const int64_t s = int64_t(truncated) % range;
    int64_t result = 0;
    if (l < 0)
        result = int64_t(truncated);
    else if (l == s)
        result = L;
    else
    {
        // Picks the candidate within half a range of the reference. With 4 bits and reference 30
        // (l = 14, base 16), 10 gives 26, while 2 is 12 away and belongs to the next cycle: 16 +
        // 16 + 2 = 34. With reference 33, 15 belongs to the previous cycle: 31.
        const int64_t half = range / 2;
        const int64_t base = L - l;
        const int64_t distance = s > l ? s - l : l - s;
        // Both cycles are equally near; the reference's own is taken, with a warning.
        if (distance == half)
        {
            ZQ_LOG_WARN(kChannel, "Sequence numbers are too far away and cannot be compared.");
            result = base + s;
        }
        else if (s > l)
            result = distance < half ? base + s : base - range + s;
        else
            result = distance > half ? base + range + s : base + s;
    }
    if (result < 0 || result > INT32_MAX)
    {
        // A widening before the first cycle used to come out negative, which reads as
        // "no number known"; past INT32_MAX it overflowed.
        ZQ_LOG_WARN(kChannel, "Sequence number %u widens outside 0 ... INT32_MAX from %d.", truncated,
                    reference.m_value);
        return false;
    }
    m_value = int32_t(result);
    return true;
}

zqSequenceNumber zqSequenceNumber::operator+(zqSequenceNumber other) const
{
    return zqSequenceNumber(saturate(int64_t(m_value) + other.m_value));
}

zqSequenceNumber& zqSequenceNumber::operator+=(zqSequenceNumber other)
{
    m_value = saturate(int64_t(m_value) + other.m_value);
    return *this;
}

zqSequenceNumber& zqSequenceNumber::operator++()
{
    if (m_value < INT32_MAX)
        ++m_value;
    return *this;
}

zqSequenceNumber zqSequenceNumber::operator++(int)
{
    const zqSequenceNumber before = *this;
    ++*this;
    return before;
}

int32_t zqCompareInt32(zqSequenceNumber a, zqSequenceNumber b)
{
    const int64_t d = int64_t(a.getValue()) - b.getValue();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Bit k of the mask stands for the number k below the last one. From last 10 with mask 1, 13
// shifts the mask to binary 1001; 10 is then a duplicate (bit 3) and 12 is first seen (bit 2).
int zqSequenceNumberWindow::check(zqSequenceNumber n)
{
    // Differences on 64 bits: n - N used to overflow for numbers far apart.
    const int64_t difference = int64_t(n.getValue()) - m_last.getValue();
    if (difference > 0 && difference < 32)
    {
        m_mask = (m_mask << difference) | 1u;
        m_last = n;
        return 1;
    }
    // Every number seen so far falls out of the window, and shifting a 32-bit mask by 32 or more
    // is undefined.
    if (difference >= 32)
    {
        m_mask = 1;
        m_last = n;
        return 2;
    }
    if (-difference >= 32)
        return -2;
    const uint32_t bit = 1u << uint32_t(-difference);
    if (m_mask & bit)
        return 0;
    m_mask |= bit;
    return -1;
}
