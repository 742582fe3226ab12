#pragma once
// The chart source format of the sample content (docs/formats/chart.md): one text file per
// song, read into the records the game's chart and event files hold.
#include <cstdint>
#include <string>
#include <vector>

namespace Vyx::Game::Content {

struct ChartNote
{
    int32_t time = 0;
    uint16_t hold = 0;
    uint16_t flags = 0;
    uint8_t gems = 0;
};

struct ChartCue
{
    int32_t time = 0;
    std::string name;
    int32_t value = 0; // scaled duration, camera length or light parameter
};

struct ChartSource
{
    std::string level;
    int32_t tempo = 120;     // beats a minute: one fret bar a beat
    int32_t lengthMs = 0;    // fret bars up to here
    int32_t numerator = 4, denominator = 4;
    std::vector<ChartCue> sections, events, lights, cameras;
    std::vector<ChartNote> notes[8]; // instrument * 4 + difficulty

    // The fret bar times: every beat from 0 to the length.
    std::vector<int32_t> fretTimes() const;
};

// Parses the text; false with "line N: problem" in *error. Notes at a negative time are
// kept (the game skips them), lists are sorted by time.
bool parseChart(const std::string& text, ChartSource& out, std::string* error);

} // namespace Vyx::Game::Content
