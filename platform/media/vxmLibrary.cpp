/*
 * Turns a music folder into MediaItems. musicFolder tries its sources in turn until one yields a
 * path; FolderLibrary::artistsQuery walks a folder, sorts the paths and hands them one at a time
 * to readItem. That opens the file with TagLib and passes its tag texts to parsePlayCount and
 * parseDate, with ID3v2 frames as the last source of a count. The parsers leave their output
 * untouched when they return false, so a field keeps its default.
 */
#include "platform/media/vxm.h"

#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/unknownframe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace vxm
{

namespace
{

namespace fs = std::filesystem;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_MUSIC_DIR="$HOME/Music" from a user-dirs file; empty when it names none.
std::string userDirsMusic(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
    {
        const std::string key = "XDG_MUSIC_DIR=";
        // The key must start the line, so a commented-out entry is passed over. The first match
        // decides, even when its value is then refused.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0)
        {
            if (home.empty())
                return {};
            value = home + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? std::string() : value;
    }
    return {};
}

// Tests the half-open range [from, to). An empty range or one past the end is false, so after a
// true answer callers can convert the range without further checks.
bool allDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to || to > text.size())
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

int number(const std::string& text, size_t from, size_t count)
{
    return std::atoi(text.substr(from, count).c_str());
}

// ID3v2 counters: PCNT's big-endian count (at least 4 bytes), else the first POPM's.
bool id3v2PlayCount(TagLib::ID3v2::Tag* tag, uint32_t* count)
{
    if (!tag)
        return false;
    const TagLib::ID3v2::FrameListMap& frames = tag->frameListMap();
    const auto pcnt = frames.find("PCNT");
    if (pcnt != frames.end() && !pcnt->second.isEmpty())
    {
        // TagLib has no class for PCNT and keeps it as an UnknownFrame of raw bytes. A counter
        // shorter than 4 bytes falls through to POPM.
        if (auto* frame = dynamic_cast<TagLib::ID3v2::UnknownFrame*>(pcnt->second.front()))
        {
            const TagLib::ByteVector data = frame->data();
            if (data.size() >= 4)
            {
                // Wider counters keep their low 32 bits' worth, saturated.
                uint64_t value = 0;
                // Bytes 00 00 01 2C give 1 * 256 + 44 = 300. Once another shift would push bits
                // out, value sticks at UINT64_MAX and is then clamped to UINT32_MAX, instead of
                // wrapping to a small count.
                for (unsigned i = 0; i < data.size(); ++i)
                    value = value > (UINT64_MAX >> 8) ? UINT64_MAX : (value << 8) | static_cast<unsigned char>(data[i]);
                *count = value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
                return true;
            }
        }
    }
    const auto popm = frames.find("POPM");
    if (popm != frames.end() && !popm->second.isEmpty())
        if (auto* frame = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(popm->second.front()))
        {
            *count = frame->counter();
            return true;
        }
    return false;
}

} // namespace

std::string musicFolder(const std::string& setting)
{
    if (!setting.empty())
        return setting;
    const std::string fromEnvironment = environment("XDG_MUSIC_DIR");
    if (!fromEnvironment.empty())
        return fromEnvironment;
    const std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty())
        config = home + "/.config";
    if (!config.empty())
    {
        const std::string fromFile = userDirsMusic(config + "/user-dirs.dirs", home);
        if (!fromFile.empty())
            return fromFile;
    }
    return home.empty() ? std::string() : home + "/Music";
}

bool parsePlayCount(const std::string& text, uint32_t* count)
{
    // For "12.0" end is 2 and only "12" is converted; the fraction must be digits but is dropped.
    // "12." passes, while ".5" and empty text fail because no digit comes before end.
    size_t end = text.find('.');
    if (end == std::string::npos)
        end = text.size();
    else if (end + 1 < text.size() && !allDigits(text, end + 1, text.size()))
        return false;
    if (!allDigits(text, 0, end))
        return false;
    const unsigned long long value = std::strtoull(text.substr(0, end).c_str(), nullptr, 10);
    *count = value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
    return true;
}

bool parseDate(const std::string& text, int64_t* seconds)
{
    // Eighteen digits fit in int64_t, whose maximum has 19; a longer run fails the dash checks
    // below. A compact 20240102 is taken as seconds, not as a date.
    if (allDigits(text, 0, text.size()) && text.size() <= 18)
    {
        *seconds = std::strtoll(text.c_str(), nullptr, 10);
        return true;
    }
    // YYYY-MM-DD, then THH:MM and :SS, then an optional Z.
    std::string t = text;
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z'))
        t.pop_back();
    if (t.size() < 10 || !allDigits(t, 0, 4) || t[4] != '-' || !allDigits(t, 5, 7) || t[7] != '-' || !allDigits(t, 8, 10))
        return false;
    // std::tm counts years from 1900 and months from 0. 1970-01-02T00:01Z ends as 86400 + 60 =
    // 86460 seconds.
    std::tm tm = {};
    tm.tm_year = number(t, 0, 4) - 1900;
    tm.tm_mon = number(t, 5, 2) - 1;
    tm.tm_mday = number(t, 8, 2);
    if (t.size() > 10)
    {
        if ((t[10] != 'T' && t[10] != ' ') || t.size() < 16 || !allDigits(t, 11, 13) || t[13] != ':' || !allDigits(t, 14, 16))
            return false;
        tm.tm_hour = number(t, 11, 2);
        tm.tm_min = number(t, 14, 2);
        if (t.size() > 16)
        {
            if (t.size() != 19 || t[16] != ':' || !allDigits(t, 17, 19))
                return false;
            tm.tm_sec = number(t, 17, 2);
        }
    }
    // Month 00 has become -1 here, hence the lower bound. Second 60 is let through as a leap
    // second, and timegm carries it into the next minute.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60)
        return false;
    *seconds = int64_t(timegm(&tm));
    return true;
}

bool readItem(const std::string& path, MediaItem* item)
{
    // The false skips reading the audio properties, which no field of MediaItem needs.
    TagLib::FileRef ref(path.c_str(), false);
    if (ref.isNull() || !ref.tag())
        return false;
    MediaItem out;
    out.artist = ref.tag()->artist().to8Bit(true);
    // One walk over the map's (upper-case) keys: each find would upper-case its key again.
    static const TagLib::String kPlayCount("PLAYCOUNT"), kFmpsPlayCount("FMPS_PLAYCOUNT"), kLastPlayed("LASTPLAYED");
    std::string playCount, fmpsPlayCount, lastPlayed;
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const auto& [key, values] : properties)
    {
        std::string* field = key == kPlayCount       ? &playCount
                             : key == kFmpsPlayCount ? &fmpsPlayCount
                             : key == kLastPlayed    ? &lastPlayed
                                                     : nullptr;
        // Only the first value of a repeated property is used. A missing one leaves its string
        // empty, which both parsers reject.
        if (field && !values.isEmpty())
            *field = values.front().to8Bit(true);
    }
    // The order is the precedence: PLAYCOUNT, FMPS_PLAYCOUNT, then ID3v2 frames. A tagged count of
    // 0 parses, so it ends the search too.
    bool counted = parsePlayCount(playCount, &out.playCount) || parsePlayCount(fmpsPlayCount, &out.playCount);
    if (!counted)
        if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(ref.file()))
            counted = id3v2PlayCount(mpeg->ID3v2Tag(false), &out.playCount);
    out.hasLastPlayed = parseDate(lastPlayed, &out.lastPlayed);
    *item = std::move(out);
    return true;
}

std::vector<MediaItem> FolderLibrary::artistsQuery()
{
    std::vector<std::string> paths;
    std::error_code error;
    if (_folder.empty() || !fs::is_directory(_folder, error))
        return {};
    // With the error_code overloads a failed step does not throw: it ends the loop, and the paths
    // gathered so far are kept. Directory symlinks are not followed by default, so they cannot
    // form a cycle.
    for (fs::recursive_directory_iterator it(_folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            paths.push_back(it->path().string());
    // Directory iteration order is unspecified; sorting makes the result repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<MediaItem> items;
    items.reserve(paths.size());
    for (const std::string& path : paths)
    {
        MediaItem item;
        if (readItem(path, &item))
            items.push_back(std::move(item));
    }
    return items;
}

} // namespace vxm
