/*
 * Steps through n bytes at p, which the caller owns and must keep alive, reading one tagged value
 * after another. value, text, blob and array check tag and bounds, then move at past what they
 * read. The first failure clears ok for good, and later reads give zero or empty, so a caller can
 * read a whole request and test ok once.
 */
#pragma once
// A reader of the typed request values of the test servers (its own decoder, not the SDK's).
#include <cstdint>
#include <string>
#include <vector>

namespace zqtest {

struct WireReader
{
    const uint8_t* p;
    uint32_t n;
    uint32_t at = 0;
    bool ok = true;
    bool need(uint32_t k)
    {
        // at does not pass n, so the subtraction cannot wrap, whereas at + k could for a huge k.
        ok = ok && n - at >= k;
        return ok;
    }
    uint64_t value(uint8_t expectTag, uint32_t size)
    {
        if (!need(1 + size) || p[at] != expectTag)
        {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        // Lowest byte first: 34 12 with size 2 gives 0x1234, and at moves by 3.
        for (uint32_t i = 0; i < size; ++i)
            v |= uint64_t(p[at + 1 + i]) << (8 * i);
        at += 1 + size;
        return v;
    }
    uint8_t peekTag() { return need(1) ? p[at] : 0; }
    // Stops at a zero byte without consuming it. Unlike peekTag, it leaves ok alone at the end of
    // the data.
    bool more() { return ok && at < n && p[at] != 0; }
    std::string text()
    {
        if (!need(1) || p[at] != 16)
        {
            ok = false;
            return {};
        }
        std::string s;
        ++at;
        // If the data ends before the zero byte, need clears ok and the partial text is returned.
        while (need(1) && p[at] != 0)
            s.push_back(char(p[at++]));
        if (ok)
            ++at;
        return s;
    }
    std::vector<uint8_t> blob()
    {
        if (!need(6) || p[at] != 19 || p[at + 1] != 8)
        {
            ok = false;
            return {};
        }
        // Length 300 arrives as 2C 01 00 00.
        const uint32_t size = raw(at + 2, 4);
        at += 6;
        if (!need(size))
            return {};
        std::vector<uint8_t> b(p + at, p + at + size);
        at += size;
        return b;
    }
    // An array of elementTag: the raw elements of elementSize bytes each.
    std::vector<uint64_t> array(uint8_t elementTag, uint32_t elementSize)
    {
        if (!need(10) || p[at] != 100 + elementTag || p[at + 1] != 8)
        {
            ok = false;
            return {};
        }
        const uint32_t total = raw(at + 2, 4);
        const uint32_t count = raw(at + 6, 4);
        at += 10;
        // Multiplied in 64 bits so a huge count cannot wrap round to match: 3 elements of 4 bytes
        // need a total of 12.
        if (uint64_t(count) * elementSize != total || !need(total))
        {
            ok = false;
            return {};
        }
        std::vector<uint64_t> out;
        for (uint32_t i = 0; i < count; ++i, at += elementSize)
            out.push_back(raw(at, elementSize));
        return out;
    }
    // Does no bounds check; callers have called need for the range first.
    uint64_t raw(uint32_t from, uint32_t size) const
    {
        uint64_t v = 0;
        for (uint32_t i = 0; i < size; ++i)
            v |= uint64_t(p[from + i]) << (8 * i);
        return v;
    }
};

} // namespace zqtest
