#include "game/core/ContentPacks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/data/ChartData.h"
#include "game/data/StoreData.h"

namespace Vyx::Game {

using namespace Vyx::Core;

namespace {

namespace fs = std::filesystem;

fs::path documentsFolder()
{
    // The same tree the data folder is read from: the engine's own writes would go to a
    // parallel tree, so the folder is listed and changed here directly.
    const char* app = kqGetFileAppFolder();
    return fs::path(app && *app ? app : ".") / ArchiveContentPackManager::kDocumentsFolder;
}

} // namespace

ArchiveContentPackManager::ArchiveContentPackManager() = default;

ArchiveContentPackManager::~ArchiveContentPackManager()
{
    releasePackState();
    unloadInstalledPacks();
}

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

std::string ArchiveContentPackManager::descriptionFile(int32_t packNumber)
{
    char name[40];
    snprintf(name, sizeof name, "DescriptionPack%04d.kqx", int(packNumber));
    return name;
}

std::vector<const ContentPack*> ArchiveContentPackManager::getInstalledPacks() const
{
    std::vector<const ContentPack*> packs;
    for (const auto& installed : _packs)
        packs.push_back(&installed->pack);
    return packs;
}

void ArchiveContentPackManager::loadInstalledPacks()
{
    if (!_packs.empty())
        return;
    fs::path folder = documentsFolder();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return; // no pack installed yet
    std::vector<std::pair<int32_t, std::string>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        std::string name = entry.path().filename().string();
        if (name.rfind(kFilePrefix, 0) != 0 || entry.path().extension() != kFileExtension)
            continue; // not a pack (the core-pack folder lives here too)
        int32_t number = packNumberOf(name);
        if (number < 0 || !entry.is_regular_file(error))
        {
            VQ_ERROR("ContentPacks", "%s/%s: not a content pack (\"%s<number>%s\")", kDocumentsFolder, name.c_str(),
                     kFilePrefix, kFileExtension);
            continue;
        }
        found.push_back({number, name});
    }
    // The listing's order is the file system's: packs merge by number, then name.
    std::sort(found.begin(), found.end());
    if (found.empty())
        return;
    if (!kqArchive::isInitialized())
    {
        if (kqArchive::initialize() != kSuccess)
        {
            VQ_ERROR("ContentPacks", "the archive system does not start: no content pack mounted");
            return;
        }
        _startedArchives = true;
    }
    for (const auto& [number, name] : found)
    {
        auto installed = std::make_unique<Installed>();
        installed->fileName = name;
        std::string device = name.substr(0, name.size() - strlen(kFileExtension));
        std::string enginePath = std::string(kDocumentsFolder) + "/" + name;
        kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
        if (!archive || archive->mount(enginePath.c_str(), device.c_str()) != kSuccess)
        {
            VQ_ERROR("ContentPacks", "%s: does not mount as an archive", enginePath.c_str());
            if (archive)
                archive->release();
            continue;
        }
        installed->archive = archive;
        installed->pack = {device, number, nullptr};
        readDescription(*installed);
        _packs.push_back(std::move(installed));
    }
}

void ArchiveContentPackManager::readDescription(Installed& installed)
{
    auto* info = Data::ContentPackInfo::instantiateFromPool(nullptr);
    if (!info)
        return;
    info->_id = installed.pack.packNumber;
    info->_filename = (std::string(kDocumentsFolder) + "/" + installed.fileName).c_str();
    info->_archiveName = installed.pack.deviceName.c_str();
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

void ArchiveContentPackManager::releasePackState()
{
    for (auto& installed : _packs)
        releaseDescription(*installed);
}

void ArchiveContentPackManager::unmount(Installed& installed)
{
    if (!installed.archive)
        return;
    installed.archive->unmount();
    installed.archive->release();
    installed.archive = nullptr;
    installed.pack.deviceName.clear();
}

void ArchiveContentPackManager::unloadInstalledPacks()
{
    for (auto& installed : _packs)
    {
        releaseDescription(*installed);
        unmount(*installed);
    }
    _packs.clear();
    if (_startedArchives)
    {
        kqArchive::shutdown();
        _startedArchives = false;
    }
}

void ArchiveContentPackManager::beforeChange()
{
    GameServices& services = gameServices();
    services.challenges->unloadChallenges();
    services.rewards->unload();
    services.ranks->unload();
}

void ArchiveContentPackManager::afterChange()
{
    GameServices& services = gameServices();
    services.rewards->load();
    services.challenges->reloadChallenges();
    services.ranks->load();
    services.saves->readSaveStore();
}

void ArchiveContentPackManager::refreshPacks()
{
    beforeChange();
    unloadInstalledPacks();
    loadInstalledPacks();
    afterChange();
    postGameNotification("contentPacksRefreshed");
}

bool ArchiveContentPackManager::deletePack(int32_t packNumber)
{
    auto it = std::find_if(_packs.begin(), _packs.end(),
                           [packNumber](const auto& p) { return p->pack.packNumber == packNumber; });
    bool deleted = false;
    if (it != _packs.end())
    {
        std::string fileName = (*it)->fileName;
        beforeChange();
        unloadInstalledPacks();
        std::error_code error;
        deleted = fs::remove(documentsFolder() / fileName, error);
        if (!deleted)
            VQ_ERROR("ContentPacks", "%s/%s: could not be deleted (%s)", kDocumentsFolder, fileName.c_str(),
                     error.message().c_str());
        loadInstalledPacks();
        afterChange();
    }
    // The screens wait for the answer either way.
    postGameNotification("contentPackDeleted");
    return deleted;
}

} // namespace Vyx::Game
