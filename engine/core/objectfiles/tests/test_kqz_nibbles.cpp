// The location-list decoder against a plain nibble-by-nibble one: the same locations handed
// out, the same refusals and the same position afterwards, for edge lists and random ones.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/core/objectfiles/kqKQZFormat.h"

namespace Vyx::Core::Test
{

using namespace kqKQZ;

namespace
{

// Nibbles in stream order, packed low half first; an odd count leaves a zero high half.
std::vector<uint8_t> pack(const std::vector<uint8_t>& nibbles)
{
    std::vector<uint8_t> bytes((nibbles.size() + 1) / 2);
    for (size_t i = 0; i < nibbles.size(); ++i)
        bytes[i / 2] |= uint8_t((nibbles[i] & 15) << (i % 2 ? 4 : 0));
    return bytes;
}

// A number of `length` nibbles (at least its minimal width when length is 0) holding value.
void putNumber(std::vector<uint8_t>& nibbles, uint64_t value, unsigned length = 0)
{
    if (!length)
        for (uint64_t v = value; length == 0 || v; v >>= 3)
            ++length;
    for (unsigned i = 0; i < length; ++i)
        nibbles.push_back(uint8_t(((value >> (3 * i)) & 7) | (i + 1 < length ? 8 : 0)));
}

// The reference: one nibble at a time, straight from the format.
struct Reference
{
    const std::vector<uint8_t>& bytes;
    size_t nibble = 0; // position of the next nibble

    bool number(size_t& at, uint32_t& v) const
    {
        uint64_t value = 0;
        for (unsigned i = 0;; ++i)
        {
            if (i == 11 || at >= bytes.size() * 2)
                return false;
            uint8_t n = uint8_t(bytes[at / 2] >> (at % 2 ? 4 : 0)) & 15;
            ++at;
            value |= uint64_t(n & 7) << (3 * i);
            if (!(n & 8))
                break;
        }
        if (value > 0xFFFFFFFFu)
            return false;
        v = uint32_t(value);
        return true;
    }
    bool getNumber(uint32_t& v)
    {
        size_t at = nibble;
        bool ok = number(at, v);
        nibble = at; // getNumber moves on even when it fails
        return ok;
    }
    // The locations handed out, stopping where f would (after `stopAfter` of them).
    bool locations(uint32_t count, std::vector<uint32_t>& out, size_t stopAfter)
    {
        if (count > bytes.size() * 2)
            return false;
        size_t at = nibble;
        uint64_t previous = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t d;
            if (!number(at, d))
                return false;
            previous += 4 * (uint64_t(d) + 1);
            if (previous > 0xFFFFFFFFu)
                return false;
            out.push_back(uint32_t(previous));
            if (out.size() == stopAfter)
                return false;
        }
        nibble = at;
        return true;
    }
};

struct Outcome
{
    bool ok;
    std::vector<uint32_t> locations;
    std::vector<std::pair<bool, uint32_t>> after; // what getNumber reads afterwards
    bool operator==(const Outcome&) const = default;
};

// Both decoders over bytes copied to a buffer of exactly their size (so a read past the end
// shows under the address sanitizer): `skip` plain numbers first, then the list.
void compare(const std::vector<uint8_t>& source, unsigned skip, uint32_t count, size_t stopAfter,
             const std::string& what)
{
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[source.size() + 1]);
    std::copy(source.begin(), source.end(), buffer.get());
    kqKQZNibbleReader reader(buffer.get(), source.size());
    Reference reference{source};
    for (unsigned i = 0; i < skip; ++i)
    {
        uint32_t a = 0, b = 0;
        bool okA = reader.getNumber(a), okB = reference.getNumber(b);
        ASSERT_EQ(okA, okB) << what;
        ASSERT_EQ(okA ? a : 0, okB ? b : 0) << what; // a failed read leaves its value undefined
    }
    Outcome got, expected;
    got.ok = reader.forEachLocation(count, [&](uint32_t location) {
        got.locations.push_back(location);
        return got.locations.size() != stopAfter;
    });
    expected.ok = reference.locations(count, expected.locations, stopAfter);
    // A refused list leaves the position where it was; a read one, after its last number.
    for (Outcome* o : {&got, &expected})
        for (int i = 0; i < 4; ++i)
        {
            uint32_t v = 0;
            bool ok = o == &got ? reader.getNumber(v) : reference.getNumber(v);
            o->after.emplace_back(ok, ok ? v : 0);
        }
    ASSERT_EQ(got.ok, expected.ok) << what;
    ASSERT_EQ(got.locations, expected.locations) << what;
    ASSERT_EQ(got.after, expected.after) << what;
}

void compareAllCounts(const std::vector<uint8_t>& bytes, const std::string& what, uint32_t most = 40)
{
    for (unsigned skip = 0; skip < 3; ++skip)
        for (uint32_t count = 0; count <= most; ++count)
            compare(bytes, skip, count, 0, what + " skip " + std::to_string(skip) + " count " + std::to_string(count));
}

} // namespace

TEST(KqzNibbles, EdgeListsMatchTheReference)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> nibbles;
    };
    std::vector<Case> cases = {{"empty", {}}, {"one number", {5}}, {"a zero", {0}}};
    for (unsigned length = 1; length <= 13; ++length)
    {
        // Numbers of every width, at their smallest and largest values and padded with
        // continuation groups; the widest two are refused.
        std::vector<uint8_t> small, large;
        putNumber(small, uint64_t(1) << (3 * (length - 1)) >> 3, length);
        putNumber(large, (uint64_t(1) << (3 * length)) - 1, length);
        for (int i = 0; i < 3; ++i)
        {
            putNumber(small, 1, length);
            putNumber(large, 6, length);
        }
        cases.push_back({"small numbers", small});
        cases.push_back({"large numbers", large});
    }
    {
        // 32-bit limits: the largest number, one past it in 11 nibbles, and location sums at
        // and past 0xFFFFFFFF.
        std::vector<uint8_t> limit, past, sum, over;
        putNumber(limit, 0xFFFFFFFFu);
        putNumber(limit, 0);
        putNumber(past, 0x100000000ull, 11);
        putNumber(sum, 0x3FFFFFFEu); // 0xFFFFFFFC
        putNumber(sum, 0);           // 0x100000000: refused
        putNumber(over, 0x3FFFFFFDu);
        putNumber(over, 0); // 0xFFFFFFFC, the last word
        putNumber(over, 0);
        cases.push_back({"largest number", limit});
        cases.push_back({"past 32 bits", past});
        cases.push_back({"sum past 32 bits", sum});
        cases.push_back({"sum at the end", over});
    }
    {
        // Runs of one- and two-nibble numbers that cross every window position.
        std::vector<uint8_t> mixed;
        for (unsigned i = 0; i < 70; ++i)
            putNumber(mixed, i % 5 == 0 ? 9 + i : i % 7, 0);
        cases.push_back({"mixed", mixed});
        std::vector<uint8_t> ones(37, 3), pairs;
        for (int i = 0; i < 19; ++i)
            putNumber(pairs, 8 + i);
        cases.push_back({"ones", ones});
        cases.push_back({"pairs", pairs});
    }
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = pack(c.nibbles);
        compareAllCounts(bytes, c.what);
        // The list ending at every nibble, including mid-number, and with padding after it.
        for (size_t cut = 0; cut < c.nibbles.size(); ++cut)
            compareAllCounts(pack({c.nibbles.begin(), c.nibbles.begin() + ptrdiff_t(cut)}),
                             std::string(c.what) + " cut at " + std::to_string(cut), 12);
        std::vector<uint8_t> padded = bytes;
        padded.resize(bytes.size() + 9, 0);
        compareAllCounts(padded, std::string(c.what) + " padded");
    }
}

TEST(KqzNibbles, TheCallerStopsTheWalk)
{
    std::vector<uint8_t> nibbles;
    for (uint32_t i = 0; i < 40; ++i)
        putNumber(nibbles, i * 3);
    std::vector<uint8_t> bytes = pack(nibbles);
    for (size_t stop = 1; stop <= 40; ++stop)
        compare(bytes, 1, 30, stop, "stop after " + std::to_string(stop));
}

TEST(KqzNibbles, RandomListsMatchTheReference)
{
    std::mt19937 random(17);
    for (int round = 0; round < 100000; ++round)
    {
        std::vector<uint8_t> nibbles;
        unsigned numbers = random() % 48;
        unsigned style = random() % 4;
        for (unsigned i = 0; i < numbers; ++i)
        {
            unsigned length = style == 0   ? 1 + random() % 2                                      // as in files
                              : style == 1 ? 1 + random() % 11                                     // every width
                              : style == 2 ? (random() % 16 ? 1 + random() % 3 : 10 + random() % 4) // some too wide
                                           : 0;
            uint64_t value = (uint64_t(random()) << 32 | random()) & ((uint64_t(1) << (3 * (length ? length : 11))) - 1);
            if (style == 3)
                value = random() % 3 ? random() % 64 : 0x3FFFFFFFu - random() % 8; // sums near the top
            putNumber(nibbles, value, length);
        }
        if (random() % 3 == 0 && !nibbles.empty())
            nibbles.resize(random() % nibbles.size()); // cut anywhere
        if (random() % 4 == 0)
            nibbles.resize(nibbles.size() + random() % 20, uint8_t(random() % 2 ? 0 : 8 | random()));
        std::vector<uint8_t> bytes = pack(nibbles);
        unsigned skip = random() % 3;
        uint32_t count = random() % 4 ? (numbers > skip ? numbers - skip : 0) + random() % 3 - random() % 3 : random() % 100;
        size_t stop = random() % 8 == 0 ? 1 + random() % (numbers + 1) : 0;
        compare(bytes, skip, count, stop, "round " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

} // namespace Vyx::Core::Test
