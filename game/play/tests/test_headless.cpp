#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "game/data/ChartSource.h"
#include "game/core/SongMode.h"
#include "game/play/HeadlessRunner.h"
#include "game/play/NoteHighway.h"
#include "game/play/PlayerState.h"
#include "game/core/GameLog.h"
#include "game/play/TouchScript.h"
#include "support_audio.h"
#include "support_long_song.h"

using namespace Vyx::Game;

namespace {

const char* const kSongs[] = {"openstrings", "fretrunner", "midnightstrum"}; // song list order

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PlayRun
{
    int status = -1;
    std::string out, err;
    HeadlessResult result;
};

PlayRun play(HeadlessOptions options, const std::filesystem::path& data = VQ_SAMPLE_DATA)
{
    options.dataFolder = data;
    PlayRun run;
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    run.status = runHeadlessSong(options, out, err, &run.result);
    fclose(out);
    fclose(err);
    run.out.assign(outText, outSize);
    run.err.assign(errText, errSize);
    free(outText);
    free(errText);
    return run;
}

// An auto-played run of a song by its index (the pack's too) on an instrument and difficulty.
PlayRun autoplayed(int32_t song, int32_t instrument, int32_t difficulty)
{
    HeadlessOptions options;
    options.autoplay = true;
    options.difficulty = difficulty;
    options.launch = {"songIndex=" + std::to_string(song), "instrument=" + std::to_string(instrument)};
    return play(options);
}

int32_t streakMultiplier(int32_t streak) { return streak <= 10 ? 1 : streak <= 20 ? 2 : streak <= 30 ? 3 : 4; }

// The full-combo score of a chart by the scoring rules: the k-th hit is paid at the
// multiplier of the streak before it, its sustain at the multiplier of the streak after it.
int32_t fullComboScore(const std::vector<Content::ChartNote>& notes)
{
    int64_t raw = 0;
    int32_t streak = 0;
    for (const Content::ChartNote& n : notes)
    {
        if (n.time < 0)
            continue;
        raw += 50 * streakMultiplier(streak) * std::popcount(unsigned(n.gems & 0x1f));
        ++streak;
        raw += int64_t(n.hold / 20) * std::popcount(unsigned(n.gems & 0x0f)) * streakMultiplier(streak);
    }
    return int32_t(raw / 5 * 5);
}

// The score a note-event stream earns by the scoring rules, star power included: a frame's
// multiplier is set before its events from the streak so far; star power switched on in a
// frame counts in it, switched off only from the next.
int32_t scoreOfEvents(const std::string& events)
{
    int64_t raw = 0;
    int32_t streak = 0, credited = 0, multiplier = 1;
    long long frame = -1;
    bool active = false, pendingOff = false;
    std::istringstream lines(events);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("\"frame\":") == std::string::npos)
            continue;
        long long f = std::stoll(line.substr(line.find("\"frame\":") + 8));
        auto field = [&](const char* name) {
            size_t at = line.find(name);
            return at == std::string::npos ? -1 : std::stoi(line.substr(at + strlen(name)));
        };
        auto is = [&](const char* event) { return line.find(std::string("\"event\":\"") + event + "\"") != std::string::npos; };
        if (f != frame)
        {
            frame = f;
            if (pendingOff)
                active = pendingOff = false;
            multiplier = streakMultiplier(streak) * (active ? 2 : 1);
        }
        if (is("star_power_on"))
        {
            active = true;
            multiplier = streakMultiplier(streak) * 2;
        }
        else if (is("star_power_off"))
            pendingOff = true;
        std::string lanes = line.substr(line.find("\"lanes\":["));
        int32_t laneCount = 0;
        for (size_t i = 9; i < lanes.size() && lanes[i] != ']'; ++i)
            laneCount += lanes[i] >= '0' && lanes[i] <= '3';
        if (is("hit") || is("hit_hammer_on"))
        {
            // The muted-strum bit earns like a lane.
            int32_t frets = laneCount + (line.find("\"muted\":true") != std::string::npos);
            raw += 50 * int64_t(multiplier) * frets;
            ++streak;
            credited = 0;
        }
        else if (is("missed") || is("sustain_broken") || is("streak_break"))
            streak = 0;
        else if (is("sustain_progress"))
        {
            if (line.find("\"held_ms\":") == std::string::npos)
                continue;
            int32_t units = field("\"held_ms\":") / 20 * laneCount;
            raw += int64_t(units - credited) * multiplier;
            credited = units;
        }
    }
    return int32_t(raw / 5 * 5);
}

int32_t jsonNumber(const std::string& json, const char* name)
{
    size_t at = json.find(std::string("\"") + name + "\":");
    return at == std::string::npos ? -1 : std::stoi(json.substr(at + strlen(name) + 3));
}

std::string lastLine(const std::string& text)
{
    size_t end = text.find_last_not_of('\n');
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

} // namespace

TEST(Headless, EverySampleSongOnEveryDifficultyAndInstrumentCompletesWithAFullCombo)
{
    for (int32_t song = 0; song < 3; ++song)
    {
        Content::ChartSource chart;
        std::string error;
        ASSERT_TRUE(Content::parseChart(readText(std::string(VQ_CONTENT_SOURCE) + "/charts/" + kSongs[song] + ".chart"),
                                        chart, &error))
            << error;
        for (int32_t instrument = 0; instrument < 2; ++instrument)
            for (int32_t difficulty = 0; difficulty < 4; ++difficulty)
            {
                PlayRun run = autoplayed(song, instrument, difficulty);
                SCOPED_TRACE(std::string(kSongs[song]) + " instrument " + std::to_string(instrument) + " difficulty " +
                             std::to_string(difficulty) + ": " + run.err);
                ASSERT_EQ(run.status, 0);
                EXPECT_TRUE(run.result.completed);
                EXPECT_EQ(run.result.notesMissed, 0);
                const std::vector<Content::ChartNote>& notes = chart.notes[instrument * 4 + difficulty];
                int32_t playable = int32_t(std::count_if(notes.begin(), notes.end(), [](auto& n) { return n.time >= 0; }));
                EXPECT_EQ(run.result.notesHit, playable);
                EXPECT_EQ(run.result.bestStreak, playable);
                EXPECT_EQ(run.result.score, fullComboScore(notes));
                EXPECT_EQ(jsonNumber(run.result.json, "accuracy"), 100);
                EXPECT_EQ(lastLine(run.out), run.result.json);
            }
    }
}

TEST(Headless, AutoplayWithAndWithoutStarPowerPressesScoresByTheRules)
{
    // A minute of the generated song: a phrase every eight bars fills the meter to ready.
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("tunelark-longsong-" + std::to_string(getpid()));
    std::string error;
    ASSERT_TRUE(Testing::buildLongSong(VQ_CONTENT_TOOL, VQ_CONTENT_SOURCE, folder, 60000, error)) << error;
    TouchScript presses;
    std::string text;
    for (int32_t t = 0; t < 60000; t += 1000)
        text += std::to_string(t) + " starpower\n";
    ASSERT_TRUE(presses.parse(text, error)) << error;
    HeadlessOptions options;
    options.autoplay = true;
    options.events = true;
    options.chart = folder / "Data/Audio/KQZ/longsong_gems_expert.kqz";
    PlayRun without = play(options, folder);
    options.script = &presses;
    PlayRun with = play(options, folder);
    fs::remove_all(folder);
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(without.result.notesMissed, 0);
    EXPECT_EQ(with.result.notesMissed, 0);
    EXPECT_EQ(without.result.score, scoreOfEvents(without.out));
    EXPECT_EQ(with.result.score, scoreOfEvents(with.out));
    EXPECT_EQ(jsonNumber(without.result.json, "activations"), 0);
    EXPECT_GT(jsonNumber(with.result.json, "activations"), 1);
    EXPECT_GT(with.result.score, without.result.score);
}

// The sample songs' base scores: Night Bus's started at 8,000 for a chart worth 3,040, so a
// perfect run earned no star. A perfect run of every song, the pack's too, earns five.
TEST(Headless, APerfectRunOfEverySampleSongEarnsFiveStars)
{
    for (int32_t song = 0; song < 4; ++song) // the song list's three and the pack's
        for (int32_t instrument = 0; instrument < 2; ++instrument)
            for (int32_t difficulty = 0; difficulty < 4; ++difficulty)
            {
                PlayRun run = autoplayed(song, instrument, difficulty);
                SCOPED_TRACE("song " + std::to_string(song) + " instrument " + std::to_string(instrument) +
                             " difficulty " + std::to_string(difficulty) + ": " + run.err);
                ASSERT_EQ(run.status, 0);
                EXPECT_EQ(run.result.notesMissed, 0);
                EXPECT_EQ(run.result.stars, 5.0f) << run.result.json;
                EXPECT_EQ(jsonNumber(run.result.json, "whole_stars"), 5) << run.result.json;
            }
}

// No sample song let star power be switched on: each had one phrase, and the meter is ready
// at half full. Fret Runner's two phrases fill it to ready, and a press after them switches
// it on under auto-play.
TEST(Headless, AutoplayedFretRunnerSwitchesStarPowerOnWhenPressed)
{
    TouchScript presses;
    std::string text, error;
    for (int32_t t = 0; t < 20000; t += 250)
        text += std::to_string(t) + " starpower\n";
    ASSERT_TRUE(presses.parse(text, error)) << error;
    HeadlessOptions options;
    options.autoplay = true;
    options.launch = {"songIndex=1"};
    PlayRun without = play(options);
    options.script = &presses;
    PlayRun with = play(options);
    ASSERT_EQ(without.status, 0) << without.err;
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(jsonNumber(with.result.json, "phrases"), 2) << with.result.json;
    EXPECT_GE(jsonNumber(with.result.json, "activations"), 1) << with.result.json;
    EXPECT_EQ(jsonNumber(without.result.json, "activations"), 0) << without.result.json;
    EXPECT_EQ(with.result.notesMissed, 0);
    EXPECT_GT(with.result.score, without.result.score);
}

TEST(Headless, AScriptedImperfectRunMatchesItsGoldenOutputEveryTime)
{
    const std::string folder = std::string(VQ_PLAY_GOLDEN);
    TouchScript script;
    std::string error;
    ASSERT_TRUE(script.parse(readText(folder + "/imperfect.script"), error)) << error;
    HeadlessOptions options;
    options.events = true;
    options.script = &script;
    PlayRun first = play(options);
    PlayRun second = play(options);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.out, readText(folder + "/imperfect.expected"));
    EXPECT_GT(first.result.notesMissed, 0);
    // Every note of the song at or after 0 ms is either hit or missed, spoiled ones included.
    EXPECT_EQ(first.result.notesHit + first.result.notesMissed, 25);
    EXPECT_GT(first.result.notesHit, 0);
}

TEST(Headless, AQuitSongReportsTheFiguresItsRunReached)
{
    // Two notes hit in a row, then a quit before the song completes: no song result exists, so
    // the streak and accuracy come from the run itself, never a 0 or an earlier song's.
    TouchScript script;
    std::string error;
    ASSERT_TRUE(script.parse("1240 down 0 40 430\n1320 up 0\n1865 down 0 120 430\n1940 up 0\n2700 quit\n", error))
        << error;
    HeadlessOptions options;
    options.script = &script;
    PlayRun run = play(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.result.quit);
    EXPECT_FALSE(run.result.completed);
    EXPECT_EQ(run.result.notesHit, 2);
    EXPECT_EQ(run.result.bestStreak, 2);
    const int32_t played = run.result.notesHit + run.result.notesMissed;
    EXPECT_EQ(jsonNumber(run.result.json, "accuracy"), played > 0 ? 200 / played : 100);
}

TEST(Headless, AQuickTapWithinOneFrameHitsItsNote)
{
    // The first two notes, each touched and lifted before the next frame: a tap, and a down
    // with its up at the same time, both count as they would on the screen.
    TouchScript script;
    std::string error;
    ASSERT_TRUE(script.parse("1240 tap 0 40 430\n1865 down 0 120 430\n1865 up 0\n2700 quit\n", error)) << error;
    HeadlessOptions options;
    options.script = &script;
    PlayRun run = play(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.result.notesHit, 2);
    EXPECT_EQ(run.result.bestStreak, 2);
}

TEST(Headless, ScriptLinesAfterTheSongsEndAreReportedNotDropped)
{
    TouchScript script;
    std::string error;
    ASSERT_TRUE(script.parse("1240 down 0 40 430\n1320 up 0\n99000 down 0 1 1\n99100 up 0\n", error)) << error;
    HeadlessOptions options;
    options.script = &script;
    PlayRun run = play(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.result.completed);
    EXPECT_NE(run.err.find("2 script lines after the song's end (from 99000 ms) not played"), std::string::npos)
        << run.err;
}

TEST(Headless, AChartOutsideTheSongListPlaysWithoutStars)
{
    HeadlessOptions options;
    options.autoplay = true;
    options.difficulty = 2;
    options.chart = std::string(VQ_SAMPLE_DATA) + "/Data/Audio/KQZ/fretrunner_gems_hard.kqz";
    PlayRun run = play(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.result.completed);
    EXPECT_GT(run.result.score, 0);
    EXPECT_EQ(run.result.stars, 0.0f); // no base score to rate against
    HeadlessOptions listed;
    listed.autoplay = true;
    listed.difficulty = 2;
    listed.launch = {"songIndex=1"};
    EXPECT_EQ(play(listed).result.score, run.result.score);
    // Alone, without a sections file: its end completes it.
    namespace fs = std::filesystem;
    fs::path lonely = fs::temp_directory_path() / ("lonely-" + std::to_string(getpid()) + ".kqz");
    fs::copy_file(options.chart, lonely, fs::copy_options::overwrite_existing);
    options.chart = lonely;
    PlayRun alone = play(options);
    fs::remove(lonely);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(alone.result.completed);
    EXPECT_EQ(alone.result.score, run.result.score);
    EXPECT_LT(alone.result.frames, run.result.frames);
}

TEST(Headless, BadRunsFailWithOneLine)
{
    struct Row
    {
        std::vector<std::string> launch;
        std::string chart;
        int32_t difficulty;
        const char* says;
    } rows[] = {
        {{"songIndex=99"}, "", 3, "outside the song list"},
        {{}, "/no/such/chart_gems_expert.kqz", 3, "no such chart file"},
        {{}, "", 7, "is not 0 to 3"},
    };
    for (const Row& r : rows)
    {
        HeadlessOptions options;
        options.autoplay = true;
        options.launch = r.launch;
        options.chart = r.chart;
        options.difficulty = r.difficulty;
        PlayRun run = play(options);
        EXPECT_EQ(run.status, 1) << r.says;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// The sound does not move the gameplay: the same run with and without a WAV file gives the
// same output; the file holds the whole run at 48 kHz, the track from song time 0 and the
// missed-note sounds of the imperfect run.
TEST(Headless, AWavRenderHoldsTheWholeSongAndLeavesTheRunAsItWas)
{
    TouchScript script;
    std::string error;
    ASSERT_TRUE(script.parse(readText(std::string(VQ_PLAY_GOLDEN) + "/imperfect.script"), error)) << error;
    HeadlessOptions options;
    options.events = true;
    options.script = &script;
    PlayRun silent = play(options);
    const std::filesystem::path wav = std::filesystem::temp_directory_path() / ("tunelark-" + std::to_string(getpid()) + ".wav");
    options.wav = wav;
    PlayRun rendered = play(options);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(rendered.out, silent.out);
    std::vector<float> samples = Vyx::Game::Test::readWavFloats(wav.string());
    std::filesystem::remove(wav);
    // Every game frame's share of audio in whole blocks: the run and its set-up frames (under
    // ten of them), less than one block short.
    const int64_t frames = int64_t(samples.size() / 2);
    const int64_t perFrame = 48000 / HeadlessOptions::kFrameRate;
    EXPECT_GT(frames, rendered.result.frames * perFrame - 1024);
    EXPECT_LE(frames, (rendered.result.frames + 10) * perFrame);
    // Music sounds once the song has started: some loud frames in each second after the intro.
    const int64_t second = 48000;
    int64_t loudSeconds = 0;
    for (int64_t at = frames / 2; at + second < frames; at += second)
    {
        int64_t loud = Vyx::Game::Test::firstLoudFrame(samples, size_t(at), 1e-3f);
        loudSeconds += loud >= 0 && loud < at + second;
    }
    EXPECT_GT(loudSeconds, 0);

}

namespace {

// When gameplay's role sounds are due in a run: the frames (in WAV frames, where the pass that
// made the change starts) of each change of the states that play them.
struct RoleSoundWatch
{
    struct Due
    {
        int64_t at;
        std::string what;
    };
    std::vector<Due> due;
    bool seen = false;
    int32_t intro = 0, wholeStars = 0, multiplier = 1, energy = 0;
    bool wasReady = false, active = false;

    void operator()(int64_t frame)
    {
        auto* mode = dynamic_cast<SongMode*>(ThreeDeeMode::current());
        if (frame < 0 || !mode || !mode->getPlayerState() || !mode->getNoteHighway())
            return;
        const PlayerState& p = *mode->getPlayerState();
        const int32_t nowIntro = mode->getNoteHighway()->getIntroState();
        const int32_t nowStars = int32_t(p.score.stars);
        // The change came in the pass before this frame's: the runner's three set-up passes,
        // then one per frame.
        const int64_t at = (2 + frame) * (48000 / HeadlessOptions::kFrameRate);
        auto add = [&](bool when, const char* what) {
            if (seen && when)
                due.push_back({at, what});
        };
        add(intro < 2 && nowIntro >= 2, "highway intro");
        add(nowStars != wholeStars, nowStars == 5 ? "five stars" : "star rank");
        add(multiplier > 1 && p.score.multiplier == 1 && !p.starPower.active, "lose multiplier");
        add(!wasReady && p.starPower.wasReady && !p.starPower.active, "star power ready");
        add(energy < p.starPower.capacity && p.starPower.energy >= p.starPower.capacity, "star power full");
        add(!active && p.starPower.active, "star power on");
        add(active && !p.starPower.active, "star power off");
        seen = true;
        intro = nowIntro;
        wholeStars = nowStars;
        multiplier = p.score.multiplier;
        energy = p.starPower.energy;
        wasReady = p.starPower.wasReady;
        active = p.starPower.active;
    }
};

// The starts of sound in a signal: loud frames after at least a block and a half of quiet.
std::vector<int64_t> onsets(const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<int64_t> found;
    int64_t quiet = 1 << 30;
    for (size_t i = 0; i * 2 + 1 < left.size() && i * 2 + 1 < right.size(); ++i)
    {
        float d = std::max(std::fabs(left[i * 2] - right[i * 2]), std::fabs(left[i * 2 + 1] - right[i * 2 + 1]));
        if (d > 1e-4f)
        {
            if (quiet >= 768)
                found.push_back(int64_t(i));
            quiet = 0;
        }
        else
            ++quiet;
    }
    return found;
}

} // namespace

namespace {

// A copy of a data folder whose sound file leaves gameplay's role entries unset.
void copyWithoutRoleSounds(const std::filesystem::path& from, const std::filesystem::path& to)
{
    namespace fs = std::filesystem;
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive);
    const fs::path soundFile = to / "Data/Audio/sound_global.kqx";
    std::istringstream in(readText(soundFile.string()));
    std::string kept;
    for (std::string line; std::getline(in, line);)
    {
        bool role = false;
        for (const char* entry : {"_loseMulti", "_starRankGain", "_fiveStarRankGain", "_starPowerActivate",
                                  "_starPowerDeactivate", "_starPowerAcquireFull", "_starPower50", "_highwayIntro",
                                  "_pauseDrumstickClick"})
            role |= line.find(std::string("name=\"") + entry + "\"") != std::string::npos;
        if (!role)
            kept += line + "\n";
    }
    std::ofstream(soundFile, std::ios::binary) << kept;
}

struct RoleRender
{
    RoleSoundWatch watch;
    std::vector<int64_t> heard; // onsets of the difference
    int64_t bareFirstLoud = -1; // the first sound without the role sounds
    std::string bareOut;
};

// One auto-played run rendered with the folder's sound file and without its role entries.
RoleRender renderRoles(const std::filesystem::path& full, const std::filesystem::path& bare, const std::string& chart,
                       const TouchScript* script, const std::filesystem::path& wavFolder)
{
    RoleRender r;
    auto render = [&](const std::filesystem::path& data, RoleSoundWatch* watch, PlayRun& run) {
        HeadlessOptions options;
        options.autoplay = true;
        options.events = true;
        options.script = script;
        if (!chart.empty())
            options.chart = data / chart;
        options.wav = wavFolder / (watch ? "full.wav" : "bare.wav");
        if (watch)
            options.onFrame = std::ref(*watch);
        run = play(options, data);
        EXPECT_EQ(run.status, 0) << run.err;
        return Vyx::Game::Test::readWavFloats(options.wav.string());
    };
    PlayRun fullRun, bareRun;
    std::vector<float> withRoles = render(full, &r.watch, fullRun);
    std::vector<float> without = render(bare, nullptr, bareRun);
    // The sounds change nothing of the play.
    EXPECT_EQ(fullRun.result.json, bareRun.result.json);
    EXPECT_EQ(fullRun.out.size(), bareRun.out.size());
    EXPECT_EQ(withRoles.size(), without.size());
    r.heard = onsets(withRoles, without);
    r.bareFirstLoud = Vyx::Game::Test::firstLoudFrame(without);
    r.bareOut = bareRun.out;
    return r;
}

// Each onset of the difference lies at a change that plays a role sound, and each such
// change is heard (unless an earlier one still rings); the kinds named were all due.
void expectHeardWhereDue(const RoleRender& r, const std::set<std::string>& kinds)
{
    std::set<std::string> due;
    for (const auto& d : r.watch.due)
        due.insert(d.what);
    for (const std::string& k : kinds)
        EXPECT_TRUE(due.count(k)) << k << " never due";
    ASSERT_FALSE(r.heard.empty());
    ASSERT_FALSE(r.watch.due.empty());
    EXPECT_EQ(r.watch.due[0].what, "highway intro");
    auto near = [](int64_t sound, int64_t at) { return sound >= at - 1824 && sound <= at + 2848; };
    EXPECT_TRUE(near(r.heard[0], r.watch.due[0].at)) << r.heard[0] << " " << r.watch.due[0].at;
    for (int64_t h : r.heard)
        EXPECT_TRUE(std::any_of(r.watch.due.begin(), r.watch.due.end(), [&](const auto& d) { return near(h, d.at); }))
            << "a sound at frame " << h << " that nothing played";
    for (size_t i = 0; i < r.watch.due.size(); ++i)
    {
        const RoleSoundWatch::Due& d = r.watch.due[i];
        if (i > 0 && d.at - r.watch.due[i - 1].at < 24000)
            continue; // the one before still rings
        EXPECT_TRUE(std::any_of(r.heard.begin(), r.heard.end(), [&](int64_t h) { return near(h, d.at); }))
            << d.what << " due at frame " << d.at << " not heard";
    }
}

} // namespace

// The rendered run's gameplay sounds: an auto-played run is rendered with the sample sound
// file and with one whose role entries (scoring, star power, the highway intro, the resume
// countdown) are left unset. Their difference is exactly those sounds: the highway intro
// first, before the track, then the star-rank gains of a sample song; a generated song (a
// star-power phrase every eight bars, the star power pressed every second) sounds the
// star-power ones. Without the role sounds the first sound is the track, within one block of
// song time 0.
TEST(Headless, AWavRenderSoundsGameplaysRoleSoundsAtTheirFrames)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tunelark-roles-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);

    copyWithoutRoleSounds(VQ_SAMPLE_DATA, root / "bare");
    RoleRender sample = renderRoles(VQ_SAMPLE_DATA, root / "bare", "", nullptr, root);
    expectHeardWhereDue(sample, {"highway intro", "star rank", "five stars"});
    ASSERT_FALSE(sample.heard.empty());
    // The intro from the first event: its frame's run time less its song time.
    const std::string& out = sample.bareOut;
    const size_t frameAt = out.find("\"frame\":"), at = out.find("\"song_time\":");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(frameAt, std::string::npos);
    const int64_t introMs = std::stoll(out.substr(frameAt + 8)) * 1000 / HeadlessOptions::kFrameRate -
                            std::stoll(out.substr(at + 12));
    ASSERT_GT(introMs, 0);
    const int64_t perFrame = 48000 / HeadlessOptions::kFrameRate;
    const int64_t songStart = (3 + introMs * HeadlessOptions::kFrameRate / 1000) * perFrame;
    EXPECT_GT(sample.bareFirstLoud, songStart - 1024);
    EXPECT_LT(sample.bareFirstLoud, songStart + 1024);
    EXPECT_LT(sample.heard[0], sample.bareFirstLoud); // the intro's sound comes first

    std::string error;
    ASSERT_TRUE(Testing::buildLongSong(VQ_CONTENT_TOOL, VQ_CONTENT_SOURCE, root / "long", 60000, error)) << error;
    copyWithoutRoleSounds(root / "long", root / "longBare");
    TouchScript presses;
    std::string text;
    for (int32_t t = 0; t < 60000; t += 1000)
        text += std::to_string(t) + " starpower\n";
    ASSERT_TRUE(presses.parse(text, error)) << error;
    RoleRender generated = renderRoles(root / "long", root / "longBare", "Data/Audio/KQZ/longsong_gems_expert.kqz",
                                       &presses, root);
    expectHeardWhereDue(generated, {"highway intro", "star power ready", "star power on", "star power off"});
    RecordProperty("roleSounds", int(sample.watch.due.size() + generated.watch.due.size()));
    fs::remove_all(root);
}

// A run that fails leaves its WAV name as it was: no file where there was none, the old
// bytes where there was one, and nothing beside it; a run that succeeds puts its WAV there.
TEST(Headless, AFailedRunLeavesNoWavBehind)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tunelark-wav-" + std::to_string(getpid()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    // A chart that is no chart: the song does not start.
    const fs::path corrupt = fs::temp_directory_path() / ("corrupt-" + std::to_string(getpid()) + "_gems_expert.kqz");
    std::ofstream(corrupt, std::ios::binary) << "not a chart at all";
    struct Row
    {
        const char* what;
        std::vector<std::string> launch;
        fs::path chart;
        bool before; // OUT held a file before the run
        int status;
    } rows[] = {
        {"a song index outside the list", {"songIndex=99"}, {}, false, 1},
        {"a song index outside the list, over a file", {"songIndex=99"}, {}, true, 1},
        {"a chart that does not start", {}, corrupt, false, 1},
        {"a chart that does not start, over a file", {}, corrupt, true, 1},
        {"a song that completes, over a file", {}, {}, true, 0},
    };
    const fs::path wav = folder / "out.wav";
    for (const Row& r : rows)
    {
        fs::remove(wav);
        if (r.before)
            std::ofstream(wav, std::ios::binary) << "before";
        HeadlessOptions options;
        options.launch = r.launch;
        options.chart = r.chart;
        options.autoplay = true;
        options.wav = wav;
        PlayRun run = play(options);
        EXPECT_EQ(run.status, r.status) << r.what << ": " << run.err;
        if (r.status == 0)
        {
            EXPECT_GT(Vyx::Game::Test::readWavFloats(wav.string()).size(), 48000u) << r.what;
        }
        else if (r.before)
        {
            EXPECT_TRUE(readText(wav.string()) == "before") << r.what; // the bytes unchanged
        }
        else
        {
            EXPECT_FALSE(fs::exists(wav)) << r.what;
        }
        size_t files = 0;
        for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(folder))
            ++files;
        EXPECT_EQ(files, r.before || r.status == 0 ? 1u : 0u) << r.what;
    }
    // The chart being played is not a place for its WAV: the run is refused, the chart kept.
    const fs::path chart = folder / "fretrunner_gems_hard.kqz";
    fs::copy_file(std::string(VQ_SAMPLE_DATA) + "/Data/Audio/KQZ/fretrunner_gems_hard.kqz", chart);
    const std::string chartBytes = readText(chart.string());
    HeadlessOptions itself;
    itself.autoplay = true;
    itself.difficulty = 2;
    itself.chart = chart;
    itself.wav = chart;
    PlayRun refused = play(itself);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is the chart being played"), std::string::npos) << refused.err;
    EXPECT_TRUE(readText(chart.string()) == chartBytes);
    fs::remove(corrupt);
    fs::remove_all(folder);
}

// A WAV that cannot be written to its end fails the run, which names the file, and leaves
// nothing behind.
TEST(Headless, AWavThatCannotBeWrittenFailsTheRun)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tunelark-full-" + std::to_string(getpid()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    const fs::path wav = folder / "out.wav";
    // Files of this process stop growing at 256 KiB: a write past it fails (no signal).
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 256 * 1024;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    HeadlessOptions options;
    options.autoplay = true;
    options.wav = wav;
    PlayRun run = play(options);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(wav.string() + ": "), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
}

// A WAV name that is a link is written through: the link stays, its target gets the WAV.
TEST(Headless, AWavThroughALinkLeavesTheLink)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("tunelark-link-" + std::to_string(getpid()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder / "real"));
    const fs::path target = folder / "real" / "song.wav";
    std::ofstream(target, std::ios::binary) << "before";
    fs::create_symlink(target, folder / "link.wav");
    HeadlessOptions options;
    options.autoplay = true;
    options.wav = folder / "link.wav";
    PlayRun run = play(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(folder / "link.wav"));
    EXPECT_GT(Vyx::Game::Test::readWavFloats(target.string()).size(), 48000u);
    fs::remove_all(folder);
}

// A WAV name that is a device is written where it is, never replaced by a file.
TEST(Headless, AWavToADeviceLeavesTheDevice)
{
    namespace fs = std::filesystem;
    // A null device of our own where that may be made (root), else the system's.
    const fs::path folder = fs::temp_directory_path() / ("tunelark-dev-" + std::to_string(getpid()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
    fs::path device = folder / "null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = "/dev/null";
    HeadlessOptions options;
    options.autoplay = true;
    options.wav = device;
    PlayRun run = play(options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_character_file(device)) << device;
    fs::remove_all(folder);
}

// A song from a content pack in the data folder's Documents plays by its song index.
TEST(Headless, APackSongPlaysByItsSongIndex)
{
    HeadlessOptions options;
    options.autoplay = true;
    options.difficulty = 1;
    options.launch = {"songIndex=3"};
    PlayRun run = play(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.result.completed);
    EXPECT_GT(run.result.notesHit, 0);
    EXPECT_EQ(run.result.notesMissed, 0);
    EXPECT_NE(run.result.json.find("\"song\":"), std::string::npos);
    EXPECT_EQ(run.result.json.find("\"song\":\"Open Strings\""), std::string::npos) << run.result.json;
}

// A corrupt or empty --chart file: one line naming the user's file, nothing about the run's
// copies of it on the log either.
TEST(Headless, ACorruptChartFailsWithOneLineNamingTheFile)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("corrupt-" + std::to_string(getpid()));
    fs::create_directories(folder);
    struct Row
    {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty_gems_expert.kqz", ""},
        {"noise_gems_expert.kqz", std::string("KQZ\x01\xff\xfe garbage \x00\x13 not a chart", 30)},
        {"text_gems_expert.kqz", "<kqx><object type=\"NoSuchThing\"/></kqx>"},
    };
    for (const Row& r : rows)
    {
        const fs::path chart = folder / r.name;
        std::ofstream(chart, std::ios::binary) << r.bytes;
        std::vector<std::string> logged;
        GameLogSink previous = setGameLogSink([&logged](const std::string& line) { logged.push_back(line); });
        HeadlessOptions options;
        options.autoplay = true;
        options.chart = chart;
        PlayRun run = play(options);
        setGameLogSink(previous);
        EXPECT_EQ(run.status, 1) << r.name;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tunelark: " + chart.string() + ": ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find("tunelark_chart"), std::string::npos) << run.err;
        for (const std::string& line : logged)
            EXPECT_EQ(line.find("tunelark_chart"), std::string::npos) << line;
    }
    fs::remove_all(folder);
}

TEST(TouchScriptFormat, LinesParseOrFailNamingTheLine)
{
    TouchScript script;
    std::string error;
    ASSERT_TRUE(script.parse("# comment\n\n100 down 0 40 430  # G\n50 starpower\n100 up 0\n-20 pause\n200 move 4 319 479\n", error));
    ASSERT_EQ(script.events.size(), 5u);
    EXPECT_EQ(script.events[0].kind, TouchScriptEvent::kPause);
    EXPECT_EQ(script.events[1].kind, TouchScriptEvent::kStarPower);
    EXPECT_EQ(script.events[2].kind, TouchScriptEvent::kDown); // file order within a time
    EXPECT_EQ(script.events[3].kind, TouchScriptEvent::kUp);
    EXPECT_EQ(script.events[4].line, 7);
    struct Bad
    {
        const char* text;
        const char* says;
    } bad[] = {
        {"abc down 0 1 1", "line 1: 'abc' is no time"},
        {"\n100", "line 2: a time without a command"},
        {"100 tap 0", "tap takes 3 arguments"},
        {"100 strum 0", "unknown command 'strum'"},
        {"100 down 0 1", "down takes 3 arguments"},
        {"100 up 5", "slot '5' is not 0 to 4"},
        {"100 down 0 320 1", "x '320' is not 0 to 319"},
        {"100 down 0 1 -1", "y '-1' is not 0 to 479"},
        {"100 pause now", "pause takes 0 arguments"},
        {"99999999999 quit", "is no time"},
    };
    for (const Bad& b : bad)
    {
        TouchScript kept;
        kept.events.resize(1);
        EXPECT_FALSE(kept.parse(b.text, error)) << b.text;
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
        EXPECT_EQ(kept.events.size(), 1u); // nothing of a refused script is kept
    }
}

TEST(TouchScriptFormat, ABadWordIsQuotedPrintableAndShort)
{
    struct Case
    {
        std::string text, says;
    } cases[] = {
        {"\x1b[31m down", "line 1: '\\x1b[31m' is no time"},
        {"100 \x7f\xff", "unknown command '\\x7f\\xff'"},
        {"100 up " + std::string(5000, '7'), "slot '" + std::string(32, '7') + "...' is not 0 to 4"},
        {std::string(40, '\0') + " up 0", "line 1: '" + std::string(R"(\x00\x00\x00\x00\x00\x00\x00\x00)") + "...' is no time"},
    };
    for (const Case& c : cases)
    {
        TouchScript script;
        std::string error;
        EXPECT_FALSE(script.parse(c.text, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_LT(error.size(), 120u);
        for (char ch : error)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << int(ch);
    }
}
