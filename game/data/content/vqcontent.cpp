// vqcontent: turns the sample content's sources into the game's data folder and checks a data
// folder. "build SRC OUT" writes OUT/Data (tables copied, ".kqz.kqx" sources written as
// platform files, charts compiled, audio synthesised) and the content pack
// OUT/Documents/ContentPack0001.kqa; "check DIR" loads every file of DIR/Data, follows the
// file names and handles the records hold and reports what is missing or malformed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/data/ChallengeData.h"
#include "game/data/DataSupport.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/content/ChartSource.h"
#include "game/data/content/Synth.h"
#include "tools/kq/kqCommands.h"

namespace fs = std::filesystem;
using namespace Vyx::Core;
using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;
using Vyx::Game::Content::ChartSource;

namespace {

constexpr const char* kPackName = "ContentPack0001.kqa";
constexpr const char* kPackFolder = "pack"; // the sources of the pack's files

int usage(FILE* to)
{
    fprintf(to, "usage: vqcontent build SRC OUT   the data folder OUT/Data and the content pack from SRC\n"
                "       vqcontent check DIR       load every file of DIR/Data and report what is missing or malformed\n"
                "       vqcontent chart FILE      parse one chart source and print its counts\n");
    return to == stdout ? 0 : 2;
}

// The application folder of the running session: engine paths are taken from it.
fs::path gAppFolder;

// The Core, the game's classes and its file system over one application folder.
struct Session
{
    explicit Session(const fs::path& app)
    {
        gAppFolder = app;
        kqSetFileAppFolder(app.c_str());
        kqCoreRegister(kqCoreHeaderVersion);
        Vyx::Game::registerGameClasses();
        FileSystem::getInstance().init();
    }
    ~Session()
    {
        for (const auto& [path, d] : loaded)
        {
            d->release();
            FileSystem::getInstance().unloadFile(path);
        }
        FileSystem::getInstance().shutdown();
        kqCoreUnregister();
        kqFileContext::destroyInstance();
        kqSetFileAppFolder(nullptr);
    }
    // A file under Data, kept loaded for the session; null when it does not load.
    kqObjectDirectory* load(const std::string& path)
    {
        if (auto it = loaded.find(path); it != loaded.end())
            return it->second;
        kqObjectDirectory* d = FileSystem::getInstance().loadFile(path, nullptr, FileSystem::kPlain);
        if (d)
            loaded[path] = d;
        return d;
    }
    std::map<std::string, kqObjectDirectory*> loaded;
};

bool readText(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return bool(in) || in.eof();
}

// ---- charts ----------------------------------------------------------------------------

template <class List> List* listOf(kqObjectDirectory* d, const char* name)
{
    List* list = List::instantiateFromPool(nullptr);
    if (list)
    {
        d->appendNamedObject(list, kqName(name));
        list->release();
    }
    return list;
}

template <class Record, class List> Record* append(List* list)
{
    Record* r = Record::instantiateFromPool(nullptr);
    if (r)
    {
        list->append(r);
        r->release();
    }
    return r;
}

bool writeKqz(kqObjectDirectory* d, const fs::path& path, std::string& error)
{
    fs::create_directories(path.parent_path());
    std::string enginePath = fs::relative(path, gAppFolder).string();
    return kqKQZWriteFile(d, enginePath.c_str(), kqKQZ::kPlatformThis, kqKQZSaveOptions{}, error) == kSuccess;
}

// One file of one list; fill adds its records.
template <class List, class F> bool writeList(const fs::path& path, const char* name, F fill, std::string& error)
{
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    if (!d)
        return error = "out of memory", false;
    List* list = listOf<List>(d, name);
    bool ok = list && fill(list);
    ok = ok && writeKqz(d, path, error);
    d->release();
    return ok;
}

// The chart files of one song under dataRoot ("Audio/KQZ/<level>...").
bool compileChart(const ChartSource& c, const fs::path& dataRoot, std::string& error)
{
    const char* level = c.level.c_str();
    auto at = [&](const std::string& name) { return dataRoot / name; };
    for (int32_t i = 0; i < 8; ++i)
        if (!writeList<BeatList>(at(ChartFiles::gems(level, i / 4, i % 4)), "gems", [&](BeatList* list) {
                for (const auto& n : c.notes[i])
                    if (Beat* b = append<Beat>(list))
                        b->mTimestamp = n.time, b->mHoldLength = n.hold, b->mFlags = n.flags, b->mGems = n.gems;
                return true;
            }, error))
            return false;
    return writeList<FretList>(at(ChartFiles::frets(level)), "frets", [&](FretList* list) {
               for (int32_t t : c.fretTimes())
                   if (Fret* f = append<Fret>(list))
                       f->mTimestamp = t;
               return true;
           }, error) &&
           writeList<TimeSigList>(at(ChartFiles::timeSignature(level)), "timesig", [&](TimeSigList* list) {
               if (TimeSig* t = append<TimeSig>(list))
                   t->mNumerator = uint8_t(c.numerator), t->mDenominator = uint8_t(c.denominator);
               return true;
           }, error) &&
           writeList<TimedSectionList>(at(ChartFiles::sections(level)), "sections", [&](TimedSectionList* list) {
               for (const auto& s : c.sections)
                   if (TimedSection* t = append<TimedSection>(list))
                       t->mTimestamp = s.time, t->mSectionName = kqStringRef(s.name.c_str());
               return true;
           }, error) &&
           writeList<TimedEventList>(at(std::string(ChartFiles::kFolder) + c.level + "_events.kqz"), "events",
                                     [&](TimedEventList* list) {
                                         for (const auto& e : c.events)
                                             if (TimedEvent* t = append<TimedEvent>(list))
                                                 t->mTimestamp = e.time, t->mEvent = kqStringRef(e.name.c_str()),
                                                 t->mScaledDuration = uint32_t(e.value);
                                         return true;
                                     }, error) &&
           writeList<LightShowEventList>(at(ChartFiles::lightShow(level)), "lightshow", [&](LightShowEventList* list) {
               for (const auto& e : c.lights)
                   if (LightShowEvent* t = append<LightShowEvent>(list))
                       t->time = e.time, t->eventID = kqStringRef(e.name.c_str()), t->custom = e.value;
               return true;
           }, error) &&
           writeList<CameraEventList>(at(ChartFiles::camera(level)), "camera", [&](CameraEventList* list) {
               for (const auto& e : c.cameras)
                   if (CameraEvent* t = append<CameraEvent>(list))
                       t->time = e.time, t->eventID = kqStringRef(e.name.c_str()), t->length = e.value;
               return true;
           }, error);
}

// ---- build -----------------------------------------------------------------------------

struct Builder
{
    fs::path src, out;
    std::map<std::string, ChartSource> charts; // by level
    int failures = 0;

    void fail(const fs::path& file, const std::string& problem)
    {
        fprintf(stderr, "vqcontent: %s: %s\n", file.c_str(), problem.c_str());
        ++failures;
    }

    // Copies the tables and compiles the charts of one tree into its data root.
    void stage(const fs::path& from, const fs::path& dataRoot, const fs::path& chartRoot)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(from))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
        {
            fs::path rel = fs::relative(file, from);
            if (from == src && *rel.begin() == kPackFolder)
                continue;
            if (file.extension() == ".chart")
            {
                std::string text, error;
                ChartSource chart;
                if (!readText(file, text) || !Vyx::Game::Content::parseChart(text, chart, &error))
                    fail(file, error.empty() ? "cannot be read" : error);
                else if (!compileChart(chart, chartRoot, error))
                    fail(file, error);
                else
                    charts[chart.level] = chart;
                continue;
            }
            fs::create_directories((dataRoot / rel).parent_path());
            std::error_code ec;
            fs::copy_file(file, dataRoot / rel, fs::copy_options::overwrite_existing, ec);
            if (ec)
                fail(file, "cannot be copied: " + ec.message());
        }
    }

    // Every ".kqz.kqx" source under a data root becomes its ".kqz".
    void convert(Session& session, const fs::path& dataRoot, const fs::path& appRoot)
    {
        std::vector<fs::path> sources;
        for (const auto& entry : fs::recursive_directory_iterator(dataRoot))
            if (entry.is_regular_file() && entry.path().string().size() > 8 &&
                entry.path().string().compare(entry.path().string().size() - 8, 8, ".kqz.kqx") == 0)
                sources.push_back(entry.path());
        for (const fs::path& source : sources)
        {
            std::string rel = fs::relative(source, appRoot / "Data").string();
            kqObjectDirectory* d = session.load(rel);
            fs::path target = source;
            target.replace_extension(); // drops ".kqx"
            std::string error;
            if (!d)
                fail(source, "does not load");
            else if (!writeKqz(d, target, error))
                fail(source, error);
            fs::remove(source);
        }
    }

    void synthesiseTracks(Session& session, const char* songFile, const fs::path& dataRoot)
    {
        kqObjectDirectory* d = session.load(songFile);
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        {
            kqObject* o = d->getObject(i);
            if (!o || !o->isOfType(SongDefinition::getClassMetaSafe()))
                continue;
            auto* song = static_cast<SongDefinition*>(o);
            std::string track = song->getTrackPath(0);
            const char* level = song->_levelFileNoExtension.c_str();
            auto chart = charts.find(level ? level : "");
            if (track.empty() || chart == charts.end())
            {
                fail(dataRoot / songFile, std::string("song '") + (level ? level : "") + "' has no track name or no chart source");
                continue;
            }
            fs::create_directories((dataRoot / track).parent_path());
            std::string error;
            if (!Vyx::Game::Content::writeBackingTrack((dataRoot / track).string(), chart->second.tempo,
                                                       chart->second.lengthMs, uint32_t(i + 1), &error))
                fail(dataRoot / track, error);
        }
    }

    void synthesiseEffects(Session& session, const fs::path& dataRoot)
    {
        kqObjectDirectory* d = session.load("Audio/sound_global.kqx");
        if (!d)
            return fail(dataRoot / "Audio/sound_global.kqx", "does not load");
        SoundSet set;
        set.take(d);
        for (Sound* sound : set.sounds)
            for (int32_t i = 0; i < sound->getDefinitionCount(); ++i)
            {
                std::string file = sound->getDefinition(i)->_waveFileName.c_str();
                std::string name = sound->_name.c_str() ? sound->_name.c_str() : "";
                std::string kind = name.find("Miss") != std::string::npos       ? "miss"
                                   : name.find("StarPower") != std::string::npos ? "star"
                                   : name.find("Complete") != std::string::npos  ? "complete"
                                   : name.find("Crowd") != std::string::npos     ? "crowd"
                                                                                  : "blip";
                fs::create_directories((dataRoot / file).parent_path());
                std::string error;
                if (!Vyx::Game::Content::writeEffectWave((dataRoot / file).string(), kind, &error))
                    fail(dataRoot / file, error);
            }
    }

    int run()
    {
        if (!fs::is_directory(src))
            return fprintf(stderr, "vqcontent: %s: not a folder\n", src.c_str()), 1;
        fs::remove_all(out / "Data");
        fs::remove_all(out / "pack");
        fs::create_directories(out / "Data");
        bool hasPack = fs::is_directory(src / kPackFolder);
        {
            Session session(out);
            stage(src, out / "Data", out / "Data");
            convert(session, out / "Data", out);
            synthesiseTracks(session, "Kqx/Songlist.kqx", out / "Data");
            synthesiseEffects(session, out / "Data");
        }
        if (hasPack && !failures)
            buildPack();
        return failures ? 1 : 0;
    }

    // The pack's files staged under out/pack (its own root: description and tables at the
    // top, its charts and track under "Data/"), archived with kq pack.
    void buildPack()
    {
        // The pack's root is staged as the data folder of an application folder of its own,
        // so the game's file system reads it; its charts and track go under "Data/".
        fs::path staging = out / "pack" / "Data";
        fs::create_directories(staging);
        {
            Session session(out / "pack");
            stage(src / kPackFolder, staging, staging / "Data");
            convert(session, staging, out / "pack");
            synthesiseTracks(session, "Kqx/SonglistPack0001.kqx", staging / "Data");
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(staging))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), staging).string());
        std::sort(files.begin(), files.end());
        fs::create_directories(out / "Documents");
        std::string archive = (fs::absolute(out) / "Documents" / kPackName).string();
        std::vector<const char*> args{"kq", "pack", archive.c_str()};
        for (const std::string& f : files)
            args.push_back(f.c_str());
        fs::path here = fs::current_path();
        fs::current_path(staging);
        int status = Vyx::Tools::runKq(int(args.size()), args.data(), stdout, stderr);
        fs::current_path(here);
        if (status != 0)
            fail(archive, "kq pack failed");
        else
            fs::remove_all(out / "pack");
    }
};

// ---- check -----------------------------------------------------------------------------

struct Checker
{
    explicit Checker(Session& s) : session(s) {}
    Session& session;
    std::vector<std::string> problems;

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

    // Every object a file reaches: each handle field and handle-list element must find its
    // object, and object lists hold no empty entry (a reference that found nothing).
    std::set<const kqObject*> visited;

    void handles(const std::string& file, kqObjectDirectory* d)
    {
        for (int32_t i = 0; i < d->getObjectCount(); ++i)
            walk(file, d->getObject(i));
    }

    void walk(const std::string& file, kqObject* o)
    {
        if (!o || !visited.insert(o).second || o->isOfType(kqObjectDirectory::getClassMetaSafe()))
            return;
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
                    walk(file, items[i]);
        }
        for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
        {
            kqMetaField* field = meta->getIndexedMetaField(f);
            if (auto* handle = dynamic_cast<kqHandleMetaField*>(field))
            {
                auto* slots = static_cast<kqHandle::Data**>(handle->address(o));
                for (uint32_t e = 0; e < handle->elementCount(); ++e)
                    if (slots[e] && !slots[e]->object)
                        problem(file, std::string(meta->getName()) + " " + field->name() + " names '" +
                                          kqHandle::fromData(slots[e]).getText().c_str() + "', which no loaded file holds");
            }
            else if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(field))
            {
                auto* slots = static_cast<kqObject**>(ref->address(o));
                for (uint32_t e = 0; e < ref->elementCount(); ++e)
                    walk(file, slots[e]);
            }
            else if (auto* vector = dynamic_cast<kqVectorMetaField*>(field);
                     vector && dynamic_cast<kqObjectRefMetaField*>(vector->_memType))
            {
                auto* value = static_cast<kqVectorValue*>(vector->address(o));
                auto* items = static_cast<kqObject**>(value->_storage._block);
                for (uint32_t e = 0; items && e < value->_count; ++e)
                    walk(file, items[e]);
            }
        }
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
                problem(file, what + ": no plain level name");
                continue;
            }
            for (int32_t c = 0; c < ChartFiles::kGemsSuffixCount; ++c)
                if (kqObjectDirectory* chart = need(file, ChartFiles::gems(level, c / 4, c % 4), "chart"); chart && !findFirst<BeatList>(chart))
                    problem(ChartFiles::gems(level, c / 4, c % 4), "holds no BeatList");
            if (kqObjectDirectory* f = need(file, ChartFiles::frets(level), "fret file"); f && !findFirst<FretList>(f))
                problem(ChartFiles::frets(level), "holds no FretList");
            if (kqObjectDirectory* t = need(file, ChartFiles::timeSignature(level), "time signature"); t && !findTimeSignature(t))
                problem(ChartFiles::timeSignature(level), "holds no single time signature");
            if (kqObjectDirectory* s = need(file, ChartFiles::sections(level), "section file"))
            {
                auto* list = findFirst<TimedSectionList>(s);
                const char* last = list && list->size() ? (*list)[list->size() - 1]->mSectionName.c_str() : nullptr;
                if (!last || strcmp(last, "end") != 0)
                    problem(ChartFiles::sections(level), "does not end with the song-end section 'end'");
            }
            need(file, ChartFiles::lightShow(level), "light show");
            need(file, ChartFiles::camera(level), "camera cues");
            needFile(file, song->getTrackPath(0), "track");
            if (song->_bioString.c_str() && *song->_bioString.c_str() && !localizedText(song->_bioString.c_str()))
                problem(file, what + ": biography '" + song->_bioString.c_str() + "' is no localised string");
        }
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
                needFile("Audio/sound_global.kqx", sound->getDefinition(i)->_waveFileName.c_str(), "sound file");
        }
    }

    void challenges()
    {
        kqObjectDirectory* d = need("Data", "Kqx/ChallengeData.kqz", "the challenge file");
        if (!d)
            return;
        std::vector<std::string> refused;
        for (ChallengeDesc* c : ChallengeTree::collect(d, &refused))
        {
            if (!*c->getName())
                problem("Kqx/ChallengeData.kqz", "a challenge without a title text");
            c->release();
        }
        for (const std::string& r : refused)
            problem("Kqx/ChallengeData.kqz", r);
    }

    // Each content pack beside the data folder: mounted as the game mounts it, its
    // description and tables read from its root, its songs' charts and tracks from its "Data/".
    void checkPacks(const fs::path& dir)
    {
        if (!fs::is_directory(dir / "Documents"))
            return;
        if (!kqArchive::isInitialized() && kqArchive::initialize() != kSuccess)
            return problem("Documents", "the archive system does not start");
        for (const auto& entry : fs::directory_iterator(dir / "Documents"))
        {
            std::string name = entry.path().filename().string();
            if (name.rfind("ContentPack", 0) != 0 || entry.path().extension() != ".kqa")
                continue;
            std::string stem = entry.path().stem().string();
            int32_t number = -1;
            if (sscanf(stem.c_str() + 11, "%d", &number) != 1 || number < 0)
            {
                problem("Documents/" + name, "no pack number after \"ContentPack\"");
                continue;
            }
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
                else if (table.rfind("DescriptionPack", 0) == 0 && !findFirst<ContentPackInfo>(d))
                    problem(where + table, "holds no ContentPackInfo");
                handles(where + table, d);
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

    int run(const fs::path& dir)
    {
        if (!fs::is_directory(dir / "Data"))
        {
            fprintf(stderr, "vqcontent: %s: no Data folder\n", dir.c_str());
            return 1;
        }
        // The texts first, so the handles of every other file find them.
        need("Data", "Localized/en.lproj/Localizable.kqx", "the localised strings");
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "Data"))
            if (entry.is_regular_file() && (entry.path().extension() == ".kqx" || entry.path().extension() == ".kqz"))
                files.push_back(fs::relative(entry.path(), dir / "Data").string());
        std::sort(files.begin(), files.end());
        for (const std::string& f : files)
            if (!session.load(f))
                problem(f, "does not load");
        songs("Kqx/Songlist.kqx", need("Data", "Kqx/Songlist.kqx", "the song list"));
        sounds();
        challenges();
        for (const char* required : {"Kqx/SystemData.kqx", "Kqx/ChallengeSuggestions.kqx", "Kqx/RewardData.kqx",
                                     "Kqx/RockRanks.kqx", "Kqx/PrintChannelConfig.kqx", "Kqx/Tutorials.kqx",
                                     "Kqx/Credits.kqx", "StoreInfo.kqx", "version.kqx"})
            need("Data", required, "the table");
        checkPacks(dir);
        kqHandle version;
        version.setFromText("version.versionData");
        if (!version.getObject() || !version.getObject()->isOfType(VersionData::getClassMetaSafe()))
            problem("version.kqx", "holds no VersionData under 'versionData'");
        for (const auto& [path, d] : session.loaded)
            handles(path, d);
        std::sort(problems.begin(), problems.end());
        problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
        for (const std::string& p : problems)
            fprintf(stdout, "%s\n", p.c_str());
        return problems.empty() ? 0 : 1;
    }
};

int chartCommand(const char* path)
{
    std::string text, error;
    ChartSource chart;
    if (!readText(path, text) || !Vyx::Game::Content::parseChart(text, chart, &error))
    {
        fprintf(stderr, "vqcontent: %s: %s\n", path, error.empty() ? "cannot be read" : error.c_str());
        return 1;
    }
    printf("level %s: %zu sections, %zu fret bars", chart.level.c_str(), chart.sections.size(), chart.fretTimes().size());
    for (int32_t i = 0; i < 8; ++i)
        printf(", %s %zu", ChartFiles::gemsSuffix(i / 4, i % 4), chart.notes[i].size());
    printf("\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 0)
        kqCoreSetExecutablePath(argv[0]);
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h")
        return usage(stdout);
    if (command == "build" && argc == 4)
        return Builder{fs::absolute(argv[2]), fs::absolute(argv[3]), {}, 0}.run();
    if (command == "check" && argc == 3)
    {
        fs::path dir = fs::absolute(argv[2]);
        if (!fs::is_directory(dir / "Data"))
        {
            fprintf(stderr, "vqcontent: %s: no Data folder\n", dir.c_str());
            return 1;
        }
        Session session(dir);
        // The data folder alone: a run of the game leaves copies in Documents/CorePacks.
        FileSystem::getInstance().setCorePackFallback(false);
        Checker checker(session);
        return checker.run(dir);
    }
    if (command == "chart" && argc == 3)
        return chartCommand(argv[2]);
    return usage(stderr);
}
