// vqcontent: turns the sample content's sources into the game's data folder and checks a data
// folder. "build SRC OUT" writes OUT/Data (tables copied, ".kqz.kqx" sources written as
// platform files, charts compiled, audio synthesised) and the content pack
// OUT/Documents/ContentPack0001.kqa, with a small PNG picture for every image name the data
// holds; "check DIR" is the data check that "kq content check DIR" runs too.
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
#include "game/data/content/ContentCheck.h"
#include "game/data/content/Images.h"
#include "game/data/content/Shaders.h"
#include "game/ui2d/FontHud.h"
#include "game/data/content/Synth.h"
#include "tools/kq/kqCommands.h"

namespace fs = std::filesystem;
using namespace Vyx::Core;
using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;
using Vyx::Game::Content::ChartSource;
using Vyx::Game::Content::Session;

namespace {

constexpr const char* kPackName = "ContentPack0001.kqa";
constexpr const char* kPackFolder = "pack"; // the sources of the pack's files

int usage(FILE* to)
{
    fprintf(to, "usage: vqcontent build SRC OUT   the data folder OUT/Data and the content pack from SRC\n"
                "       vqcontent check DIR       load every file of DIR/Data and report what is missing or malformed\n"
                "       vqcontent chart FILE      parse one chart source and print its counts\n");
    // Help that was asked for exits with 0, a wrong command line with 2.
    return to == stdout ? 0 : 2;
}

bool readText(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    // The copy above reads through the stream buffer and leaves the state of in as opening it did.
    // A file that did not open gives false; an empty one gives true and empty text.
    return bool(in) || in.eof();
}

// ---- charts ----------------------------------------------------------------------------

template <class List> List* listOf(kqObjectDirectory* d, const char* name)
{
    // The list returned is borrowed. Once the creating reference is released, the code relies on
    // the directory to keep the list alive, so the pointer must not be used after d is released.
    // Null means no list could be made.
    List* list = List::instantiateFromPool(nullptr);
    if (list)
    {
        d->appendNamedObject(list, kqName(name));
        list->release();
    }
    return list;
}

// Works like listOf one level down: the list keeps the record and the caller gets a borrowed
// pointer to fill in. The result can be null, which is why callers test it before they set fields.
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
    // The saver is given a name relative to the session's application folder, so path has to lie
    // under that folder; run and buildPack both open a Session before they get here.
    std::string enginePath = fs::relative(path, Session::appFolder()).string();
    return kqKQZWriteFile(d, enginePath.c_str(), kqKQZ::kPlatformThis, kqKQZSaveOptions{}, error) == kSuccess;
}

// One file of one list; fill adds its records.
template <class List, class F> bool writeList(const fs::path& path, const char* name, F fill, std::string& error)
{
    // The directory lives only for this one file and is released on each path after the null test.
    // A null list or a false from fill skips the write.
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
    // The eight note sets are stored flat: i / 4 is the first index of the file name and i % 4 the
    // second, so i = 5 goes to gems(level, 1, 1). chartCommand splits the index the same way, and
    // the two must stay in step.
    for (int32_t i = 0; i < 8; ++i)
        if (!writeList<BeatList>(at(ChartFiles::gems(level, i / 4, i % 4)), "gems", [&](BeatList* list) {
                for (const auto& n : c.notes[i])
                    if (Beat* b = append<Beat>(list))
                        b->mTimestamp = n.time, b->mHoldLength = n.hold, b->mFlags = n.flags, b->mGems = n.gems;
                return true;
            }, error))
            return false;
    // The remaining files hang on one && chain. The first that fails ends it with its text in
    // error, and files written before it stay on disk.
    return writeList<FretList>(at(ChartFiles::frets(level)), "frets", [&](FretList* list) {
               for (int32_t t : c.fretTimes())
                   if (Fret* f = append<Fret>(list))
                       f->mTimestamp = t;
               return true;
           }, error) &&
           writeList<TimeSigList>(at(ChartFiles::timeSignature(level)), "timesig", [&](TimeSigList* list) {
               // One record covers the whole song, its two numbers narrowed to eight bits.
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
                                         // The parsed value of an entry goes to a different field
                                         // in each file: here it becomes the unsigned
                                         // mScaledDuration, in the light show it is custom, and
                                         // for cameras it is length.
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
    // Filled by stage and read by synthesiseTracks, which needs each song's tempo and length. A
    // later chart with the same level replaces the earlier one. Entries from the main tree are
    // still present while the pack is built.
    std::map<std::string, ChartSource> charts; // by level
    // Counted over all steps. A count above zero keeps the pack from being built and makes run
    // return 1.
    int failures = 0;

    // Reports and counts but does not stop anything; callers carry on with the next file, so one
    // build can list several problems.
    void fail(const fs::path& file, const std::string& problem)
    {
        fprintf(stderr, "vqcontent: %s: %s\n", file.c_str(), problem.c_str());
        ++failures;
    }

    // Copies the tables and compiles the charts of one tree into its data root.
    void stage(const fs::path& from, const fs::path& dataRoot, const fs::path& chartRoot)
    {
        // The directory iterator gives files in no fixed order. Sorting them makes the messages
        // come out in the same order each time, and also settles which of two charts with the same
        // level is kept.
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(from))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
        {
            fs::path rel = fs::relative(file, from);
            // The pack's sources are left out of the main tree only. When buildPack calls with
            // from set to the pack folder itself, from differs from src and its files are taken.
            // Just the first path component is compared, so a folder of that name deeper down is
            // still copied.
            if (from == src && *rel.begin() == kPackFolder)
                continue;
            // Chart sources are compiled and not copied. Their output goes under chartRoot, which
            // differs from dataRoot for the pack.
            if (file.extension() == ".chart")
            {
                std::string text, error;
                ChartSource chart;
                // If the read fails, parseChart is not called and error stays empty, which is how
                // the message below tells the two cases apart.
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
            // The overload with an error code does not throw when a copy fails, so the problem is
            // counted and the loop goes on.
            fs::copy_file(file, dataRoot / rel, fs::copy_options::overwrite_existing, ec);
            if (ec)
                fail(file, "cannot be copied: " + ec.message());
        }
    }

    // Every ".kqz.kqx" source under a data root becomes its ".kqz".
    void convert(Session& session, const fs::path& dataRoot, const fs::path& appRoot)
    {
        // The paths are gathered before any is handled, because the second loop adds and removes
        // files in the same tree, and a running iterator need not cope with that. The suffix is 8
        // characters long; the size test keeps the subtraction from wrapping on shorter paths.
        std::vector<fs::path> sources;
        for (const auto& entry : fs::recursive_directory_iterator(dataRoot))
            if (entry.is_regular_file() && entry.path().string().size() > 8 &&
                entry.path().string().compare(entry.path().string().size() - 8, 8, ".kqz.kqx") == 0)
                sources.push_back(entry.path());
        for (const fs::path& source : sources)
        {
            // The session loads by names relative to the data folder: OUT/Data/Kqx/a.kqz.kqx is
            // asked for as "Kqx/a.kqz.kqx" and written back as OUT/Data/Kqx/a.kqz.
            std::string rel = fs::relative(source, appRoot / "Data").string();
            kqObjectDirectory* d = session.load(rel);
            fs::path target = source;
            target.replace_extension(); // drops ".kqx"
            std::string error;
            if (!d)
                fail(source, "does not load");
            else if (!writeKqz(d, target, error))
                fail(source, error);
            // This deletes the staged copy, whether or not the conversion worked; the file in the
            // source tree is not touched.
            fs::remove(source);
        }
    }

    void synthesiseTracks(Session& session, const char* songFile, const fs::path& dataRoot)
    {
        kqObjectDirectory* d = session.load(songFile);
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        {
            kqObject* o = d->getObject(i);
            // The file may hold other kinds of object. This test is what makes the static_cast
            // below valid.
            if (!o || !o->isOfType(SongDefinition::getClassMetaSafe()))
                continue;
            auto* song = static_cast<SongDefinition*>(o);
            std::string track = song->getTrackPath(0);
            const char* level = song->_levelFileNoExtension.c_str();
            // The level may be null, and a std::string key cannot be built from null, so an empty
            // key is looked up instead. The entry exists only if stage has already compiled that
            // level's chart.
            auto chart = charts.find(level ? level : "");
            if (track.empty() || chart == charts.end())
            {
                fail(dataRoot / songFile, std::string("song '") + (level ? level : "") + "' has no track name or no chart source");
                continue;
            }
            fs::create_directories((dataRoot / track).parent_path());
            std::string error;
            // The tempo and length come from the chart, so the track matches the notes. The number
            // passed after them is the object's index plus one, which differs for each song of the
            // file.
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
                // The first match wins and case counts: a sound named "StarPowerMiss" gets "miss",
                // not "star", and a name with none of these words gets "blip". Reordering the
                // tests changes such sounds.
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

    // A small picture for every image name the data's records hold.
    void drawImages(Session& session, const fs::path& dataRoot)
    {
        // Both plain tables and converted files are searched, so this has to follow convert, which
        // has by then replaced the ".kqz.kqx" sources.
        std::vector<std::string> files, names;
        for (const auto& entry : fs::recursive_directory_iterator(dataRoot))
            if (entry.is_regular_file() && (entry.path().extension() == ".kqx" || entry.path().extension() == ".kqz"))
                files.push_back(fs::relative(entry.path(), dataRoot).string());
        // The place of a name in the list sets its picture's seed below. Sorting the files keeps
        // the colours the same from build to build as long as the data is the same.
        std::sort(files.begin(), files.end());
        for (const std::string& f : files)
            if (kqObjectDirectory* d = session.load(f))
                Vyx::Game::Content::collectImageNames(d, names);
        for (size_t i = 0; i < names.size(); ++i)
        {
            // The name comes from data and is about to become a path to write to. One that fails
            // the test is reported and skipped before it is joined to dataRoot.
            if (!safeDataName(names[i].c_str()))
            {
                fail(dataRoot, "image name '" + names[i] + "' is not a plain relative name");
                continue;
            }
            fs::create_directories((dataRoot / names[i]).parent_path());
            std::string error;
            if (!Vyx::Game::Content::writeImage((dataRoot / names[i]).string(), uint32_t(i + 1), &error))
                fail(dataRoot / names[i], error);
        }
    }

    // The HUD font: its data block and palette, drawn by the game's own font code.
    void writeFonts(const fs::path& dataRoot)
    {
        const std::pair<const char*, std::vector<uint8_t>> files[] = {
            {Vyx::Game::HudFontFiles::kData, Vyx::Game::buildHudFontData()},
            {Vyx::Game::HudFontFiles::kPalette, Vyx::Game::buildHudFontPalette()}};
        for (const auto& [name, bytes] : files)
        {
            const fs::path path = dataRoot / name;
            fs::create_directories(path.parent_path());
            FILE* f = fopen(path.c_str(), "wb");
            const bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            // Buffered bytes may fail to reach the disk only at the close, so its result counts as
            // well as that of fwrite. The else keeps it to one report per file. A file that did
            // not open has ok false and ends in the second branch.
            if (f && fclose(f) != 0)
                fail(path, "could not be written");
            else if (!ok)
                fail(path, "could not be written");
        }
    }

    int run()
    {
        if (!fs::is_directory(src))
            return fprintf(stderr, "vqcontent: %s: not a folder\n", src.c_str()), 1;
        // Both output trees start empty, so a file since dropped from the sources does not linger.
        // The source folder must not lie inside either of them, as this runs before it is read.
        fs::remove_all(out / "Data");
        fs::remove_all(out / "pack");
        fs::create_directories(out / "Data");
        bool hasPack = fs::is_directory(src / kPackFolder);
        {
            // The surrounding block ends this session before buildPack opens its own on a
            // different root.
            Session session(out);
            // The order matters: stage copies the tables and fills charts, convert produces the
            // ".kqz" files, synthesiseTracks looks its songs up in charts, and drawImages reads
            // the tables and converted files for names.
            stage(src, out / "Data", out / "Data");
            convert(session, out / "Data", out);
            synthesiseTracks(session, "Kqx/Songlist.kqx", out / "Data");
            synthesiseEffects(session, out / "Data");
            drawImages(session, out / "Data");
            std::string error;
            if (!Vyx::Game::Content::writeSpriteContent(out / "Data", &error))
                fail(out / "Data" / "Sprites", error);
            if (!Vyx::Game::Content::writeTextureContent(out / "Data", Session::appFolder(), &error))
                fail(out / "Data", error);
            if (!Vyx::Game::Content::writeShaderLibraries(out / "Data", Session::appFolder(), &error))
                fail(out / "Data" / "ShaderLibrary", error);
            writeFonts(out / "Data");
        }
        // The pack is made only when each step before it went through without a failure.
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
            // There are two "Data" levels here. A table Kqx/a.kqx lands in OUT/pack/Data/Kqx/a.kqx
            // and is archived as "Kqx/a.kqx", while a compiled chart lands under
            // OUT/pack/Data/Data and is archived with a leading "Data/".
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
        // Has to be absolute, because the working directory is changed before the archive is
        // written.
        std::string archive = (fs::absolute(out) / "Documents" / kPackName).string();
        // Holds bare pointers into archive and files, so neither string nor vector may change
        // until runKq has returned.
        std::vector<const char*> args{"kq", "pack", archive.c_str()};
        for (const std::string& f : files)
            args.push_back(f.c_str());
        fs::path here = fs::current_path();
        // The file arguments are relative to staging, so the command must run from there. The old
        // directory is put back straight after, before the status is looked at.
        fs::current_path(staging);
        int status = Vyx::Tools::runKq(int(args.size()), args.data(), stdout, stderr);
        fs::current_path(here);
        // After a failure the staged tree is left in place; after success it is removed. A failure
        // counted here still reaches run's exit status.
        if (status != 0)
            fail(archive, "kq pack failed");
        else
            fs::remove_all(out / "pack");
    }
};

int chartCommand(const char* path)
{
    std::string text, error;
    ChartSource chart;
    // Goes through the same reading and parsing as a build, but writes no files, so a single chart
    // can be tried alone.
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
    // The count includes the program name, so exactly two arguments must follow the command. Both
    // are made absolute up front, since buildPack changes the working directory. The braces fill
    // src, out, charts and failures in the order they are declared.
    if (command == "build" && argc == 4)
        return Builder{fs::absolute(argv[2]), fs::absolute(argv[3]), {}, 0}.run();
    if (command == "check" && argc == 3)
        return Vyx::Game::Content::checkDataFolder(argv[2], stdout, stderr, "vqcontent");
    if (command == "chart" && argc == 3)
        return chartCommand(argv[2]);
    // Reached by an unknown command and also by a known one with the wrong number of arguments.
    return usage(stderr);
}
