#pragma once
// The banner's messages and the text each shows.
#include <array>
#include <cstdint>
#include <string>

namespace Vyx::Game {

// The banner's messages: three entries of fifteen words in the original table.
struct HudMessageEntry
{
    int32_t displayMs;
    int32_t priority;
    const char* formatKey; // a format with one text argument, or null
    std::string argument;  // argument text or key (entry 0: set at run time)
    const char* literal;
    int32_t boxWidth, boxHeight;
    int32_t slideMs;
    const void* challenge;
};

class HudMessageTable
{
public:
    static constexpr int32_t kEntries = 3;
    static HudMessageTable& getInstance();
    // Null for an entry outside 0-2.
    HudMessageEntry* entry(int32_t index);
    // The banner text of an entry ("" for none).
    std::string textOf(int32_t index);
    void reset();

private:
    HudMessageTable() { reset(); }
    std::array<HudMessageEntry, kEntries> _entries;
};

} // namespace Vyx::Game
