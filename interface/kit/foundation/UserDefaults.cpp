/*
 * Keeps typed values in a map and in a text file with one value a line, its fields parted by tabs.
 * Loading empties the set, checks the first line, then parses each further line into the map or
 * puts it with the unread ones. Saving writes the map in key order and then the unread lines.
 * Setting or removing a value marks the set dirty, and synchronizing writes nothing while it is
 * not. The typed getters turn some kinds into others and otherwise answer the fallback.
 */
#include "interface/kit/foundation/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Vyx::Kit
{

namespace
{

// Loading compares the whole first line with this text, so changing it makes files already saved
// count as foreign.
const char* kHeader = "vyx-defaults 1";

// A raw tab would split a field and a raw newline would end the line. The backslash is doubled so
// that unescape can tell a written one from the start of an escape: a tab becomes two characters,
// a backslash and a t.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s)
        switch (c)
        {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    return out;
}

// Undoes escape. A backslash at the very end or before an unknown letter fails, and out then holds
// the part read so far.
bool unescape(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] != '\\')
        {
            out += s[i];
            continue;
        }
        if (++i == s.size())
            return false;
        switch (s[i])
        {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// Empty fields are kept, so n tabs give n + 1 parts. A saved empty text ends in a tab and gives
// three parts, the last one empty.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (true)
    {
        size_t tab = line.find('\t', at);
        parts.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            return parts;
        at = tab + 1;
    }
}

// One "kind, key, value..." line; false when it is not one.
bool parseLine(const std::string& line, std::string& key, UserDefaults::Value& value)
{
    std::vector<std::string> f = splitTabs(line);
    // The count is tested first because the later tests index the first two fields.
    if (f.size() < 2 || f[0].size() != 1 || !unescape(f[1], key) || key.empty())
        return false;
    std::vector<std::string> vals;
    for (size_t i = 2; i < f.size(); ++i)
    {
        std::string v;
        if (!unescape(f[i], v))
            return false;
        vals.push_back(std::move(v));
    }
    const char kind = f[0][0];
    // A list may have no values: a line with just kind and key is the empty list, while one more
    // tab makes it a list of one empty text.
    if (kind == 'l')
    {
        value = vals;
        return true;
    }
    if (vals.size() != 1)
        return false;
    const std::string& v = vals[0];
    // strtoll and strtod set errno on a failure but do not clear it, so an older error would make
    // a good number look out of range.
    errno = 0;
    char* end = nullptr;
    switch (kind)
    {
    case 's':
        value = v;
        return true;
    case 'i':
    {
        long long n = std::strtoll(v.c_str(), &end, 10);
        // An empty text leaves end on its terminator and would pass as 0, hence the separate test.
        // The test of end turns down "7x", and errno a number too large for 64 bits.
        if (v.empty() || *end || errno)
            return false;
        value = int64_t(n);
        return true;
    }
    case 'd':
    {
        double d = std::strtod(v.c_str(), &end);
        if (v.empty() || *end || errno)
            return false;
        value = d;
        return true;
    }
    case 'b':
        if (v != "0" && v != "1")
            return false;
        value = v == "1";
        return true;
    default:
        return false;
    }
}

// A real as an integer: the nearest end of the range past it, the fallback for a NaN (a
// plain cast of either is undefined, and the file is outside input).
int64_t integerOf(double d, int64_t fallback)
{
    // This comes first since comparisons with a NaN are false, and it would fall through to the
    // cast.
    if (std::isnan(d))
        return fallback;
    // The bound is 2^63, one more than INT64_MAX, which a double cannot hold exactly. So 2^63
    // itself is already past the range here, while -2^63 below still fits.
    if (d >= 9223372036854775808.0)
        return INT64_MAX;
    if (d < -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(d);
}

std::string formatLine(const std::string& key, const UserDefaults::Value& value)
{
    std::ostringstream o;
    // The classic locale keeps digit grouping out of the integers, which strtoll could not read
    // back.
    o.imbue(std::locale::classic());
    if (auto* s = std::get_if<std::string>(&value))
        o << "s\t" << escape(key) << '\t' << escape(*s);
    else if (auto* i = std::get_if<int64_t>(&value))
        o << "i\t" << escape(key) << '\t' << *i;
    else if (auto* d = std::get_if<double>(&value))
    {
        char buf[40];
        // 17 significant digits are enough to read a double back as the same value.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        o << "d\t" << escape(key) << '\t' << buf;
    }
    else if (auto* b = std::get_if<bool>(&value))
        o << "b\t" << escape(key) << '\t' << (*b ? '1' : '0');
    else if (auto* l = std::get_if<std::vector<std::string>>(&value))
    {
        o << "l\t" << escape(key);
        for (const std::string& item : *l)
            o << '\t' << escape(item);
    }
    return o.str();
}

} // namespace

UserDefaults::UserDefaults(std::string directory, std::string domain)
    : _path((std::filesystem::path(directory) / "Library" / "Preferences" / (domain + ".defaults")).string())
{
}

bool UserDefaults::load(std::vector<std::string>& errors)
{
    _values.clear();
    _unread.clear();
    _dirty = false;
    _unreadable = false;
    std::ifstream in(_path, std::ios::binary);
    if (!in)
        return true; // nothing saved yet
    std::string line;
    // An empty file fails here too, as there is no first line to get.
    if (!std::getline(in, line) || line != kHeader)
    {
        _unreadable = true;
        errors.push_back(_path + ":1: not a defaults file (first line is not \"" + kHeader + "\"); kept aside at the next save");
        return false;
    }
    size_t number = 1;
    while (std::getline(in, line))
    {
        ++number;
        if (line.empty())
            continue;
        std::string key;
        Value value;
        if (!parseLine(line, key, value))
        {
            errors.push_back(_path + ":" + std::to_string(number) + ": unreadable line kept as it is");
            _unread.push_back(line);
            continue;
        }
        // When a key stands on several lines, the last one wins.
        _values[key] = std::move(value);
    }
    return errors.empty();
}

bool UserDefaults::save(std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(_path).parent_path(), ec);
    if (ec)
    {
        error = _path + ": the folder cannot be made: " + ec.message();
        return false;
    }
    // Moving the foreign file comes before the write, since the rename at the end would replace
    // it. If the move fails, nothing is written and the file stays where it is.
    if (_unreadable && fs::exists(_path, ec))
    {
        fs::rename(_path, _path + ".unreadable", ec);
        if (ec)
        {
            error = _path + ": the unreadable file cannot be kept aside: " + ec.message();
            return false;
        }
        // Without this the next save would move the file written below aside as well.
        _unreadable = false;
    }
    const std::string beside = _path + ".new";
    {
        std::ofstream out(beside, std::ios::binary | std::ios::trunc);
        out << kHeader << '\n';
        for (const auto& [key, value] : _values)
            out << formatLine(key, value) << '\n';
        // These lines were never unescaped, so they go out raw. They end up after the values,
        // wherever they stood before.
        for (const std::string& line : _unread)
            out << line << '\n';
        // Buffered text may fail only when it is pushed out, so the flush comes before the state
        // is tested. The block then closes the stream ahead of the rename.
        out.flush();
        if (!out)
        {
            error = beside + ": cannot be written";
            fs::remove(beside, ec);
            return false;
        }
    }
    fs::rename(beside, _path, ec);
    if (ec)
    {
        error = _path + ": cannot be replaced: " + ec.message();
        fs::remove(beside, ec);
        return false;
    }
    // Cleared after the rename has worked, so a failed save of changed values is tried again by
    // the next synchronize.
    _dirty = false;
    return true;
}

bool UserDefaults::synchronize(std::string& error) { return !_dirty || save(error); }

void UserDefaults::set(const std::string& key, Value value)
{
    // parseLine turns down an empty key, so such a value could not be read back.
    if (key.empty())
        return;
    _values[key] = std::move(value);
    // Set even when the new value equals the old one.
    _dirty = true;
}

void UserDefaults::remove(const std::string& key)
{
    // erase answers how many entries went, so removing an absent key causes no write.
    if (_values.erase(key))
        _dirty = true;
}

std::string UserDefaults::text(const std::string& key, const std::string& fallback) const
{
    auto it = _values.find(key);
    const std::string* s = it == _values.end() ? nullptr : std::get_if<std::string>(&it->second);
    return s ? *s : fallback;
}

int64_t UserDefaults::integer(const std::string& key, int64_t fallback) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return fallback;
    if (auto* i = std::get_if<int64_t>(&it->second))
        return *i;
    // Flags count as 1 and 0. A text is not parsed: "12" gives the fallback.
    if (auto* b = std::get_if<bool>(&it->second))
        return *b ? 1 : 0;
    if (auto* d = std::get_if<double>(&it->second))
        return integerOf(*d, fallback);
    return fallback;
}

double UserDefaults::real(const std::string& key, double fallback) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return fallback;
    if (auto* d = std::get_if<double>(&it->second))
        return *d;
    // Integers widen to reals, but a flag gives the fallback here, unlike in integer.
    if (auto* i = std::get_if<int64_t>(&it->second))
        return double(*i);
    return fallback;
}

bool UserDefaults::flag(const std::string& key, bool fallback) const
{
    auto it = _values.find(key);
    if (it == _values.end())
        return fallback;
    if (auto* b = std::get_if<bool>(&it->second))
        return *b;
    // An integer other than 0 is true. Reals and texts give the fallback.
    if (auto* i = std::get_if<int64_t>(&it->second))
        return *i != 0;
    return fallback;
}

std::vector<std::string> UserDefaults::list(const std::string& key) const
{
    auto it = _values.find(key);
    const auto* l = it == _values.end() ? nullptr : std::get_if<std::vector<std::string>>(&it->second);
    // A missing key, another kind and a stored empty list look the same to the caller; has tells
    // an absent key apart.
    return l ? *l : std::vector<std::string>{};
}

} // namespace Vyx::Kit
