// The player progress record's mirror in the save store, its restore order, and the
// start-of-run bookkeeping of the main menu.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "game/core/GameLog.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/PlayerProgress.h"

namespace Vyx::Game::Progress {

namespace {

// The two entity names a saved value can be filed under. restore() also compares against kStats
// when it looks for the skill rows.
constexpr const char* kStats = "PlayerStats";
constexpr const char* kStats2 = "PlayerStats2";
constexpr const char* kAvatarParts[] = {"Body", "Instrument", "Hair", "Hats", "HeadAccessories", "FacePaint",
                                        "Torso", "LeftArm", "RightArm", "Legs", "Feet"};

#define VQ_FIELD_AT(member) offsetof(ProgressRecord, member)

// Builds the table that ties each stored attribute to a kind and a byte offset in ProgressRecord.
// readField and writeField copy by that kind, so it must match the member's real type: an Int32
// row on a 64-bit member would move half of it.
std::vector<SaveField> buildSaveFields()
{
    std::vector<SaveField> f;
    // A deque leaves existing elements in place when it grows. In a vector, regrowth would move
    // short strings, whose characters can sit inside the object, and the c_str() pointers already
    // in the table would dangle.
    static std::deque<std::string> names; // built names live with the table (stable addresses)
    auto made = [&](std::string name) { return names.emplace_back(std::move(name)).c_str(); };
    auto i32 = [&](const char* name, size_t at, const char* entity = kStats) { f.push_back({name, entity, SaveField::Int32, at}); };
    // Turns a counter slot into an offset, so slot 41 lies 164 bytes past the start of general.
    auto general = [&](const char* name, int32_t index)
    { i32(name, VQ_FIELD_AT(general) + size_t(index) * sizeof(int32_t)); };

    i32("totalNotesHit", VQ_FIELD_AT(notesHit));
    i32("totalNotesSeen", VQ_FIELD_AT(notesSeen));
    i32("totalTapGemsSeen", VQ_FIELD_AT(tapGemsSeen));
    i32("totalTapGemsHit", VQ_FIELD_AT(tapGemsHit));
    i32("totalStrumGemsSeen", VQ_FIELD_AT(strumGemsSeen));
    i32("totalStrumGemsHit", VQ_FIELD_AT(strumGemsHit));
    i32("totalTapChordsSeen", VQ_FIELD_AT(tapChordsSeen));
    i32("totalTapChordsHit", VQ_FIELD_AT(tapChordsHit));
    i32("totalHoldNotesSeen", VQ_FIELD_AT(holdNotesSeen));
    i32("totalHoldNotesHit", VQ_FIELD_AT(holdNotesHit));
    i32("totalHoldNotesWhammied", VQ_FIELD_AT(holdNotesWhammied));
    i32("totalAccentNotesSeen", VQ_FIELD_AT(accentNotesSeen));
    i32("totalAccentNotesHit", VQ_FIELD_AT(accentNotesHit));
    i32("totalSlideNotesSeen", VQ_FIELD_AT(slideNotesSeen));
    i32("totalSlideNotesHit", VQ_FIELD_AT(slideNotesHit));
    i32("totalStarPowerSequenceSeen", VQ_FIELD_AT(phrasesSeen));
    i32("totalStarPowerSequenceHit", VQ_FIELD_AT(phrasesHit));
    i32("totalStarPowerMetersFilled", VQ_FIELD_AT(starPowerMetersFilled));

    const char* generalNames[] = {"totalStarPowerMetersUsedGuitar", "totalStarPowerMetersUsedBass",
                                  "totalTimesVisitedStore", "totalTimesVisitedAvatarEditor", "totalStorePurchaseCount",
                                  "totalTimesVisitedLeaderboards", "totalTimesVisitedHelp",
                                  "totalChallengesStartedFromDuroRuredo", "totalChallengesStartedFromChallengeViewer",
                                  "totalTimesStoreBannerWasSelected", "totalTimesBuyWasCancelled", "totalTimesBuyWasSelected",
                                  "totalTimesItunesWasSelected", "totalTimesWebWasSelected", "totalHighScoreBrags",
                                  "totalLevelUpBrags", "totalPhotoboothBrags", "totalChallengeBrags"};
    // The position in the list is also the counter slot, so "totalHighScoreBrags", fifteenth in
    // the list, belongs to slot 14. Inserting a name in the middle would shift the later names to
    // other slots.
    for (int32_t i = 0; i < 18; ++i)
        general(generalNames[i], i);
    // Slots 18 to 28 follow the order of kAvatarParts: "LeftArm" is at index 7 and so uses slot
    // 25.
    for (int32_t i = 0; i < 11; ++i)
        general(made(std::string("totalTimesSelectingAvatar") + kAvatarParts[i]), 18 + i);
    for (int32_t i = 1; i < 11; ++i) // 29 (body) is not saved
        general(made(std::string("avatarPieceSelectedIndex") + kAvatarParts[i]), 29 + i);
    general("startDateAsIntervalSince1970", 40);
    general("totalTimesNavigatingToStoreFromMainMenu", 41);
    general("totalTimesNavigatingToStoreFromMail", 42);
    // The numbering jumps from 42 to 45. Slots 43 and 44 have no row here, so a restore leaves
    // them as they are.
    general("totalPurchaseCountForAverageTimeStat", 45);
    general("totalTimeBeforeMakingPurchaseForAverageTimeStat", 46);
    general("totalMailMessages", 47);
    general("totalMailMessagesRead", 48);
    general("totalMailMessagesStoreLinkPressed", 49);
    general("totalMailMessagesChallengeLinkPressed", 50);
    general("totalTimesAppStartedFromPushNotification", 51);
    general("totalTimesPlayingWithHeadphones", 52);
    general("timeBeforeFirstSongPlay", 53);
    general("firstAppMajorVersion", 54);
    general("firstAppMinorVersion", 55);
    general("lastRatedAppMajorVersion", 56);
    general("lastRatedAppMinorVersion", 57);
    general("currentAppMajorVersion", 58);
    general("currentAppMinorVersion", 59);
    const char* deviceNames[] = {"deviceIdOne", "deviceIdTwo", "deviceIdThree", "deviceIdFour", "deviceIdFive"};
    for (int32_t i = 0; i < 5; ++i)
        general(deviceNames[i], 60 + i);

    const char* socialNames[] = {"totalTimesVisitedPhotobooth", "facebookPostGameSPSelectCount",
                                 "facebookPostGameStatsSelectCount", "facebookPhotoboothSelectCount",
                                 "tellAFriendPostGameCount", "tellAFriendCommunityCount", "contactUsCommunityCount",
                                 "facebookMessageCount"};
    // The first social counter is filed under kStats, the other seven under kStats2. The entity is
    // part of the lookup key, so moving a name to the other entity would stop older saved rows
    // from matching.
    for (int32_t i = 0; i < 8; ++i)
        i32(socialNames[i], VQ_FIELD_AT(social) + size_t(i) * sizeof(int32_t), i == 0 ? kStats : kStats2);
    const char* perInstrumentNames[] = {"totalNotesHit", "totalTapGemsHit", "totalTapChordsHit", "totalStrumGemsHit",
                                        "totalAccentNotesHit", "totalSlideNotesHit", "totalHoldNotesHit",
                                        "totalHoldNotesWhammied"};
    // The offset treats perInstrument as consecutive pairs, guitar before bass. For s = 3 and i =
    // 1 it is element 7, 28 bytes in, saved as "totalStrumGemsHitBass".
    for (int32_t s = 0; s < 8; ++s)
        for (int32_t i = 0; i < 2; ++i)
            i32(made(std::string(perInstrumentNames[s]) + (i == 0 ? "Guitar" : "Bass")),
                VQ_FIELD_AT(perInstrument) + (size_t(s) * 2 + size_t(i)) * sizeof(int32_t), kStats2);
    f.push_back({"viewedTutorialFromPrompt", kStats, SaveField::Bool, VQ_FIELD_AT(viewedTutorialFromPrompt)});
    f.push_back({"pushNotificationsEnabled", kStats, SaveField::Bool, VQ_FIELD_AT(pushNotificationsEnabled)});
    f.push_back({"hasValidFacebookAccount", kStats2, SaveField::Bool, VQ_FIELD_AT(facebookAccountValid)});
    f.push_back({"hasSeenFocusModeNotification", kStats2, SaveField::Bool, VQ_FIELD_AT(focusModeNoticeSeen)});
    i32("numSongsStartedFromQuickplay", VQ_FIELD_AT(songsStartedFromQuickPlay));
    i32("numSongsStartedFromChallengeViewer", VQ_FIELD_AT(songsStartedFromChallengeViewer));
    i32("totalBragCount", VQ_FIELD_AT(bragCount));
    f.push_back({"gamePlayTime", kStats, SaveField::UInt64, VQ_FIELD_AT(gamePlayTime)});
    i32("gameRunCount", VQ_FIELD_AT(gameRunCount));
    f.push_back({"featuredArtistTimeStamp", kStats2, SaveField::Int64, VQ_FIELD_AT(featuredArtistTimeStamp)});
    f.push_back({"popularArtistTimeStamp", kStats2, SaveField::Int64, VQ_FIELD_AT(popularArtistTimeStamp)});
    return f;
}
#undef VQ_FIELD_AT

// A field's value, copied byte-wise in and out of the record.
int64_t readField(const ProgressRecord& r, const SaveField& f)
{
    const auto* at = reinterpret_cast<const unsigned char*>(&r) + f.offset;
    switch (f.width)
    {
    case SaveField::Int32: { int32_t v; std::memcpy(&v, at, sizeof v); return v; }
    case SaveField::Bool: { bool v; std::memcpy(&v, at, sizeof v); return v ? 1 : 0; }
    case SaveField::UInt64: { uint64_t v; std::memcpy(&v, at, sizeof v); return int64_t(v); }
    case SaveField::Int64: { int64_t v; std::memcpy(&v, at, sizeof v); return v; }
    }
    // Reached when the width is none of the four kinds; the field then reads as 0.
    return 0;
}

// The inverse of readField. Int32 keeps the low 32 bits of the stored value, so 4294967297 arrives
// as 1, and a Bool becomes true for any non-zero value. The UInt64 case undoes the signed cast
// made on reading, so the full unsigned range survives the round trip.
void writeField(ProgressRecord& r, const SaveField& f, int64_t value)
{
    auto* at = reinterpret_cast<unsigned char*>(&r) + f.offset;
    switch (f.width)
    {
    case SaveField::Int32: { int32_t v = int32_t(value); std::memcpy(at, &v, sizeof v); break; }
    case SaveField::Bool: { bool v = value != 0; std::memcpy(at, &v, sizeof v); break; }
    case SaveField::UInt64: { uint64_t v = uint64_t(value); std::memcpy(at, &v, sizeof v); break; }
    case SaveField::Int64: std::memcpy(at, &value, sizeof value); break;
    }
}

// Joins entity and attribute, as in "PlayerStats2.facebookMessageCount", so that equal attribute
// names in different entities stay apart.
std::string key(const char* entity, const std::string& name) { return std::string(entity) + "." + name; }

} // namespace

// The table is built on the first call and shared afterwards. It does not change after that, which
// lets readSaved keep pointers to its rows.
const std::vector<SaveField>& PlayerProgress::saveFields()
{
    static const std::vector<SaveField> fields = buildSaveFields();
    return fields;
}

// Saving and restoring both name a challenge through this function, so the two sides agree. An
// empty result tells either caller to skip the challenge.
std::string PlayerProgress::challengeKey(const ChallengeDesc* c)
{
    if (!c || c->_name.isNull()) // nameless: nothing to find it by again
        return "";
    // The text is made for the call: held here until copied, or its characters are gone.
    const Core::kqStringRef text = c->_name.getText();
    // A std::string must not be built from a null pointer, so missing text becomes the empty key.
    return text.c_str() ? text.c_str() : "";
}

// Copies the record, promo URLs and challenge states into one plain structure. Challenges are
// written in set order, and restore() depends on that order to tell apart those with the same
// name.
void PlayerProgress::writeSaved(SavedProgress& out) const
{
    // Clears the target first, since the rows below are appended and a reused object would
    // otherwise collect them twice.
    out = SavedProgress();
    for (const SaveField& f : saveFields())
        out.attributes.push_back({f.entity, f.attribute, readField(_r, f)});
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t d = 0; d < 4; ++d)
            out.songCounts.push_back({i, d, _r.songsCompleted[i][d]});
    for (int32_t m = 0; m < ProgressRecord::kMenuCount; ++m)
        out.menuTimes.push_back({m, _r.menuTimes[m].total});
    out.promoUrls = _promoUrls;
    // Holding the shared pointer keeps this set alive until the loop has finished.
    std::shared_ptr<const ChallengeSet> set = _tracker.snapshot();
    for (const ChallengeDesc* c : set->challenges)
        if (std::string k = challengeKey(c); !k.empty())
            out.challengeStates.push_back({k, Query::saveState(c)});
}

// Changes just the fields that have a row; the others keep their current value, and the last of
// several rows for one field wins. Rows with unknown names are passed over, among them the two
// skill values, which restore() picks up itself.
void PlayerProgress::readSaved(const SavedProgress& in)
{
    std::unordered_map<std::string, const SaveField*> byName;
    for (const SaveField& f : saveFields())
        byName[key(f.entity, f.attribute)] = &f;
    for (const SavedProgress::Attribute& a : in.attributes)
        if (auto it = byName.find(key(a.entity.c_str(), a.name)); it != byName.end())
            writeField(_r, *it->second, a.value);
    // Rows naming no instrument, difficulty or menu of the record are dropped.
    for (const SavedProgress::SongCount& s : in.songCounts)
        if (s.instrument >= 0 && s.instrument < 2 && s.difficulty >= 0 && s.difficulty < 4)
            _r.songsCompleted[s.instrument][s.difficulty] = s.count;
    // Replaces the accumulated total of a menu and leaves the rest of its entry alone.
    for (const SavedProgress::MenuTime& m : in.menuTimes)
        if (m.menuID >= 0 && m.menuID < ProgressRecord::kMenuCount)
            _r.menuTimes[m.menuID].total = m.time;
    // Unlike the rows above, the URLs are replaced as a whole, so an empty saved list clears the
    // current one.
    _promoUrls = in.promoUrls;
}

void PlayerProgress::saveTo(SaveBridge& saves) const
{
    SavedProgress out;
    writeSaved(out);
    saves.writeProgress(out);
}

// Returns false when the store yields nothing; the record is then unchanged and none of the steps
// has run.
bool PlayerProgress::restoreFrom(SaveBridge& saves, const RestoreSteps& steps)
{
    SavedProgress in;
    if (!saves.readProgress(in))
        return false;
    restore(in, steps);
    return true;
}

// Works in a fixed order: the record, the challenge states, the completion counts, then the
// optional reward and experience steps. The callbacks therefore run when record and challenges
// already hold their restored values.
void PlayerProgress::restore(const SavedProgress& in, const RestoreSteps& steps)
{
    readSaved(in);
    _tracker.resetCompletionCounts();
    // The states are stored by name, in the order the challenges were saved: the n-th state
    // of a name goes to the n-th challenge of that name, so challenges sharing a name keep
    // their own progress, and a state stored once more than there are challenges (damaged or
    // made-up save data) has none to go to.
    std::unordered_map<std::string, std::vector<ChallengeDesc*>> byKey;
    // Kept to the end of the function, because the raw challenge pointers collected below come
    // from this set.
    std::shared_ptr<const ChallengeSet> set = _tracker.snapshot();
    for (ChallengeDesc* c : set->challenges)
        if (std::string k = challengeKey(c); !k.empty())
            byKey[k].push_back(c);
    // Counts, per name, how many states have been handed out. With two challenges called A and
    // three states for A, the first goes to index 0, the second to index 1, and the third finds n
    // equal to 2 and is skipped.
    std::unordered_map<std::string, size_t> taken;
    std::vector<ChallengeDesc*> restored;
    for (const SavedProgress::ChallengeState& s : in.challengeStates)
    {
        // A state whose name matches no present challenge is dropped without a log entry.
        auto it = byKey.find(s.challenge);
        if (it == byKey.end())
            continue;
        size_t& n = taken[s.challenge];
        if (n == it->second.size())
        {
            VQ_ERROR("Challenges",
                     "saved progress of '%s': more states than the %zu challenge(s) of that name; the extra "
                     "one is ignored",
                     s.challenge.c_str(), it->second.size());
            continue;
        }
        // The index advances even if the load below is refused, so later states of the same name
        // still reach their own challenge.
        ChallengeDesc* c = it->second[n++];
        Query::loadState(c, s.bytes.data(), s.bytes.size()); // refused unless the length matches
        restored.push_back(c);
    }
    // Each counted once, in its final state.
    for (ChallengeDesc* c : restored)
        _tracker.recordCompletion(c);
    if (steps.restoreRewardFlags)
        steps.restoreRewardFlags();
    if (steps.setExperience)
    {
        // The skill values have no field in the save table and are taken straight from the rows. A
        // missing row leaves 0, and the comparison used as an index puts guitar in 0 and bass in
        // 1.
        int64_t skill[2] = {0, 0};
        for (const SavedProgress::Attribute& a : in.attributes)
            if (a.entity == kStats && (a.name == "guitarSkill" || a.name == "bassSkill"))
                skill[a.name == "bassSkill"] = a.value;
        steps.setExperience(0, int32_t(skill[0]));
        steps.setExperience(1, int32_t(skill[1]));
    }
}

// Belongs after a restore, since the run count is one of the restored fields. With 7 saved runs,
// restoring first makes this run 8; starting first would count run 1, set the first start date,
// and then have the count overwritten with 7.
void PlayerProgress::startRun(const RunStart& run, SaveBridge* saves)
{
    // fetch_add returns the value before the addition, so the extra 1 gives the number of this
    // run.
    const int32_t runs = std::atomic_ref<int32_t>(_r.gameRunCount).fetch_add(1, std::memory_order_relaxed) + 1;
    if (runs == 1)
        setCounter(GC_FirstStartDate, int32_t(_clocks.secondsSince1970()));
    markRunStart();
    if (run.fromPushNotification)
        bumpCounter(GC_StartedFromPush);
    if (run.headphoneRoute)
        bumpCounter(GC_PlayedWithHeadphones);
    // Overwritten with the current setting at each start, whereas the two counters above add up
    // over the runs.
    setFlag(SF_PushNotificationsEnabled, run.pushNotificationsEnabled);
    updateAppVersions(run.appMajorVersion, run.appMinorVersion);
    recordDeviceId(run.deviceIdHash);
    // The bridge passed in takes precedence over the callback member; with neither, nothing is
    // stored. This comes last, once the counts and flags above are set.
    if (saves)
        saves->saveUserSpentTime();
    else if (saveUserSpentTime)
        saveUserSpentTime();
}

} // namespace Vyx::Game::Progress
