/*
 * Runs one song from chart loading to the final records. setUp builds the chart and the objects
 * that play it, then starts the game timer; update turns that timer into song time, starts the
 * track after the intro and finishes a resume. Pausing, resuming, quitting and completion arrive
 * as messages in receive, some of them broadcast by this mode itself. Song time is the timer less
 * the intro length, so timer shifts are how rewinds and audio drift are corrected. Without a
 * usable stream the same path runs silently on the clock.
 */
#include "game/core/SongMode.h"

#include <cmath>
#include <cstdio>

#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/core/MenuMode.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/VQMain.h"
#include "game/data/ChartData.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/play/ChartMessages.h"
#include "game/play/GemSpawner.h"
#include "game/play/GemTrack.h"
#include "game/play/GuitarInputResolver.h"
#include "game/play/LoopingSoundPlayer.h"
#include "game/play/NoteEvents.h"
#include "game/play/NoteHighway.h"
#include "game/play/ScoreMessages.h"
#include "game/play/Scoring.h"
#include "game/play/SongChart.h"
#include "game/play/SongResult.h"
#include "game/play/SongSections.h"
#include "game/play/SoundManager.h"
#include "game/play/TouchInput.h"
#include "game/progress/RockRanks.h"

namespace Vyx::Game {

namespace {

// Not owned: whoever calls setLooseSong must keep the song alive while modes can still be created
// from it.
const LooseSong* theLooseSong = nullptr;

std::string text(const Core::kqStringRef& s)
{
    // Building a std::string from a null pointer is undefined, so a null text becomes an empty
    // one.
    const char* c = s.c_str();
    return c ? c : "";
}

const Data::SystemData& systemData() { return *Data::SystemDataManager::get()->getData(); }

void broadcast(int32_t type, int32_t value, intptr_t number = 0)
{
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(type, value, number));
}

// The song list's song at the song-play settings' index (null without one).
const Data::SongDefinition* settingsSong()
{
    ModeSettings* settings = ModeSettingsTable::get(0);
    Data::SongList* songs = settings ? Data::SongList::getInstance() : nullptr;
    return songs ? songs->getSong(settings->getSongIndex()) : nullptr;
}

int32_t settingsInstrument()
{
    ModeSettings* settings = ModeSettingsTable::get(0);
    return settings ? settings->getInstrument(2) : 0;
}

// The end of the chart's last note, sustain included.
int32_t chartEndMs(const SongChart& chart)
{
    // The last note in the list need not end last. A note at 10000 held for 3000 ends at 13000,
    // after an unheld note at 12000, so the answer is 13000. An empty chart gives 0.
    int32_t end = 0;
    for (int32_t i = 0; i < chart.getNoteCount(); ++i)
        if (const Data::Beat* n = chart.getNote(i))
            end = std::max(end, n->mTimestamp + int32_t(n->mHoldLength));
    return end;
}

// A loose chart has no song length of its own: its last note's end and a second more, so
// that sustains finish and the end passes after the last judgement.
constexpr int32_t kLooseSongTailMs = 1000;

} // namespace

SongMode::SongMode(const ModeLoadRequest& request, const Data::SongDefinition* song, int32_t instrument)
    : ThreeDeeMode(0, request, song), _instrument(instrument)
{
    songFlag = true;
    // The level name is copied here, so changing the loose song later does not rename a mode that
    // already exists.
    if (theLooseSong)
    {
        _looseLevel = theLooseSong->levelName;
        _pack = theLooseSong->pack;
    }
    // Seconds to milliseconds: 240 becomes 240000. Without a listed song the length is worked out
    // in setUp from the chart.
    if (_song)
        _songLengthMs = _song->_songLengthInSeconds * 1000;
    // Null when the service is another kind of sound manager. One that has not started is treated
    // the same way, so a single null test tells the rest of the code that there is no song sound.
    _gameSound = dynamic_cast<GameSoundManager*>(gameServices().sound);
    if (_gameSound && !_gameSound->isStarted())
        _gameSound = nullptr;
    gameServices().sound->switchSoundSet(SoundManager::kGameSounds);
    for (int32_t type : kSubscribed)
        ObjectMessenger::getInstance().subscribe(this, type);
}

SongMode::~SongMode()
{
    GameServices& services = gameServices();
    services.render->resetAfterLoad();
    if (!gameFlags().shuttingDown)
        services.lightShow->loadFrontEndLooks();
    services.sound->stopAllSounds();
    services.sound->stopChannel(0);
    if (_whammy)
    {
        // The resolver's shared pointer is cleared before the loop is deleted, so that it never
        // names a dead object.
        GuitarInputResolver::setWhammySound(nullptr);
        delete _whammy;
    }
    // The messenger was given a plain pointer to this mode, so the subscriptions must end before
    // the object does.
    for (int32_t type : {21, 1, 20, 0, 11})
        ObjectMessenger::getInstance().unsubscribe(this, type);
}

void SongMode::installModes()
{
    ModeManager::setModeFactory([](const ModeLoadRequest& request) -> GameMode* {
        // The settings are read when the mode is requested, not when the factory is installed.
        // While a loose song is set no listed song is passed, so _song is null and the score
        // records are skipped.
        if (request.modeType == 0)
            return gameCreate<SongMode>(ModeManager::modePool(), request, theLooseSong ? nullptr : settingsSong(),
                                        settingsInstrument());
        if (request.modeType == 1)
            return gameCreate<MenuMode>(ModeManager::modePool(), request, settingsSong());
        return nullptr;
    });
}

void SongMode::setLooseSong(const LooseSong* song) { theLooseSong = song; }

std::string SongMode::levelName() const
{
    // A loose song's name comes before the listed song's; an empty result makes setUp refuse.
    if (!_looseLevel.empty())
        return _looseLevel;
    const char* level = _song ? _song->_levelFileNoExtension.c_str() : nullptr;
    return level ? level : "";
}

int32_t SongMode::baseScore() const { return _song ? _song->getBaseScore(_instrument, _difficulty) : 0; }

bool SongMode::setUp()
{
    GameTicks start = gameClockNow();
    std::string level = levelName();
    // Refused before the base set-up has run, so there is nothing to undo.
    if (level.empty())
    {
        VQ_ERROR("SongMode", "song set-up refused: the song names no chart files");
        return false;
    }
    if (!ThreeDeeMode::setUp())
        return false;
    GameServices& services = gameServices();
    if (services.songAudio)
        services.songAudio->stop();
    // The length test matters because substr(2) throws on a name shorter than two characters. A
    // level "abcd" asks for the looks "cd".
    services.lightShow->loadSongLooks(level.size() > 2 ? level.substr(2) : std::string());
    // The song's length is known once its chart is (a loose chart has none of its own): the
    // sections tracker is made with it right after the chart.
    if (!createChart())
        return false;
    // Needs the spawner's chart, so createChart must have succeeded. If the last note ends at
    // 95400, the length becomes 96400.
    if (_songLengthMs <= 0)
        _songLengthMs = chartEndMs(*_gemSpawner->getChart()) + kLooseSongTailMs;
    // The tracker gets the address of the shown score, not its value, so the player state must
    // outlive it.
    _sections = gameCreate<SongSections>(pool(), level + "_sections.kqz", &_playerState->score.shownScore, _pack,
                                         _songLengthMs, pool());
    addMember(_sections, kOwned, pool());
    addServiceMember(services.cameras->createCameraDirector(level));
    addServiceMember(services.lightShow->createLightShow(level));
    addServiceMember(services.hud->createSustainSparks());
    addServiceMember(services.hud->createTouchTracer());
    addMember(gameCreate<GemTrack>(pool(), level.c_str(), _instrument, pool(), _pack), kOwned, pool());
    // An existing touch input is used as it is; the mode makes and owns one only when there is
    // none.
    if (!TouchInput::getInstance())
    {
        _touchInput = gameCreate<TouchInput>(pool());
        addMember(_touchInput, kOwned, pool());
    }
    // Built over the note list of the spawner's chart, so it depends on that chart staying alive.
    _inputResolver = gameCreate<GuitarInputResolver>(pool(), NoteSpan::of(_gemSpawner->getChart()->getNoteList()),
                                                     _difficulty);
    addMember(_inputResolver, kOwned, pool());
    addMember(gameCreate<StarPowerEffect>(pool()), kOwned, pool());
    services.render->setFullScreen(false);
    services.render->setProgressiveDrawing(true);
    // Slide devices only (fixed function, or the tuning's force switch): on ES 2 the live
    // scene is drawn (decision 1240; the condition was inverted).
    if (services.render->hasFixedFunction() || systemData()._forceSlideShowEnable)
        services.render->setSlideShowMode(true);
    // Tells the spawner whether to wait for audio, so it has to come after createChart.
    startVenueAudio();
    _noteHighway = gameCreate<NoteHighway>(pool());
    addMember(_noteHighway, kOwned, pool());
    services.ranks->clearNewRanks();
    services.challenges->startTracker(this, level);
    // Started after the objects are built, so that the time spent loading does not eat into the
    // intro.
    _gameTimer->start();
    if (VQMain::isSmoke())
        printf("SMOKE initialSetup=%d\n", int(wrappedTickDifference(start, gameClockNow()) * 1000.0f));
    // Reached only when nothing refused, so a failed set-up is not counted as a play.
    songStarted();
    return true;
}

bool SongMode::createChart()
{
    std::string level = levelName();
    SongChart* chart = gameCreate<SongChart>(pool(), level.c_str(), _instrument, _difficulty, pool(), _pack);
    if (!chart)
        return false;
    if (chart->getNoteCount() == 0)
    {
        VQ_ERROR("SongMode", "song set-up refused: no playable notes for '%s' (instrument %d, difficulty %d): %s",
                 level.c_str(), int(_instrument), int(_difficulty), chart->getProblems().c_str());
        // No spawner has taken the chart yet, so it has to be destroyed here.
        gameDestroy(chart, pool());
        return false;
    }
    // The chart is handed to the spawner and from then on reached through getChart. If the spawner
    // cannot be made, the chart is still this method's to destroy.
    _gemSpawner = gameCreate<GemSpawner>(pool(), chart, _difficulty, pool());
    if (!_gemSpawner)
    {
        gameDestroy(chart, pool());
        return false;
    }
    addMember(_gemSpawner, kOwned, pool());
    return true;
}

void SongMode::startVenueAudio()
{
    SoundManager& sound = *gameServices().sound;
    sound.playVenueSound(SoundManager::VenueSound::Intro);
    // Channel 0 carries the song track, so it is emptied before the new stream is opened on it.
    sound.stopChannel(0);
    // A song without a usable track (a loose chart, the null sound) plays silently on its
    // clock and the spawner waits for nothing.
    _hasStream = _gameSound && _gameSound->openSongStream(0, _song, false) == 0;
    // Opening answers 0 on success, so the spawner waits exactly when a stream was opened.
    _gemSpawner->waitForAudio(_hasStream);
    sound.setChannelVolume(0, 1.0f);
    if (_gameSound)
    {
        // The crowd and the instrument track's muffling on misses; the whammy loop is driven
        // by the held-note tracker.
        addServiceMember(new CrowdAndTrackEffect(_instrument, _gameSound));
        // Kept out of the member list: the destructor deletes it after detaching it from the
        // resolver.
        _whammy = new WhammyLoop(_gameSound);
        GuitarInputResolver::setWhammySound(_whammy);
    }
}

// Called only while _hasStream is set, which implies that _gameSound is not null. songTimeMs is
// how far the timer has already run past the intro.
void SongMode::startSongAudio(int32_t songTimeMs)
{
    // Timer 0 moves back once, so that song time 0 lies where the track is first heard.
    if (!_clockShifted)
    {
        _gameTimer->shift(-_gameSound->songStartShiftMs(songTimeMs));
        _clockShifted = true;
    }
    // The wait is bounded: a track that never becomes ready leaves the song on its clock.
    if (_gameSound->isStreamReady(0) || _gameSound->waitForStreamReady())
        _gameSound->playStream(0);
    else
        _hasStream = false;
}

void SongMode::reopenStream()
{
    // A stream that is still ready survived the interruption and is left alone.
    if (!_gameSound || _gameSound->isStreamReady(0))
        return;
    if (_gameSound->openSongStream(0, _song, false) != 0)
        return;
    _gameSound->setStreamVolume(0, 1.0f);
    // Opened paused: the end of the resume countdown starts it (the audio start, when the
    // song has not reached it yet).
    audioRestart = audioStarted;
    if (!_gameSound->waitForStreamReady())
        _hasStream = false;
}

void SongMode::addServiceMember(Object* object)
{
    // Made with new by the service: owned, destroyed without a pool.
    addMember(object, kOwned, nullptr);
}

// Counts the play at the start, so songs that are later quit are included.
void SongMode::songStarted()
{
    gameServices().sound->playVenueSound(SoundManager::VenueSound::Crowd);
    if (_song)
        if (Data::PersistentData* data = _song->getPersistentData(_instrument, _difficulty))
            ++data->_timesPlayed;
    gameServices().progress->noteFirstSongPlay();
}

void SongMode::update()
{
    const Data::SystemData& tuning = systemData();
    if (!paused && isRunning())
    {
        // The timeout sends the same pause message a player's pause would; receive clears the idle
        // time when it handles it.
        if (idleMs >= tuning._inactivityTimeoutMs)
            broadcast(0, 3);
        // Seconds to milliseconds: a frame of 0.016 adds 16. Only running, unpaused frames count.
        if (Data::GameTime* clocks = Data::GameTime::getInstance())
            idleMs += clocks->getAppDelta() * 1000.0f;
        if (gameFlags().applicationInactive)
            broadcast(0, 6);
    }
    if (resuming)
    {
        // Time relative to the moment of the pause, negative while the rewound stretch is
        // replayed. Paused at 50000 and taken back to 47000, it starts at -3000 and the countdown
        // lasts until it reaches 0.
        int32_t d = timerMs(_gameTimer) - pauseTimeMs;
        if (d < 0)
            _gemSpawner->updateResumeCountdown();
        else
        {
            // A track reopened after an interruption starts again once it is ready, and the
            // clock moves to meet the audio; without a stream there is neither.
            if (audioStarted && !audioStopped && _hasStream)
            {
                if (audioRestart && _gameSound->isStreamReady(0))
                {
                    _gameSound->playStream(0);
                    _gemSpawner->resetAudioWait();
                    audioRestart = false;
                }
                // Replaces the overshoot past the pause point with the measured drift. With d at
                // 12 and a drift of 30 the shift is 18, leaving the timer 30 past the pause point.
                _gameTimer->shift(_gameSound->getDrift() - d);
            }
            gameplayActive = true;
            // The second stage of resuming: the clocks have been running since receive called
            // resumeClocks, but the mode stays paused until the countdown is over.
            resume();
            resuming = false;
        }
    }
    if (!audioStarted && !paused)
    {
        // How late this frame is after the intro's end. With an intro of 4000 and the timer at
        // 4016 it is 16, which startSongAudio uses to place the track.
        int32_t b = timerMs(_gameTimer) - tuning._totalIntroTimeMs;
        if (b >= 0)
        {
            if (_hasStream)
                startSongAudio(b);
            // A song without a stream starts at once: there is no stream to become ready.
            audioStarted = true;
            _gemSpawner->resetAudioWait();
            audioRestart = false;
        }
    }
    // The timer is read again because the steps above may have shifted it. The result is negative
    // during the intro.
    int32_t t = timerMs(_gameTimer) - tuning._totalIntroTimeMs;
    if (_gameSound)
        _gameSound->setGameSongTime(t);
    StarPowerMeter* meter = StarPowerMeter::getInstance();
    // For a song of 200000 this holds once t passes 194500. The meter's own flag keeps it from
    // being set again every frame.
    if (_songLengthMs - 5500 < t && meter && !meter->isEndOfSongReached())
        meter->setEndOfSongReached(true);
    // In the same song this comes after 199750, so the mode finishes slightly before the nominal
    // length.
    if (_songLengthMs - 250 < t)
        finished = true;
    // Runs last, so the base class works with the timer and flags already settled for this frame.
    ThreeDeeMode::update();
}

// Type 0 carries the control requests: 3 and 6 pause, 4 and 7 resume, 5 quits. 6 and 7 are the
// start and end of an interruption, which also open the stream again and post notifications.
void SongMode::receive(const ObjectMessage& message)
{
    switch (message.mType)
    {
    case 0:
        if (message.mValue == 3 || message.mValue == 6)
        {
            idleMs = 0.0f;
            interrupted = message.mValue == 6;
            if (interrupted)
                postGameNotification("interruptionStarted");
            // A running song can be paused by either value. During a resume countdown the mode is
            // still paused, and only an interruption may break in.
            if ((!paused && isRunning()) || (resuming && message.mValue == 6))
            {
                pause();
                postGameNotification("gamepaused");
            }
            else if (!isRunning())
                broadcast(0, 4);
        }
        else if ((message.mValue == 4 || message.mValue == 7) && !gameFlags().applicationInactive)
        {
            if (message.mValue == 7)
            {
                // A track lost to the interruption is opened again (bounded wait).
                if (_hasStream && !audioStopped)
                    reopenStream();
                // The sound manager gets the current song time at once, without waiting for the
                // next update.
                if (_gameSound)
                    _gameSound->setGameSongTime(timerMs(_gameTimer) - systemData()._totalIntroTimeMs);
                postGameNotification("interruptionEnded");
                // The end of an interruption only clears the mark and leaves the song paused; a
                // later resume message starts the countdown.
                if (interrupted)
                {
                    interrupted = false;
                    return;
                }
            }
            if (paused)
            {
                // Must come before resuming is set: resumeClocks notes the countdown's starting
                // time only while that flag is still off.
                resumeClocks();
                resuming = true;
            }
        }
        else if (message.mValue == 5)
            quitSong();
        break;
    case MessageType::kNoteEvent:
        // These events show that somebody is playing, so they restart the inactivity time. Other
        // note events leave it running.
        if (message.mValue == NOTE_Hit || message.mValue == NOTE_HitHammerOn ||
            message.mValue == NOTE_SustainProgress || message.mValue == NOTE_StreakBreak)
            idleMs = 0.0f;
        break;
    case ChartMessages::kCompleteSongType:
        // Completion adds to the saved counts and experience, so a repeated message must not run
        // it again.
        if (!completed)
            completeSong();
        break;
    // Broadcast by completeSong, so the ending is reached through the messenger and not by a
    // direct call.
    case 21:
        songOver();
        break;
    default:
        break;
    }
}

void SongMode::pause()
{
    gameplayActive = false;
    // A track that has ended, or that the kit has lost, is not restarted by the resume.
    if (audioStarted && !audioStopped && _hasStream && !_gameSound->isStreamPlaying(0))
    {
        gameServices().sound->stopAllSounds();
        // Once set, a later resume neither restarts the track nor corrects the timer by its drift.
        audioStopped = true;
    }
    if (_inputResolver)
        _inputResolver->reset();
    ThreeDeeMode::pause();
    int32_t r = _gemSpawner ? _gemSpawner->rewindForResume() : 0;
    int32_t s = timerMs(_gameTimer);
    // A second pause during the countdown returns the timer to where the countdown began and keeps
    // the first pause point. Paused at 50000, rewound to 47000 and paused again at 48200, it
    // shifts by -1200 back to 47000, so repeated pauses do not rewind further.
    if (resuming)
        _gameTimer->shift(resumeTimeMs - s);
    else
    {
        // The pause point is stored before the rewind shift; update measures the countdown against
        // it.
        pauseTimeMs = s;
        rewindMs = r;
        _gameTimer->shift(rewindMs);
    }
    resuming = false;
}

void SongMode::resumeClocks()
{
    // Noted before the base class starts the clocks, so it is the time at which the countdown
    // begins.
    if (!resuming)
        resumeTimeMs = timerMs(_gameTimer);
    ThreeDeeMode::resumeClocks();
}

void SongMode::completeSong()
{
    MemorySystem::logMilestone("Song Completed");
    broadcast(ScoreMessage::kType, ScoreMessage::kSongDone);
    // Updates the records first, so that the experience, saves and uploads requested below follow
    // from the new values.
    statistics();
    SongResult& result = SongResult::get();
    const Data::SystemData& tuning = systemData();
    // Experience is given only for difficulties 0 to 3; any other value skips it.
    if (_difficulty >= 0 && _difficulty < 4)
    {
        // statistics has already counted this completion, so a first completion gives 1. It stays
        // 0 when the song has no saved data.
        int32_t n = 0;
        if (_song)
            if (Data::PersistentData* data = _song->getPersistentData(_instrument, _difficulty))
                n = data->_timesCompleted;
        result.experienceEarned = Progress::songExperience(tuning, result.notesHit, _difficulty, n);
        gameServices().ranks->addExperience(_instrument, result.experienceEarned);
    }
    // The fraction is dropped, so 4.8 is announced as 4. The raised rank of 6 exists only in the
    // saved records.
    int32_t stars = int32_t(_playerState->score.stars);
    broadcast(SongResultMessage::kType, SongResultMessage::kCompleted, stars);
    GameServices& services = gameServices();
    // Requested after the records and experience have changed, so that the save can include them.
    services.saves->requestSongCompletedSave();
    services.online->requestUpload(OnlineLayer::kUploadSongStatistics);
    services.online->requestUpload(OnlineLayer::kUploadProgress);
    broadcast(21, 0);
    completed = true;
    MemorySystem::logMilestone("Post 'Song Success' Message");
}

void SongMode::statistics()
{
    SongResult& result = SongResult::get();
    int32_t score = _playerState->score.shownScore;
    // The last song is noted even when there is no saved data for this instrument and difficulty.
    if (_song)
        gameServices().progress->recordLastSong(score, text(_song->_songString), text(_song->_artistString));
    Data::PersistentData* data = _song ? _song->getPersistentData(_instrument, _difficulty) : nullptr;
    if (!data)
        return;
    ++data->_timesCompleted;
    // A running sum, not an average: 3 units and 7 tenths add 3.7. It grows together with the
    // completion count above.
    data->_totalAverageMultiplierValue +=
        float(result.averageMultiplierUnits) + float(result.averageMultiplierTenths) / 10.0f;
    int32_t stars = int32_t(_playerState->score.stars);
    // Five stars with 100 accuracy are stored as rank 6.
    if (result.accuracy == 100 && stars == 5)
        stars = 6;
    // Strictly greater, so equalling the old score is not a record. Streak and accuracy follow the
    // same rule.
    result.scoreRecord = score > data->_score;
    if (result.scoreRecord)
        data->_score = score;
    if (stars > data->_starRank)
        data->_starRank = int8_t(stars);
    result.streakRecord = result.bestStreak > data->_noteStreak;
    // The saved streak is 16 bits wide, so a streak of 40000 is stored as 32767 and does not wrap
    // to a negative number.
    if (result.streakRecord)
        data->_noteStreak = int16_t(std::min(result.bestStreak, 32767));
    result.accuracyRecord = result.accuracy > data->_accuracy;
    if (result.accuracyRecord)
        data->_accuracy = int8_t(result.accuracy);
    // Looked up by instrument alone, so the difficulty and stars of the winning score are stored
    // beside it.
    if (Data::HighScoreData* high = _song->getHighScore(_instrument); high && score > high->_highScore)
    {
        high->_highScore = score;
        high->_starRank = stars;
        high->_difficulty = Data::Difficulty(_difficulty);
        const Data::SongList* songs = Data::SongList::getInstance();
        // The upload names the song by its place in the song list; without a list or a match the
        // score is kept but not queued.
        int32_t index = songs ? songs->findSongIndex(_song->_songString.c_str()) : -1;
        if (index >= 0)
            gameServices().online->queueHighScoreUpload(_instrument, index);
    }
}

void SongMode::songOver()
{
    GameServices& services = gameServices();
    // The song's stream only: the venue's sounds go on under the ending.
    services.sound->stopChannel(0);
    postGameNotification("songOver");
    services.sound->playVenueSound(SoundManager::VenueSound::Ending);
    services.hud->setHudDisplay(false);
    // Clearing the pointer after the removal lets this method run a second time without removing
    // the highway twice.
    if (_noteHighway)
    {
        remove(_noteHighway);
        _noteHighway = nullptr;
    }
    // Undoes the setFullScreen(false) made in setUp.
    services.render->setFullScreen(true);
}

// Only counts the quit and asks for a save; it does not itself stop the song or leave the mode.
void SongMode::quitSong()
{
    if (_song)
        if (Data::PersistentData* data = _song->getPersistentData(_instrument, _difficulty))
            ++data->_timesQuit;
    gameServices().saves->requestQuitSave();
}

void SongMode::setDebugScore()
{
    // Integer arithmetic from left to right gives about three times the base score, rounded down
    // to a multiple of 5. A base of 1001 gives 3003, then 600, then 3000.
    _playerState->score.shownScore = _song ? _song->getBaseScore(0, _difficulty) * 3 / 5 * 5 : 0;
}

} // namespace Vyx::Game
