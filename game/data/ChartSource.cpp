/*
 * Turns the text of one song's chart into a ChartSource and works out its fret bar times.
 * parseChart strips comments from each line, splits it into words and picks a branch by the first
 * word; the helpers check the rest and fill a note or a cue. A 'chart' line sets the target lists
 * that later 'note' lines write to, so the order of those lines matters, while level, tempo,
 * length, time signature and cues belong to the whole song. The first bad line ends the parse.
 */
#include "game/data/ChartSource.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "game/data/ChartData.h"
#include "game/data/DataSupport.h"

namespace Vyx::Game::Content {

using namespace Vyx::Game::Data;

std::vector<int32_t> ChartSource::fretTimes() const
{
    std::vector<int32_t> times;
    // Guards the division below; a tempo of zero or less gives no bars.
    if (tempo <= 0)
        return times;
    for (int64_t beat = 0;; ++beat)
    {
        // Each time is computed from the beat number instead of adding a rounded step, so rounding
        // doesn't build up: at tempo 130 beats 1 and 2 fall at 461 and 923, where adding 461 twice
        // would give 922. The 64-bit product can't overflow for any int32_t length.
        int64_t t = beat * 60000 / tempo;
        if (t > lengthMs)
            break;
        times.push_back(int32_t(t));
    }
    return times;
}

namespace {

// Reads a whole decimal word within lo to hi; out is written only on success, so a default
// survives a failed read.
bool number(const std::string& word, int64_t lo, int64_t hi, int32_t& out)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    long long v = strtoll(word.c_str(), &end, 10);
    // A character left at end rejects words such as "12ms". A number too big for long long is
    // clamped by strtoll to its limit, which the range test then refuses.
    if (*end || v < lo || v > hi)
        return false;
    out = int32_t(v);
    return true;
}

// "all", or instrument ("guitar", "bass") and difficulty ("easy" ... "expert") words.
bool chartTargets(const std::vector<std::string>& w, std::vector<int32_t>& targets)
{
    static const char* const kDifficulties[] = {"easy", "medium", "hard", "expert"};
    targets.clear();
    if (w.size() == 2 && w[1] == "all")
    {
        // Two instruments times four difficulties make the 8 lists of ChartSource::notes.
        for (int32_t i = 0; i < 8; ++i)
            targets.push_back(i);
        return true;
    }
    if (w.size() < 3)
        return false;
    int32_t instrument = w[1] == "guitar" ? 0 : w[1] == "bass" ? 1 : -1;
    if (instrument < 0)
        return false;
    for (size_t i = 2; i < w.size(); ++i)
    {
        int32_t d = -1;
        for (int32_t k = 0; k < 4; ++k)
            if (w[i] == kDifficulties[k])
                d = k;
        if (d < 0)
            return false;
        // "bass hard expert" gives 1 * 4 + 2 = 6 and 1 * 4 + 3 = 7.
        targets.push_back(instrument * 4 + d);
    }
    return true;
}

bool parseNote(const std::vector<std::string>& w, ChartNote& note, std::string& problem)
{
    // The comma expression stores the message first and then returns false.
    if (w.size() < 3 || !number(w[1], -600000, 36000000, note.time))
        return problem = "a note needs a time in milliseconds and its lanes", false;
    // Lanes combine as bits in any order and a repeated letter changes nothing: "GY" gives 1 | 4 =
    // 5.
    for (char c : w[2])
        switch (c)
        {
        case 'G': note.gems |= 1u << GEM_Green; break;
        case 'R': note.gems |= 1u << GEM_Red; break;
        case 'Y': note.gems |= 1u << GEM_Yellow; break;
        case 'B': note.gems |= 1u << GEM_Blue; break;
        case 'M': note.gems |= Beat::kMuteBit; break;
        default: return problem = std::string("unknown lane '") + c + "' (lanes are G R Y B, M mutes)", false;
        }
    for (size_t i = 3; i < w.size(); ++i)
    {
        int32_t hold = 0;
        if (w[i] == "hold")
        {
            // The upper limit is what the uint16_t hold field can store, so the cast below loses
            // nothing.
            if (i + 1 >= w.size() || !number(w[i + 1], 1, 65535, hold))
                return problem = "'hold' needs milliseconds from 1 to 65535", false;
            // The extra step skips the number just read, which would otherwise be taken for an
            // unknown note word.
            note.hold = uint16_t(hold), ++i;
        }
        else if (w[i] == "strum-left")
            note.flags |= STRUM_left;
        else if (w[i] == "strum-right")
            note.flags |= STRUM_right;
        else if (w[i] == "hammer")
            note.flags |= HAMMER_on;
        else if (w[i] == "star")
            note.flags |= STAR_beat;
        else if (w[i] == "star-last")
            note.flags |= STAR_beat | STAR_last;
        else if (w[i] == "bomb")
            note.flags |= BOMB;
        else
            return problem = "unknown note word '" + w[i] + "'", false;
    }
    return true;
}

bool parseCue(const std::vector<std::string>& w, ChartCue& cue, bool withValue, std::string& problem)
{
    if (w.size() < 3 || !number(w[1], 0, 36000000, cue.time))
        return problem = "'" + w[0] + "' needs a time and a name", false;
    cue.name = w[2];
    // The value is optional and stays 0 when left out. Sections are parsed without one, so a
    // fourth word on their line is an error.
    if (withValue && w.size() > 3 && !number(w[3], 0, 2147483647, cue.value))
        return problem = "'" + w[0] + "': the last word is a whole number", false;
    if (w.size() > (withValue ? 4u : 3u))
        return problem = "'" + w[0] + "': too many words", false;
    return true;
}

} // namespace

// Fills out as it goes without clearing it first: lists are appended to, and after a failure it
// holds whatever was read before the bad line. Callers should pass a fresh ChartSource.
bool parseChart(const std::string& text, ChartSource& out, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    std::vector<int32_t> targets;
    int lineNumber = 0;
    auto fail = [&](const std::string& problem) {
        if (error)
            *error = "line " + std::to_string(lineNumber) + ": " + problem;
        return false;
    };
    while (std::getline(lines, line))
    {
        ++lineNumber;
        // A '#' starts a comment anywhere in a line, even inside a name. Blank and comment lines
        // still count, so error numbers match the text.
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        std::string problem;
        const std::string& key = w[0];
        if (key == "level")
        {
            // The slash test is on top of safeDataName, so that the level is a single name and not
            // a path with folders.
            if (w.size() != 2 || !safeDataName(w[1].c_str()) || w[1].find('/') != std::string::npos)
                return fail("'level' needs one plain file name");
            out.level = w[1];
        }
        else if (key == "tempo")
        {
            if (w.size() != 2 || !number(w[1], 20, 400, out.tempo))
                return fail("'tempo' needs beats a minute from 20 to 400");
        }
        else if (key == "length")
        {
            if (w.size() != 2 || !number(w[1], 1, 36000000, out.lengthMs))
                return fail("'length' needs the song's length in milliseconds");
        }
        else if (key == "timesig")
        {
            if (w.size() != 3 || !number(w[1], 1, 255, out.numerator) || !number(w[2], 1, 255, out.denominator))
                return fail("'timesig' needs a numerator and a denominator from 1 to 255");
        }
        else if (key == "section" || key == "event" || key == "light" || key == "camera")
        {
            ChartCue cue;
            if (!parseCue(w, cue, key != "section", problem))
                return fail(problem);
            (key == "section" ? out.sections : key == "event" ? out.events : key == "light" ? out.lights : out.cameras)
                .push_back(cue);
        }
        else if (key == "chart")
        {
            if (!chartTargets(w, targets))
                return fail("'chart' needs 'all', or guitar or bass and one or more of easy medium hard expert");
        }
        else if (key == "note")
        {
            if (targets.empty())
                return fail("a note before any 'chart' line");
            ChartNote note;
            if (!parseNote(w, note, problem))
                return fail(problem);
            // The same note is copied into each list chosen by the latest 'chart' line, which
            // stays in force until the next one.
            for (int32_t t : targets)
                out.notes[t].push_back(note);
        }
        else
            return fail("unknown line '" + key + "'");
    }
    // These checks run after the last line, so their errors carry the number of that line.
    if (out.level.empty())
        return fail("no 'level' line");
    if (out.lengthMs <= 0)
        return fail("no 'length' line");
    // Cues and notes may come in any order in the text; the stable sort keeps entries with equal
    // times in their written order.
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    for (auto* cues : {&out.sections, &out.events, &out.lights, &out.cameras})
        std::stable_sort(cues->begin(), cues->end(), byTime);
    for (auto& chart : out.notes)
        std::stable_sort(chart.begin(), chart.end(), byTime);
    return true;
}

} // namespace Vyx::Game::Content
