// vqcontent: turns the sample content's sources into the game's data folder and checks a data
// folder. "build SRC OUT" writes OUT/Data (tables copied, ".kqz.kqx" sources written as
// platform files, charts compiled, audio synthesised) and the content pack
// OUT/Documents/ContentPack0001.kqa, with a small PNG picture for every image name the data
// holds, and the publisher's folder OUT/Publisher (the store catalogue, the message of the day,
// every pack's archive, banners and previews) that the test servers' content_dir publishes; all
// are built in a folder beside OUT and replace OUT's only when the whole build holds. "check DIR" is the data check that "kq content check DIR" runs too.
#include <algorithm>
#include <cerrno>
#include <csignal>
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
#include "engine/core/system/kqReportHandler.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/data/ChallengeData.h"
#include "game/data/DataSupport.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/SoundData.h"
#include "game/data/StoreData.h"
#include "game/data/ChartSource.h"
#include "tools/content/AnimationContent.h"
#include "tools/content/AvatarContent.h"
#include "tools/content/ChartCompile.h"
#include "tools/content/ContentCheck.h"
#include "tools/content/Images.h"
#include "tools/content/ProfileImagesHelp.h"
#include "tools/content/PublisherContent.h"
#include "tools/content/InterfaceContent.h"
#include "tools/content/Shaders.h"
#include "tools/content/SlideShowContent.h"
#include "tools/content/Venue.h"
#include "game/ui2d/FontHud.h"
#include "tools/content/Synth.h"
#include "tools/kq/kqCommands.h"

namespace fs = std::filesystem;
using namespace Vyx::Core;
using namespace Vyx::Game::Data;
using Vyx::Game::FileSystem;
using Vyx::Game::Content::ChartSource;
using Vyx::Game::Content::Session;
using Vyx::Game::Content::compileChart;
using Vyx::Game::Content::writeKqz;

namespace {

constexpr const char* kPackName = "ContentPack0001.kqa"; // the pack installed with the data
// Each pack's sources and number: every one is published, the first also installed.
struct PackSource
{
    const char* folder;
    int number;
};
constexpr PackSource kPacks[] = {{"pack", 1}, {"pack0002", 2}};
// The publisher's own files (the message of the day, its news page), copied as they are.
constexpr const char* kPublisherFolder = "Publisher";

// A source folder of SRC that is not part of the data folder.
bool isOwnFolder(const fs::path& first)
{
    if (first == kPublisherFolder)
        return true;
    for (const PackSource& pack : kPacks)
        if (first == pack.folder)
            return true;
    return false;
}

std::string packName(const char* stem, int number, const char* extension)
{
    char name[64];
    snprintf(name, sizeof name, "%s%04d%s", stem, number, extension);
    return name;
}

// Each command's usage, as --help prints them one after the other.
const std::pair<const char*, const char*> kCommandUsage[] = {
    {"build", "vqcontent build SRC OUT   the data folder, the content pack and the publisher's folder from SRC (built\n"
              "                                 beside OUT, then put in place of OUT/Data, OUT/Publisher, OUT/Documents/ContentPack0001.kqa)\n"},
    {"check", "vqcontent check DIR       load every file of DIR/Data and report what is missing or malformed\n"},
    {"chart", "vqcontent chart FILE      parse one chart source and print its counts\n"},
};

int usage(FILE* to)
{
    fprintf(to, "usage: vqcontent --help\n");
    for (const auto& [name, text] : kCommandUsage)
        fprintf(to, "       %s", text);
    return to == stdout ? 0 : 2;
}

// A usage mistake: one line, then the usage of the command it was made in (all without one).
int usageError(const std::string& what, const std::string& command = "")
{
    fprintf(stderr, "vqcontent: %s\n", what.c_str());
    for (const auto& [name, text] : kCommandUsage)
        if (command == name)
            return fprintf(stderr, "usage: %s", text), 2;
    return usage(stderr);
}

bool readText(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return bool(in) || in.eof();
}

// ---- build -----------------------------------------------------------------------------

// The engine's reports of one load, held: a file that does not load is then named once, as
// the user's own file, with the engine's reason; a file that loads has them passed on.
class HeldReports
{
public:
    HeldReports() : _previous(kqReportHandler::getOutputFunction())
    {
        theHeld = this;
        kqReportHandler::setOutputFunction(&hold);
    }
    ~HeldReports()
    {
        kqReportHandler::setOutputFunction(_previous);
        theHeld = nullptr;
    }
    void passOn() const
    {
        for (const auto& [severity, text] : _lines)
            if (_previous)
                _previous(severity, text.c_str());
    }
    // The first reason given for a file (its data path), or empty.
    std::string reason(const std::string& rel) const
    {
        for (const auto& line : _lines)
            if (size_t at = line.second.find(rel + ": "); at != std::string::npos)
            {
                std::string text = line.second.substr(at + rel.size() + 2);
                return text.substr(0, text.find('\n'));
            }
        return "";
    }

private:
    static int hold(int severity, const char* text)
    {
        if (theHeld)
            theHeld->_lines.emplace_back(severity, text ? text : "");
        return 0;
    }
    static inline HeldReports* theHeld = nullptr;
    kqReportHandler::OutputFunction _previous;
    std::vector<std::pair<int, std::string>> _lines;
};

struct Builder
{
    fs::path src, out;
    fs::path work; // beside out: the build's own application folder until it is put in place
    std::map<std::string, ChartSource> charts; // by level
    std::map<fs::path, fs::path> staged;       // a staged file -> its source
    int failures = 0;
    bool placed = false; // OUT/Data replaced by the build

    // The user's own file is named: a staged file's source, else the file's place under OUT.
    fs::path shown(const fs::path& file) const
    {
        if (auto it = staged.find(file); it != staged.end())
            return it->second;
        const fs::path rel = file.lexically_relative(work);
        return rel.empty() || *rel.begin() == ".." ? file : out / rel;
    }
    void fail(const fs::path& file, const std::string& problem)
    {
        fprintf(stderr, "vqcontent: %s: %s\n", shown(file).c_str(), problem.c_str());
        ++failures;
    }

    // A file under dataRoot (rel: its path there) loaded in the session; one line naming the
    // user's file when it does not load.
    kqObjectDirectory* load(Session& session, const fs::path& dataRoot, const std::string& rel)
    {
        HeldReports held;
        kqObjectDirectory* d = session.load(rel);
        if (d)
            held.passOn();
        else
        {
            const std::string why = held.reason(rel);
            fail(dataRoot / rel, "does not load" + (why.empty() ? std::string() : ": " + why));
        }
        return d;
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
            if (from == src && isOwnFolder(*rel.begin()))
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
            staged[dataRoot / rel] = file;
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
            kqObjectDirectory* d = load(session, appRoot / "Data", rel);
            fs::path target = source;
            target.replace_extension(); // drops ".kqx"
            std::string error;
            if (d && !writeKqz(d, target, error))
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
                                   : name.find("Hum") != std::string::npos       ? "hum"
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
        std::vector<std::string> files, names;
        for (const auto& entry : fs::recursive_directory_iterator(dataRoot))
            if (entry.is_regular_file() && (entry.path().extension() == ".kqx" || entry.path().extension() == ".kqz"))
                files.push_back(fs::relative(entry.path(), dataRoot).string());
        std::sort(files.begin(), files.end());
        for (const std::string& f : files)
        {
            if (kqObjectDirectory* d = load(session, dataRoot, f))
                Vyx::Game::Content::collectImageNames(d, names);
        }
        for (size_t i = 0; i < names.size(); ++i)
        {
            if (!safeDataName(names[i].c_str()))
            {
                fail(dataRoot, "image name '" + names[i] + "' is not a plain relative name");
                continue;
            }
            fs::create_directories((dataRoot / names[i]).parent_path());
            std::string error;
            const std::string path = (dataRoot / names[i]).string();
            if (Vyx::Game::Content::isInterfaceImage(names[i]) || Vyx::Game::Content::isTutorialPage(names[i])
                    ? !Vyx::Game::Content::writeInterfaceImage(path, names[i], uint32_t(i + 1), &error)
                    : !Vyx::Game::Content::writeImage(path, uint32_t(i + 1), &error))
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
            if (f && fclose(f) != 0)
                fail(path, "could not be written");
            else if (!ok)
                fail(path, "could not be written");
        }
    }

    // Whether inner is folder or a path under it.
    static bool within(const fs::path& folder, const fs::path& inner)
    {
        const fs::path rel = inner.lexically_relative(folder);
        return !rel.empty() && *rel.begin() != "..";
    }

    // Why OUT cannot take the build, or empty.
    std::string outProblem() const
    {
        std::error_code error;
        const fs::file_status status = fs::status(out, error);
        if (fs::exists(status) && !fs::is_directory(status))
            return "is not a folder";
        const fs::path parent = out.parent_path();
        if (!fs::is_directory(parent, error))
            return "its folder does not exist";
        for (const fs::path& folder : {out, parent})
            if (fs::exists(folder, error) && access(folder.c_str(), W_OK | X_OK) != 0)
                return folder.string() + ": " + strerror(errno);
        return "";
    }

    int run()
    {
        std::error_code error;
        if (!fs::is_directory(src, error))
            return fprintf(stderr, "vqcontent: %s: not a folder\n", src.c_str()), 1;
        // The build replaces OUT/Data and reads all of SRC: neither may hold the other.
        const fs::path realSrc = fs::weakly_canonical(src, error), realOut = fs::weakly_canonical(out, error);
        if (within(realOut, realSrc) || within(realSrc, realOut))
            return fprintf(stderr, "vqcontent: %s: cannot be built: it %s the source folder %s\n", out.c_str(),
                           realOut == realSrc ? "is" : within(realOut, realSrc) ? "holds" : "is inside", src.c_str()),
                   1;
        if (const std::string problem = outProblem(); !problem.empty())
            return fprintf(stderr, "vqcontent: %s: cannot be built: %s\n", out.c_str(), problem.c_str()), 1;
        // An interrupt (Ctrl-C) or a kill waits while the build's folder exists: the build stops
        // at its next step, the folder goes, OUT is left whole, and then the signal ends the tool.
        sigset_t stops, previous;
        sigemptyset(&stops);
        for (int number : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, number);
        sigprocmask(SIG_BLOCK, &stops, &previous);
        work = out.parent_path() / ("." + out.filename().string() + ".building-" + std::to_string(getpid()));
        fs::remove_all(work, error);
        fs::create_directories(work / "Data", error);
        if (error)
        {
            fs::remove_all(work, error);
            sigprocmask(SIG_SETMASK, &previous, nullptr);
            return fprintf(stderr, "vqcontent: %s: cannot be built: %s\n", out.c_str(), error.message().c_str()), 1;
        }
        try
        {
            build();
            if (!failures && !interrupted())
                putInPlace();
        }
        catch (const fs::filesystem_error& e)
        {
            fail(e.path1().empty() ? work : e.path1(), e.code().message());
        }
        fs::remove_all(work, error);
        if (failures || !placed)
            fprintf(stderr, "vqcontent: %s: left as it was%s\n", out.c_str(), failures ? "" : " (interrupted)");
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return failures || !placed ? 1 : 0;
    }

    // Whether an interrupt or a kill waits to be taken.
    static bool interrupted()
    {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
               sigismember(&pending, SIGHUP) == 1;
    }

    void build()
    {
        {
            Session session(work);
            stage(src, work / "Data", work / "Data");
            if (interrupted())
                return;
            // The animations are written as sources: the conversion below makes their files.
            if (std::string error; !Vyx::Game::Content::writeAnimationSources(work / "Data", &error))
                fail(work / "Data" / "Animations", error);
            convert(session, work / "Data", work);
            synthesiseTracks(session, "Kqx/Songlist.kqx", work / "Data");
            synthesiseEffects(session, work / "Data");
            if (interrupted())
                return;
            drawImages(session, work / "Data");
            std::string error;
            if (!Vyx::Game::Content::writeSpriteContent(work / "Data", &error))
                fail(work / "Data" / "Sprites", error);
            // The avatar's textures first: the texture archive holds them too.
            if (!Vyx::Game::Content::writeAvatarContent(work / "Data", Session::appFolder(), &error))
                fail(work / "Data", error);
            if (!Vyx::Game::Content::writeTextureContent(work / "Data", Session::appFolder(), &error))
                fail(work / "Data", error);
            if (!Vyx::Game::Content::writeShaderLibraries(work / "Data", Session::appFolder(), &error))
                fail(work / "Data" / "ShaderLibrary", error);
            if (!Vyx::Game::Content::writeVenueContent(work / "Data", Session::appFolder(), &error))
                fail(work / "Data" / "Venues", error);
            std::vector<std::string> levels;
            for (const auto& [level, chart] : charts)
                levels.push_back(level);
            if (!Vyx::Game::Content::writeSlideShowContent(work / "Data", Session::appFolder(), levels, &error))
                fail(work / "Data" / "Kqx", error);
            writeFonts(work / "Data");
        }
        for (const PackSource& pack : kPacks)
            if (fs::is_directory(src / pack.folder) && !failures && !interrupted())
                buildPack(pack);
        if (!failures && !interrupted())
            buildPublisher();
    }

    // The whole build replaces OUT/Data and the pack; nothing else of OUT is touched.
    void putInPlace()
    {
        fs::create_directories(out);
        const fs::path pack = fs::path("Documents") / kPackName;
        const bool hasPack = fs::exists(work / pack);
        if (hasPack) // before anything is swapped: a file in its place stops the build here
            fs::create_directories(out / "Documents");
        const bool replaced = fs::exists(out / "Data");
        if (replaced)
            fs::rename(out / "Data", work / "Data.replaced");
        std::error_code error;
        fs::rename(work / "Data", out / "Data", error);
        if (error)
        {
            // The old data folder goes back before the build's folder is removed.
            std::error_code back;
            if (replaced)
                fs::rename(work / "Data.replaced", out / "Data", back);
            return fail(out / "Data", "cannot be put in place: " + error.message());
        }
        if (hasPack)
        {
            fs::rename(work / pack, out / pack, error);
            if (error)
            {
                // The new data folder goes back to the build's, the old one to OUT.
                std::error_code back;
                fs::rename(out / "Data", work / "Data", back);
                if (replaced)
                    fs::rename(work / "Data.replaced", out / "Data", back);
                return fail(out / pack, "cannot be put in place: " + error.message());
            }
        }
        // The publisher's folder replaces the old one whole.
        if (fs::exists(work / kPublisherFolder))
        {
            if (fs::exists(out / kPublisherFolder))
                fs::rename(out / kPublisherFolder, work / "Publisher.replaced");
            fs::rename(work / kPublisherFolder, out / kPublisherFolder, error);
            if (error)
            {
                std::error_code back;
                fs::rename(work / "Publisher.replaced", out / kPublisherFolder, back);
                return fail(out / kPublisherFolder, "cannot be put in place: " + error.message());
            }
        }
        // A staging folder an older build left behind.
        fs::remove_all(out / "pack");
        placed = true;
        printf("vqcontent: %s %s\n", (out / "Data").c_str(), replaced ? "replaced" : "written");
    }

    // A pack's files staged under work/packNNNN (its own root: description and tables at the
    // top, its charts and tracks under "Data/"), archived with kq pack into the publisher's
    // folder; the first pack is installed with the data too.
    void buildPack(const PackSource& pack)
    {
        // The pack's root is staged as the data folder of an application folder of its own,
        // so the game's file system reads it; its charts and track go under "Data/".
        const fs::path app = work / packName("pack", pack.number, ""), staging = app / "Data";
        fs::create_directories(staging);
        {
            Session session(app);
            stage(src / pack.folder, staging, staging / "Data");
            convert(session, staging, app);
            synthesiseTracks(session, packName("Kqx/SonglistPack", pack.number, ".kqx").c_str(), staging / "Data");
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(staging))
            if (entry.is_regular_file())
                files.push_back(fs::relative(entry.path(), staging).string());
        std::sort(files.begin(), files.end());
        fs::create_directories(work / kPublisherFolder);
        const fs::path archive = work / kPublisherFolder / packName("ContentPack", pack.number, ".kqa");
        files.insert(files.begin(), archive.string());
        if (Vyx::Game::Content::packFiles(staging, files) != 0)
            return fail(archive, "kq pack failed");
        fs::remove_all(app);
        if (archive.filename() == kPackName)
        {
            fs::create_directories(work / "Documents");
            fs::copy_file(archive, work / "Documents" / kPackName, fs::copy_options::overwrite_existing);
        }
    }

    // The publisher's folder: the data's catalogue, SRC/Publisher's files, the packs (built
    // above), a banner for every Banner and a preview for every song of the catalogue.
    void buildPublisher()
    {
        const fs::path folder = work / kPublisherFolder;
        if (!fs::exists(work / "Data" / "StoreInfo.kqx"))
            return; // no catalogue: nothing to publish (the packs alone stay unpublished)
        fs::create_directories(folder);
        fs::copy_file(work / "Data" / "StoreInfo.kqx", folder / "StoreInfo.kqx", fs::copy_options::overwrite_existing);
        if (fs::is_directory(src / kPublisherFolder))
            for (const auto& entry : fs::directory_iterator(src / kPublisherFolder))
                if (entry.is_regular_file())
                {
                    fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
                    staged[folder / entry.path().filename()] = entry.path();
                }
        Session session(work);
        kqObjectDirectory* d = load(session, work / "Data", "StoreInfo.kqx");
        // The banners' names, then the previews' of every listed pack's songs.
        std::vector<std::string> banners, previews;
        if (d)
            Vyx::Game::Content::collectImageNames(d, banners);
        for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
            if (kqObject* o = d->getObject(i); o && o->isOfType(HostedContentPackList::getClassMetaSafe()))
                for (HostedContentPack* pack : *static_cast<HostedContentPackList*>(o))
                    for (int32_t s = 0; pack && pack->_songs && s < pack->_songs->size(); ++s)
                        if (HostedSong* song = pack->_songs->begin()[s]; song && song->_previewFileName.c_str())
                            previews.push_back(song->_previewFileName.c_str());
        for (size_t i = 0; i < banners.size() + previews.size(); ++i)
        {
            const bool banner = i < banners.size();
            const std::string name = banner ? banners[i] : previews[i - banners.size()];
            // A cache refuses names that are not plain: so does the publisher.
            if (name.find('/') != std::string::npos || !safeDataName(name.c_str()))
            {
                fail(src / "StoreInfo.kqx", "'" + name + "' is no plain file name");
                continue;
            }
            const std::string path = (folder / name).string();
            std::string error;
            if (banner)
            {
                if (!Vyx::Game::Content::writeBanner(path, name, uint32_t(i + 1), &error))
                    fail(src / "StoreInfo.kqx", error);
                continue;
            }
            const std::string level = Vyx::Game::Content::previewLevel(name);
            auto chart = charts.find(level);
            if (chart == charts.end())
                fail(src / "StoreInfo.kqx", "preview '" + name + "' names no song's chart (LEVEL_preview.ogg)");
            else if (!Vyx::Game::Content::writeBackingTrack(path, chart->second.tempo, Vyx::Game::Content::kPreviewLengthMs,
                                                            uint32_t(i + 1), &error))
                fail(folder / name, error);
        }
    }
};

int chartCommand(const char* path)
{
    std::string text, error;
    ChartSource chart;
    std::error_code folder;
    if (fs::is_directory(path, folder))
        error = "is a folder, not a chart file";
    if (!error.empty() || !readText(path, text) || !Vyx::Game::Content::parseChart(text, chart, &error))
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

// OUT as the user named it, made absolute, without a trailing separator.
fs::path folderArgument(const char* arg)
{
    fs::path p = fs::absolute(arg).lexically_normal();
    return p.filename().empty() ? p.parent_path() : p;
}

int main(int argc, char** argv)
{
    if (argc > 0)
        kqCoreSetExecutablePath(argv[0]);
    if (argc < 2)
        return usageError("a command is needed (build, check or chart)");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h")
        return argc == 2 ? usage(stdout) : usageError("--help takes no arguments");
    const int wanted = command == "build" ? 4 : command == "check" || command == "chart" ? 3 : 0;
    if (!wanted)
        return usageError("unknown command '" + command + "'");
    if (argc != wanted)
        return usageError(command + (command == "build" ? " needs SRC and OUT" : command == "check" ? " needs one data folder DIR" : " needs one chart FILE"), command);
    for (int i = 2; i < argc; ++i)
        if (!*argv[i] || argv[i][0] == '-')
            return usageError(command + ": '" + argv[i] + "' is no " + (i == 2 && command == "build" ? "SRC folder" : "file or folder name"), command);
    if (command == "build")
    {
        Builder builder;
        builder.src = folderArgument(argv[2]);
        builder.out = folderArgument(argv[3]);
        return builder.run();
    }
    if (command == "check")
        return Vyx::Game::Content::checkDataFolder(argv[2], stdout, stderr, "vqcontent");
    return chartCommand(argv[2]);
}
