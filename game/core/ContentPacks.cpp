/*
 * Finds content pack archives in the documents folder, mounts them and publishes them as a list,
 * and checks the file of a downloaded pack. Records live in _packs while installed and move to
 * _retired when unmounted or gone, so pointers to them outlast a change. refreshPacks and
 * deletePack follow one order: beforeChange unloads what uses pack data, unmountAll and mountFound
 * rebuild the mounts, publish swaps in the new list, and afterChange loads the data again. A pack
 * held by holdPack keeps its old mount through this, and its last releasePack carries the change
 * out.
 */
#include "game/core/ContentPacks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveFormat.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/data/SongList.h"
#include "game/data/StoreData.h"

namespace Vyx::Game {

using namespace Vyx::Core;

namespace {

namespace fs = std::filesystem;

// The avatar's messages after a change: its pieces were loaded again (21), and the data it
// wears now (8).
constexpr int32_t kAvatarMessageType = 30;
constexpr int32_t kAvatarReloaded = 21;
constexpr int32_t kAvatarDataChanged = 8;

fs::path documentsFolder()
{
    // The same tree the data folder is read from: the engine's own writes would go to a
    // parallel tree, so the folder is listed and changed here directly.
    const char* app = kqGetFileAppFolder();
    return fs::path(app && *app ? app : ".") / ArchiveContentPackManager::kDocumentsFolder;
}

} // namespace

std::shared_ptr<const ContentPackList> ContentPackManager::packList() const
{
    // A shared empty list rather than null, so getPack and findPack can use the result untested.
    static const auto none = std::make_shared<const ContentPackList>();
    return none;
}

std::optional<ContentPackEntry> ContentPackManager::getPack(int32_t index) const
{
    // Holding this pointer keeps the list alive if publish swaps in another meanwhile; the entry
    // is returned by copy, so it outlasts the list.
    const auto list = packList();
    if (index < 0 || size_t(index) >= list->size())
        return std::nullopt;
    return (*list)[size_t(index)];
}

std::optional<ContentPackEntry> ContentPackManager::findPack(int32_t id) const
{
    const auto list = packList();
    for (const ContentPackEntry& entry : *list)
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

namespace {

} // namespace

// Returns an empty string when the archive passes, else the part that failed and why. It goes from
// the header to the tables, then to every file's blocks, and last to the pack's description; each
// stage works from what the one before has read and accepted.
std::string checkPackArchive(std::span<const uint8_t> bytes, int32_t packNumber)
{
    const uint64_t size = bytes.size();
    uint32_t words[12] = {};
    bool swapped = false;
    const char* why = "too short for an archive";
    if (size < kqArchiveHeaderSize || !kqArchiveReadHeader(bytes.data(), size, words, swapped, &why))
        return std::string("archive header: ") + why;
    const uint32_t tocSize = words[kqArchiveWordTocSize];
    // Added in 64 bits: a table size near 0xFFFFFFFF would wrap to a small sum in 32 and pass.
    if (uint64_t(kqArchiveHeaderSize) + tocSize > size)
        return "archive tables: past the end of the file";
    // Rounded up to whole words, so 10 table bytes take 3 words; the copy also gives the loader
    // aligned words wherever the bytes lie.
    std::vector<uint32_t> toc((size_t(tocSize) + 3) / 4);
    std::memcpy(toc.data(), bytes.data() + kqArchiveHeaderSize, tocSize);
    kqArchiveIndex index;
    if (!kqArchiveLoadToc(toc.data(), words, swapped, size, index, &why))
        return std::string("archive tables: ") + why;
    std::vector<uint8_t> out(kqArchiveBlockSize);
    for (uint32_t i = 0; i < index.count; ++i)
    {
        const kqArchiveFileInfo& info = index.infos[i];
        // A file stored whole is tested over its full size here; for one in blocks just the offset
        // is, and each block's extent is tested below.
        if (uint64_t(info.offset) + (info.firstEntry == kqArchiveStoredWhole ? info.size : 0) > size)
            return "archive file " + std::to_string(i) + ": past the end of the file";
        if (info.firstEntry == kqArchiveStoredWhole)
            continue;
        for (uint32_t k = 0; k < kqArchiveBlockCount(info.size); ++k)
        {
            kqArchiveBlockPlace place;
            if (!index.block(info, k, place))
                return "archive file " + std::to_string(i) + ": block " + std::to_string(k) + " has no place";
            const uint64_t at = uint64_t(info.offset) + place.start;
            const uint64_t extent = place.compressed ? place.stored : place.length;
            if (at + extent > size)
                return "archive file " + std::to_string(i) + ": block " + std::to_string(k) +
                       " lies past the end of the file";
            if (place.compressed && place.stored >= 2)
            {
                // The block opens with its data length, high byte first: 0x01 0x2C is 300, which
                // needs an extent of at least 302 with the two length bytes.
                const uint32_t length = uint32_t(bytes[at]) << 8 | bytes[at + 1];
                if (length + 2 > place.stored)
                    return "archive file " + std::to_string(i) + ": block " + std::to_string(k) + "'s length (" +
                           std::to_string(length) + " bytes) runs past its extent (" +
                           std::to_string(place.stored - 2) + ")";
            }
            // The output is thrown away: the block is inflated just to see that it can be, into
            // one buffer used for all.
            if (place.compressed &&
                kqArchiveInflateBlock(bytes.data() + at, place.stored, out.data(), place.length) != 0)
                return "archive file " + std::to_string(i) + ": block " + std::to_string(k) + " does not inflate";
        }
    }
    const std::string description = ArchiveContentPackManager::descriptionFile(packNumber);
    const uint32_t nameOffset = words[kqArchiveWordNameOffset], nameSize = words[kqArchiveWordNameSize];
    bool found = false;
    if (nameSize && uint64_t(nameOffset) + nameSize <= size)
        for (uint32_t i = 0; i < index.count && !found; ++i)
        {
            const char* name = kqArchiveNameAt(bytes.data() + nameOffset, nameSize, index.count, i, swapped);
            found = name && description == name;
        }
    // The name table may be missing or lack the name, so the description is also looked up by
    // hash, with the flag both ways. For pack 7 the name is DescriptionPack0007.kqx, so an archive
    // holding just another number's description fails here.
    if (!found)
        found = index.find(kqArchiveHash(description.c_str(), false)) >= 0 ||
                index.find(kqArchiveHash(description.c_str(), true)) >= 0;
    if (!found)
        return "description: " + description + " is not in the archive (another pack's?)";
    return {};
}

namespace {

std::string hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += {digits[bytes[i] >> 4], digits[bytes[i] & 15]};
    return text;
}

} // namespace

// Returns an empty string when the pack passes. The cheap tests on values already at hand come
// first, and the file is opened once they agree; without a listed digest the digest test is
// skipped.
std::string checkDownloadedPack(const DownloadedPack& pack)
{
    if (pack.packNumber < 0)
        return "pack number: " + std::to_string(pack.packNumber) + " names no pack";
    if (pack.bytes != pack.listedSize)
        return "size: " + std::to_string(pack.bytes) + " bytes arrived, the listing says " +
               std::to_string(pack.listedSize);
    if (pack.hasListedDigest && std::memcmp(pack.digest, pack.listedDigest, sizeof pack.digest) != 0)
        return "digest: SHA-256 " + hex(pack.digest, 32) + ", the listing says " + hex(pack.listedDigest, 32);
    // Checked in place from a read-only mapping of the file just written (still in the page
    // cache): no copy of it is made.
    const std::string unread = "file: " + pack.path + " does not read back whole";
    const int fd = ::open(pack.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unread;
    struct stat info = {};
    const bool whole = ::fstat(fd, &info) == 0 && uint64_t(info.st_size) == pack.bytes;
    // The size test comes first because touching a mapping past the file's end raises a signal.
    // mmap refuses a length of 0, so an empty file stays unmapped and checkPackArchive turns it
    // down as too short. The mapping outlives the descriptor closed next.
    void* mapped = whole && pack.bytes ? ::mmap(nullptr, size_t(pack.bytes), PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    ::close(fd);
    if (!whole || mapped == MAP_FAILED)
        return unread;
    const std::string why =
        checkPackArchive(std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), size_t(pack.bytes)),
                         pack.packNumber);
    if (mapped)
        ::munmap(mapped, size_t(pack.bytes));
    return why;
}

// The list exists from the start, so packList gives no null before the first publish.
ArchiveContentPackManager::ArchiveContentPackManager() : _list(std::make_shared<const ContentPackList>()) {}

// Descriptions are released while their archives are still mounted; unloadInstalledPacks then
// finds them null and goes on to the mounts. The service pointer is reset just when it still names
// this object.
ArchiveContentPackManager::~ArchiveContentPackManager()
{
    releasePackState();
    unloadInstalledPacks();
    // A stream still open past the manager hands its hold back to nobody.
    if (gameServices().contentPacks == this)
        gameServices().contentPacks = nullContentPackManager();
}

// Gives the number between prefix and extension, or -1 for a name of another form. At most nine
// digits are taken, as 999999999 fits an int32_t and ten digits might not. Leading zeros do not
// count, so 7 and 007 give the same number; choosePackFiles settles such pairs.
int32_t ArchiveContentPackManager::packNumberOf(std::string_view fileName)
{
    std::string_view prefix = kFilePrefix, extension = kFileExtension;
    if (fileName.size() <= prefix.size() + extension.size() || fileName.substr(0, prefix.size()) != prefix ||
        fileName.substr(fileName.size() - extension.size()) != extension)
        return -1;
    std::string_view digits = fileName.substr(prefix.size(), fileName.size() - prefix.size() - extension.size());
    if (digits.empty() || digits.size() > 9)
        return -1;
    int32_t number = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// Keeps one file for each pack number, in ascending order. Of files numbered 12, 3 and 3 the sort
// gives 3, 3, 12; the 3 whose name sorts first is kept and the other is reported through skipped,
// which may be null.
std::vector<ArchiveContentPackManager::PackFile>
ArchiveContentPackManager::choosePackFiles(std::vector<std::string> names, std::vector<std::string>* skipped)
{
    std::vector<PackFile> found;
    for (std::string& name : names)
    {
        int32_t number = packNumberOf(name);
        if (number < 0)
        {
            if (skipped)
                skipped->push_back(name + ": not a content pack (\"" + kFilePrefix + "<number>" +
                                   kFileExtension + "\"): left out");
            continue;
        }
        found.push_back({number, std::move(name)});
    }
    // The listing's order is the file system's: packs merge by number, then name.
    std::sort(found.begin(), found.end(),
              [](const PackFile& a, const PackFile& b)
              { return a.number != b.number ? a.number < b.number : a.name < b.name; });
    std::vector<PackFile> chosen;
    for (PackFile& file : found)
    {
        if (!chosen.empty() && chosen.back().number == file.number)
        {
            if (skipped)
                skipped->push_back(file.name + ": pack number " + std::to_string(file.number) +
                                   " is that of " + chosen.back().name + " too: left out");
            continue;
        }
        chosen.push_back(std::move(file));
    }
    return chosen;
}

std::string ArchiveContentPackManager::descriptionFile(int32_t packNumber)
{
    char name[40];
    // Four digits at least, more when the number needs them: 7 gives 0007 and 12345 stays whole.
    // Even an eleven-character number fits, with 31 of the 40 bytes used.
    snprintf(name, sizeof name, "DescriptionPack%04d.kqx", int(packNumber));
    return name;
}

// The pointers lead into heap records that stay at one address while they move between _packs and
// _retired, so they last across refreshPacks and deletePack and end at unloadInstalledPacks.
std::vector<const ContentPack*> ArchiveContentPackManager::getInstalledPacks() const
{
    std::vector<const ContentPack*> packs;
    for (const auto& installed : _packs)
        packs.push_back(&installed->pack);
    return packs;
}

std::shared_ptr<const ContentPackList> ArchiveContentPackManager::packList() const
{
    std::lock_guard<std::mutex> hold(_listLock);
    return _list;
}

void ArchiveContentPackManager::publish()
{
    auto list = std::make_shared<ContentPackList>();
    for (const auto& installed : _packs)
    {
        ContentPackEntry entry;
        entry.id = installed->pack.packNumber;
        entry.fileName = std::string(kDocumentsFolder) + "/" + installed->fileName;
        entry.archiveName = installed->pack.deviceName;
        if (const auto* info = static_cast<const Data::ContentPackInfo*>(installed->pack.descriptor))
        {
            entry.version = info->_version;
            entry.title = info->_title.c_str() ? info->_title.c_str() : "";
        }
        list->push_back(std::move(entry));
    }
    // swapped is declared before the lock, so it is destroyed after it: the old list, if this was
    // its last reference, is freed with the lock already released.
    std::shared_ptr<const ContentPackList> swapped = std::move(list);
    std::lock_guard<std::mutex> hold(_listLock);
    _list.swap(swapped);
}

void ArchiveContentPackManager::loadInstalledPacks()
{
    if (!_packs.empty())
        return;
    mountFound();
    publish();
}

// Brings _packs in line with the folder. It is called with _packs empty or holding just what
// unmountAll left because of a hold, and adds to it the chosen files, each under its earlier
// record when there is one.
void ArchiveContentPackManager::mountFound()
{
    // A held pack whose file has gone is no longer installed; it stays mounted for what
    // reads it until its last hold goes.
    for (auto it = _packs.begin(); it != _packs.end();)
    {
        std::error_code gone;
        if ((*it)->archive && !fs::is_regular_file(documentsFolder() / (*it)->fileName, gone))
        {
            _retired.push_back(std::move(*it));
            it = _packs.erase(it);
        }
        else
            ++it;
    }
    fs::path folder = documentsFolder();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return; // no pack installed yet
    std::vector<std::string> names, skipped;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        std::string name = entry.path().filename().string();
        // Just prefix and extension are tested here; a name with no proper number between them
        // goes on to choosePackFiles, which reports it.
        if (name.rfind(kFilePrefix, 0) != 0 || entry.path().extension() != kFileExtension)
            continue; // not a pack (the core-pack folder lives here too)
        if (!entry.is_regular_file(error))
        {
            VQ_ERROR("ContentPacks", "%s/%s: not a content pack (\"%s<number>%s\")", kDocumentsFolder, name.c_str(),
                     kFilePrefix, kFileExtension);
            continue;
        }
        names.push_back(name);
    }
    std::vector<std::pair<int32_t, std::string>> found;
    for (PackFile& file : choosePackFiles(std::move(names), &skipped))
        found.push_back({file.number, std::move(file.name)});
    for (const std::string& why : skipped)
        VQ_ERROR("ContentPacks", "%s/%s", kDocumentsFolder, why.c_str());
    if (found.empty())
        return;
    if (!kqArchive::isInitialized())
    {
        if (kqArchive::initialize() != kSuccess)
        {
            VQ_ERROR("ContentPacks", "the archive system does not start: no content pack mounted");
            return;
        }
        // Remembers who started the system, so stopArchives leaves one started elsewhere running.
        _startedArchives = true;
    }
    auto mounted = [](const auto& list, const std::string& name) {
        return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r->archive && r->fileName == name; });
    };
    for (const auto& listed : found)
    {
        const int32_t number = listed.first;
        const std::string& name = listed.second;
        // Still mounted because it is held: it keeps its mount.
        if (mounted(_packs, name))
            continue;
        // A pack deleted while held and put back is installed again now, read through its old
        // mount until its last hold goes (then from the new file): waiting for the release
        // left its songs out of the song list this change reads until the change after it.
        auto held = std::find_if(_retired.begin(), _retired.end(),
                                 [&](const auto& r) { return r->archive && r->fileName == name; });
        if (held != _retired.end())
        {
            (*held)->stale = true;
            _packs.push_back(std::move(*held));
            _retired.erase(held);
            continue;
        }
        // A pack mounted before keeps its record and its description object: the modes
        // and the songs hold them across a refresh.
        auto kept = std::find_if(_retired.begin(), _retired.end(), [&](const auto& r) { return r->fileName == name; });
        std::unique_ptr<Installed> installed;
        bool reused = kept != _retired.end();
        if (reused)
        {
            installed = std::move(*kept);
            _retired.erase(kept);
        }
        else
            installed = std::make_unique<Installed>();
        installed->fileName = name;
        if (!mount(*installed, number))
        {
            if (reused)
                _retired.push_back(std::move(installed)); // still held by what it served
            continue;
        }
        _packs.push_back(std::move(installed));
    }
    // Held packs stand in front and new ones are appended, so 5 held with 2 and 9 mounted reads 5,
    // 2, 9 until sorted.
    sortPacks(); // after packs held through the change
}

// Mounts the file under a device named after it without the extension, then reads its description.
// A failure returns before the record's archive is set, so it still counts as unmounted. On
// success the record owns the archive reference until unmount.
bool ArchiveContentPackManager::mount(Installed& installed, int32_t number)
{
    const std::string& name = installed.fileName;
    std::string device = name.substr(0, name.size() - strlen(kFileExtension));
    std::string enginePath = std::string(kDocumentsFolder) + "/" + name;
    kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
    if (!archive || archive->mount(enginePath.c_str(), device.c_str()) != kSuccess)
    {
        VQ_ERROR("ContentPacks", "%s: does not mount as an archive", enginePath.c_str());
        if (archive)
            archive->release();
        return false;
    }
    installed.archive = archive;
    installed.pack.deviceName = device;
    installed.pack.packNumber = number;
    readDescription(installed);
    return true;
}

void ArchiveContentPackManager::sortPacks()
{
    std::stable_sort(_packs.begin(), _packs.end(), [](const auto& a, const auto& b) {
        return std::tie(a->pack.packNumber, a->fileName) < std::tie(b->pack.packNumber, b->fileName);
    });
}

// Matches by address, as the pack lies inside its record, and looks in both lists because a held
// pack may have been retired.
ArchiveContentPackManager::Installed* ArchiveContentPackManager::recordOf(const ContentPack* pack)
{
    for (auto* list : {&_packs, &_retired})
        for (auto& installed : *list)
            if (&installed->pack == pack)
                return installed.get();
    return nullptr;
}

void ArchiveContentPackManager::holdPack(const ContentPack* pack)
{
    if (Installed* installed = recordOf(pack))
        ++installed->holds;
}

// Ends one holdPack; a pack unknown here or without holds is ignored. With two holds at a refresh
// the pack is marked stale, the first release leaves 1 and does nothing more, and the second
// reaches 0 and remounts.
void ArchiveContentPackManager::releasePack(const ContentPack* pack)
{
    Installed* installed = recordOf(pack);
    if (!installed || installed->holds == 0)
        return;
    if (--installed->holds == 0 && installed->stale)
        remountReleased(*installed);
}

void ArchiveContentPackManager::remountReleased(Installed& installed)
{
    // The change that passed the pack by is carried out now: the old mount goes, and the
    // pack's file (when it is there) is mounted again under the same record.
    installed.stale = false;
    unmount(installed);
    // The record is in one of the two lists; which one decides whether it has to move afterwards.
    // Moving the unique_ptr leaves the reference to the record valid.
    auto inPacks = std::find_if(_packs.begin(), _packs.end(), [&](const auto& p) { return p.get() == &installed; });
    auto inRetired = std::find_if(_retired.begin(), _retired.end(), [&](const auto& p) { return p.get() == &installed; });
    std::error_code error;
    bool there = fs::is_regular_file(documentsFolder() / installed.fileName, error);
    if (there && kqArchive::isInitialized() && mount(installed, packNumberOf(installed.fileName)))
    {
        if (inRetired != _retired.end())
        {
            _packs.push_back(std::move(*inRetired));
            _retired.erase(inRetired);
            sortPacks();
        }
        publish();
        return;
    }
    // The file has gone or does not mount: the record leaves the installed packs but is kept in
    // _retired for those still pointing at it.
    if (inPacks != _packs.end())
    {
        _retired.push_back(std::move(*inPacks));
        _packs.erase(inPacks);
    }
    publish();
}

void ArchiveContentPackManager::readDescription(Installed& installed)
{
    auto* info = static_cast<Data::ContentPackInfo*>(installed.pack.descriptor);
    // A record mounted before keeps its description object and has it refilled, so pointers to it
    // stay good.
    if (!info)
        info = Data::ContentPackInfo::instantiateFromPool(nullptr);
    if (!info)
        return;
    info->_id = installed.pack.packNumber;
    info->_filename = (std::string(kDocumentsFolder) + "/" + installed.fileName).c_str();
    info->_archiveName = installed.pack.deviceName.c_str();
    // Lent by the record, which owns the archive: unmount and releaseDescription clear this
    // pointer before the archive or the description is released.
    info->_archive = installed.archive;
    installed.pack.descriptor = info;
    // At the pack's root, beside its song-list part; registered under its device path so
    // that two packs' descriptions stay apart.
    std::string path = installed.pack.deviceName + ":" + descriptionFile(installed.pack.packNumber);
    kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
    kqObjectDirectory* directory = manager ? manager->load(path.c_str(), path.c_str(), kBlocking, nullptr, true, false) : nullptr;
    auto* description = directory ? Data::findFirst<Data::ContentPackInfo>(directory) : nullptr;
    if (description)
    {
        // Copied into the record's own object before the directory it was found in is released.
        info->_version = description->_version;
        info->_title = description->_title;
    }
    else
        VQ_ERROR("ContentPacks", "%s: no ContentPackInfo; the pack keeps no title", path.c_str());
    if (directory)
    {
        directory->release();
        manager->removeName(path.c_str());
    }
}

void ArchiveContentPackManager::releaseDescription(Installed& installed)
{
    if (auto* info = static_cast<Data::ContentPackInfo*>(installed.pack.descriptor))
    {
        info->_archive = nullptr; // the manager holds the archive
        info->release();
    }
    installed.pack.descriptor = nullptr;
}

// Can run more than once: releaseDescription leaves the descriptor null and skips null ones.
void ArchiveContentPackManager::releasePackState()
{
    for (auto& installed : _packs)
        releaseDescription(*installed);
    for (auto& retired : _retired)
        releaseDescription(*retired);
}

// Leaves the archive pointer null, which mountFound reads as not mounted, so a second call finds
// no archive and returns.
void ArchiveContentPackManager::unmount(Installed& installed)
{
    if (auto* info = static_cast<Data::ContentPackInfo*>(installed.pack.descriptor))
        info->_archive = nullptr;
    if (!installed.archive)
        return;
    installed.archive->unmount();
    installed.archive->release();
    installed.archive = nullptr;
}

void ArchiveContentPackManager::unmountAll()
{
    // The records stay: a mode or a song may hold one across the change. Unmounted, their
    // device reaches nothing, and what was loaded through them still unloads by name. A held
    // pack (a playing song's) stays mounted until it is released.
    std::vector<std::unique_ptr<Installed>> held;
    for (auto& installed : _packs)
    {
        if (installed->holds > 0)
        {
            installed->stale = true;
            held.push_back(std::move(installed));
            continue;
        }
        unmount(*installed);
        _retired.push_back(std::move(installed));
    }
    // The loop left moved-from null pointers in _packs; this replaces them with the held records.
    _packs = std::move(held);
    // The archive system stays up: the game's own archives may have been mounted into it
    // since, and they would stop reading. World shut-down stops it.
}

void ArchiveContentPackManager::stopArchives()
{
    if (_startedArchives)
    {
        kqArchive::shutdown();
        _startedArchives = false;
    }
}

// Ends every record whatever holds it has, so no pointer from getInstalledPacks may be used
// afterwards. Each archive is unmounted before stopArchives shuts the system down.
void ArchiveContentPackManager::unloadInstalledPacks()
{
    for (auto* list : {&_packs, &_retired})
        for (auto& installed : *list)
        {
            releaseDescription(*installed);
            unmount(*installed);
            installed->pack.deviceName.clear();
            installed->holds = 0;
            installed->stale = false;
        }
    _packs.clear();
    _retired.clear();
    publish();
    stopArchives();
}

// Unloads what was read from the packs while they are still mounted; each call is matched by
// afterChange. Saves are written before saving is blocked, and the earlier blocked state is kept
// to be put back. The load context taken here stays held until the reload is done.
void ArchiveContentPackManager::beforeChange()
{
    GameServices& services = gameServices();
    // Nothing saved while the packs' data are gone: a save then would write a player without them.
    services.saves->saveAll();
    _savingWasBlocked = services.saves->savingBlocked();
    services.saves->setSavingBlocked(true);
    services.render->resetAfterLoad();
    services.render->acquireLoadContext();
    services.ranks->unload();
    services.rewards->unload();
    services.presentation->releaseAvatarPieces();
    if (Data::SongList* songs = Data::SongList::getInstanceIfCreated())
        songs->unload();
    services.presentation->unloadLocalisedStrings();
    services.challenges->unloadChallenges();
}

// Loads again what beforeChange unloaded, from the packs now mounted. The avatar messages go out
// after the reload, so receivers find the new data. Saving returns to its earlier state, which may
// be blocked, and the save store is read last.
void ArchiveContentPackManager::afterChange()
{
    GameServices& services = gameServices();
    services.presentation->loadLocalisedStrings();
    if (Data::SongList* songs = Data::SongList::getInstanceIfCreated())
        songs->load();
    services.presentation->reloadAvatarPieces();
    services.rewards->load();
    services.challenges->reloadChallenges();
    services.ranks->load();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.broadcast(ObjectMessage(kAvatarMessageType, kAvatarReloaded));
    messenger.broadcast(ObjectMessage(kAvatarMessageType, kAvatarDataChanged, services.presentation->currentAvatarData()));
    services.render->releaseLoadContext();
    services.saves->setSavingBlocked(_savingWasBlocked);
    services.saves->readSaveStore();
}

void ArchiveContentPackManager::refreshPacks()
{
    beforeChange();
    unmountAll();
    mountFound();
    // Published before afterChange, so what loads there can see the new pack list.
    publish();
    afterChange();
    postGameNotification("contentPacksRefreshed");
}

// Deletes the installed pack of this number and reloads the rest. True means every file found for
// the number was removed; false covers an unknown number, which leaves the packs as they are, and
// a file that could not be removed, which mountFound may mount again.
bool ArchiveContentPackManager::deletePack(int32_t packNumber)
{
    auto it = std::find_if(_packs.begin(), _packs.end(),
                           [packNumber](const auto& p) { return p->pack.packNumber == packNumber; });
    bool deleted = false;
    if (it != _packs.end())
    {
        // Copied, because unmountAll moves the records and the iterator cannot be used after it.
        std::string fileName = (*it)->fileName;
        beforeChange();
        unmountAll();
        // Every file of the number is the pack: one left out beside the mounted one would
        // mount in its place at the reload, and the pack would still be there.
        std::vector<std::string> files{fileName};
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(documentsFolder(), error))
            if (std::string name = entry.path().filename().string();
                name != fileName && packNumberOf(name) == packNumber && entry.is_regular_file(error))
                files.push_back(name);
        deleted = true;
        // One failure makes the answer false but the other files are still tried. A held pack's
        // file goes too; mountFound then retires its record, still mounted until released.
        for (const std::string& name : files)
            if (!fs::remove(documentsFolder() / name, error))
            {
                deleted = false;
                VQ_ERROR("ContentPacks", "%s/%s: could not be deleted (%s)", kDocumentsFolder, name.c_str(),
                         error.message().c_str());
            }
        mountFound();
        publish();
        afterChange();
    }
    // The screens wait for the answer either way.
    postGameNotification("contentPackDeleted");
    return deleted;
}

} // namespace Vyx::Game
