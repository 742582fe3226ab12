/*
 * Turns the progress record, the song list and the avatar system into one flat list of table rows.
 * makeRows takes the lock, fetches the sources, and builds the rows through small helpers that
 * differ in the kind of value they store. viewDidLoad hands the finished list to the base table.
 * The rows hold values, not links to the records, so later play does not change a table already
 * built.
 */
#include "interface/profile/stats/GeneralStatsViewController.h"

#include "game/data/SongList.h"
#include "game/presentation/AvatarSystem.h"
#include "game/progress/PlayerProgress.h"
#include "interface/play/PostGameSupport.h"
#include "interface/profile/stats/StatsValues.h"
#include "interface/shell/Localization.h"
#include "interface/shell/PassLock.h"

namespace Vyx::Profile {

namespace {

using N = StatsNumber;
using Game::Progress::ProgressRecord;

} // namespace

StatsTableViewController::Rows GeneralStatsViewController::makeRows()
{
    // Taken before the first record is read and kept until the list is built, so that related
    // rows, such as hits and their percentages, come from the same state.
    Shell::PassLock::Held between(gamePassLock());
    Game::Progress::PlayerProgress* progress = Play::currentProgress();
    // Stands in for the record when there is no progress, so the rows can read r without a check
    // of their own. It is a named local because r may refer to it until the method returns.
    const ProgressRecord none{};
    const ProgressRecord& r = progress ? progress->record() : none;
    const Game::Data::SongList* songs = Game::Data::SongList::getInstance();
    const Game::AvatarSystem* avatars = Game::AvatarSystem::getInstance();
    const Game::Progress::ChallengeTracker* tracker = progress ? &progress->tracker() : nullptr;
    auto counter = [progress](int32_t index) { return progress ? progress->readCounter(index) : 0; };
    // Takes a list of menu numbers and asks for the time of them all in one call. The lists used
    // below share no number, so no menu's time enters two of these rows.
    auto menuMs = [progress](std::initializer_list<int32_t> menus) { return progress ? progress->getMenuTimeMs(menus) : 0; };
    const uint64_t playMs = progress ? progress->getTotalGamePlayTime() : 0;
    const uint64_t menusMs = progress ? progress->getTotalMenuTimeMs() : 0;
    const int32_t usedGuitar = counter(Game::Progress::GC_StarPowerUsedGuitar);
    const int32_t usedBass = counter(Game::Progress::GC_StarPowerUsedBass);
    // The helpers below all end here: the key is turned into its localized text and the kind is
    // stored beside the number. The second number stays at its default except in fraction rows.
    auto row = [](const char* key, N value, int32_t kind, bool small = false, N second = {}) {
        return std::make_shared<StatsCellInfo>(Shell::localizedString(key), value, kind, small, second);
    };
    // The 64-bit parameter matters for sums: 1,500,000,000 twice is 3,000,000,000, above the
    // 32-bit limit of 2,147,483,647. Callers therefore widen the first term before they add.
    auto count = [&row](const char* key, int64_t value, bool small = false) {
        return row(key, N::integer(value), kStatsNumber, small);
    };
    auto percent = [&row](const char* key, int64_t hit, int64_t seen, bool small = false) {
        return row(key, N::real(hitPercentage(hit, seen)), kStatsPercentage, small);
    };
    // Durations through 64-bit integers: a float lost whole seconds past 2^24 ms.
    auto time = [&row](const char* key, uint64_t ms, bool small = false) {
        return row(key, N::integer(wholeSeconds(ms)), kStatsDuration, small);
    };
    // The count goes in as the first number and the total as the second: 12 of 40 parts is stored
    // as 12 and 40, not as a quotient.
    auto fraction = [&row](const char* key, int32_t done, int32_t total) {
        return row(key, N::integer(done), kStatsFraction, false, N::integer(total));
    };
    // The order here is the order on screen, and the 27 entries match kRowCount, which nothing
    // here ties to the list. Time in the game is summed in milliseconds before it becomes seconds,
    // so 1,600 and 1,700 go in as 3,300 and their parts of a second are not dropped one by one.
    // Star power use adds both instruments: 12 and 18 used with 40 filled passes 30 and 40 to
    // percent. Menus 38 and 39 in the last row are the ones InstrumentStatsViewController
    // announces for guitar and bass.
    return {
        count("STATS_totalPlaySessions", int64_t(r.songsStartedFromQuickPlay) + r.songsStartedFromChallengeViewer),
        count("STATS_totalPlaySessionsCompleted",
              songs ? int64_t(songs->getTotalTimesCompleted(0)) + songs->getTotalTimesCompleted(1) : 0, true),
        time("STATS_totalTimeInGame", playMs + menusMs),
        count("STATS_songCount", songs ? songs->getSongCount() : 0),
        fraction("STATS_challengesCompleted", tracker ? tracker->countCompletedChallenges(true) : 0,
                 tracker ? tracker->countChallenges(true) : 0),
        fraction("STATS_avatarPartsUnlocked", avatars ? avatars->countAvailableOutfitPieces() : 0,
                 avatars ? avatars->countOutfitPieces() : 0),
        time("STATS_timeSpentInGameplay", playMs),
        count("STATS_numberOfBrags", progress ? progress->readBragCount() : 0),
        percent("STATS_percentTotalNotesHit", r.notesHit, r.notesSeen),
        percent("STATS_percentTapGemsHit", r.tapGemsHit, r.tapGemsSeen),
        percent("STATS_percentStrumGemsHit", r.strumGemsHit, r.strumGemsSeen),
        percent("STATS_percentTapChordsHit", r.tapChordsHit, r.tapChordsSeen),
        percent("STATS_percentHoldNotesHit", r.holdNotesHit, r.holdNotesSeen),
        // Of the hold notes seen, not of those hit.
        percent("STATS_percentHoldNotesWhammied", r.holdNotesWhammied, r.holdNotesSeen, true),
        percent("STATS_percentAccentNotesHit", r.accentNotesHit, r.accentNotesSeen),
        percent("STATS_percentSlideNotesHit", r.slideNotesHit, r.slideNotesSeen),
        percent("STATS_percentStarSequence", r.phrasesHit, r.phrasesSeen, true),
        count("STATS_starPowerMetersFilled", r.starPowerMetersFilled),
        count("STATS_starPowerMetersUsed", int64_t(usedGuitar) + usedBass),
        percent("STATS_percentStarPowerUsed", int64_t(usedGuitar) + usedBass, r.starPowerMetersFilled),
        time("STATS_timeChallengeViewer", menuMs({11, 12, 13, 21, 22}), true),
        time("STATS_timeAvatarEditor", progress ? progress->getAvatarCustomizationTimeMs() : 0),
        time("STATS_timePhotobooth", menuMs({40})),
        time("STATS_timeLeaderboard", menuMs({26, 27, 28, 29})),
        time("STATS_timeStore", menuMs({6, 7, 23, 24, 25, 33})),
        time("STATS_timeHelp", menuMs({8, 9})),
        time("STATS_timeStats", menuMs({34, 35, 36, 37, 38, 39})),
    };
}

void GeneralStatsViewController::viewDidLoad()
{
    StatsTableViewController::viewDidLoad();
    setTitle(Shell::localizedString("General Stats"));
    // The base view is loaded before it gets the rows. Nothing else in this class sets them, so
    // fresh numbers need a new load.
    setRows(makeRows());
}

} // namespace Vyx::Profile
