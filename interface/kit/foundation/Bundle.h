#pragma once
// The application bundle: a folder of resources and its string tables. A table is a file
// "<name>.strings" in the bundle's "en.lproj" folder (else the bundle's own folder) of lines
//   "key" = "value";
// with \" \\ \n \t escapes and // or /* */ comments (docs/formats/strings-table.md). A lookup
// without an entry answers the fallback, or the key itself when the fallback is empty.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Vyx::Kit
{

class StringTable
{
public:
    // Parses a table's text; problems (with their line) go to `errors` and parsing goes on
    // after the next ';', so one bad entry loses only itself. False when there were any.
    bool parse(const std::string& text, const std::string& source, std::vector<std::string>& errors);
    bool load(const std::string& path, std::vector<std::string>& errors);
    const std::string* find(const std::string& key) const;
    size_t size() const { return _entries.size(); }

private:
    std::map<std::string, std::string> _entries;
};

class Bundle
{
public:
    // A new bundle may read files written since any earlier one read them: it moves the
    // generation on.
    explicit Bundle(std::string directory);

    // The main bundle (installed by the program; a bundle of the working folder until then).
    // Installing one moves the generation on.
    static Bundle& main();
    static void installMain(Bundle* bundle);
    // Counts the times bundles' files may have changed (a bundle made or installed, or
    // resourcesChanged); what is kept of files read from bundles (BundleCache) is dropped
    // when it moves on. Any thread.
    static uint64_t generation();
    static void resourcesChanged();

    const std::string& directory() const { return _directory; }
    // The path of a resource, empty when there is no such file.
    std::string pathForResource(const std::string& name, const std::string& extension) const;
    // Any thread: the game thread's localised texts and the main thread's nibs share the
    // main bundle, whose tables are read on first use.
    std::string localizedString(const std::string& key, const std::string& fallback = {},
                                const std::string& table = "Localizable");
    // What loading the tables reported.
    std::vector<std::string> errors() const;

private:
    const StringTable& table(const std::string& name);
    std::string _directory;
    mutable std::mutex _lock; // the tables and errors
    std::map<std::string, StringTable> _tables;
    std::vector<std::string> _errors;
};

} // namespace Vyx::Kit
