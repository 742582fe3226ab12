/*
 * Turns game paths into engine paths, loads object files and raw files through them, and keeps
 * count of what is loaded. Object files go through the engine's stream manager under a registered
 * name, with the installed packs' parts merged in when the mode asks for it. Raw files live in a
 * fixed table of counted buffers, found by a folded form of their path. Relative paths are checked
 * before they reach a device, and a refused one becomes an empty engine path that does not open. A
 * file must be unloaded with the mode and pack it was loaded with, since these choose its
 * registered name.
 */
#include "game/core/FileSystem.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <filesystem>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "game/core/ConfigFile.h"
#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/ui2d/Random.h"

namespace Vyx::Game {

using namespace Vyx::Core;

namespace {

// Keeps the closing separator, so the result can be put straight before a file name:
// "Kqx/Songlist.kqx" gives "Kqx/". A path without a separator gives an empty string.
std::string directoryPart(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string fileNamePart(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Loads one object file, blocking, and registers it under the given name. With merge set, the
// objects join the directory already registered under that name. Null when there is no stream
// manager or the load fails.
kqObjectDirectory* loadInto(const std::string& enginePath, const std::string& name, GamePool* pool, bool merge)
{
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    if (!manager)
        return nullptr;
    kqObjectFileOptions options;
    options.pool = pool;
    // What the loader allocates on the way goes to the named pool too.
    MemorySystem& memory = MemorySystem::getInstance();
    // The loading pool is closed again only if it was opened here, so the two calls stay paired
    // when no pool is given or the pool is not taken.
    bool framed = pool && memory.usePoolForLoading(pool);
    kqObjectDirectory* directory = manager->load(enginePath.c_str(), name.c_str(), kBlocking, &options, true, merge);
    if (framed)
        memory.endPoolForLoading();
    return directory;
}

} // namespace

FileSystem& FileSystem::getInstance()
{
    static FileSystem fileSystem;
    return fileSystem;
}

// Clears the table without freeing buffers, so it belongs before the first raw load; shutdown is
// the one that frees.
void FileSystem::init()
{
    _packsMerged.clear();
    for (RawFile& entry : _raw)
        entry = RawFile();
}

// Frees raw buffers whatever their use count: pointers handed out by loadRawFile are invalid
// afterwards.
void FileSystem::shutdown()
{
    _packsMerged.clear();
    for (RawFile& entry : _raw)
        if (entry.useCount > 0)
        {
            free(entry.buffer);
            entry = RawFile();
        }
}

// Accepts relative paths that stay below their root. Only a whole ".." component is refused:
// "a/../b" fails, while "a..b/c" passes.
bool FileSystem::isSafePath(std::string_view path)
{
    // A NUL would cut the path short in the C string calls, and a colon would let it name a
    // device.
    if (path.empty() || path.find('\0') != std::string_view::npos || path.find(':') != std::string_view::npos)
        return false;
    if (path.front() == '/' || path.front() == '\\')
        return false;
    size_t start = 0;
    // The bound includes path.size() because a trailing separator leaves start there: "a/" yields
    // the parts "a" and "", and substr at the end is still valid.
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        std::string_view part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

bool FileSystem::isSafeDeviceName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    // A pack's name is its device: the engine's own devices are no pack's.
    auto isNamed = [name](std::string_view device) {
        // Device names may be written with a closing colon; it is cut so that "app:" and "app"
        // compare alike. The lengths are compared first, so a longer name that merely begins like
        // a device is accepted.
        if (!device.empty() && device.back() == ':')
            device.remove_suffix(1);
        return device.size() == name.size() && strncasecmp(device.data(), name.data(), name.size()) == 0;
    };
    for (int medium = 0; medium < KQ_CORE_MEDIA_MAX_COUNT; ++medium)
        if (isNamed(kqFileContext::getMediaName(medium)))
            return false;
    for (const char* device : {"app", "quorin", "cwd"}) // the engine's virtual devices
        if (isNamed(device))
            return false;
    return true;
}

std::string FileSystem::normalise(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Erasing two characters leaves the second slash in place, so runs collapse too: "a/././b"
    // becomes "a/./b", then "a/b". A "./" at the very start has no slash before it and stays.
    for (size_t at; (at = path.find("/./")) != std::string::npos;)
        path.erase(at, 2);
    return path;
}

// The folder is cut off before the dot is looked for, so the dot in "en.lproj/Strings" is not
// taken for an extension. Only the last extension goes: "a.b.kqx" gives "a.b".
std::string FileSystem::baseName(std::string_view path)
{
    std::string name = fileNamePart(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Folds case and separators so that different spellings share one table entry: "Text/A.txt" and
// "text\a.TXT" both give ".\text\a.txt".
std::string FileSystem::rawFileKeyText(std::string_view path)
{
    std::string key = ".\\";
    for (char c : path)
        key += c == '/' ? '\\' : char(tolower(static_cast<unsigned char>(c)));
    return key;
}

uint32_t FileSystem::rawFileKey(std::string_view path) { return fnv1a32(rawFileKeyText(path)); }

// Gives "<root>/<path>" for the game's own data and "<device>:/<root>/<path>" for a pack. An empty
// result means that the path or the device name was refused; callers treat it as a file that
// cannot be opened.
std::string FileSystem::dataPath(std::string_view path, const ContentPack* pack)
{
    if (!isSafePath(path))
        return {};
    if (!pack)
        return normalise(std::string(kDataRoot) + "/" + std::string(path));
    if (!isSafeDeviceName(pack->deviceName))
        return {};
    return pack->deviceName + ":/" + kDataRoot + "/" + normalise(std::string(path));
}

// A file loaded from one pack is registered under its full device path, so it can be loaded beside
// the game's own file of the same name. Otherwise the folder does not count: two files with equal
// base names share one registered name.
std::string FileSystem::registeredName(const std::string& path, int32_t mode, const ContentPack* pack)
{
    if (mode == kOneContentPack && pack)
        return dataPath(path, pack);
    // The engine's directory name, which is also the namespace of the file's handles
    // ("Localizable.bio_x" for "Localized/en.lproj/Localizable.kqx").
    return baseName(path);
}

// Uses the manager only if it exists already, and gives back the reference from the lookup, so
// asking changes no counts.
bool FileSystem::isRegistered(const std::string& name)
{
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated();
    kqObjectDirectory* directory = manager ? manager->findName(name.c_str()) : nullptr;
    if (directory)
        directory->release();
    return directory != nullptr;
}

// Plain mode reads the game's data, one-pack mode reads only the given pack, and song-pack mode
// reads the game's file and merges in each mounted pack's part. Null for a refused path, an
// unknown mode or a failed load.
kqObjectDirectory* FileSystem::loadFile(const std::string& path, GamePool* pool, int32_t mode, const ContentPack* pack)
{
    if (!isSafePath(path))
    {
        VQ_ERROR("FileSystem", "refused path '%s': relative paths inside the data folder only", path.c_str());
        return nullptr;
    }
    std::string name = registeredName(path, mode, pack);
    // The map holds bare pointers. Without this, a new directory placed at the address of an
    // unloaded one could pass for already merged, and the packs' objects would be missing from it.
    if (!isRegistered(name))
        _packsMerged.erase(name); // whatever this load registers is a new directory
    // One-pack mode without a pack is treated as plain.
    if (mode == kPlain || (mode == kOneContentPack && !pack))
    {
        if (fileExists(path))
            if (kqObjectDirectory* d = loadInto(dataPath(path), name, pool, false))
                return d;
        // Reached when the data file is missing and also when it exists but does not load.
        return _corePackFallback ? loadInto(corePackPath(path), name, pool, false) : nullptr;
    }
    if (mode == kOneContentPack)
    {
        std::string enginePath = dataPath(path, pack);
        if (enginePath.empty())
        {
            VQ_ERROR("FileSystem", "refused content-pack device '%s' for '%s'", pack->deviceName.c_str(), path.c_str());
            return nullptr;
        }
        return loadInto(enginePath, name, pool, false);
    }
    if (mode != kWithSongPacks)
        return nullptr;
    std::string basePath = std::string(kDataRoot) + "/" + path;
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    // A directory that already has the packs merged in is shared as it is: merging again
    // would add their objects twice.
    auto known = _packsMerged.find(name);
    // Asked before the load, which would itself make the file count as loaded.
    bool wasMerged = manager && known != _packsMerged.end() && manager->isLoaded(basePath.c_str());
    kqObjectDirectory* directory = loadInto(basePath, name, pool, false);
    if (!directory || (wasMerged && known->second == directory))
        return directory;
    // Recorded before the loop, so a directory counts as merged even when no pack has a part for
    // it.
    _packsMerged[name] = directory;
    std::string file = fileNamePart(path), folder = directoryPart(path);
    size_t dot = file.find_last_of('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    for (const ContentPack* installed : gameServices().contentPacks->getInstalledPacks())
    {
        // Packs that are unmounted or have no number (-1) are passed over silently; other negative
        // numbers and unusable device names are reported below.
        if (!installed || installed->packNumber == -1 || installed->deviceName.empty())
            continue;
        if (!isSafeDeviceName(installed->deviceName) || installed->packNumber < 0)
        {
            VQ_ERROR("FileSystem", "refused content pack '%s' number %d", installed->deviceName.c_str(),
                     int(installed->packNumber));
            continue;
        }
        char number[16];
        // Pads to four digits but never cuts: 1 gives "0001" and 12345 stays "12345". The longest
        // int32_t needs 11 characters and the terminator, so 16 are enough.
        snprintf(number, sizeof number, "%04d", int(installed->packNumber));
        // For "Kqx/Songlist.kqx" and pack 1 this gives "ContentPack0001:Kqx/SonglistPack0001.kqx".
        std::string packPath = installed->deviceName + ":" + folder + stem + "Pack" + number + "." + extension;
        // A pack adds only the tables it has: one without this file has nothing to merge (its
        // open failed with an error for every table the pack lacks).
        if (!canOpen(packPath))
            continue;
        // Marks where this pack's objects begin. With 10 objects before the merge and 13 after it,
        // indices 10 to 12 get this pack as their owner. It is taken anew for each pack, so
        // earlier packs' objects keep theirs.
        int32_t before = directory->getObjectCount();
        if (kqObjectDirectory* merged = loadInto(packPath, name, pool, true))
        {
            setContentPackFields(directory, before, *installed);
            // Each merge is balanced here, so the caller is left with the reference of the first
            // load alone, however many packs were merged.
            merged->release();
            manager->remove(merged); // the merge's load count

        }
    }
    return directory;
}

// Points the "_contentPack" field of objects from firstNew on at the pack's description. Objects
// without such a reference field are left as they are, and a pack without a description changes
// nothing.
void FileSystem::setContentPackFields(kqObjectDirectory* directory, int32_t firstNew, const ContentPack& pack)
{
    // The cast from void* is unchecked: whatever is stored as a pack's descriptor must have been
    // stored as a kqObject pointer.
    auto* descriptor = static_cast<kqObject*>(pack.descriptor);
    if (!descriptor)
        return;
    for (int32_t i = firstNew; i < directory->getObjectCount(); ++i)
    {
        kqObject* object = directory->getObject(i);
        kqMetaObject* meta = object ? object->getMeta() : nullptr;
        auto* field = meta ? dynamic_cast<kqObjectRefMetaField*>(meta->getField("_contentPack")) : nullptr;
        if (!field)
            continue; // only a reference field may hold the pack
        kqMetaObject* target = field->_metaObject;
        bool fits = !target;
        // Climbs from the description's class through its parents, so a field declared for a base
        // class accepts it. A field that names no class accepts any description.
        for (kqMetaObject* m = descriptor->getMeta(); m && !fits; m = m->_parent)
            fits = m == target;
        if (fits)
            field->setReference(object, descriptor);
    }
}

// False when nothing was removed. The entry in _packsMerged may remain; the next loadFile drops it
// once the name is no longer registered.
bool FileSystem::unloadFile(const std::string& path, int32_t mode, const ContentPack* pack)
{
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated();
    if (!manager || !isSafePath(path))
        return false;
    // Comes before the removal, and runs even if the name turns out not to be registered.
    gameServices().render->resetAfterLoad();
    return manager->removeName(registeredName(path, mode, pack).c_str()) == kSuccess;
}

bool FileSystem::fileExists(const std::string& path, const ContentPack* pack) { return canOpen(dataPath(path, pack)); }

std::string FileSystem::corePackPath(std::string_view path)
{
    return isSafePath(path) ? normalise(std::string(kCorePackRoot) + "/" + std::string(path)) : std::string();
}

namespace {

// Opens a data file for reading. A host device opens a folder for reading as it opens a
// file: a folder is no data file, so it is closed again and refused.
bool openDataFile(kqFile& file, const std::string& enginePath)
{
    if (enginePath.empty() || file.open(enginePath.c_str(), kqFile::kModeRead) != kSuccess)
        return false;
    // Only host devices are tested, because the folder question is put to the native file system,
    // where a path inside an archive does not exist.
    if (file._file && file._file->_device && !file._file->_device->isArchive())
    {
        kqStackStringBuf<kRootFolderCapacity + kPathComponentCapacity> native;
        std::error_code error;
        if (kqNativePathOf(enginePath.c_str(), native) && std::filesystem::is_directory(native.c_str(), error))
        {
            // Callers do not close the file after a false result, so it must be closed here.
            file.close();
            return false;
        }
    }
    return true;
}

} // namespace

bool FileSystem::canOpen(const std::string& enginePath)
{
    kqFile file;
    if (!openDataFile(file, enginePath))
        return false;
    file.close();
    return true;
}

// Gives 0 both for an empty file and for one that cannot be opened; fileExists tells them apart.
int64_t FileSystem::getFileSize(const std::string& path, const ContentPack* pack)
{
    kqFile file;
    if (!openDataFile(file, dataPath(path, pack)))
        return 0;
    int64_t size = file.getSize();
    file.close();
    return size;
}

// Each successful call adds one use and needs one release. Loading the same path again returns the
// same buffer, so its users share the contents. Null when the file cannot be read whole or when
// all table entries are in use; *size is then left unwritten.
void* FileSystem::loadRawFile(const std::string& path, bool quiet, int64_t* size)
{
    std::string keyText = rawFileKeyText(path);
    uint32_t key = fnv1a32(keyText);
    RawFile* freeEntry = nullptr;
    for (RawFile& entry : _raw)
    {
        // The hash finds candidates; the full path decides.
        if (entry.useCount > 0 && entry.key == key && entry.keyText == keyText)
        {
            ++entry.useCount;
            // A second loader needs the size as much as the first.
            if (size)
                *size = entry.size;
            return entry.buffer;
        }
        // The search goes on after a free entry is found, since the file may be loaded in a later
        // one.
        if (entry.useCount == 0)
            freeEntry = &entry;
    }
    std::string enginePath = dataPath(path);
    if (freeEntry && !enginePath.empty())
    {
        kqFile file;
        if (openDataFile(file, enginePath))
        {
            int64_t bytes = file.getSize();
            // The extra byte holds a terminator, so text can be read as a C string, and it keeps
            // the allocation above zero for an empty file. A 3-byte file takes 4 bytes, while the
            // reported size stays 3.
            void* buffer = bytes >= 0 ? malloc(size_t(bytes) + 1) : nullptr;
            if (buffer && file.read(buffer, bytes) == bytes)
            {
                static_cast<char*>(buffer)[bytes] = '\0';
                file.close();
                *freeEntry = {1, buffer, bytes, key, keyText};
                if (size)
                    *size = bytes;
                return buffer;
            }
            free(buffer);
            file.close();
        }
    }
    if (!quiet)
        printf("<FileSystem> Failed to load %s.\n", path.c_str());
    return nullptr;
}

// Expects an entry in use; callers check that first. Returns the uses left, where 0 means the
// buffer has been freed.
int32_t FileSystem::release(RawFile& entry)
{
    if (--entry.useCount == 0)
    {
        free(entry.buffer);
        entry = RawFile();
    }
    return entry.useCount;
}

// Takes the pointer loadRawFile returned. -1 means that no loaded file has this buffer, as
// distinct from 0 for the last use gone.
int32_t FileSystem::releaseRawFile(const void* buffer)
{
    for (RawFile& entry : _raw)
        if (entry.useCount > 0 && entry.buffer == buffer)
            return release(entry);
    return -1;
}

int32_t FileSystem::releaseRawFileByPath(const std::string& path)
{
    std::string keyText = rawFileKeyText(path);
    for (RawFile& entry : _raw)
        if (entry.useCount > 0 && entry.keyText == keyText)
            return release(entry);
    return -1;
}

bool FileSystem::isRawFileLoaded(const std::string& path) const
{
    std::string keyText = rawFileKeyText(path);
    for (const RawFile& entry : _raw)
        if (entry.useCount > 0 && entry.keyText == keyText)
            return true;
    return false;
}

// Copies the regular files directly inside a data folder to the core-pack folder and returns how
// many were copied. Subfolders are not entered, and files skipped or failed are not counted.
int32_t FileSystem::scanFolder(const std::string& folder, int32_t mode)
{
    namespace fs = std::filesystem;
    if (!isSafePath(folder))
    {
        VQ_ERROR("FileSystem", "refused folder '%s'", folder.c_str());
        return 0;
    }
    // The copy works on the application folder's own tree: the engine's writes go to a
    // parallel tree of their own, which the data reads would not see.
    fs::path app = kqGetFileAppFolder() ? kqGetFileAppFolder() : ".";
    fs::path source = app / kDataRoot / normalise(folder);
    std::error_code error;
    if (!fs::is_directory(source, error))
        return 0;
    int32_t copied = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(source, error))
    {
        if (!entry.is_regular_file(error))
            continue;
        std::string relative = normalise(folder) + "/" + entry.path().filename().string();
        // A backslash is part of a name here but a separator to the target path.
        if (!isSafePath(relative))
        {
            VQ_ERROR("FileSystem", "refused data file name '%s'", relative.c_str());
            continue;
        }
        // In song-pack mode the version is added to the file name, so copies of different versions
        // lie side by side.
        fs::path target = app / normalise(std::string(kCorePackRoot) + "/" + relative +
                                          (mode == kWithSongPacks ? std::string(".") + kCorePackVersion : ""));
        uintmax_t size = entry.file_size(error);
        if (error)
            continue;
        // Equal size counts as already copied; the contents are not compared. If the size cannot
        // be read, the file is copied again.
        if (fs::exists(target, error) && fs::file_size(target, error) == size && !error)
            continue;
        // The source is opened before the target, because opening the target for writing empties
        // the copy already there.
        FILE* in = fopen(entry.path().c_str(), "rb");
        if (!in)
            continue; // nothing to copy from: the copy there stays
        fs::create_directories(target.parent_path(), error);
        FILE* out = fopen(target.c_str(), "wb");
        bool whole = out != nullptr;
        std::vector<char> block(65536);
        while (whole)
        {
            // A file of 150000 bytes comes in blocks of 65536, 65536 and 18928, then 0 ends the
            // loop. An empty file ends at once and counts as copied.
            size_t n = fread(block.data(), 1, block.size(), in);
            if (n == 0)
                break;
            whole = fwrite(block.data(), 1, n, out) == n;
        }
        fclose(in);
        // Closing writes out what is still buffered, so a full disk may show only here. The target
        // is closed even after a failed write.
        if (out && fclose(out) != 0)
            whole = false;
        if (whole)
            ++copied;
        else
        {
            // A short copy would pass the size test next time only by chance: it goes.
            fs::remove(target, error);
            VQ_ERROR("FileSystem", "could not copy '%s' to the core-pack folder", relative.c_str());
        }
    }
    return copied;
}

// Appends the file's switches to the list without clearing it, so several files can be gathered in
// turn. True once a ConfigFile with an entry list was found, even if that list is empty.
bool FileSystem::loadConfigSwitches(const std::string& path, ConfigSwitches& switches)
{
    // A missing switch file is the usual case, not an error to report.
    if (!fileExists(path) && !canOpen(corePackPath(path)))
        return false;
    kqObjectDirectory* directory = loadFile(path, MemorySystem::getInstance().getPool(MP_TEMPORARY), kPlain);
    if (!directory)
        return false;
    bool found = false;
    for (int32_t i = 0; i < directory->getObjectCount() && !found; ++i)
    {
        auto* config = dynamic_cast<ConfigFile*>(directory->getObject(i));
        if (!config)
            continue;
        // The first ConfigFile decides; one without an entry list holds no switches at all.
        found = config->_entryList != nullptr;
        if (!found)
            break;
        if (ConfigEntryList* list = config->_entryList)
            for (int32_t e = 0; e < list->getCount(); ++e)
                if (ConfigEntry* entry = (*list)[e])
                    switches.emplace_back(entry->_configField.c_str() ? entry->_configField.c_str() : "",
                                          entry->_configValue.c_str() ? entry->_configValue.c_str() : "");
    }
    directory->release();
    // With no pack given, the registered name is the base name in every mode, so this finds the
    // directory loaded above.
    unloadFile(path);
    return found;
}

} // namespace Vyx::Game
