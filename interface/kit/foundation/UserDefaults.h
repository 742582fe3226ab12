#pragma once
// The user defaults: named values (texts, integers, reals, flags, lists of texts) kept in
// DIR/Library/Preferences/<domain>.defaults (docs/formats/user-defaults.md). A save writes
// the whole set beside the file and renames it over, so a cut-short save leaves the old one.
// Lines that cannot be read are reported and written back unchanged; a file whose first line
// is not the format's is kept aside as <file>.unreadable at the first save. Main thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Vyx::Kit
{

class UserDefaults
{
public:
    using Value = std::variant<std::string, int64_t, double, bool, std::vector<std::string>>;

    UserDefaults(std::string directory, std::string domain = "standard");
    const std::string& path() const { return _path; }

    // Reads the file (a missing file is an empty set, not an error). Problems are listed in
    // `errors`, one a line, naming the file and line; false when there were any.
    bool load(std::vector<std::string>& errors);
    // Writes the set (creating the folders); false with `error` set when it could not.
    bool save(std::string& error);
    // Saves when something changed since the last load or save.
    bool synchronize(std::string& error);

    bool has(const std::string& key) const { return _values.count(key) != 0; }
    void set(const std::string& key, Value value);
    void remove(const std::string& key);
    std::string text(const std::string& key, const std::string& fallback = {}) const;
    int64_t integer(const std::string& key, int64_t fallback = 0) const;
    double real(const std::string& key, double fallback = 0) const;
    bool flag(const std::string& key, bool fallback = false) const;
    std::vector<std::string> list(const std::string& key) const;
    const std::map<std::string, Value>& values() const { return _values; }

private:
    std::string _path;
    std::map<std::string, Value> _values;
    std::vector<std::string> _unread; // lines kept as they were
    bool _dirty = false;
    bool _unreadable = false;
};

} // namespace Vyx::Kit
