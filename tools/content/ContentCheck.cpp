// The data folder's check: every file loaded, every file name and handle a record holds
// followed, and what is missing or malformed reported.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/ShaderManager.h"
#include "game/presentation/AnimatedModel.h"
#include "game/presentation/SlideShowManager.h"
#include "game/data/ChallengeData.h"
#include "game/data/DataSupport.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/TutorialData.h"
#include "game/data/VenueData.h"
#include "game/data/SystemData.h"
#include "game/core/ConfigFile.h"
#include "game/core/ContentPacks.h"

#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqPngCodec.h"

#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/sg/material/kqEffect.h"
#include "engine/sg/material/kqSgCast.h"
#include "game/ui2d/SpriteData.h"
#include <sndfile.h>

#include "game/data/ChallengeData.h"
#include "interface/kit/nib/NibRecords.h"
#include "tools/content/AnimationCheck.h"
#include "tools/content/ContentCheck.h"
#include "tools/content/AvatarCheck.h"
#include "tools/content/CameraCheck.h"
#include "tools/content/InterfaceContent.h"
#include "tools/kq/kqCommands.h"
#include "game/play/SongChart.h"
#include "game/ui2d/Font.h"
#include "game/ui2d/FontHud.h"

namespace fs = std::filesystem;
using namespace Vyx::Core;
using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;

namespace Vyx::Game::Content {

using Data::SongDefinition; // not the game's forward declaration of the same name

namespace {
fs::path gAppFolder;

// The reports of the engine's readers while a check runs: "<file>: <what>".
std::vector<std::string>* gReports = nullptr;
int captureReport(int severity, const char* text)
{
    if (!gReports || severity > kWarning)
        return 0;
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    // "WARNING: kqx: Data/Kqx/x.kqx: what" -> "Kqx/x.kqx: what"
    if (size_t colon = line.find(": "); colon != std::string::npos && colon < 16)
        line.erase(0, colon + 2);
    if (line.rfind("kqx: ", 0) == 0 || line.rfind("kqz: ", 0) == 0 || line.rfind("kqb: ", 0) == 0)
        line.erase(0, 5);
    if (line.rfind("Data/", 0) == 0)
        line.erase(0, 5);
    gReports->push_back(line);
    return 0;
}
} // namespace

Session::Session(const fs::path& app)
{
    gAppFolder = app;
    kqSetFileAppFolder(app.c_str());
    // Content is written into its own tree, not the parallel write tree a game run uses.
    kqSetFileWriteFolder(app.c_str());
    kqCoreRegister(kqCoreHeaderVersion);
    Vyx::Game::registerGameClasses();
    Vyx::Game::ShaderManager::registerLibraryClasses(); // the shader libraries' classes
    Vyx::Kit::registerNibClasses();                     // the interface files' records
    Vyx::Game::AnimatedModel::registerModelClasses();   // the venue's scene files
    FileSystem::getInstance().init();
}

Session::~Session()
{
    for (const auto& [path, d] : loaded)
    {
        d->release();
        if (ownName.count(path))
        {
            if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
                manager->removeName(path.c_str());
        }
        else
            FileSystem::getInstance().unloadFile(path);
    }
    FileSystem::getInstance().shutdown();
    kqCoreUnregister();
    kqFileContext::destroyInstance();
    kqSetFileAppFolder(nullptr);
    kqSetFileWriteFolder(nullptr);
}

kqObjectDirectory* Session::load(const std::string& path)
{
    if (auto it = loaded.find(path); it != loaded.end())
        return it->second;
    // Two files of one stem (the nib "Interface/Credits.kqx" and the table "Kqx/Credits.kqx")
    // would share a registered name and the second would answer the first's objects; the game
    // never loads a nib through its file system, so the second is loaded under its own path.
    const std::string name = FileSystem::registeredName(path, FileSystem::kPlain, nullptr);
    for (const auto& [other, d] : loaded)
        if (!ownName.count(other) && FileSystem::registeredName(other, FileSystem::kPlain, nullptr) == name)
        {
            kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
            const std::string full = FileSystem::dataPath(path);
            kqObjectDirectory* own = manager && !full.empty() && FileSystem::canOpen(full)
                                         ? manager->load(full.c_str(), path.c_str(), kBlocking, nullptr, true, false)
                                         : nullptr;
            if (own)
                loaded[path] = own, ownName.insert(path);
            return own;
        }
    kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
    if (d)
        loaded[path] = d;
    return d;
}

const fs::path& Session::appFolder() { return gAppFolder; }

int packFiles(const fs::path& folder, const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"kq", "pack"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    FILE* quiet = fopen("/dev/null", "w");
    std::error_code error;
    const fs::path here = fs::current_path(error);
    fs::current_path(folder);
    const int status = Vyx::Tools::runKq(int(argv.size()), argv.data(), quiet ? quiet : stdout, stderr);
    fs::current_path(here, error);
    if (quiet)
        fclose(quiet);
    return status;
}

namespace {

// ---- images ----------------------------------------------------------------------------

// The objects reached from a root through the links a walker follows, each once and
// depth-first in the order of those links (as a recursive walk meets them), on a stack of
// its own: data can chain references 100,000 deep. visit(o, next) appends o's links.
template <class Visit> void walkReached(kqObject* root, std::set<const kqObject*>& visited, Visit&& visit)
{
    std::vector<kqObject*> stack{root}, next;
    while (!stack.empty())
    {
        kqObject* o = stack.back();
        stack.pop_back();
        if (!o || !visited.insert(o).second || o->isOfType(kqObjectDirectory::getClassMetaSafe()))
            continue;
        next.clear();
        visit(o, next);
        stack.insert(stack.end(), next.rbegin(), next.rend());
    }
}

// Appends the objects a reference field or a vector-of-references field of o names (every
// slot, empty ones too); any other field names none.
void followReferences(kqObject* o, kqMetaField* field, std::vector<kqObject*>& next)
{
    if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(field))
    {
        auto* slots = static_cast<kqObject**>(ref->address(o));
        for (uint32_t e = 0; e < ref->elementCount(); ++e)
            next.push_back(slots[e]);
    }
    else if (auto* vector = dynamic_cast<kqVectorMetaField*>(field);
             vector && dynamic_cast<kqObjectRefMetaField*>(vector->_memType))
    {
        auto* value = static_cast<kqVectorValue*>(vector->address(o));
        auto* items = static_cast<kqObject**>(value->_storage._block);
        for (uint32_t e = 0; items && e < value->_count; ++e)
            next.push_back(items[e]);
    }
}

// The picture beside a sheet's cell file: the file's name below "Sprites/" with ".png" for
// its extension.
std::string sheetPicture(std::string stem)
{
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && stem.find('/', dot) == std::string::npos)
        stem.resize(dot);
    return "Sprites/" + stem + ".png";
}

// The image names of one object and of the objects it reaches through references, lists
// and handles (and, when asked, the sprite sheets met).
struct ImageNames
{
    std::vector<std::string>& names;
    std::set<const kqObject*> visited;
    std::vector<const Vyx::Game::SpriteAnimationFile*>* sheets = nullptr;

    void add(const char* name)
    {
        if (name && *name && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }

    void walk(kqObject* root)
    {
        walkReached(root, visited, [this](kqObject* o, std::vector<kqObject*>& next) { visit(o, next); });
    }

    void visit(kqObject* o, std::vector<kqObject*>& next)
    {
        if (o->isOfType(TieredIconFileList::getClassMetaSafe()))
            for (const kqStringRef& icon : *static_cast<TieredIconFileList*>(o))
                add(icon.c_str());
        else if (o->isOfType(RockRank::getClassMetaSafe()))
        {
            add(static_cast<RockRank*>(o)->_iconFilename.c_str());
            add(static_cast<RockRank*>(o)->_largeArtFilename.c_str());
        }
        else if (o->isOfType(Banner::getClassMetaSafe()))
            add(static_cast<Banner*>(o)->_fileName.c_str());
        else if (o->isOfType(VenueMaterial::getClassMetaSafe()))
            add(static_cast<VenueMaterial*>(o)->_diffuseTexture.c_str());
        else if (o->isOfType(SlideMaterial::getClassMetaSafe()))
            add(static_cast<SlideMaterial*>(o)->_texture.c_str());
        else if (o->isOfType(TutorialDefinition::getClassMetaSafe()))
        {
            // The slideshow shows pages until the first missing picture: every captioned page
            // must be there, and a stem that is no plain name is reported as it stands.
            auto* tutorial = static_cast<TutorialDefinition*>(o);
            const char* stem = tutorial->_filename.c_str();
            for (int32_t page = 1; page <= tutorial->getCaptionedPageCount(); ++page)
                if (std::string path = tutorial->getPagePath(page); !path.empty())
                    add(path.c_str());
                else if (stem && *stem)
                    add((std::string(stem) + std::to_string(page) + ".png").c_str());
        }
        else if (o->isOfType(Vyx::Game::SpriteAnimationFile::getClassMetaSafe()))
        {
            // A sheet's cells show the picture beside its cell file.
            auto* sheet = static_cast<Vyx::Game::SpriteAnimationFile*>(o);
            const char* file = sheet->_filename.c_str();
            if (file && *file)
                add(sheetPicture(file).c_str());
            if (sheets)
                sheets->push_back(sheet);
        }
        std::vector<std::string> interfaceImages;
        interfaceImageNames(o, interfaceImages);
        for (const std::string& name : interfaceImages)
            add(name.c_str());
        if (o->isOfType(kqObjectList::getClassMetaSafe()))
        {
            auto* list = static_cast<kqDataList*>(o);
            auto* items = static_cast<kqObject**>(list->getData());
            for (int32_t i = 0; items && i < list->getCount(); ++i)
                next.push_back(items[i]);
        }
        kqMetaObject* meta = o->getMeta();
        for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
        {
            kqMetaField* field = meta->getIndexedMetaField(f);
            if (auto* handle = dynamic_cast<kqHandleMetaField*>(field))
            {
                auto* slots = static_cast<kqHandle::Data**>(handle->address(o));
                for (uint32_t e = 0; e < handle->elementCount(); ++e)
                    if (slots[e])
                        next.push_back(slots[e]->object);
            }
            else
                followReferences(o, field, next);
        }
    }
};

// The largest image side the check decodes: the game's pictures (icons, banners, slides)
// are far smaller, and a header may claim any size up to 2^31 - 1.
constexpr uint32_t kMaxImageSide = 4096;

// The width and height a PNG header gives (0 when it is too short to say).
void pngHeaderSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height)
{
    auto word = [&](size_t at)
    {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
               uint32_t(bytes[at + 3]);
    };
    width = height = 0;
    if (bytes.size() >= 24 && memcmp(bytes.data() + 12, "IHDR", 4) == 0)
        width = word(16), height = word(20);
}

// Why a file is no PNG image the engine's reader decodes; empty when it is one.
std::string pngHeaderProblem(const std::vector<uint8_t>& bytes)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || memcmp(bytes.data(), kSignature, 8) != 0)
        return "is no PNG image";
    uint32_t width = 0, height = 0;
    pngHeaderSize(bytes, width, height);
    if (width > kMaxImageSide || height > kMaxImageSide)
        return "is a PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels: the check decodes none above " + std::to_string(kMaxImageSide) + " on a side";
    // The header's size is checked above: the sink's limit holds the largest picture allowed.
    Vyx::Gfx::kqMemoryByteSource source(bytes.data(), bytes.size());
    Vyx::Gfx::kqImageBufferSink sink(uint64_t(kMaxImageSide) * kMaxImageSide * 8);
    const Vyx::Gfx::kqImageReadStatus read = Vyx::Gfx::kqReadPngFrom(source, sink, nullptr);
    if (!read.ok())
        return std::string("is a damaged PNG image: ") + read.problem;
    if (sink.width == 0 || sink.height == 0)
        return "is a PNG image without pixels";
    return "";
}

// ---- sounds ----------------------------------------------------------------------------

// libsndfile reading from memory.
struct MemoryFile
{
    const std::vector<uint8_t>& bytes;
    sf_count_t at = 0;
};
sf_count_t memoryLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? sf_count_t(m->bytes.size()) : 0;
    m->at = std::clamp<sf_count_t>(base + offset, 0, sf_count_t(m->bytes.size()));
    return m->at;
}
sf_count_t memoryRead(void* to, sf_count_t count, void* user)
{
    auto* m = static_cast<MemoryFile*>(user);
    sf_count_t n = std::clamp<sf_count_t>(sf_count_t(m->bytes.size()) - m->at, 0, count);
    memcpy(to, m->bytes.data() + m->at, size_t(n));
    m->at += n;
    return n;
}
sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->at; }

// Why a sound file does not decode whole; empty when it does. A cut Ogg stream loses its
// length, a cut RIFF wave no longer holds the size its header gives.
std::string soundProblem(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() >= 12 && memcmp(bytes.data(), "RIFF", 4) == 0)
    {
        uint32_t size = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
        if (uint64_t(size) + 8 > bytes.size())
            return "is a damaged sound file: shorter than its header says";
    }
    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!sound)
        return std::string("is no sound file libsndfile reads: ") + sf_strerror(nullptr);
    std::vector<float> frames(size_t(4096) * size_t(std::max(info.channels, 1)));
    sf_count_t decoded = 0, n;
    while ((n = sf_readf_float(sound, frames.data(), 4096)) > 0)
        decoded += n;
    std::string why;
    if (sf_error(sound) != SF_ERR_NO_ERROR)
        why = std::string("is a damaged sound file: ") + sf_strerror(sound);
    else if (decoded == 0)
        why = "is a sound file without samples";
    else if (decoded != info.frames)
        why = "is a damaged sound file: " + std::to_string(decoded) + " frames decoded of " +
              (info.frames == SF_COUNT_MAX ? std::string("an unknown length") : std::to_string(info.frames));
    sf_close(sound);
    return why;
}

// ---- check -----------------------------------------------------------------------------

struct Checker
{
    explicit Checker(Session& s) : session(s) {}
    Session& session;
    std::vector<std::string> problems;
    const std::vector<std::string>* reports = nullptr;

    void problem(const std::string& file, const std::string& what) { problems.push_back(file + ": " + what); }

    // The pack being checked (its files are read from its device), or none.
    const Vyx::Game::ContentPack* pack = nullptr;
    std::string where; // "" or "<archive>: "

    kqObjectDirectory* need(const std::string& from, const std::string& path, const char* why)
    {
        if (!FileSystem::getInstance().fileExists(path, pack))
        {
            problem(where + from, std::string(why) + " '" + path + "' is missing");
            return nullptr;
        }
        if (pack)
        {
            kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kOneContentPack, pack);
            if (!d)
                problem(where + path, "does not load");
            else
                packLoads.push_back({path, d});
            return d;
        }
        kqObjectDirectory* d = session.load(path);
        if (!d)
            problem(path, "does not load");
        return d;
    }

    void needFile(const std::string& from, const std::string& path, const char* why)
    {
        if (path.empty() || !FileSystem::getInstance().fileExists(path, pack))
            problem(where + from, std::string(why) + " '" + path + "' is missing or not a plain relative name");
    }

    std::vector<std::pair<std::string, kqObjectDirectory*>> packLoads;
    std::vector<std::string> cueFiles; // the data folder's songs' performer cues

    // Every object a file reaches: each handle field and handle-list element must find its
    // object, and object lists hold no empty entry (a reference that found nothing).
    std::set<const kqObject*> visited;

    void handles(const std::string& file, kqObjectDirectory* d)
    {
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            walk(file, d->getObject(i));
    }

    void walk(const std::string& file, kqObject* root)
    {
        walkReached(root, visited, [&](kqObject* o, std::vector<kqObject*>& next) { visit(file, o, next); });
    }

    void visit(const std::string& file, kqObject* o, std::vector<kqObject*>& next)
    {
        kqMetaObject* meta = o->getMeta();
        if (o->isOfType(kqHandleList::getClassMetaSafe()))
            for (const kqHandle& h : *static_cast<kqHandleList*>(o))
                if (!h.isNull() && !h.getObject())
                    problem(file, std::string(meta->getName()) + " names '" + h.getText().c_str() +
                                      "', which no loaded file holds");
        if (o->isOfType(kqObjectList::getClassMetaSafe()))
        {
            // Every object list has the layout of a list of kqObject references.
            auto* list = static_cast<kqDataList*>(o);
            auto* items = static_cast<kqObject**>(list->getData());
            for (int32_t i = 0; items && i < list->getCount(); ++i)
                if (!items[i])
                    problem(file, std::string(meta->getName()) + " holds an entry that refers to nothing");
                else
                    next.push_back(items[i]);
        }
        for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
        {
            kqMetaField* field = meta->getIndexedMetaField(f);
            if (auto* enumField = dynamic_cast<kqEnumMetaField*>(field))
            {
                const auto* values = static_cast<const int32_t*>(enumField->address(o));
                for (uint32_t e = 0, n = enumField->getSize() / 4; e < n; ++e)
                    enumValue(file, meta, field->name(), enumField->getMetaEnum(), values[e]);
            }
            else if (auto* memory = dynamic_cast<kqMemoryRefMetaField*>(field);
                     memory && o->isOfType(kqDataList::getClassMetaSafe()) && dynamic_cast<kqEnumMetaField*>(memory->_memType))
            {
                // A list of enumeration values (GenreList).
                auto* list = static_cast<kqDataList*>(o);
                const auto* values = static_cast<const int32_t*>(list->getData());
                kqMetaEnum* e = static_cast<kqEnumMetaField*>(memory->_memType)->getMetaEnum();
                for (int32_t i = 0; values && i < list->getCount(); ++i)
                    enumValue(file, meta, field->name(), e, values[i]);
            }
            else if (auto* handle = dynamic_cast<kqHandleMetaField*>(field))
            {
                auto* slots = static_cast<kqHandle::Data**>(handle->address(o));
                for (uint32_t e = 0; e < handle->elementCount(); ++e)
                    if (slots[e] && !slots[e]->object)
                        problem(file, std::string(meta->getName()) + " " + field->name() + " names '" +
                                          kqHandle::fromData(slots[e]).getText().c_str() + "', which no loaded file holds");
            }
            else
                followReferences(o, field, next);
        }
    }

    // An enumeration field holds one of its values (a flag enumeration: bits of its values);
    // a number outside it would index past the tables the game keeps per value.
    void enumValue(const std::string& file, kqMetaObject* meta, const char* field, kqMetaEnum* e, int32_t value)
    {
        // An enumeration without values (as stored files know some engine fields) allows any.
        if (!e || e->getCount() == 0)
            return;
        uint32_t covered = 0;
        for (int32_t i = 0; i < e->getCount(); ++i)
        {
            if (e->getValue(i) == value)
                return;
            covered |= uint32_t(e->getValue(i));
        }
        if (e->_flags && (uint32_t(value) & ~covered) == 0)
            return;
        problem(file, std::string(meta->getName()) + " " + field + " holds " + std::to_string(value) +
                          ", which is no value of " + e->_name.c_str());
    }

    // Every image a file's records name: a plain relative name of a PNG file in the data
    // folder (or the pack being checked) that libpng decodes.
    void images(const std::string& file, kqObjectDirectory* d)
    {
        std::vector<std::string> names;
        std::vector<const Vyx::Game::SpriteAnimationFile*> sheets;
        ImageNames walker{names, {}, &sheets};
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
            walker.walk(d->getObject(i));
        PictureSizes sizes;
        for (const std::string& name : names)
        {
            needFile(file, name, "image");
            if (!safeDataName(name.c_str()) || !FileSystem::getInstance().fileExists(name, pack))
                continue;
            PictureSize size{};
            if (std::string why = pngProblem(name, size); !why.empty())
                problem(where + name, why);
            else
                sizes[name] = size;
        }
        for (const Vyx::Game::SpriteAnimationFile* sheet : sheets)
            spriteSheet(file, *sheet, sizes);
    }

    // The width and height of the pictures that decode, by name.
    struct PictureSize
    {
        uint32_t width, height;
    };
    using PictureSizes = std::map<std::string, PictureSize>;

    // A sheet as the game draws it: the sprites of its cell file, each cell's rectangle
    // inside the picture it is cut from (decision 820). Each cell file's sprites are checked
    // once; every file naming a sheet that is not there is named.
    std::set<std::string> checkedSheets;
    void spriteSheet(const std::string& from, const Vyx::Game::SpriteAnimationFile& sheet, const PictureSizes& sizes)
    {
        const char* name = sheet._filename.c_str();
        const std::string path = std::string("Sprites/") + (name ? name : "");
        if (!safeDataName(name) || !safeDataName(path.c_str()))
            return problem(where + from, "sprite sheet '" + path + "' is not a plain relative name");
        kqObjectDirectory* d = need(from, path, "sprite sheet");
        if (!d || !checkedSheets.insert(where + path).second)
            return;
        const auto picture = sizes.find(sheetPicture(name));
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            if (kqObject* o = d->getObject(i); o && o->isOfType(Vyx::Game::ZorvaSprite::getClassMetaSafe()))
                sprite(where + path, i, *static_cast<Vyx::Game::ZorvaSprite*>(o),
                       picture == sizes.end() ? nullptr : &picture->second);
    }

    // One sprite of a cell file (object `index`); picture is the sheet's picture, null when
    // it does not decode (reported with the images).
    void sprite(const std::string& file, int32_t index, const Vyx::Game::ZorvaSprite& s, const PictureSize* picture)
    {
        const char* name = s._animName.c_str();
        const std::string what = name && *name ? std::string("sprite '") + name + "'" : "sprite " + std::to_string(index);
        if (!s._cellList)
            return problem(file, what + " has no cell list");
        if (s._cellCount != s._cellList->size())
            problem(file, what + ": _cellCount " + std::to_string(s._cellCount) + " disagrees with its " +
                              std::to_string(s._cellList->size()) + " cells");
        for (int32_t i = 0; i < s._cellList->size(); ++i)
        {
            const Vyx::Game::ZorvaSpriteCell* c = (*s._cellList)[i];
            if (!c)
                continue; // reported with the list's entries
            const std::string cell = what + " cell " + std::to_string(i);
            if (c->_width <= 0 || c->_height <= 0)
            {
                problem(file, cell + ": its size " + std::to_string(c->_width) + " x " + std::to_string(c->_height) +
                                  " is not positive");
                continue;
            }
            // A cell of its own image is cut from that; a turned cell lies turned in it.
            PictureSize in{};
            if (const Vyx::Gfx::kqImage2* image = c->getImage())
                in = {image->_width, image->_height};
            else if (picture)
                in = *picture;
            else
                continue;
            const int64_t w = c->_rotated ? c->_height : c->_width, h = c->_rotated ? c->_width : c->_height;
            if (c->_x < 0 || c->_y < 0 || c->_x + w > int64_t(in.width) || c->_y + h > int64_t(in.height))
                problem(file, cell + ": its rectangle " + std::to_string(w) + " x " + std::to_string(h) + " at (" +
                                  std::to_string(c->_x) + ", " + std::to_string(c->_y) + ") lies outside the picture of " +
                                  std::to_string(in.width) + " x " + std::to_string(in.height) + " pixels");
        }
    }

    // The bytes of a data file (or of the pack being checked); false with the reason.
    bool readData(const std::string& name, std::vector<uint8_t>& bytes, std::string& why)
    {
        std::string enginePath = FileSystem::getInstance().dataPath(name, pack);
        kqFile file;
        if (file.open(enginePath.c_str(), kqFile::kModeRead) != kSuccess)
            return why = "cannot be opened", false;
        bytes.resize(size_t(file.getSize()));
        const bool read = bytes.empty() || file.read(bytes.data(), bytes.size()) == int64_t(bytes.size());
        file.close();
        if (!read)
            return why = "cannot be read", false;
        return true;
    }

    // Why a picture is no PNG image that decodes; empty (and its size) when it is one.
    std::string pngProblem(const std::string& name, PictureSize& size)
    {
        try
        {
            std::vector<uint8_t> bytes;
            std::string why;
            if (!readData(name, bytes, why))
                return why;
            if (why = pngHeaderProblem(bytes); why.empty())
                pngHeaderSize(bytes, size.width, size.height);
            return why;
        }
        catch (const std::bad_alloc&)
        {
            return "cannot be checked: out of memory";
        }
    }

    // A track or sound file that is present but does not play whole.
    void audio(const std::string& from, const std::string& name, const char* why)
    {
        needFile(from, name, why);
        if (name.empty() || !FileSystem::getInstance().fileExists(name, pack))
            return;
        std::string p;
        try
        {
            std::vector<uint8_t> bytes;
            if (!readData(name, bytes, p))
                return problem(where + name, p);
            p = soundProblem(bytes);
        }
        catch (const std::bad_alloc&)
        {
            p = "cannot be checked: out of memory";
        }
        if (!p.empty())
            problem(where + name, p);
    }

    void songs(const char* file, kqObjectDirectory* d)
    {
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        {
            kqObject* o = d->getObject(i);
            if (!o || !o->isOfType(SongDefinition::getClassMetaSafe()))
                continue;
            auto* song = static_cast<SongDefinition*>(o);
            const char* level = song->_levelFileNoExtension.c_str();
            std::string what = std::string("song '") + (song->_songString.c_str() ? song->_songString.c_str() : "") + "'";
            if (!safeDataName(level))
            {
                problem(where + file, what + ": no plain level name");
                continue;
            }
            // The charts as the song mode takes them: lists it would refuse are named with its reason.
            for (int32_t c = 0; c < ChartFiles::kGemsSuffixCount; ++c)
            {
                const std::string path = ChartFiles::gems(level, c / 4, c % 4);
                if (kqObjectDirectory* chart = need(file, path, "chart");
                    chart && !findFirst<BeatList>(chart))
                    problem(where + path, "holds no BeatList");
                else if (chart)
                    if (std::string why = Vyx::Game::noteListProblem(*findFirst<BeatList>(chart));
                        !why.empty())
                        problem(where + path, why + ": the chart is refused");
            }
            if (kqObjectDirectory* f = need(file, ChartFiles::frets(level), "fret file"); f && !findFirst<FretList>(f))
                problem(where + ChartFiles::frets(level), "holds no FretList");
            else if (f)
                if (std::string why = Vyx::Game::beatListProblem(*findFirst<FretList>(f)); !why.empty())
                    problem(where + ChartFiles::frets(level), why + ": the beat list is refused");
            if (kqObjectDirectory* t = need(file, ChartFiles::timeSignature(level), "time signature"); t && !findTimeSignature(t))
                problem(where + ChartFiles::timeSignature(level), "holds no single time signature");
            else if (t)
                if (std::string why = timeSignatureProblem(*findTimeSignature(t)); !why.empty())
                    problem(where + ChartFiles::timeSignature(level),
                            why + ": the time signature is refused");
            if (kqObjectDirectory* s = need(file, ChartFiles::sections(level), "section file"))
            {
                auto* list = findFirst<TimedSectionList>(s);
                const char* last = list && list->size() ? (*list)[list->size() - 1]->mSectionName.c_str() : nullptr;
                if (!last || strcmp(last, "end") != 0)
                    problem(where + ChartFiles::sections(level),
                            "does not end with the song-end section 'end'");
            }
            need(file, ChartFiles::lightShow(level), "light show");
            need(file, ChartFiles::lightShow(level, "_3GS"), "light show");
            need(file, ChartFiles::camera(level), "camera cues");
            need(file, ChartFiles::camera(level, "_3GS"), "camera cues");
            need(file, ChartFiles::performerCues(level), "performer cues");
            need(file, ChartFiles::performerCues(level, "_3GS"), "performer cues");
            // The song's slide-show pairs, for each pipeline, under the name the song mode gives
            // (the level without its first two characters); read from the data folder.
            if (!pack && strlen(level) > 2)
                for (bool programmable : {true, false})
                {
                    need(file, Vyx::Game::SlideShowManager::songDataName(level + 2, programmable), "slide-show data");
                    need(file, Vyx::Game::SlideShowManager::songMaterialsName(level + 2, programmable),
                         "slide-show materials");
                }
            if (!pack) // their events are matched with the animation catalogue
                for (const char* variant : {"", "_3GS"})
                    cueFiles.push_back(ChartFiles::performerCues(level, variant));
            // The song plays only with its first track: name the song and the name it holds.
            const char* track = song->_trackNames[0].c_str();
            if (!track || !*track)
                problem(where + file, what + ": names no track");
            else if (song->getTrackPath(0).empty())
                problem(where + file, what + ": track '" + track + "' is not a plain relative name");
            else
                audio(file, song->getTrackPath(0), "track");
            if (song->_bioString.c_str() && *song->_bioString.c_str() && !localizedText(song->_bioString.c_str()))
                problem(where + file, what + ": biography '" + song->_bioString.c_str() + "' is no localised string");
        }
    }

    // Every file a venue names loads (pieces, animations, cameras, lighting, the lightmap), and
    // the defaults name venues the catalogue holds.
    void venues()
    {
        const char* catalogue = "Kqx/Venues.kqx";
        kqObjectDirectory* d = need("Data", catalogue, "the venue catalogue");
        std::set<std::string> named, defaults;
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
            if (auto* venue = d->getObject(i); venue && venue->isOfType(Venue::getClassMetaSafe()))
            {
                auto* v = static_cast<Venue*>(venue);
                const std::string what = std::string("venue '") + (v->_name.c_str() ? v->_name.c_str() : "") + "'";
                named.insert(v->_name.c_str() ? v->_name.c_str() : "");
                for (int32_t k = 0; v->_venuePieceList && k < v->_venuePieceList->size(); ++k)
                    if (VenuePiece* piece = (*v->_venuePieceList)[k])
                        venueFile(what + " piece", piece->_filename.c_str());
                for (const auto& [field, name] : {std::pair{"animations", v->_animationFilename.c_str()},
                                                  std::pair{"cameras", v->_cameraFilename.c_str()},
                                                  std::pair{"lighting", v->_lightFilename.c_str()},
                                                  std::pair{"lightmap", v->_lightmapFilename.c_str()}})
                    if (name && *name)
                        venueFile(what + " " + field, name);
            }
            else if (venue && venue->isOfType(VenueDefaults::getClassMetaSafe()))
                for (const char* name : {static_cast<VenueDefaults*>(venue)->_gameplayDefault.c_str(),
                                         static_cast<VenueDefaults*>(venue)->_mainMenuDefault.c_str()})
                    if (name && *name)
                        defaults.insert(name);
        for (const std::string& n : defaults)
            if (!named.count(n))
                problem(catalogue, "the defaults name the venue '" + n + "', which the catalogue lacks");
    }
    void venueFile(const std::string& what, const char* name)
    {
        if (!safeDataName(name))
            return problem("Kqx/Venues.kqx", what + " '" + name + "' is not a plain relative name");
        kqObjectDirectory* d = need("Kqx/Venues.kqx", name, what.c_str());
        // A texture in a canonical form has no upload form: the device refuses it (decision 1560).
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        {
            kqObject* o = d->getObject(i);
            lightCone(name, o);
            auto* material = o && o->isOfType(VenueMaterial::getClassMetaSafe()) ? static_cast<VenueMaterial*>(o) : nullptr;
            Vyx::Attrs::kqAttrList* pass =
                material && material->_techniqueInstance ? material->_techniqueInstance->getMaterialPass(0) : nullptr;
            if (!pass)
                continue;
            for (Vyx::Attrs::kqAttr* a : *pass)
                if (auto* bind = Vyx::Sg::kqAs<Vyx::Attrs::kqTextureBindAttr2>(a); bind && bind->_texture)
                    if (const Vyx::Gfx::kqImage2* image = bind->_texture->getImage())
                        if (!image->_format || image->_format->isCanonical())
                            problem(name, std::string("a texture is in the form '") +
                                              (image->_format ? image->_format->getName() : "none") +
                                              "', which the render device does not upload");
        }
    }

    // A piece's light-cone spawner: its model "Models/<name>.kqz" loads and its animation list
    // (the ".txt" beside it) is there.
    void lightCone(const char* piece, kqObject* o)
    {
        auto* info = o && o->isOfType(EntityInfo::getClassMetaSafe()) ? static_cast<EntityInfo*>(o) : nullptr;
        const char* type = info ? info->_entityType.c_str() : nullptr;
        if (!type || strcmp(type, "lightCone") != 0)
            return;
        const char* cone = info->_hardText.c_str() ? info->_hardText.c_str() : "";
        const std::string model = std::string("Models/") + cone + ".kqz";
        if (!*cone || !safeDataName(model.c_str()))
            return problem(piece, std::string("a light cone names the model '") + cone + "', no plain relative name");
        need(piece, model, "light-cone model");
        needFile(piece, std::string("Models/") + cone + ".txt", "light-cone animation list");
    }

    void sounds()
    {
        kqObjectDirectory* d = need("Data", "Audio/sound_global.kqx", "the sound file");
        if (!d)
            return;
        SoundSet set;
        set.take(d);
        if (!set.global)
            problem("Audio/sound_global.kqx", "holds no GlobalSounds");
        for (Sound* sound : set.sounds)
        {
            if (int32_t(sound->_filenames._count) != sound->getDefinitionCount())
                problem("Audio/sound_global.kqx", std::string("sound '") + sound->_name.c_str() + "' names a file outside the data folder");
            for (int32_t i = 0; i < sound->getDefinitionCount(); ++i)
                audio("Audio/sound_global.kqx", sound->getDefinition(i)->_waveFileName.c_str(), "sound file");
        }
    }

    // The tutorial screens copy the name, description and picture stem of every tutorial.
    void tutorials()
    {
        kqObjectDirectory* d = need("Data", "Kqx/Tutorials.kqx", "the table");
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        {
            kqObject* o = d->getObject(i);
            if (!o || !o->isOfType(TutorialDefinition::getClassMetaSafe()))
                continue;
            auto* tutorial = static_cast<TutorialDefinition*>(o);
            const char* name = tutorial->_name.c_str();
            std::string what = std::string("tutorial '") + (name ? name : "") + "'";
            if (!name || !*name)
                problem("Kqx/Tutorials.kqx", what + " has no name");
            if (!tutorial->_description.c_str() || !*tutorial->_description.c_str())
                problem("Kqx/Tutorials.kqx", what + " has no description");
            if (!tutorial->_filename.c_str() || !*tutorial->_filename.c_str())
                problem("Kqx/Tutorials.kqx", what + " names no picture stem");
        }
    }

    void challenges()
    {
        if (kqObjectDirectory* d = need("Data", "Kqx/ChallengeData.kqz", "the challenge file"))
            challengeTrees("Kqx/ChallengeData.kqz", d);
    }

    // The challenges of one file as the tracker takes them: cycles refused, titles present.
    void challengeTrees(const std::string& file, kqObjectDirectory* d)
    {
        std::vector<std::string> refused;
        for (ChallengeDesc* c : ChallengeTree::collect(d, &refused))
        {
            if (!*c->getName())
                problem(file, "a challenge without a title text");
            if (!c->_name.isNull())
                if (const kqStringRef key = c->_name.getText(); key.c_str() && *key.c_str())
                    challengeNames[key.c_str()].push_back(file);
            c->release();
        }
        for (const std::string& r : refused)
            problem(file, r);
    }

    // The save store keeps a challenge's progress under its name (its title handle), across
    // the game's file and the packs merged into it.
    std::map<std::string, std::vector<std::string>> challengeNames;
    void sharedChallengeNames()
    {
        for (const auto& [name, files] : challengeNames)
            if (files.size() > 1)
                problem(files[1], std::to_string(files.size()) + " challenges are named '" + name +
                                      "': their saved progress is told apart only by their order");
    }

    // The loose-texture archive "Data/Textures.kqa": it mounts as the image system mounts it
    // and the highway's texture reads from it as one image.
    void checkTextureArchive(const fs::path& dir)
    {
        if (!fs::exists(dir / "Data/Textures.kqa"))
            return;
        if (!kqArchive::isInitialized() && kqArchive::initialize() != kSuccess)
            return problem("Data/Textures.kqa", "the archive system does not start");
        kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
        if (!archive || archive->mount("Data/Textures.kqa", "Textures") != kSuccess)
        {
            if (archive)
                archive->release();
            return problem("Data/Textures.kqa", "does not mount");
        }
        const Vyx::Game::ContentPack device{"Textures", -1, nullptr};
        const char* texture = "Textures/highway.kqz";
        FileSystem& files = FileSystem::getInstance();
        kqObjectDirectory* d = files.loadFile(texture, nullptr, FileSystem::kOneContentPack, &device);
        bool image = false;
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
            if (kqObject* o = d->getObject(i); o && o->isOfType(Vyx::Gfx::kqImage2::getClassMetaSafe()))
                image = static_cast<Vyx::Gfx::kqImage2*>(o)->isComplete();
        if (!image)
            problem(std::string("Data/Textures.kqa: ") + texture, d ? "holds no complete image" : "does not load");
        if (d)
        {
            d->release();
            files.unloadFile(texture, FileSystem::kOneContentPack, &device);
        }
        archive->unmount();
        archive->release();
    }

    // Each content pack beside the data folder: mounted as the game mounts it, its
    // description and tables read from its root, its songs' charts and tracks from its "Data/".
    void checkPacks(const fs::path& dir)
    {
        if (!fs::is_directory(dir / "Documents"))
            return;
        if (!kqArchive::isInitialized() && kqArchive::initialize() != kSuccess)
            return problem("Documents", "the archive system does not start");
        // The packs the game mounts, chosen by its own rule; the files it leaves out are named.
        using Packs = Vyx::Game::ArchiveContentPackManager;
        std::vector<std::string> names, skipped;
        for (const auto& entry : fs::directory_iterator(dir / "Documents"))
        {
            std::string name = entry.path().filename().string();
            if (name.rfind(Packs::kFilePrefix, 0) != 0 || entry.path().extension() != Packs::kFileExtension)
                continue;
            if (!entry.is_regular_file())
                problem("Documents/" + name, "is no file: the game takes no content pack from it");
            else
                names.push_back(name);
        }
        for (const Packs::PackFile& file : Packs::choosePackFiles(names, &skipped))
        {
            const std::string& name = file.name;
            const int32_t number = file.number;
            std::string stem = name.substr(0, name.size() - strlen(Packs::kFileExtension));
            kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
            if (!archive || archive->mount(("Documents/" + name).c_str(), stem.c_str()) != kSuccess)
            {
                problem("Documents/" + name, "does not mount");
                if (archive)
                    archive->release();
                continue;
            }
            Vyx::Game::ContentPack installed{stem, number, nullptr};
            pack = &installed;
            where = "Documents/" + name + ": ";
            char base[64];
            snprintf(base, sizeof base, "Pack%04d", number);
            // The pack's tables in the order the game merges them: texts first. Each merges into
            // the game's file of its name without the pack part, so its objects are named so.
            const std::string number4 = std::string(base + 4);
            const std::vector<std::string> tables = {"Localized/en.lproj/Localizable" + std::string(base) + ".kqx",
                                                     "Kqx/Songlist" + std::string(base) + ".kqx",
                                                     "Kqx/RewardData" + std::string(base) + ".kqx",
                                                     "Kqx/ChallengeData" + std::string(base) + ".kqz",
                                                     "DescriptionPack" + number4 + ".kqx"};
            std::vector<std::pair<std::string, kqObjectDirectory*>> read;
            for (const std::string& table : tables)
                if (kqObjectDirectory* d = rootFile(stem, table))
                {
                    std::string merged = table;
                    merged.erase(merged.find(base), strlen(base));
                    bindUnderBaseName(d, merged.c_str());
                    read.push_back({table, d});
                }
            for (const auto& [table, d] : read)
            {
                if (table.rfind("Kqx/Songlist", 0) == 0)
                    songs(table.c_str(), d);
                else if (table.rfind("Kqx/ChallengeData", 0) == 0)
                    challengeTrees(where + table, d);
                else if (table.rfind("DescriptionPack", 0) == 0 && !findFirst<ContentPackInfo>(d))
                    problem(where + table, "holds no ContentPackInfo");
                handles(where + table, d);
                images(table, d);
            }
            for (auto& [path, d] : packLoads)
            {
                d->release();
                FileSystem::getInstance().unloadFile(path, FileSystem::kOneContentPack, pack);
            }
            packLoads.clear();
            for (auto& [path, d] : rootLoads)
            {
                d->release();
                if (kqObjectStreamManager* manager = kqObjectStreamManager::getInstanceIfCreated())
                    manager->removeName(path.c_str());
            }
            rootLoads.clear();
            pack = nullptr;
            where.clear();
            archive->unmount();
            archive->release();
        }
        for (const std::string& why : skipped)
            problems.push_back("Documents/" + why);
        kqArchive::shutdown();
    }

    // A file at the root of a pack ("<device>:<path>"), as the merging loads read them.
    kqObjectDirectory* rootFile(const std::string& device, const std::string& path)
    {
        kqObjectStreamManager* manager = kqObjectStreamManager::getInstance();
        std::string full = device + ":" + path;
        kqObjectDirectory* d = manager ? manager->load(full.c_str(), full.c_str(), kBlocking, nullptr, true, false) : nullptr;
        if (!d)
            problem(where + path, "is missing or does not load");
        else
            rootLoads.push_back({full, d});
        return d;
    }
    std::vector<std::pair<std::string, kqObjectDirectory*>> rootLoads;

    // The HUD font: its data block checked as the game checks it, and its palette's size.
    void fonts(const fs::path& dir)
    {
        auto read = [&](const char* name, std::vector<uint8_t>& bytes) {
            std::ifstream in(dir / "Data" / name, std::ios::binary);
            if (!in)
                return problem(std::string("Data"), std::string("the HUD font file '") + name + "' is missing"), false;
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        };
        std::vector<uint8_t> data, palette;
        if (read(Vyx::Game::HudFontFiles::kData, data))
        {
            std::string error;
            if (!Vyx::Game::checkFontData(data.data(), data.size(), &error))
                problem(Vyx::Game::HudFontFiles::kData, error);
        }
        if (read(Vyx::Game::HudFontFiles::kPalette, palette) &&
            palette.size() != size_t(Vyx::Game::HudFontFiles::kPaletteBytes))
            problem(Vyx::Game::HudFontFiles::kPalette, "holds " + std::to_string(palette.size()) + " bytes, not the " +
                                                           std::to_string(Vyx::Game::HudFontFiles::kPaletteBytes) +
                                                           " of 16 colours");
    }

    int run(const fs::path& dir, FILE* out, FILE* err, const char* tool)
    {
        (void)err, (void)tool;
        // The texts first, so the handles of every other file find them.
        need("Data", "Localized/en.lproj/Localizable.kqx", "the localised strings");
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "Data"))
            if (entry.is_regular_file() && (entry.path().extension() == ".kqx" || entry.path().extension() == ".kqz"))
                files.push_back(fs::relative(entry.path(), dir / "Data").string());
        // The offline demo's files are the store's, read under their own paths: loaded with
        // the data folder's, "OfflineDemoMode/StoreInfo.kqx" would stand in for "StoreInfo.kqx"
        // (both register as "StoreInfo"), so they are checked after everything else.
        std::vector<std::string> demoFiles;
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const std::string& f) {
                                       const bool demo = f.rfind("OfflineDemoMode/", 0) == 0;
                                       if (demo)
                                           demoFiles.push_back(f);
                                       return demo;
                                   }),
                    files.end());
        std::sort(demoFiles.begin(), demoFiles.end());
        std::sort(files.begin(), files.end());
        // The avatar's tables first, in the avatar system's order: they refer to each other.
        std::vector<std::pair<std::string, std::string>> avatarProblems;
        checkAvatarData([&](const std::string& f) { return session.load(f); },
                        [&](const std::string& f) { return FileSystem::getInstance().fileExists(f); },
                        [&](const std::string& f) {
                            if (auto it = session.loaded.find(f); it != session.loaded.end())
                            {
                                it->second->release();
                                FileSystem::getInstance().unloadFile(f);
                                session.loaded.erase(it);
                            }
                        },
                        avatarProblems);
        // The avatar's part files were read above, one detail folder at a time.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const std::string& f) {
                                       for (const char* folder : kAvatarPartFolders)
                                           if (f.rfind(folder, 0) == 0)
                                               return true;
                                       return false;
                                   }),
                    files.end());
        for (const std::string& f : files)
            if (!session.load(f))
                problem(f, "does not load");
        songs("Kqx/Songlist.kqx", need("Data", "Kqx/Songlist.kqx", "the song list"));
        need("Data", Vyx::Game::SlideShowManager::kFrontEndData, "the front end's slide-show data");
        need("Data", Vyx::Game::SlideShowManager::kFrontEndMaterials, "the front end's slide-show materials");
        sounds();
        venues();
        checkMenuCameras([&](const std::string& from, const std::string& path, const char* why) { return need(from, path, why); },
                         [&](const std::string& f, const std::string& what) { problem(f, what); });
        checkAnimations([&](const std::string& from, const std::string& path, const char* why) { return need(from, path, why); },
                        [&](const std::string& f, const std::string& what) { problem(f, what); }, cueFiles);
        challenges();
        tutorials();
        fonts(dir);
        std::vector<std::pair<std::string, std::string>> interfaceProblems;
        // The game's bundle reads each interface file on its own, apart from the data files
        // (whose names they may share: "AvatarPieces"): read so here too, not by name.
        std::vector<kqObjectDirectory*> nibs;
        checkInterface(dir / "Data",
                       [&](const std::string& f) -> kqObjectDirectory* {
                           std::ifstream in(dir / "Data" / f, std::ios::binary);
                           std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                           kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
                           kqKQXFile* reader = kqKQXFile::instantiateFromPool();
                           const std::string path = "ram:/" + f;
                           const bool read = in.good() || in.eof() ? reader->readText(bytes.data(), bytes.size(), path.c_str(), d) == kSuccess : false;
                           reader->release();
                           if (!read)
                           {
                               d->release();
                               return nullptr;
                           }
                           nibs.push_back(d);
                           return d;
                       },
                       interfaceProblems);
        for (kqObjectDirectory* d : nibs)
            d->release();
        for (const auto& [file, what] : interfaceProblems)
            problem(file, what);
        for (const auto& [file, what] : avatarProblems)
            problem(file, what);
        // Each table and the records its reader takes from it: a file without them loads as
        // nothing for the game.
        const std::vector<kqMetaObject*> storeClasses = {
            HostedContentPackList::getClassMetaSafe(), FeaturedArtistList::getClassMetaSafe(),
            PopularArtistList::getClassMetaSafe(),    SongListBannerList::getClassMetaSafe(),
            StorefrontBannerList::getClassMetaSafe(), StoreSettings::getClassMetaSafe()};
        const std::pair<const char*, std::vector<kqMetaObject*>> tables[] = {
            {"Kqx/Songlist.kqx", {SongDefinition::getClassMetaSafe()}},
            {"Kqx/SystemData.kqx", {SystemData::getClassMetaSafe()}},
            {"Kqx/ChallengeData.kqz", {ChallengeDescList::getClassMetaSafe()}},
            {"Kqx/ChallengeSuggestions.kqx", {ChallengeSuggestionListList::getClassMetaSafe()}},
            {"Kqx/RewardData.kqx", {Reward::getClassMetaSafe()}},
            {"Kqx/RockRanks.kqx", {RockRankInstrumentLists::getClassMetaSafe()}},
            {"Kqx/PrintChannelConfig.kqx", {ConfigFile::getClassMetaSafe()}},
            {"Kqx/Tutorials.kqx", {TutorialDefinition::getClassMetaSafe()}},
            {"Kqx/Credits.kqx", {CreditDefinition::getClassMetaSafe()}},
            {"StoreInfo.kqx", storeClasses},
            {"version.kqx", {}}};
        for (const auto& [table, classes] : tables)
            if (kqObjectDirectory* d = need("Data", table, "the table"))
                for (kqMetaObject* meta : classes)
                    if (!findFirstOfClass(d, meta))
                        problem(table, std::string("holds no ") + meta->getName());
        checkTextureArchive(dir);
        checkPacks(dir);
        sharedChallengeNames();
        kqHandle version;
        version.setFromText("version.versionData");
        if (!version.getObject() || !version.getObject()->isOfType(VersionData::getClassMetaSafe()))
            problem("version.kqx", "holds no VersionData under 'versionData'");
        for (const auto& [path, d] : session.loaded)
        {
            handles(path, d);
            images(path, d);
        }
        // The offline demo's files last, when nothing more is looked up by name; the data
        // folder's catalogue goes first, or its registered name would stand in for the demo's.
        if (!demoFiles.empty() && session.loaded.erase("StoreInfo.kqx"))
            FileSystem::getInstance().unloadFile("StoreInfo.kqx", FileSystem::kPlain, nullptr);
        for (const std::string& f : demoFiles)
        {
            kqObjectDirectory* d = session.load(f);
            if (!d)
                problem(f, "does not load");
            else if (f == "OfflineDemoMode/StoreInfo.kqx")
                for (kqMetaObject* meta : storeClasses)
                    if (!findFirstOfClass(d, meta))
                        problem(f, std::string("holds no ") + meta->getName());
        }
        if (reports)
            problems.insert(problems.end(), reports->begin(), reports->end());
        std::sort(problems.begin(), problems.end());
        problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
        for (const std::string& p : problems)
            fprintf(out, "%s\n", p.c_str());
        return problems.empty() ? 0 : 1;
    }
};

} // namespace

void collectImageNames(kqObjectDirectory* d, std::vector<std::string>& names)
{
    ImageNames walker{names, {}};
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        walker.walk(d->getObject(i));
}

int checkDataFolder(const fs::path& where, FILE* out, FILE* err, const char* tool)
{
    fs::path dir = fs::absolute(where);
    if (!fs::is_directory(dir / "Data"))
    {
        fprintf(err, "%s: %s: no Data folder\n", tool, dir.c_str());
        return 1;
    }
    // What the readers warn about (a reference to an object of the wrong class, ...) is a
    // problem of the data: it is listed with the others, not only printed.
    std::vector<std::string> reports;
    gReports = &reports;
    kqReportHandler::OutputFunction previous = kqReportHandler::getOutputFunction();
    kqReportHandler::setOutputFunction(&captureReport);
    int status;
    try
    {
        Session session(dir);
        // The data folder alone: a run of the game leaves copies in Documents/CorePacks.
        FileSystem::getInstance().setCorePackFallback(false);
        Checker checker(session);
        checker.reports = &reports;
        status = checker.run(dir, out, err, tool);
    }
    catch (const std::bad_alloc&)
    {
        // Reported, never an abort: what was found so far is lost with the check's state.
        fprintf(err, "%s: %s: out of memory: the check stops\n", tool, dir.c_str());
        status = 1;
    }
    kqReportHandler::setOutputFunction(previous);
    gReports = nullptr;
    return status;
}

} // namespace Vyx::Game::Content
