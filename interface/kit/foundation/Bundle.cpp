/*
 * Finds resource files in a bundle's folder and answers localised texts from the string tables
 * among them. A lookup takes the bundle's lock, gets the table by name and, on first use, locates
 * its file, reads it whole and hands the text to the parser; what the parser reports gathers in
 * the bundle's error list. Apart from the lock, one atomic counter shared by the whole process
 * tells caches that files may have changed. Moving it on does not reread tables that a bundle
 * already holds.
 */
#include "interface/kit/foundation/Bundle.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Vyx::Kit
{

namespace
{
// Not owned: whoever installs a bundle keeps it alive while it is installed. Null selects the
// fallback in main().
Bundle* installedMain = nullptr;
std::atomic<uint64_t> gGeneration{0};
} // namespace

// One pass over the text, with the position i and the line number shared by the helpers below.
// Entries add to those already in the table, and a repeated key takes the last value.
bool StringTable::parse(const std::string& text, const std::string& source, std::vector<std::string>& errors)
{
    size_t i = 0, line = 1;
    const size_t before = errors.size();
    // Reports at the current line before skipping, then steps past the ';'. That step keeps the
    // main loop moving: on a stray ';' the key reader consumes nothing, and only this gets beyond
    // it. For "a" "b"; "c" = "d"; it reports the missing '=' after "a" and resumes at "c".
    auto fail = [&](const std::string& what)
    {
        errors.push_back(source + ":" + std::to_string(line) + ": " + what);
        // Skip to after the next ';'.
        while (i < text.size() && text[i] != ';')
            line += text[i++] == '\n';
        if (i < text.size())
            ++i;
    };
    auto skipBlank = [&]
    {
        while (i < text.size())
        {
            if (text[i] == '\n')
                ++line, ++i;
            else if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')
                ++i;
            else if (text.compare(i, 2, "//") == 0)
                while (i < text.size() && text[i] != '\n')
                    ++i;
            else if (text.compare(i, 2, "/*") == 0)
            {
                size_t end = text.find("*/", i + 2);
                for (size_t k = i; k < (end == std::string::npos ? text.size() : end); ++k)
                    line += text[k] == '\n';
                i = end == std::string::npos ? text.size() : end + 2;
            }
            else
                return;
        }
    };
    // Leaves i just after the closing quote on success. On failure i stays where reading stopped,
    // and the caller passes it to fail.
    auto quoted = [&](std::string& out)
    {
        out.clear();
        if (i >= text.size() || text[i] != '"')
            return false;
        for (++i; i < text.size(); ++i)
        {
            char c = text[i];
            if (c == '"')
            {
                ++i;
                return true;
            }
            // The newline is not consumed, so the error names the line the string is on and fail
            // counts the newline while skipping.
            if (c == '\n')
                return false;
            if (c == '\\')
            {
                if (++i >= text.size())
                    return false;
                char e = text[i];
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                if (e != 'n' && e != 't' && e != '"' && e != '\\')
                    return false;
                continue;
            }
            out += c;
        }
        return false;
    };
    while (true)
    {
        skipBlank();
        if (i >= text.size())
            break;
        std::string key, value;
        if (!quoted(key))
        {
            fail("expected a quoted key");
            continue;
        }
        skipBlank();
        if (i >= text.size() || text[i] != '=')
        {
            fail("expected '=' after \"" + key + "\"");
            continue;
        }
        ++i;
        skipBlank();
        if (!quoted(value))
        {
            fail("expected a quoted value for \"" + key + "\"");
            continue;
        }
        skipBlank();
        if (i >= text.size() || text[i] != ';')
        {
            fail("expected ';' after the value of \"" + key + "\"");
            continue;
        }
        ++i;
        _entries[key] = value;
    }
    // The list may hold problems from earlier tables, so only growth during this call counts.
    return errors.size() == before;
}

bool StringTable::load(const std::string& path, std::vector<std::string>& errors)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        errors.push_back(path + ": cannot be opened");
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(text, path, errors);
}

// The pointer leads into the table itself and is good as long as the table lives; null means no
// entry.
const std::string* StringTable::find(const std::string& key) const
{
    auto it = _entries.find(key);
    return it == _entries.end() ? nullptr : &it->second;
}

Bundle& Bundle::main()
{
    // Made at the first call even when a bundle is installed, and making it moves the generation
    // on once.
    static Bundle fallback(".");
    return installedMain ? *installedMain : fallback;
}

Bundle::Bundle(std::string directory) : _directory(std::move(directory)) { resourcesChanged(); }

void Bundle::installMain(Bundle* bundle)
{
    // Set before the generation moves, so a cache that sees the new number finds the new bundle in
    // place.
    installedMain = bundle;
    resourcesChanged();
}

uint64_t Bundle::generation() { return gGeneration.load(std::memory_order_acquire); }

void Bundle::resourcesChanged() { gGeneration.fetch_add(1, std::memory_order_acq_rel); }

std::string Bundle::pathForResource(const std::string& name, const std::string& extension) const
{
    namespace fs = std::filesystem;
    const std::string file = extension.empty() ? name : name + "." + extension;
    // The localised folder is tried first, so a file there hides one of the same name in the
    // bundle's own folder.
    for (const fs::path& p : {fs::path(_directory) / "en.lproj" / file, fs::path(_directory) / file})
    {
        // With an error code, a path that cannot be examined counts as absent instead of throwing.
        std::error_code ec;
        if (fs::is_regular_file(p, ec))
            return p.string();
    }
    return {};
}

// Under the lock; a table is never changed once read, so its entries stay valid outside it.
const StringTable& Bundle::table(const std::string& name)
{
    auto it = _tables.find(name);
    if (it != _tables.end())
        return it->second;
    // The entry is made before the file is looked for, so a missing file leaves an empty table
    // that is not searched for again and reports no error.
    StringTable& t = _tables[name];
    std::string path = pathForResource(name, "strings");
    if (!path.empty())
        t.load(path, _errors);
    return t;
}

std::string Bundle::localizedString(const std::string& key, const std::string& fallback, const std::string& tableName)
{
    std::lock_guard<std::mutex> hold(_lock);
    // An entry with an empty value still counts as found and is answered as it is.
    if (const std::string* v = table(tableName.empty() ? "Localizable" : tableName).find(key))
        return *v;
    return fallback.empty() ? key : fallback;
}

std::vector<std::string> Bundle::errors() const
{
    // Returns a copy, since another thread's lookup may add to the list once the lock is released.
    std::lock_guard<std::mutex> hold(_lock);
    return _errors;
}

} // namespace Vyx::Kit
