#pragma once
// Sequence numbers cut down to a few bits on the wire, widened back to 32 bits against the
// last one known, and a window over the last 32 that tells new, repeated and stale numbers
// apart. A negative value means that no number is known yet; widening never produces one.
#include <cstdint>

class zqSequenceNumber
{
public:
    zqSequenceNumber() = default;
    zqSequenceNumber(int32_t value) : m_value(value) {}
    // Widens truncated (bits wide) against reference; see set.
    zqSequenceNumber(zqSequenceNumber reference, uint32_t truncated, uint32_t bits);
    // Widens truncated against reference into this number. False (the value unchanged, one
    // warning) when bits is not 1 ... 31 or the widened value would be negative or past
    // INT32_MAX: such a number is refused, never mistaken for "none known".
    bool set(zqSequenceNumber reference, uint32_t truncated, uint32_t bits);

    int32_t getValue() const { return m_value; }
    bool isKnown() const { return m_value >= 0; }

    // Sums saturate at the int32 limits; ++ stops at INT32_MAX.
    zqSequenceNumber operator+(zqSequenceNumber other) const;
    zqSequenceNumber& operator+=(zqSequenceNumber other);
    zqSequenceNumber& operator++();
    zqSequenceNumber operator++(int);

    bool operator<(zqSequenceNumber o) const { return m_value < o.m_value; }
    bool operator>(zqSequenceNumber o) const { return m_value > o.m_value; }
    bool operator<=(zqSequenceNumber o) const { return m_value <= o.m_value; }
    bool operator>=(zqSequenceNumber o) const { return m_value >= o.m_value; }
    bool operator==(zqSequenceNumber o) const { return m_value == o.m_value; }
    bool operator!=(zqSequenceNumber o) const { return m_value != o.m_value; }

private:
    int32_t m_value = -1;
};

// Three-way comparison for sorting: negative, zero or positive (never overflows).
int32_t zqCompareInt32(zqSequenceNumber a, zqSequenceNumber b);

class zqSequenceNumberWindow
{
public:
    explicit zqSequenceNumberWindow(zqSequenceNumber last) : m_last(last) {}
    // 1 newer, 2 far newer (the window restarts), 0 duplicate, -1 older and first seen,
    // -2 too old.
    int check(zqSequenceNumber n);
    zqSequenceNumber getLast() const { return m_last; }

private:
    uint32_t m_mask = 0;
    zqSequenceNumber m_last;
};
