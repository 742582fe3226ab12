#pragma once
// The texts of a library's sources (.h and .cpp outside its tests folders), for the catalogue
// tests that check the declared classes against the driver's places.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Vyx::Core::Test
{

inline std::vector<std::string> librarySourceTexts(const char* folder)
{
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp") ||
            entry.path().parent_path().filename() == "tests")
            continue;
        std::ifstream in(entry.path());
        std::ostringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

} // namespace Vyx::Core::Test
