#pragma once
// Where a test's source file lies, so its fixtures (seed corpora, golden files) are found
// whichever folder the test program runs from. __FILE__ is relative to the build folder the
// compiler ran in; that folder is one of the program's parent folders.
#include <filesystem>
#include <string>

namespace Vyx::Core::Test
{

inline std::string kqTestSourcePath(const char* file)
{
    namespace fs = std::filesystem;
    const fs::path relative(file);
    if (relative.is_absolute())
        return file;
    std::error_code error;
    for (fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path(); !error && !folder.empty();
         folder = folder.parent_path())
    {
        if (fs::exists(folder / relative, error))
            return fs::weakly_canonical(folder / relative, error).string();
        if (folder == folder.root_path())
            break;
    }
    return file;
}

} // namespace Vyx::Core::Test
