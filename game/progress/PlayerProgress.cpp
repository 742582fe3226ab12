/*
 * Turns the messenger's song, menu and mode events into lifetime statistics and feeds the
 * challenge tracker from the same events. Messages enter through receive, which updates the record
 * and passes note and star power events on to two helpers; those raise the record's counts and
 * then tell the tracker, which can ask for the totals through the stat overrides. Counters that
 * the interface also touches go through bounds-checked atomic helpers, while the remaining fields
 * are plain and belong to the thread that delivers the messages. Dates and durations come from two
 * replaceable clocks. The challenge file has its own cycle of load, unload and reload, and the
 * service at the end owns the single progress object.
 */
#include "game/progress/PlayerProgress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/play/SongResult.h"

namespace Vyx::Game::Progress {

using namespace Data;

namespace {
// Each type here has a case in receive, and the constructor and destructor walk the same list, so
// a new type needs an entry and a case. Types 16 and 18, which announce sends, are absent, so the
// object does not hear its own notices.
constexpr int32_t kSubscribed[] = {0, 11, 17, 14, 15, 19, 13};

// Counts the set bits among the low four of mGems: 0b0101 gives 2, which noteEvent treats as a
// chord.
int32_t fretCount(const Beat& b)
{
    int32_t n = 0;
    for (int32_t bit = 0; bit < 4; ++bit)
        n += (b.mGems >> bit) & 1;
    return n;
}
} // namespace

// The tracker receives this object while it is still being built: _clocks and the members declared
// after it do not exist yet at that point.
PlayerProgress::PlayerProgress(Clocks clocks, bool subscribe) : _tracker(this), _clocks(std::move(clocks))
{
    if (!_clocks.nowMs)
    {
        // The steady clock does not jump when the device's date is changed, so the differences
        // taken for song and menu times cannot go negative.
        auto start = std::chrono::steady_clock::now();
        // From 1 so that "play started at" is never the 0 that means none.
        _clocks.nowMs = [start] {
            return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()) + 1;
        };
    }
    if (!_clocks.secondsSince1970)
        _clocks.secondsSince1970 = [] { return int64_t(std::time(nullptr)); };
    // Only larger values replace this one later, so it starts at the lowest multiplier instead of
    // the record's zero.
    _r.highestMultiplier = 1;
    for (int32_t i = 29; i <= 39; ++i)
        _r.general[i] = -1;
    // For the version fields -1 means "not recorded yet", which updateAppVersions tests; 0 could
    // not serve, being a possible version number.
    for (int32_t i = GC_FirstVersionMajor; i <= GC_CurrentVersionMinor; ++i)
        _r.general[i] = -1;
    if (subscribe)
    {
        for (int32_t type : kSubscribed)
            ObjectMessenger::getInstance().subscribe(this, type);
        // Remembered so that the destructor unsubscribes only what was really subscribed.
        _subscribed = true;
    }
}

PlayerProgress::~PlayerProgress()
{
    if (_subscribed)
        for (int32_t type : kSubscribed)
            ObjectMessenger::getInstance().unsubscribe(this, type);
}

uint64_t PlayerProgress::now() const { return _clocks.nowMs(); }

namespace {
// The record is plain data: the fields both threads reach go through atomic_ref.
template <class T> T loadShared(const T& field)
{
    // atomic_ref needs a non-const object, hence the cast; nothing is written. Relaxed order makes
    // each single access whole but orders nothing between fields, so a reader on the other thread
    // may see one counter updated and its neighbour not yet.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <class T> void storeShared(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
void addShared(int32_t& field, int32_t by) { std::atomic_ref<int32_t>(field).fetch_add(by, std::memory_order_relaxed); }
// With isGeneral, the one bounds check of the counter accessors: an index out of range reads as 0
// and is ignored on a write, so it never reaches memory beside the array.
bool isSocial(SocialCounter index) { return index >= 0 && index < SC_COUNT; }
bool isGeneral(int32_t index) { return index >= 0 && index < ProgressRecord::kGeneralCount; }
// Maps a flag to its field so that reading and writing share one table. An unknown value gives
// null, which readFlag answers with false and setFlag ignores.
bool ProgressRecord::*flagMember(ScreenFlag flag)
{
    switch (flag)
    {
    case SF_ViewedTutorialFromPrompt: return &ProgressRecord::viewedTutorialFromPrompt;
    case SF_PushNotificationsEnabled: return &ProgressRecord::pushNotificationsEnabled;
    case SF_LaunchUrlSongPending: return &ProgressRecord::launchUrlSongPending;
    case SF_SocialAccountValid: return &ProgressRecord::facebookAccountValid;
    case SF_FocusModeNoticeSeen: return &ProgressRecord::focusModeNoticeSeen;
    }
    return nullptr;
}
} // namespace

int32_t PlayerProgress::readCounter(int32_t index) const { return isGeneral(index) ? loadShared(_r.general[index]) : 0; }

void PlayerProgress::bumpCounter(int32_t index, int32_t by)
{
    if (isGeneral(index))
        addShared(_r.general[index], by);
}

void PlayerProgress::setCounter(int32_t index, int32_t value)
{
    if (isGeneral(index))
        storeShared(_r.general[index], value);
}

int32_t PlayerProgress::readSocial(SocialCounter index) const
{
    return isSocial(index) ? loadShared(_r.social[index]) : 0;
}

void PlayerProgress::bumpSocial(SocialCounter index, int32_t by)
{
    if (isSocial(index))
        addShared(_r.social[index], by);
}

void PlayerProgress::setSocial(SocialCounter index, int32_t value)
{
    if (isSocial(index))
        storeShared(_r.social[index], value);
}

int32_t PlayerProgress::readBragCount() const { return loadShared(_r.bragCount); }
void PlayerProgress::bumpBragCount(int32_t by) { addShared(_r.bragCount, by); }

bool PlayerProgress::readFlag(ScreenFlag flag) const
{
    bool ProgressRecord::*m = flagMember(flag);
    return m && loadShared(_r.*m);
}

void PlayerProgress::setFlag(ScreenFlag flag, bool on)
{
    if (bool ProgressRecord::*m = flagMember(flag))
        storeShared(_r.*m, on);
}

int32_t PlayerProgress::readPendingChallengeStartSource() const { return loadShared(_r.pendingChallengeStartSource); }

void PlayerProgress::setPendingChallengeStartSource(int32_t source)
{
    storeShared(_r.pendingChallengeStartSource, source);
}

// Adds the running stretch to the total and clears the start, so a second stop adds nothing.
// Started at 1000 and stopped at 61000, it adds 60000 ms. Only the total is atomic, because
// getTotalGamePlayTime may be asked from another thread.
void PlayerProgress::stopPlayClock()
{
    if (_r.playStartedAt != 0)
    {
        std::atomic_ref<uint64_t>(_r.gamePlayTime).fetch_add(now() - _r.playStartedAt, std::memory_order_relaxed);
        _r.playStartedAt = 0;
    }
}

void PlayerProgress::receive(const ObjectMessage& m)
{
    switch (m.mType)
    {
    case 0:
        if (m.mValue == 1)
        {
            // A request for mode type 0 starts the play clock and one for type 1 stops it; other
            // types leave it as it is.
            const auto* request = m.data<ModeLoadRequest>();
            if (request && request->modeType == 1)
                stopPlayClock();
            else if (request && request->modeType == 0)
                _r.playStartedAt = now();
        }
        else if (m.mValue == 2)
        {
            // The clock is stopped before the save so that the saved time includes the song still
            // running.
            stopPlayClock();
            if (saveUserSpentTime)
                saveUserSpentTime();
        }
        else if (m.mValue == 10 || m.mValue == 11)
        {
            // The number indexes menuTimes directly, so one outside 0 to 40 is dropped first.
            int32_t menu = m.number();
            if (menu < 0 || menu >= ProgressRecord::kMenuCount)
                break;
            ProgressRecord::MenuTime& t = _r.menuTimes[menu];
            if (m.mValue == 10)
                t.enteredAt = now();
            else if (t.enteredAt != 0) // a leave without its enter adds nothing
            {
                // Entered at 1000 and left at 4500 adds 3500. Clearing enteredAt keeps a repeated
                // leave from adding the same stretch again.
                t.total += now() - t.enteredAt;
                t.enteredAt = 0;
            }
        }
        break;
    case 11:
        noteEvent(m.mValue, m.data<Beat>());
        break;
    case 13:
        gameplayEvent(m.mValue, m);
        break;
    case 14:
        _tracker.setRockMeterZone(m.number());
        break;
    case 15:
        if (m.mValue == 0)
        {
            // The record keeps only the best streak, but the tracker gets every value, including
            // the drop when a streak breaks. The multiplier below works the same way.
            _r.longestStreak = std::max(_r.longestStreak, m.number());
            _tracker.setNoteStreak(m.number());
        }
        else if (m.mValue == 1)
        {
            _r.highestMultiplier = std::max(_r.highestMultiplier, m.number());
            _tracker.setMultiplier(m.number());
        }
        else if (m.mValue == 3 && m.mpData)
        {
            // The payload is two 32-bit integers, copied out so that its alignment does not
            // matter. Only the second, the points to add, is used.
            int32_t pair[2];
            std::memcpy(pair, m.mpData, sizeof pair);
            _r.pointsTotal += pair[1];
            _tracker.addPoints(pair[1]);
        }
        break;
    case 17:
        if (m.mValue == 1)
        {
            // The clamp and instrument(), which yields 0 or 1, keep both indexes inside the 2 by 4
            // table whatever setPlay was given. The count stops at the type's maximum instead of
            // wrapping.
            int32_t d = std::clamp(_play.difficulty, 0, 3);
            if (int32_t& count = _r.songsCompleted[instrument()][d]; count < std::numeric_limits<int32_t>::max())
                ++count;
        }
        {
            // The tracker hears of every type 17 message, not just value 1. With value 1 the
            // message's own number is passed on; otherwise the stars come from the stored result.
            const SongResult& result = SongResult::get();
            _tracker.songResult(m.mValue, result.accuracy, m.mValue == 1 ? m.number() : result.wholeStars);
        }
        break;
    case 19:
        // A song can end in the middle of a phrase or of star power, so this state is cleared
        // before the next one can inherit it.
        _r.phraseIntact = false, _r.inStarPower = false, _r.notesHitInStarPower = 0;
        if (m.mValue == 1)
            ++_r.songsStartedFromChallengeViewer;
        else if (m.mValue == 0)
            ++_r.songsStartedFromQuickPlay;
        // Taken in one access: the screens may set it again meanwhile.
        switch (std::atomic_ref<int32_t>(_r.pendingChallengeStartSource).exchange(0, std::memory_order_relaxed))
        {
        // The exchange left 0 behind, so a source counts for one song only, and a song started
        // without one adds to neither counter.
        case 2: bumpCounter(GC_ChallengesFromViewer); break;
        case 1: bumpCounter(GC_ChallengesFromSuggestions); break;
        default: break;
        }
        break;
    default:
        break;
    }
}

void PlayerProgress::noteEvent(int32_t subtype, const Beat* note)
{
    // Tested before the null check because breaking the phrase needs no note.
    if (subtype == 11)
    {
        _r.phraseIntact = false;
        return;
    }
    if (!note)
        return;
    // These sort a note into exactly one kind: strum first, then accent, otherwise tap. Tap chords
    // are also counted as taps, and slides and holds are counted on top of the kind.
    const bool strum = note->isStrum(), accent = note->isMuted(), chord = fretCount(*note) >= 2;
    const bool slide = (note->mFlags & (1u << 6)) != 0, hold = note->mHoldLength != 0;
    if (subtype == 0)
    {
        ++_r.notesSeen;
        if (strum)
            ++_r.strumGemsSeen;
        else if (accent)
            ++_r.accentNotesSeen;
        else
            ++_r.tapGemsSeen, _r.tapChordsSeen += chord;
        _r.slideNotesSeen += slide;
        _r.holdNotesSeen += hold;
        // Bit 0 opens a phrase and bit 1 closes it. While the phrase is intact, further notes with
        // bit 0 do not count it again. Notes with flags 1, 0 and 2, all hit, give one phrase seen
        // and one hit; a subtype 11 event in between clears phraseIntact, and the closing note
        // then adds nothing.
        if ((note->mFlags & 1u) && !_r.phraseIntact)
            _r.phraseIntact = true, ++_r.phrasesSeen;
    }
    else if (subtype == 1 || subtype == 2)
    {
        if (_r.inStarPower)
            _tracker.setNotesHitInStarPower(++_r.notesHitInStarPower);
        ++_r.notesHit, ++perInstrument(PI_NotesHit);
        if (strum)
            ++_r.strumGemsHit, ++perInstrument(PI_StrumGemsHit);
        else if (accent)
            ++_r.accentNotesHit, ++perInstrument(PI_AccentNotesHit);
        else
        {
            ++_r.tapGemsHit, ++perInstrument(PI_TapGemsHit);
            if (chord)
                ++_r.tapChordsHit, ++perInstrument(PI_TapChordsHit);
        }
        // A hit slide is recognised by the event's subtype, whereas a seen slide is recognised by
        // bit 6 of the note's flags.
        if (subtype == 2)
            ++_r.slideNotesHit, ++perInstrument(PI_SlideNotesHit);
        if (hold)
            ++_r.holdNotesHit, ++perInstrument(PI_HoldNotesHit);
        if ((note->mFlags & 2u) && _r.phraseIntact)
            _r.phraseIntact = false, ++_r.phrasesHit;
        // Called after the counts above are raised, so totals the tracker asks for through
        // notesHitStat already include this note.
        _tracker.addNotesHit(*note, subtype == 2);
        // Each hit makes the next whammy countable again; see subtypes 3 and 4 in gameplayEvent.
        _r.whammyCounted = false;
    }
    else if (subtype == 7)
        _tracker.addHoldDuration(note->mHoldLength);
}

void PlayerProgress::gameplayEvent(int32_t subtype, const ObjectMessage& m)
{
    switch (subtype)
    {
    case 0: _tracker.addStarPowerSequences(1); break;
    case 2: ++_r.starPowerMetersFilled; break;
    case 3:
    case 4:
        // Whammy messages can repeat during one held note. The guard counts the note once until
        // another hit clears it, while the duration below is added for every message.
        if (!_r.whammyCounted)
        {
            ++_r.holdNotesWhammied, ++perInstrument(PI_HoldNotesWhammied);
            _tracker.addSustainsWhammied(1);
            _r.whammyCounted = true;
        }
        _tracker.addHoldOrWhammyDuration(m.number(), true);
        break;
    case 5:
    case 6: _tracker.addHoldOrWhammyDuration(m.number(), false); break;
    case 7:
        if (m.mpData)
        {
            float amount;
            std::memcpy(&amount, m.mpData, sizeof amount);
            _tracker.addStarPowerEarned(amount);
        }
        break;
    case 8:
        // Lifetime use is kept in the general counters, one per instrument, and starPowerUsedStat
        // reads it back from there.
        bumpCounter(instrument() == 1 ? GC_StarPowerUsedBass : GC_StarPowerUsedGuitar);
        _tracker.addStarPowerActivations(1);
        _r.inStarPower = true;
        break;
    // The count goes back to zero so that the next activation starts its own run of notes from 1.
    case 9: _r.inStarPower = false, _r.notesHitInStarPower = 0; break;
    default: break;
    }
}

namespace {
// The counts are the store's 32-bit values as it kept them: summed in 32 bits, two of them
// near the top overflowed (a negative number of songs). The sums stay at the type's ends.
int32_t saturated(int64_t n)
{
    // Two counts of 2,000,000,000 add up to 4,000,000,000 in 64 bits and are answered as
    // 2,147,483,647.
    return int32_t(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
} // namespace

int32_t PlayerProgress::getSongsCompleted() const
{
    int64_t n = 0;
    for (const auto& counts : _r.songsCompleted)
        for (int32_t count : counts)
            n += count;
    return saturated(n);
}

int32_t PlayerProgress::getSongsCompletedOnInstrument(int32_t i) const
{
    if (i < 0 || i > 1)
        return 0;
    int64_t n = 0;
    for (int32_t d = 0; d < 4; ++d)
        n += _r.songsCompleted[i][d];
    return saturated(n);
}

int32_t PlayerProgress::getSongsCompletedOnDifficulty(int32_t d) const
{
    // The cast on the first operand makes the addition 64-bit; without it the sum could overflow
    // before saturated sees it.
    return d < 0 || d > 3 ? 0 : saturated(int64_t(_r.songsCompleted[0][d]) + _r.songsCompleted[1][d]);
}

int32_t PlayerProgress::getFavoriteInstrument() const
{
    // A tie, including no songs at all, goes to instrument 0.
    return getSongsCompletedOnInstrument(1) > getSongsCompletedOnInstrument(0) ? 1 : 0;
}

// Menus out of range are skipped, and one listed twice is added twice. A menu still open
// contributes only its earlier visits, since its time is added on leaving.
uint64_t PlayerProgress::getMenuTimeMs(std::initializer_list<int32_t> menus) const
{
    uint64_t sum = 0;
    for (int32_t m : menus)
        if (m >= 0 && m < ProgressRecord::kMenuCount)
            sum += _r.menuTimes[m].total;
    return sum;
}

uint64_t PlayerProgress::getTotalMenuTimeMs() const
{
    uint64_t sum = 0;
    for (const auto& t : _r.menuTimes)
        sum += t.total;
    return sum;
}

uint64_t PlayerProgress::getTotalGamePlayTime() const
{
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(_r.gamePlayTime)).load(std::memory_order_relaxed);
}

int64_t PlayerProgress::getSecondsSinceStart() const { return _clocks.secondsSince1970() - readCounter(GC_FirstStartDate); }

int32_t PlayerProgress::getDaysSinceStart() const
{
    // Rounds up, so a part of a day counts as a whole one: 1 second gives 1, 86400 still gives 1
    // and 90000 gives 2.
    return int32_t(std::ceil(float(getSecondsSinceStart()) / 86400.0f));
}

int32_t PlayerProgress::getRunsPerDay() const
{
    int32_t days = getDaysSinceStart();
    // Integer division: 10 runs over 3 days give 3. Zero or negative days, possible when the wall
    // clock is set back, answer 0.
    return days <= 0 ? 0 : _r.gameRunCount / days;
}

int64_t PlayerProgress::getSecondsSinceRunStart() const { return _clocks.secondsSince1970() - readCounter(GC_RunStart); }

int32_t PlayerProgress::getAverageTimeBeforePurchase() const
{
    int32_t count = readCounter(GC_PurchasesForAverage);
    // Whole seconds per run with a purchase: 300 seconds over 2 such runs give 150.
    return count <= 0 ? 0 : readCounter(GC_SecondsBeforePurchase) / count;
}

bool PlayerProgress::isPromoUrlUnseen(const std::string& url) const
{
    return std::find(_promoUrls.begin(), _promoUrls.end(), url) == _promoUrls.end();
}

void PlayerProgress::markRunStart()
{
    // Zero means "not started", so later calls in the same run keep the first time.
    if (readCounter(GC_RunStart) == 0)
        setCounter(GC_RunStart, int32_t(_clocks.secondsSince1970()));
}

int32_t PlayerProgress::getTimeBeforeFirstSongPlay()
{
    // The first call measures and stores the time and later ones repeat it. Zero doubles as "not
    // measured", so a call within the run's first second stores 0 and the next call measures
    // again. markRunStart must come first, or the difference is taken from 0.
    if (readCounter(GC_TimeBeforeFirstSong) == 0)
        setCounter(GC_TimeBeforeFirstSong, int32_t(_clocks.secondsSince1970() - readCounter(GC_RunStart)));
    return readCounter(GC_TimeBeforeFirstSong);
}

void PlayerProgress::markRateAppAnswered()
{
    setCounter(GC_RatedVersionMajor, readCounter(GC_CurrentVersionMajor));
    setCounter(GC_RatedVersionMinor, readCounter(GC_CurrentVersionMinor));
}

// An answer holds for one version: after answering at 1.2, an update to 1.3 through
// updateAppVersions makes this false again.
bool PlayerProgress::isCurrentVersionRated() const
{
    return readCounter(GC_RatedVersionMajor) == readCounter(GC_CurrentVersionMajor) &&
           readCounter(GC_RatedVersionMinor) == readCounter(GC_CurrentVersionMinor);
}

void PlayerProgress::updateAppVersions(int32_t major, int32_t minor)
{
    // The first version is written only while both halves are -1. Installed at 1.2 and updated to
    // 1.3, the first stays 1.2 and the current becomes 1.3.
    if (readCounter(GC_FirstVersionMajor) == -1 && readCounter(GC_FirstVersionMinor) == -1)
        setCounter(GC_FirstVersionMajor, major), setCounter(GC_FirstVersionMinor, minor);
    setCounter(GC_CurrentVersionMajor, major);
    setCounter(GC_CurrentVersionMinor, minor);
}

// The slots fill from the front and 0 marks a free one, so the first free slot proves the hash is
// not held further on. Once all five are taken a new hash is dropped, and a hash of 0 is never
// stored.
void PlayerProgress::recordDeviceId(int32_t hash)
{
    for (int32_t i = GC_DeviceIdFirst; i <= GC_DeviceIdLast; ++i)
    {
        int32_t held = readCounter(i);
        if (held == hash)
            return;
        if (held == 0)
        {
            setCounter(i, hash);
            return;
        }
    }
}

void PlayerProgress::recordStorePurchase()
{
    bumpCounter(GC_StorePurchases);
    recordPurchase();
}

void PlayerProgress::recordPurchase()
{
    bumpCounter(GC_PurchasesThisRun);
    // Only the first purchase since the count was zero is timed, so later ones in the run do not
    // distort the average.
    if (readCounter(GC_PurchasesThisRun) == 1)
    {
        bumpCounter(GC_PurchasesForAverage);
        bumpCounter(GC_SecondsBeforePurchase, int32_t(_clocks.secondsSince1970() - readCounter(GC_RunStart)));
    }
}

void PlayerProgress::recordLastSong(const char* title, const char* artist, int32_t score)
{
    // Bounded copies: names longer than the fields are cut, always terminated.
    std::snprintf(_r.lastSongName, sizeof _r.lastSongName, "%s", title ? title : "");
    std::snprintf(_r.lastArtistName, sizeof _r.lastArtistName, "%s", artist ? artist : "");
    setCounter(GC_LastScore, score);
}

int32_t PlayerProgress::notesHitStat(NoteRestriction r, int32_t i) const
{
    const bool one = i == 0 || i == 1;
    // Instrument 0 or 1 selects that instrument's column; any other value selects the total over
    // both.
    auto pick = [&](int32_t total, PerInstrumentStat s) { return one ? _r.perInstrument[s][i] : total; };
    switch (r)
    {
    case RESTRICTION_None: return pick(_r.notesHit, PI_NotesHit);
    case RESTRICTION_Strum: return pick(_r.strumGemsHit, PI_StrumGemsHit);
    case RESTRICTION_Tap: return pick(_r.tapGemsHit, PI_TapGemsHit);
    case RESTRICTION_TapChord: return pick(_r.tapChordsHit, PI_TapChordsHit);
    case RESTRICTION_HammeredOn: return pick(_r.slideNotesHit, PI_SlideNotesHit);
    case RESTRICTION_Accent: return pick(_r.accentNotesHit, PI_AccentNotesHit);
    default: return 0;
    }
}

int32_t PlayerProgress::whammiedStat(int32_t i) const
{
    return i == 0 || i == 1 ? _r.perInstrument[PI_HoldNotesWhammied][i] : _r.holdNotesWhammied;
}

int32_t PlayerProgress::starPowerUsedStat(int32_t i) const
{
    if (i == 0 || i == 1)
        return readCounter(i == 0 ? GC_StarPowerUsedGuitar : GC_StarPowerUsedBass);
    // No combined total is stored for star power, so it is added up from the two counters.
    return readCounter(GC_StarPowerUsedGuitar) + readCounter(GC_StarPowerUsedBass);
}

namespace {
constexpr const char* kChallengeFile = "Kqx/ChallengeData.kqz";
}

int32_t PlayerProgress::loadChallengeFile(std::vector<std::string>* refused)
{
    Core::kqObjectDirectory* directory =
        FileSystem::getInstance().loadFile(kChallengeFile, nullptr, FileSystem::kWithSongPacks);
    if (!directory)
        return 0;
    // Set as soon as the file is in memory, even if every challenge in it is refused, so that
    // unloadChallengeFile releases it.
    _fileLoaded = true;
    std::vector<std::string> left;
    _tracker.loadChallenges(directory, &left);
    directory->release();
    for (const std::string& why : left)
        VQ_ERROR("Challenges", "%s: %s: the challenge is left out", kChallengeFile, why.c_str());
    // Appended, not replaced: the caller's earlier entries stay.
    if (refused)
        refused->insert(refused->end(), left.begin(), left.end());
    return _tracker.countChallenges(true) + _tracker.countTieredChallenges(true);
}

void PlayerProgress::unloadChallengeFile()
{
    // The weak pointer does not keep the set alive; it only shows when the last holder has let go.
    // A thread that itself holds the set must not call this while the file is loaded, because the
    // wait would never end.
    std::weak_ptr<const ChallengeSet> old = _tracker.unloadChallenges();
    // The file's objects live in its memory: unloading it frees them whatever their counts.
    // The screens hold the set only for one count, so wait for them to let go first.
    while (_fileLoaded && !old.expired())
        std::this_thread::yield();
    if (_fileLoaded)
        FileSystem::getInstance().unloadFile(kChallengeFile, FileSystem::kWithSongPacks);
    _fileLoaded = false;
}

int32_t PlayerProgress::reloadChallengeFile(std::vector<std::string>* refused)
{
    // The old set must be gone and its file unloaded before the new load, and the tallies are
    // reset in between so that the fresh challenges do not start from old progress.
    unloadChallengeFile();
    _tracker.resetTallies();
    return loadChallengeFile(refused);
}

void PlayerProgress::announce(ChallengeDesc* named)
{
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    // Without a running messenger the notice is dropped, not queued.
    if (!messenger.isInitialised())
        return;
    messenger.broadcast(ObjectMessage(18, 0, named));
    messenger.broadcast(ObjectMessage(16, 0, nullptr));
}

void PlayerProgressGameService::create()
{
    // A second call keeps the existing object. Whether it subscribes is decided here once, so the
    // messenger must be initialised beforehand for the statistics to follow the game.
    if (!_progress)
        _progress = new PlayerProgress({}, ObjectMessenger::getInstance().isInitialised());
}

void PlayerProgressGameService::release()
{
    // The destructor unsubscribes from the messenger. Clearing the pointer makes a repeated
    // release harmless and lets create build a new object.
    delete _progress;
    _progress = nullptr;
}

} // namespace Vyx::Game::Progress
