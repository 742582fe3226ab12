#pragma once
// The game data folder's check, shared by the engine tool ("kq content check DIR") and the
// content tool ("vqcontent check DIR"), and the session both tools run it in.
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Vyx::Core { class kqObjectDirectory; }

namespace Vyx::Game::Content {

// The Core, the game's classes and its file system over one application folder (its
// "Data" is the data folder); files loaded through it stay loaded until it ends.
struct Session
{
    explicit Session(const std::filesystem::path& app);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // A file under Data; null when it does not load.
    Core::kqObjectDirectory* load(const std::string& path);
    // The application folder of the running session: engine paths are taken from it.
    static const std::filesystem::path& appFolder();
    std::map<std::string, Core::kqObjectDirectory*> loaded;
    // Those loaded under their own path (their stem was taken by another file's).
    std::set<std::string> ownName;
};

// "kq pack ARCHIVE FILE..." run in folder: its errors on stderr, its report of what it packed
// not shown (the archive is built where the build stages it, a folder of its own). Answers
// kq's status.
int packFiles(const std::filesystem::path& folder, const std::vector<std::string>& args);

// Loads every file of DIR/Data and the content packs of DIR/Documents, follows the file
// names and handles the records hold and prints one line per problem to out. Returns 0 when
// there is none, 1 otherwise (also for a DIR without Data, named on err after `tool`).
int checkDataFolder(const std::filesystem::path& dir, FILE* out, FILE* err, const char* tool);

// The image file names (challenge tier icons, rock-rank icons and art, store banners) of the
// objects a loaded file reaches, each once, in the order met.
void collectImageNames(Core::kqObjectDirectory* d, std::vector<std::string>& names);

} // namespace Vyx::Game::Content
