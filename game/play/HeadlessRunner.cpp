#include "game/play/HeadlessRunner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include <system_error>

#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameClock.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/SongMode.h"
#include "game/core/VQMain.h"
#include "game/data/ChartData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/play/EngineInput.h"
#include "game/play/GuitarInputResolver.h"
#include "game/play/NoteEvents.h"
#include "game/play/PlayerState.h"
#include "game/play/ScoreMessages.h"
#include "game/play/SongClock.h"
#include "game/play/SongResult.h"
#include "game/play/SoundManager.h"
#include "game/progress/ProgressServices.h"

namespace Vyx::Game {

namespace {

namespace fs = std::filesystem;

// The level name a loose chart is played under.
constexpr const char* kLooseLevel = "tunelark_chart";

// The script's touches as the interface's touch view writes them into the engine input; a
// lifted finger keeps its last place.
class ScriptTouches
{
public:
    explicit ScriptTouches(std::function<void(int32_t, bool, int32_t, int32_t)> writer) : _writer(std::move(writer)) {}
    void set(int32_t slot, bool down, int32_t x, int32_t y)
    {
        if (slot < 0 || slot >= kSlots)
            return;
        if (down)
            _x[slot] = float(x), _y[slot] = float(y);
        if (_writer)
            _writer(slot, down, int32_t(_x[slot]), int32_t(_y[slot]));
        else
            EngineInput::writeTouch(slot, down, _x[slot], _y[slot]);
    }

private:
    std::function<void(int32_t, bool, int32_t, int32_t)> _writer;
    static constexpr int32_t kSlots = 5;
    float _x[kSlots] = {};
    float _y[kSlots] = {};
};

// A fixed date and device: the start-up seed is the same on every run.
class FixedDevice : public DeviceInfo
{
public:
    LocalDate localDate() const override { return LocalDate{2000, 1, 1, 12, 0, 0}; }
    std::string deviceIdentifier() const override { return "headless-runner"; }
};

std::string lanesJson(const Data::Beat* note)
{
    std::string out = "[";
    for (int lane = 0; note && lane < 4; ++lane)
        if (note->mGems & (1u << lane))
            out += (out.size() > 1 ? "," : "") + std::to_string(lane);
    return out + "]";
}

std::string jsonString(const char* text)
{
    std::string out = "\"";
    for (const char* c = text ? text : ""; *c; ++c)
    {
        unsigned char u = static_cast<unsigned char>(*c);
        if (*c == '"' || *c == '\\')
            out += '\\', out += *c;
        else if (u < 0x20)
        {
            char buffer[8];
            snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        }
        else
            out += *c;
    }
    return out + "\"";
}

// Watches the song: note events (printed with --events), star-power switches and the result.
class RunObserver : public Object
{
public:
    static constexpr int32_t kTypes[] = {MessageType::kNoteEvent, StarPowerMessage::kType, SongResultMessage::kType};

    RunObserver(FILE* out, bool print) : _out(out), _print(print)
    {
        for (int32_t t : kTypes)
            ObjectMessenger::getInstance().subscribe(this, t);
    }
    ~RunObserver() override
    {
        for (int32_t t : kTypes)
            ObjectMessenger::getInstance().unsubscribe(this, t);
    }

    void receive(const ObjectMessage& m) override
    {
        if (m.mType == MessageType::kNoteEvent)
            noteEvent(m);
        else if (m.mType == StarPowerMessage::kType)
        {
            if (m.mValue == StarPowerMessage::kPhraseCompleted)
                ++phrases;
            else if (m.mValue == StarPowerMessage::kActivated)
            {
                ++activations;
                line("star_power_on", nullptr);
            }
            else if (m.mValue == StarPowerMessage::kRanOut)
                line("star_power_off", nullptr);
        }
        else if (m.mType == SongResultMessage::kType)
            songResult(m.number());
    }

    void noteEvent(const ObjectMessage& m)
    {
        const Data::Beat* note = m.data<const Data::Beat>();
        if (m.mValue == NOTE_Hit || m.mValue == NOTE_HitHammerOn)
            ++hits;
        else if (m.mValue == NOTE_Missed)
            ++misses;
        else if (m.mValue == NOTE_Passed && note && note->mTimestamp >= 0)
            ++passed; // a note spoiled by a wrong touch is passed unhit without a "missed" event
        else if (m.mValue == NOTE_PhraseLost)
            ++phrasesLost;
        line(noteEventName(m.mValue), note, m.mValue == NOTE_SustainProgress);
    }

    void line(const char* event, const Data::Beat* note, bool held = false)
    {
        if (!_print)
            return;
        fprintf(_out, "{\"frame\":%lld,\"song_time\":%d,\"event\":%s,\"lanes\":%s", (long long)frame,
                int(songTimeMs()), jsonString(event).c_str(), lanesJson(note).c_str());
        if (note)
            fprintf(_out, ",\"note_ms\":%d", int(note->mTimestamp));
        if (note && note->isMuted())
            fputs(",\"muted\":true", _out);
        if (note && held)
            fprintf(_out, ",\"held_ms\":%d", int(note->mHoldLength));
        fputs("}\n", _out);
    }

    void songResult(int32_t wholeStars)
    {
        completed = true;
        ThreeDeeMode* mode = ThreeDeeMode::current();
        const PlayerState* player = mode ? mode->getPlayerState() : nullptr;
        if (!player)
            return;
        score = player->score;
        rockMeter = player->rockMeter;
        starPower = player->starPower;
        stars = wholeStars;
    }

    FILE* _out;
    bool _print;
    int64_t frame = 0;
    bool completed = false;
    int32_t hits = 0, misses = 0, passed = 0, bestStreak = 0, phrases = 0, phrasesLost = 0, activations = 0, stars = 0;
    ScoreState score;
    RockMeterState rockMeter;
    StarPowerState starPower;
};

// A copy of the data folder with the loose chart (and the files beside it that share its level
// name) copied into the chart folder under kLooseLevel. Copies, not links: the file system
// does not follow a link out of the application folder.
class LooseChartFolder
{
public:
    ~LooseChartFolder()
    {
        std::error_code error;
        if (!_root.empty())
            fs::remove_all(_root, error);
    }

    bool make(const fs::path& data, const fs::path& chart, int32_t instrument, int32_t difficulty, std::string& problem)
    {
        std::error_code error;
        fs::path source = fs::absolute(chart, error);
        if (error || !fs::is_regular_file(source, error))
        {
            problem = chart.string() + ": no such chart file";
            return false;
        }
        std::string suffix = Data::ChartFiles::gemsSuffix(instrument, difficulty);
        _root = fs::temp_directory_path(error) / ("tunelark-chart-" + std::to_string(getpid()));
        fs::remove_all(_root, error);
        fs::path kqz = _root / "Data" / "Audio" / "KQZ";
        fs::create_directories(kqz, error);
        if (error)
        {
            problem = _root.string() + ": cannot make the chart's data folder: " + error.message();
            return false;
        }
        fs::copy(data / "Data", _root / "Data", fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (!error && fs::exists(data / "Documents"))
            fs::copy(data / "Documents", _root / "Documents", fs::copy_options::recursive, error);
        if (error)
        {
            problem = _root.string() + ": cannot copy the data folder: " + error.message();
            return false;
        }
        // Its siblings: "<level>_frets.kqz" and the others beside "<level>_gems_<word>.kqz"
        // (the performer's cues read the level's Expert chart); then the chart in its slot.
        std::string name = source.filename().string();
        size_t gems = name.rfind("_gems_");
        if (gems != std::string::npos)
        {
            std::string level = name.substr(0, gems + 1);
            for (const fs::directory_entry& e : fs::directory_iterator(source.parent_path(), error))
            {
                std::string other = e.path().filename().string();
                if (other.rfind(level, 0) == 0)
                    link(e.path(), kqz / (std::string(kLooseLevel) + "_" + other.substr(level.size())));
            }
        }
        link(source, kqz / (std::string(kLooseLevel) + "_gems_" + suffix + ".kqz"));
        return true;
    }
    const fs::path& root() const { return _root; }

private:
    static void link(const fs::path& target, const fs::path& at)
    {
        std::error_code error;
        fs::copy_file(target, at, fs::copy_options::overwrite_existing, error);
    }

    fs::path _root;
};

// The services the run replaces, put back when it ends.
struct ServiceScope
{
    ServiceScope(EngineInput* input, DeviceInfo* device, SongList* songs, ContentPackManager* packs)
        : saved(gameServices())
    {
        GameServices& s = gameServices();
        s.contentPacks = packs;
        s.input = input;
        s.touchInput = input;
        s.device = device;
        s.songs = songs;
    }
    ~ServiceScope() { gameServices() = saved; }
    GameServices saved;
};

struct ClockScope
{
    explicit ClockScope(GameTicks* now, bool virtualTime)
    {
        if (!virtualTime)
            return; // the game's own clock and sleep stay
        installed = true;
        previousClock = setGameClockSource([now] { return *now; });
        // Frames are placed on the virtual clock by the runner: the pacing sleep waits for nothing.
        previousSleep = setGameSleep([](float) {});
    }
    ~ClockScope()
    {
        if (!installed)
            return;
        setGameClockSource(previousClock);
        setGameSleep(previousSleep);
    }
    bool installed = false;
    GameClockSource previousClock;
    GameSleep previousSleep;
};

// The game's sound manager on a pumped sink (a WAV file or nothing): the run mixes its
// frames' share of audio itself, in the context's blocks, so the output does not depend on the machine's speed.
class SoundScope
{
public:
    static constexpr int64_t kRate = 48000;

    explicit SoundScope(const fs::path& wav, HeadlessOptions::Sound mode = HeadlessOptions::Sound::kPumped)
    {
        _wav = wav.string();
        _live = mode != HeadlessOptions::Sound::kPumped;
        if (mode == HeadlessOptions::Sound::kDevice)
            Audio::kqSetLayerSink(vxa::OutputType::kAuto);
        else if (mode == HeadlessOptions::Sound::kSilent)
            Audio::kqSetLayerSink(vxa::OutputType::kNoSound);
        else
            Audio::kqSetLayerSink(wav.empty() ? vxa::OutputType::kNoSoundManual : vxa::OutputType::kWavWriterManual,
                                  wav.empty() ? nullptr : _wav.c_str());
        Audio::kqUseLayerAudioKit();
        useGameSoundManager();
    }
    ~SoundScope()
    {
        // Its shut-down writes the file out.
        GameSoundManager::getInstance().shutdown();
        Audio::kqSetAudioKit(nullptr);
        Audio::kqSetLayerSink(vxa::OutputType::kAuto);
    }
    // The audio of the frames up to this one, in whole blocks (the rest is carried).
    void pump(int64_t framesDone)
    {
        vxa::System* system = Audio::kqGetLayerSystem();
        if (!system || _live)
            return;
        // The block is the context's (its DSP buffer length).
        unsigned block = 0;
        int count = 0;
        if (vxa::systemGetDSPBufferSize(system, &block, &count) != vxa::kOk || block == 0)
            return;
        _mixing = true;
        const int64_t due = framesDone * kRate / HeadlessOptions::kFrameRate;
        const int64_t blocks = (due - _pumped) / int64_t(block);
        if (blocks <= 0)
            return;
        if (vxa::systemPumpBlocks(system, unsigned(blocks)) != vxa::kOk)
            _failed = true;
        _pumped += blocks * int64_t(block);
    }
    // The run's sound was mixed, and every block of it written.
    bool rendered() const { return _mixing && !_failed; }
    // The first count from framesDone whose carried rest equals that of `target` frames.
    int64_t alignedFrames(int64_t framesDone, int64_t target) const
    {
        vxa::System* system = Audio::kqGetLayerSystem();
        unsigned block = 0;
        int count = 0;
        if (!system || _live || vxa::systemGetDSPBufferSize(system, &block, &count) != vxa::kOk || block == 0)
            return framesDone;
        auto rest = [&](int64_t frames) { return frames * kRate / HeadlessOptions::kFrameRate % int64_t(block); };
        for (int64_t f = framesDone; f < framesDone + int64_t(block); ++f)
            if (rest(f) == rest(target))
                return f;
        return framesDone;
    }

private:
    std::string _wav;
    bool _live = false; // mixed by the kit's own thread in real time
    int64_t _pumped = 0;
    bool _mixing = false;
    bool _failed = false;
};

// A file the run writes beside its name and moves there only when the run succeeds: a run
// that fails leaves the name as it was (absent, or the file it held before).
class PendingOutput
{
public:
    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() { discard(); }

    // False (problem: one line naming the file) when the name cannot be written.
    bool prepare(const fs::path& name, std::string& problem)
    {
        std::error_code error;
        _shown = name.string();
        _final = fs::absolute(name, error);
        if (error)
            _final = name;
        // A link is written through, as opening the name would.
        if (fs::is_symlink(fs::symlink_status(_final, error)) && fs::exists(_final, error))
            if (fs::path target = fs::canonical(_final, error); !error)
                _final = target;
        const fs::file_status status = fs::status(_final, error);
        if (fs::is_directory(status))
            return fail("is a directory", problem);
        const bool existed = fs::exists(status);
        if (existed)
        {
            // Opened for writing without cutting it: the check leaves its bytes alone.
            FILE* probe = fopen(_final.c_str(), "r+b");
            if (!probe)
                return fail(strerror(errno), problem);
            fclose(probe);
            // A device or a pipe is written where it is: there is nothing to move into place.
            if (!fs::is_regular_file(status))
            {
                _partial = _final;
                _inPlace = true;
                return true;
            }
        }
        for (int attempt = 0; attempt < 100 && _partial.empty(); ++attempt)
        {
            fs::path partial = _final.parent_path() / ("." + _final.filename().string() + ".partial-" +
                                                       std::to_string(getpid()) + "-" + std::to_string(attempt));
            int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
                return fail(strerror(errno), problem);
            close(fd);
            _partial = partial;
        }
        if (_partial.empty())
            return fail("no name free beside it for the file being written", problem);
        if (existed)
            fs::permissions(_partial, status.permissions(), error);
        return true;
    }
    const fs::path& partial() const { return _partial; }
    // Puts the written file in the name's place.
    bool commit(std::string& problem)
    {
        if (_inPlace)
            return true;
        std::error_code error;
        fs::rename(_partial, _final, error);
        if (error)
        {
            discard();
            return fail(error.message().c_str(), problem);
        }
        _partial.clear();
        return true;
    }
    void discard()
    {
        std::error_code error;
        if (!_partial.empty() && !_inPlace)
            fs::remove(_partial, error);
        _partial.clear();
    }

private:
    bool fail(const char* why, std::string& problem) const
    {
        problem = _shown + ": cannot be written: " + why;
        return false;
    }

    std::string _shown;
    fs::path _final;
    fs::path _partial;
    bool _inPlace = false;
};

// A loose chart's set-up reports name the run's copies of the user's file: the game's error
// lines and the engine's reports are held until it is known whether the song starts, then
// either passed on as they came or summed up in one line naming the user's file.
class HeldReports
{
public:
    HeldReports()
    {
        _previousSink = setGameLogSink([this](const std::string& line) { _lines.push_back({-1, line}); });
        _previousOutput = Core::kqReportHandler::getOutputFunction();
        theHeld = this;
        Core::kqReportHandler::setOutputFunction(&HeldReports::output);
    }
    ~HeldReports() { release(); }
    // Stops holding; what was held is passed on when asked.
    void release(bool passOn = false)
    {
        if (theHeld != this)
            return;
        theHeld = nullptr;
        setGameLogSink(_previousSink);
        Core::kqReportHandler::setOutputFunction(_previousOutput);
        for (const Line& line : passOn ? _lines : std::vector<Line>())
        {
            if (line.severity < 0 && _previousSink)
                _previousSink(line.text);
            else if (line.severity < 0)
                fputs(line.text.c_str(), stderr);
            else if (_previousOutput)
                _previousOutput(line.severity, line.text.c_str());
        }
    }
    // The first held problem with the chart's notes, without the log's prefix or the copy.
    std::string chartProblem() const
    {
        const std::string copy = std::string(kLooseLevel) + "_gems_";
        for (const Line& line : _lines)
        {
            size_t name = line.text.find(copy);
            if (name == std::string::npos || line.severity >= 0)
                continue;
            std::string text = line.text;
            size_t first = text.find(" : ");
            size_t at = first == std::string::npos ? first : text.find(" : ", first + 3);
            if (at != std::string::npos && at < name)
                text.erase(0, at + 3), name -= at + 3;
            // The copy's path, quoted or bare, and the separator after it.
            size_t from = text.find_last_of(" '\"", name);
            from = from == std::string::npos ? 0 : from + 1;
            size_t to = text.find_first_of(" :'\"", name);
            to = to == std::string::npos ? text.size() : to;
            text.erase(from, to - from);
            while (!text.empty() && std::string(" :'\"\n").find(text.front()) != std::string::npos)
                text.erase(0, 1);
            size_t newline = text.find('\n');
            if (newline != std::string::npos)
                text.erase(newline);
            return "no playable note chart" + (text.empty() ? std::string() : ": it " + text);
        }
        return "no playable note chart";
    }

private:
    struct Line
    {
        int severity; // -1: a game error line
        std::string text;
    };
    static int output(int severity, const char* text)
    {
        if (theHeld)
            theHeld->_lines.push_back({severity, text ? text : ""});
        return 0;
    }
    static inline HeldReports* theHeld = nullptr;
    std::vector<Line> _lines;
    GameLogSink _previousSink;
    Core::kqReportHandler::OutputFunction _previousOutput = nullptr;
};

} // namespace

GameTicks virtualClockAt(int64_t frame)
{
    constexpr int64_t kTicksPerSecond = 262144;
    constexpr GameTicks kStart = GameTicks(kTicksPerSecond * 100);
    return kStart + GameTicks(frame * kTicksPerSecond / HeadlessOptions::kFrameRate);
}

namespace {

std::string resultJson(const RunObserver& seen, const HeadlessResult& r, const std::string& song, int32_t instrument,
                       int32_t difficulty, int32_t accuracy)
{
    char buffer[1024];
    snprintf(buffer, sizeof buffer,
             "{\"song\":%s,\"instrument\":%d,\"difficulty\":%d,\"completed\":%s,\"quit\":%s,\"frames\":%lld,"
             "\"score\":%d,\"stars\":%.4f,\"whole_stars\":%d,\"notes_hit\":%d,\"notes_missed\":%d,"
             "\"best_streak\":%d,\"accuracy\":%d,\"song_length_ms\":%d,"
             "\"rock_meter\":{\"value\":%d,\"zone\":%d},"
             "\"star_power\":{\"energy\":%d,\"phrases\":%d,\"phrases_lost\":%d,\"activations\":%d,\"active\":%s}}",
             jsonString(song.c_str()).c_str(), int(instrument), int(difficulty), r.completed ? "true" : "false",
             r.quit ? "true" : "false", (long long)r.frames, int(r.score), double(r.stars), int(seen.stars),
             int(r.notesHit), int(r.notesMissed), int(r.bestStreak), int(accuracy), int(r.songLengthMs),
             int(seen.rockMeter.value), int(seen.rockMeter.zone), int(seen.starPower.energy), int(seen.phrases),
             int(seen.phrasesLost), int(seen.activations), seen.starPower.active ? "true" : "false");
    return buffer;
}


// The run's figures and its result line from what it saw (result's frames and song length
// set before).
void summarise(RunObserver& seen, HeadlessResult& result, const std::string& songName, int32_t instrument,
               int32_t difficulty)
{
    const SongResult& songResult = SongResult::get();
    result.completed = seen.completed;
    if (!seen.completed)
        if (ThreeDeeMode* live = ThreeDeeMode::current(); live && live->getPlayerState())
            seen.songResult(int32_t(live->getPlayerState()->score.stars));
    seen.completed = result.completed;
    result.score = seen.score.shownScore;
    result.stars = seen.score.stars;
    result.notesHit = seen.hits;
    // Every note played past and not hit: plain misses and notes spoiled by a wrong touch.
    result.notesMissed = std::max(seen.misses, seen.passed - seen.hits);
    // A quit song leaves no song result: its figures come from what the run saw.
    const int32_t played = result.notesHit + result.notesMissed;
    const int32_t accuracy = result.completed ? int32_t(songResult.accuracy)
             : played > 0     ? int32_t(int64_t(result.notesHit) * 100 / played)
                      : 100;
    result.bestStreak = result.completed ? songResult.bestStreak : seen.bestStreak;
    result.json = resultJson(seen, result, songName, instrument, difficulty, accuracy);
}

} // namespace

struct SongResultWatch::Impl
{
    RunObserver seen{stdout, false};
    int64_t frames = 0;
};

SongResultWatch::SongResultWatch() : _impl(std::make_unique<Impl>()) {}
SongResultWatch::~SongResultWatch() = default;

void SongResultWatch::frameDone(int64_t frames)
{
    _impl->frames = frames;
    _impl->seen.frame = frames;
    if (ThreeDeeMode* live = ThreeDeeMode::current(); live && live->getPlayerState())
        _impl->seen.bestStreak = std::max(_impl->seen.bestStreak, live->getPlayerState()->score.streak);
}

bool SongResultWatch::completed() const { return _impl->seen.completed; }

std::string SongResultWatch::resultLine()
{
    SongMode* mode = dynamic_cast<SongMode*>(ThreeDeeMode::current());
    const ModeSettings* settings = ModeSettingsTable::get(0);
    if (!mode || !settings)
        return {};
    Data::SongList* list = Data::SongList::getInstance();
    const int32_t index = settings->getSongIndex();
    const Data::SongDefinition* song =
        list && index >= 0 && index < list->getSongCount() ? list->getSong(index) : nullptr;
    HeadlessResult result;
    result.started = true;
    result.frames = _impl->frames;
    result.songLengthMs = mode->getSongLengthMs();
    const char* name = song ? song->_songString.c_str() : nullptr;
    summarise(_impl->seen, result, name ? name : "", settings->getInstrument(2), settings->getDifficulty(2));
    return result.json;
}

int runHeadlessSong(const HeadlessOptions& options, FILE* out, FILE* err, HeadlessResult* resultOut)
{
    HeadlessResult result;
    auto fail = [&](const std::string& what) {
        fprintf(err, "tunelark: %s\n", what.c_str());
        if (resultOut)
            *resultOut = result;
        return 1;
    };
    if (options.difficulty < 0 || options.difficulty > 3)
        return fail("difficulty " + std::to_string(options.difficulty) + " is not 0 to 3");

    LaunchSettings launch;
    std::vector<const char*> argv{"tunelark"};
    for (const std::string& a : options.launch)
        argv.push_back(a.c_str());
    VQMain::parseLaunchOptions(int(argv.size()), argv.data(), launch);
    int32_t instrument = launch.instrument >= 0 ? launch.instrument : 0;
    int32_t songIndex = launch.songIndex >= 0 ? launch.songIndex : 0;

    LooseChartFolder loose;
    fs::path data = options.dataFolder;
    const fs::path chartShown = options.chartShown.empty() ? options.chart : options.chartShown;
    if (!options.chart.empty())
    {
        std::string problem;
        if (!loose.make(options.dataFolder, options.chart, instrument, options.difficulty, problem))
            return fail(problem);
        data = loose.root();
        songIndex = 0;
    }

    std::error_code error;
    GameTicks now = virtualClockAt(0);
    ClockScope clock(&now, options.virtualTime);
    EngineInput input;
    ScriptTouches touches(options.writeTouch);
    FixedDevice device;
    SongList songs;
    // The packs in the data folder's "Documents", mounted with the world as the game does.
    ArchiveContentPackManager packs;
    ServiceScope services(&input, &device, &songs, &packs);
    // The player progress, challenges, rewards and rock ranks the world brings up.
    Progress::ProgressServices progress;
    // The WAV goes beside its name until the run has succeeded (it outlives the sound,
    // whose shut-down writes the file out).
    PendingOutput wav;
    std::optional<SoundScope> sound;
    const bool rendering = options.gameSound && !options.wav.empty() && options.sound == HeadlessOptions::Sound::kPumped;
    if (rendering)
    {
        // The song's own chart is never written over.
        if (std::error_code same; !options.chart.empty() && fs::equivalent(options.wav, options.chart, same))
            return fail(options.wav.string() + ": is the chart being played; --wav needs another file");
        // Said before the song, not after it: the file must be writable.
        std::string problem;
        if (!wav.prepare(options.wav, problem))
            return fail(problem);
    }
    if (options.gameSound)
        sound.emplace(wav.partial(), options.sound);
    fs::path absolute = fs::absolute(data, error);
    Core::kqSetFileAppFolder((error ? data : absolute).c_str());
    // Whatever way the run ends, the switches it set go back.
    struct SwitchScope
    {
        ~SwitchScope()
        {
            GuitarInputResolver::setAutoPlay(false);
            SongMode::setLooseSong(nullptr);
            ModeManager::setModeFactory(nullptr);
            Core::kqSetFileAppFolder(nullptr);
        }
    } switches;
    SongMode::installModes();
    LooseSong looseSong{kLooseLevel, nullptr};
    SongMode::setLooseSong(options.chart.empty() ? nullptr : &looseSong);
    GuitarInputResolver::setAutoPlay(options.autoplay);

    int status = 0;
    {
        GameThreadState thread;
        VQMain game(int(argv.size()), argv.data(), options.nativeLayer, thread);
        // The song list lives in a pool of the game's: it goes before the game does.
        struct SongListScope
        {
            ~SongListScope() { Data::SongList::destroyInstance(); }
        } songListScope;
        if (options.worldMade)
            options.worldMade();
        std::string songName;
        if (options.chart.empty())
        {
            Data::SongList* list = Data::SongList::getInstance();
            int32_t count = list ? list->getSongCount() : 0;
            if (songIndex >= count)
                return fail("song index " + std::to_string(songIndex) + " is outside the song list (" +
                            std::to_string(count) + " songs)");
            songs.songs.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                const char* name = list->getSong(i)->_songString.c_str();
                songs.songs.push_back({name ? name : "", {}});
            }
            songName = songs.songs[size_t(songIndex)].name;
        }
        else
        {
            songName = chartShown.filename().string();
            songs.songs = {{songName, {}}};
        }

        int64_t frame = 0;
        auto pass = [&] {
            now = virtualClockAt(frame++);
            game.runPass();
            if (sound)
                sound->pump(frame);
        };
        thread.startMode(GameThreadState::kLoadFrontEnd);
        pass();
        pass();
        if (std::string why = options.stopReason ? options.stopReason() : std::string(); !why.empty())
            return fail(why);
        // What the song screens do: the song-play settings, the quick-play start, thread mode 1.
        ModeSettingsTable::currentIndex() = 0;
        ModeSettings& settings = *ModeSettingsTable::get(0);
        settings.setSongIndex(songIndex);
        settings.setInstrument(instrument, 2);
        settings.setDifficulty(options.difficulty, 2);
        if (launch.venueIndex >= 0)
            settings.setVenue(launch.venueIndex);
        if (options.hideScene)
            settings.setFlag(true);
        ObjectMessenger::getInstance().post({19, 0, nullptr});
        RunObserver seen(out, options.events);
        // A loose chart's set-up errors name the run's copies of the user's file: they are
        // held until it is known whether the song starts.
        std::optional<HeldReports> held;
        if (!options.chart.empty())
            held.emplace();
        thread.startMode(GameThreadState::kStartSong);
        pass();
        SongMode* mode = dynamic_cast<SongMode*>(ThreeDeeMode::current());
        if (held)
            held->release(mode != nullptr);
        if (!mode && held)
            status = fail(chartShown.string() + ": " + held->chartProblem());
        else if (!mode)
            status = fail("the song '" + songName + "' did not start (see the errors above)");
        else
        {
            result.started = true;
            result.songLengthMs = mode->getSongLengthMs();
            const int32_t intro = tuning()._totalIntroTimeMs;
            // The song length and ten minutes more (pauses, the resume countdown).
            const int64_t cap = int64_t(result.songLengthMs + intro + 600000) * HeadlessOptions::kFrameRate / 1000;
            size_t next = 0;
            const std::vector<TouchScriptEvent> none;
            const std::vector<TouchScriptEvent>& events = options.script ? options.script->events : none;
            std::string stopped;
            const int64_t last = options.maxFrames > 0 ? std::min(cap, options.maxFrames) : cap;
            bool left = false;
            for (int64_t f = 0; f < last && !seen.completed && !result.quit; ++f)
            {
                if (options.stopReason && !(stopped = options.stopReason()).empty())
                    break;
                int32_t runMs = int32_t(f * 1000 / HeadlessOptions::kFrameRate) - intro;
                for (; next < events.size() && events[next].timeMs <= runMs; ++next)
                {
                    const TouchScriptEvent& e = events[next];
                    ObjectMessenger& messenger = ObjectMessenger::getInstance();
                    switch (e.kind)
                    {
                    case TouchScriptEvent::kDown:
                    case TouchScriptEvent::kMove:
                        touches.set(e.slot, true, e.x, e.y);
                        break;
                    case TouchScriptEvent::kUp:
                        touches.set(e.slot, false, 0, 0);
                        break;
                    case TouchScriptEvent::kTap:
                        touches.set(e.slot, true, e.x, e.y);
                        touches.set(e.slot, false, 0, 0);
                        break;
                    case TouchScriptEvent::kPause:
                        messenger.post({0, 3, nullptr});
                        break;
                    case TouchScriptEvent::kResume:
                        messenger.post({0, 4, nullptr});
                        break;
                    case TouchScriptEvent::kQuit:
                        messenger.post({0, 5, nullptr});
                        result.quit = true;
                        break;
                    case TouchScriptEvent::kStarPower:
                        messenger.post({StarPowerMessage::kType, StarPowerMessage::kActivateRequest, nullptr});
                        break;
                    }
                }
                seen.frame = f;
                if (options.onFrame)
                    options.onFrame(f);
                pass();
                // The song result holds the best streak only once the song completes; a quit
                // reports the best the run saw.
                if (ThreeDeeMode* live = ThreeDeeMode::current(); live && live->getPlayerState())
                    seen.bestStreak = std::max(seen.bestStreak, live->getPlayerState()->score.streak);
                result.frames = f + 1;
                if (options.leaveSong && options.leaveSong())
                {
                    left = true;
                    break;
                }
            }
            if (options.onFrame)
                options.onFrame(-1);
            summarise(seen, result, songName, instrument, options.difficulty);
            // Nothing of a script is dropped without a word: lines timed after the song ended.
            if (next < events.size() && !result.quit)
                fprintf(err, "tunelark: %zu script line%s after the song's end (from %d ms) not played\n",
                        events.size() - next, events.size() - next == 1 ? "" : "s", int(events[next].timeMs));
            fprintf(out, "%s\n", result.json.c_str());
            if (!stopped.empty())
                status = fail(stopped);
            else if (!result.completed && !result.quit && !left &&
                     !(options.maxFrames > 0 && result.frames >= options.maxFrames))
                status = fail("the song did not complete within " + std::to_string(cap) +
                              " frames (an idle song pauses itself; the script can resume it)");
            if (result.quit)
                thread.startMode(GameThreadState::kLoadFrontEnd), pass();
        }
    }
    if (status == 0 && rendering)
    {
        const bool rendered = sound->rendered();
        sound.reset();
        std::string problem;
        if (!rendered)
            status = fail(options.wav.string() + ": the song's sound could not be written");
        else if (!wav.commit(problem))
            status = fail(problem);
    }
    if (resultOut)
        *resultOut = result;
    return status;
}

struct GameWorldScope::Parts
{
    EngineInput input;
    FixedDevice device;
    SongList songs;
    ArchiveContentPackManager packs;
    ServiceScope services{&input, &device, &songs, &packs};
    Progress::ProgressServices progress;
    SoundScope sound;

    explicit Parts(HeadlessOptions::Sound mode) : sound({}, mode) {}
};

GameWorldScope::GameWorldScope(const std::filesystem::path& dataFolder, bool mute)
    : GameWorldScope(dataFolder, mute ? HeadlessOptions::Sound::kSilent : HeadlessOptions::Sound::kDevice)
{
}

void GameWorldScope::pumpSound(int64_t framesDone) { _parts->sound.pump(framesDone); }

int64_t GameWorldScope::soundFramesForSongStart(int64_t framesDone) const
{
    // A headless run has run two front-end passes before its song-start pass.
    return _parts->sound.alignedFrames(framesDone, 2);
}

GameWorldScope::GameWorldScope(const std::filesystem::path& dataFolder, HeadlessOptions::Sound sound)
    : _parts(std::make_unique<Parts>(sound))
{
    std::error_code error;
    const fs::path absolute = fs::absolute(dataFolder, error);
    Core::kqSetFileAppFolder((error ? dataFolder : absolute).c_str());
    SongMode::installModes();
}

GameWorldScope::~GameWorldScope()
{
    SongMode::setLooseSong(nullptr);
    ModeManager::setModeFactory(nullptr);
    Core::kqSetFileAppFolder(nullptr);
    _parts.reset();
}

} // namespace Vyx::Game
