#pragma once
// A long generated song for the runner's tests and benchmark: eighth notes at 120 beats a
// minute over the whole length, chords, sustains and a star-power phrase every eight bars,
// compiled by the content tool into a data folder of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Vyx::Game::Testing {

inline std::string longSongChart(int lengthMs)
{
    static const char* const kGems[] = {"G", "R", "Y", "B", "GR", "Y", "RB", "G"};
    std::string text = "level longsong\ntempo 120\nlength " + std::to_string(lengthMs) +
                       "\ntimesig 4 4\nsection 0 intro\nsection " + std::to_string(lengthMs / 2) + " middle\nsection " +
                       std::to_string(lengthMs) + " end\nchart all\n";
    int n = 0;
    for (int t = 2000; t + 250 < lengthMs; t += 250, ++n)
    {
        std::string line = "note " + std::to_string(t) + " " + kGems[n % 8];
        int inBars = n % 64; // eight bars of eighth notes
        if (n % 32 == 31)
        {
            line += " hold 400";
            t += 250; // the sustain takes the next eighth
        }
        if (inBars >= 16 && inBars < 19)
            line += " star";
        else if (inBars == 19)
            line += " star-last";
        text += line + "\n";
    }
    return text;
}

// SRC: the sample content's source folder; OUT gets "Data". False with a reason.
inline bool buildLongSong(const std::filesystem::path& tool, const std::filesystem::path& source,
                          const std::filesystem::path& out, int lengthMs, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code e;
    fs::path staging = out.string() + "-source";
    fs::remove_all(staging, e);
    fs::remove_all(out, e);
    fs::copy(source, staging, fs::copy_options::recursive, e);
    if (e)
    {
        error = "cannot copy " + source.string() + ": " + e.message();
        return false;
    }
    if (FILE* f = fopen((staging / "charts" / "longsong.chart").c_str(), "wb"))
    {
        std::string text = longSongChart(lengthMs);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string command = "'" + tool.string() + "' build '" + staging.string() + "' '" + out.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0)
    {
        error = command + " failed";
        return false;
    }
    fs::remove_all(staging, e);
    return true;
}

} // namespace Vyx::Game::Testing
