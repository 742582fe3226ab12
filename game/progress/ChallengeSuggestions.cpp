/*
 * Builds one sentence that recommends a challenge or the store. suggest weighs the store text
 * first, then walks the lists, where one random number per list selects a suggestion by its
 * probability. formatSuggestion turns that suggestion into text by drawing challenges from the
 * tracker's snapshot until one passes the test for its kind. The manager holds one reference on
 * each of the two data objects it adopts and reads the rest through _sources; without a tracker
 * there it suggests nothing. Random draws come from the source's Random, or from the game's when
 * none is set.
 */
#include "game/progress/ChallengeSuggestions.h"

#include <cstring>
#include <vector>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/FileSystem.h"
#include "game/core/GameAlloc.h"
#include "game/core/MemorySystem.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/ChallengeTracker.h"
#include "game/ui2d/Random.h"

namespace Vyx::Game::Progress {

using namespace Data;
using Data::SongDefinition;
using Data::SongList;

namespace {

PoolGlobal<ChallengeSuggestionManager>& global()
{
    static PoolGlobal<ChallengeSuggestionManager> manager;
    return manager;
}

GamePool* challengePool() { return MemorySystem::getInstance().getPool(MP_CHALLENGES); }

// Null when _type does not resolve to a LocalizedString. The pointer belongs to that object, so it
// is only good while the object lives.
const char* typeName(const ChallengeDesc* c)
{
    kqObject* o = c->_type.getObject();
    return o && o->isOfType(LocalizedString::getClassMetaSafe()) ? static_cast<LocalizedString*>(o)->_value.c_str()
                                                                  : nullptr;
}

// Two challenges without a type name do not count as the same type.
bool sameType(const ChallengeDesc* a, const ChallengeDesc* b)
{
    const char* x = typeName(a);
    const char* y = typeName(b);
    return x && y && std::strcmp(x, y) == 0;
}

bool hasSong(const ChallengeDesc* c) { return !c->_song.isNull(); }

// The flag is tested as well, so a challenge that states no instrument requirement is refused
// whatever allowsInstrument would answer.
bool requiresAllowing(const ChallengeDesc* c, int32_t instrument)
{
    return c->_hasInstrumentRequirement && Query::allowsInstrument(c, instrument);
}

// A table entry of names (instruments, medals); "" out of range or without a text.
template <size_t N> std::string nameAt(const kqHandle (&names)[N], int32_t i)
{
    // The sign is tested before the cast, because a negative index cast to size_t would become a
    // huge number.
    const char* text = i >= 0 && size_t(i) < N ? localizedText(names[i]) : nullptr;
    return text ? text : "";
}

// At most max bytes, never ending inside a UTF-8 sequence.
std::string clip(std::string text, size_t max)
{
    if (text.size() <= max)
        return text;
    // text[cut] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
    // lies inside a character and moves back to its lead byte, which is dropped too. With max 127
    // and a two-byte character at 126 and 127, the result is 126 bytes long.
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

std::string quotedSong(const char* name)
{
    // The limit counts both quotes, so a name of up to 61 bytes is kept whole.
    return clip("\"" + std::string(name ? name : "") + "\"", ChallengeSuggestionManager::kMaxSongNameLength);
}

int32_t timesCompletedAnywhere(const SongDefinition* song) { return song->getTimesCompleted(0) + song->getTimesCompleted(1); }

// The first asset reward of the challenge's rewards, or null.
const AssetReward* firstAssetReward(const ChallengeDesc* c)
{
    if (!c->_rewards)
        return nullptr;
    for (int32_t i = 0; i < c->_rewards->size(); ++i)
        if (kqObject* o = (*c->_rewards)[i].getObject(); o && o->isOfType(AssetReward::getClassMetaSafe()))
            return static_cast<const AssetReward*>(o);
    return nullptr;
}

} // namespace

std::string replaceToken(std::string text, const char* token, const std::string& value)
{
    const size_t length = std::strlen(token);
    // The search resumes behind the inserted value, so a value that contains the token is not
    // replaced again and cannot loop forever. The length test stops an empty token, which find
    // would match at every position.
    for (size_t at = text.find(token); length && at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, length, value);
    return text;
}

namespace {
// Kept outside the manager so that a seed can be set before the manager exists.
std::optional<int32_t>& suggestionSeed()
{
    static std::optional<int32_t> seed;
    return seed;
}
} // namespace

ChallengeSuggestionManager* ChallengeSuggestionManager::getInstance()
{
    // create may yield null, and then null is returned. The result of loadFile is ignored: without
    // the file the manager still exists, only with no lists and no store suggestion.
    if (!global().get())
        if (ChallengeSuggestionManager* made = global().create(challengePool()))
        {
            if (suggestionSeed())
                made->seedOwnRandom(*suggestionSeed());
            made->loadFile();
        }
    return global().get();
}

// Read only when getInstance makes the manager; a manager that already exists keeps its random
// numbers.
void ChallengeSuggestionManager::setRandomSeed(std::optional<int32_t> seed) { suggestionSeed() = seed; }
std::optional<int32_t> ChallengeSuggestionManager::randomSeed() { return suggestionSeed(); }

void ChallengeSuggestionManager::seedOwnRandom(int32_t seed)
{
    _ownRandom.setSeed(seed);
    // setSources replaces the whole struct, this pointer included, so a caller that sets sources
    // after seeding has to carry the pointer over.
    _sources.random = &_ownRandom;
}

ChallengeSuggestionManager* ChallengeSuggestionManager::getInstanceIfCreated() { return global().get(); }
void ChallengeSuggestionManager::destroyInstance() { global().destroy(); }

ChallengeSuggestionManager::ChallengeSuggestionManager() = default;
ChallengeSuggestionManager::ChallengeSuggestionManager(Sources sources) : _sources(std::move(sources)) {}

ChallengeSuggestionManager::~ChallengeSuggestionManager()
{
    // The references are given up before the file is unloaded. Objects handed to adopt directly
    // leave _fileLoaded false, so nothing is unloaded for them.
    release();
    if (_fileLoaded)
        FileSystem::getInstance().unloadFile(kFileName, FileSystem::kPlain);
}

void ChallengeSuggestionManager::release()
{
    if (_lists)
        _lists->release();
    if (_store)
        _store->release();
    // Cleared so that a second call releases nothing twice; both adopt and the destructor call
    // this.
    _lists = nullptr;
    _store = nullptr;
}

bool ChallengeSuggestionManager::loadFile()
{
    Core::kqObjectDirectory* directory = FileSystem::getInstance().loadFile(kFileName, challengePool(), FileSystem::kPlain);
    if (!directory)
        return false;
    _fileLoaded = true;
    adopt(directory);
    // The directory can go now, since adopt has taken its own references to the objects it keeps.
    directory->release();
    return true;
}

void ChallengeSuggestionManager::adopt(Core::kqObjectDirectory* directory)
{
    ChallengeSuggestionListList* lists = nullptr;
    StoreChallengeSuggestion* store = nullptr;
    // A null directory skips the loop, and the adopt call below then drops whatever was held
    // before.
    for (int32_t i = 0; directory && i < directory->getObjectCount(); ++i)
    {
        kqObject* o = directory->getObject(i);
        if (o && o->isOfType(ChallengeSuggestionListList::getClassMetaSafe()))
            lists = static_cast<ChallengeSuggestionListList*>(o);
        else if (o && o->isOfType(StoreChallengeSuggestion::getClassMetaSafe()))
            store = static_cast<StoreChallengeSuggestion*>(o);
    }
    adopt(lists, store);
}

void ChallengeSuggestionManager::adopt(ChallengeSuggestionListList* lists, StoreChallengeSuggestion* store)
{
    // The new references are taken before the old ones are released. Adopting an object already
    // held here could otherwise destroy it in between.
    if (lists)
        lists->addRef();
    if (store)
        store->addRef();
    release();
    _lists = lists;
    _store = store;
}

float ChallengeSuggestionManager::randomFraction()
{
    Random& r = _sources.random ? *_sources.random : gameRandom();
    // The result stays below 1: the largest remainder, 13758, gives about 0.99993. A probability
    // of 1 therefore always passes the comparisons in suggest.
    return float(r.next() % 13759) / 13759.0f;
}

const char* ChallengeSuggestionManager::randomText(const ChallengeSuggestion* s)
{
    // Null stands for no texts at all as well as for a drawn text that is empty. The size test
    // also keeps the modulo below from dividing by zero.
    if (!s || !s->_suggestionText || s->_suggestionText->size() <= 0)
        return nullptr;
    Random& r = _sources.random ? *_sources.random : gameRandom();
    const LocalizedString* text = (*s->_suggestionText)[r.next() % s->_suggestionText->size()];
    const char* value = text ? text->_value.c_str() : nullptr;
    return value && *value ? value : nullptr;
}

std::optional<std::string> ChallengeSuggestionManager::suggest(ChallengeDesc** challenge)
{
    // Cleared first, so the store's sentence comes back with no challenge.
    if (challenge)
        *challenge = nullptr;
    if (_store && _store->_challengeSuggestion && _sources.tracker)
    {
        const int32_t all = _sources.tracker->countChallenges(true);
        // With no challenges the share is 0 instead of a division by zero. 30 of 60 completed
        // gives 0.5, which just reaches a threshold of 0.5. The random number is drawn only once
        // the threshold is reached, and a store suggestion without text falls through to the
        // lists.
        const float done = all > 0 ? float(_sources.tracker->countCompletedChallenges(true)) / float(all) : 0.0f;
        if (_store->_challengeCompletionThreshold <= done &&
            _store->_challengeSuggestion->_selectedProbability > randomFraction())
            if (const char* text = randomText(_store->_challengeSuggestion))
                return clip(text, kMaxTextLength);
    }
    if (!_lists)
        return std::nullopt;
    for (const ChallengeSuggestionList* list : *_lists)
    {
        if (!list)
            continue;
        const float r = randomFraction();
        // Running total of the probabilities. With 0.2 and 0.3 and r = 0.4, the first sum 0.2 is
        // too small and the second, 0.5, selects the second suggestion. With r = 0.7 neither is
        // selected and the next list gets its own draw.
        float sum = 0.0f;
        for (const ChallengeSuggestion* s : *list)
        {
            if (!s)
                continue;
            sum += s->_selectedProbability;
            if (r < sum)
            {
                if (std::optional<std::string> text = formatSuggestion(s, challenge))
                    return text;
                // The selected suggestion gave no sentence. The rest of this list is skipped, as r
                // would be below every later sum of non-negative probabilities too.
                break;
            }
        }
    }
    return std::nullopt;
}

// Settles the song or favourite type first, then draws candidates until one fits. out stays null
// unless a sentence is returned.
std::optional<std::string> ChallengeSuggestionManager::formatSuggestion(const ChallengeSuggestion* s, ChallengeDesc** out)
{
    if (out)
        *out = nullptr;
    if (!s || !_sources.tracker)
        return std::nullopt;
    const SystemData* system = _sources.system ? _sources.system : SystemDataManager::get()->getData();
    const SongList* songs = _sources.songs ? _sources.songs : SongList::getInstanceIfCreated();
    Random& random = _sources.random ? *_sources.random : gameRandom();
    // Every answer other than 1 counts as 0, so favorite is a valid choice between the two
    // instruments.
    const int32_t favorite = _sources.favoriteInstrument ? (_sources.favoriteInstrument() == 1 ? 1 : 0) : 0;
    // Special cases form a chain of which two links are read: s, its special case, and that one's
    // special case. They supply alternative texts when the challenge found fits a narrower kind.
    const ChallengeSuggestion* special = s->_specialCase;
    const ChallengeSuggestion* special2 = special ? special->_specialCase : nullptr;
    const int32_t kind = s->_type;

    // The song kinds 0 to 2 are about, chosen first, by the service's own numbers too (a
    // seeded run: the game thread's draws do not move the song).
    const SongDefinition* song = nullptr;
    if (kind == SUGGESTION_LowestStarRankSong || kind == SUGGESTION_UnplayedSong)
        song = songs ? songs->pickLowestStarRankSong(favorite, random) : nullptr;
    else if (kind == SUGGESTION_LowPlaycountSong)
        song = songs ? songs->pickLowPlaycountSong(random) : nullptr;
    std::string favoriteType;
    if (kind == SUGGESTION_FavoriteChallengeType)
        favoriteType = _sources.tracker->findFavoriteChallengeType(system ? system->_favoriteChallengeTypeMinThrehold : 0);
    // Relies on the order of the kinds: those up to SUGGESTION_LowPlaycountSong need a song. The
    // range check and the two refused kinds also leave only the commented ones for the default
    // cases below.
    if ((kind <= SUGGESTION_LowPlaycountSong && !song) || (kind == SUGGESTION_FavoriteChallengeType && favoriteType.empty()) ||
        kind == SUGGESTION_NoChallenges || kind == SUGGESTION_GoToStore || kind < 0 || kind > SUGGESTION_GoToStore)
        return std::nullopt;
    const char* songString = song ? song->_songString.c_str() : nullptr;
    const bool songNeverCompleted = song && timesCompletedAnywhere(song) == 0;

    auto test = [&](const ChallengeDesc* c) -> bool
    {
        switch (kind)
        {
        case SUGGESTION_LowestStarRankSong:
            return Query::hasSongComponentFor(c, songString) && requiresAllowing(c, favorite);
        case SUGGESTION_UnplayedSong:
            return Query::hasSongComponentFor(c, songString) && requiresAllowing(c, favorite) && songNeverCompleted;
        case SUGGESTION_LowPlaycountSong:
            return Query::hasSongComponentFor(c, songString);
        case SUGGESTION_FavoriteChallengeType:
        {
            const char* type = typeName(c);
            return requiresAllowing(c, favorite) && hasSong(c) && type && favoriteType == type;
        }
        case SUGGESTION_AssetReward:
            return firstAssetReward(c) && c->_hasInstrumentRequirement;
        case SUGGESTION_MedalUp:
        {
            const int32_t last = Query::getLastCompletedTier(c);
            // The last completed tier must be 0 or 1, so that a next medal exists: with bronze,
            // silver and gold, 1 leads to 2, gold.
            return hasSong(c) && (last == 0 || last == 1);
        }
        case SUGGESTION_NonFavoriteInstrument:
            return hasSong(c) && c->_hasInstrumentRequirement && !Query::allowsInstrument(c, favorite);
        case SUGGESTION_AnySongSpecificChallenge:
            return c->_hasInstrumentRequirement && hasSong(c);
        case SUGGESTION_AnyChallenge:
            return c->_hasInstrumentRequirement;
        default: // 7, 8, 9
            return requiresAllowing(c, favorite);
        }
    };
    // The instrument of the challenge's one instrument condition; empty unless exactly one.
    auto singleInstrumentName = [&](const ChallengeDesc* c) -> std::optional<std::string>
    {
        // An empty optional means that no single instrument can be named; an index outside the
        // name table still gives a present but empty string.
        std::vector<const ChallengeComponentInstrument*> found;
        Query::collectInstrumentComponents(c, found);
        if (found.size() != 1 || !system)
            return std::nullopt;
        return nameAt(system->_instrumentNames, found[0]->_instrument);
    };
    auto challengeSong = [&](const ChallengeDesc* c) { return quotedSong(Query::songStringOf(c->_song)); };

    // Holding the shared pointer keeps this set alive while its challenges are examined. The list
    // is copied because the loop removes entries.
    std::shared_ptr<const ChallengeSet> set = _sources.tracker->snapshot();
    std::vector<ChallengeDesc*> remaining = set->challenges;
    while (!remaining.empty())
    {
        // Drawing without putting back examines each entry at most once, so the loop ends even
        // when nothing fits.
        const size_t at = random.next() % remaining.size();
        ChallengeDesc* candidate = remaining[at];
        remaining.erase(remaining.begin() + std::ptrdiff_t(at));
        if (!candidate || Query::isComplete(candidate) || !candidate->_canBeSuggested || !test(candidate))
            continue;
        // The tests ran on the candidate, but the sentence and out use the challenge returned
        // here, which may be null.
        ChallengeDesc* c = ChallengeTracker::getVisibleChallenge(candidate);
        if (!c)
            continue;

        const char* text = nullptr;
        std::string result;
        std::string instrumentName = system ? nameAt(system->_instrumentNames, favorite) : std::string();
        bool withSong = false;
        std::string songName;
        switch (kind)
        {
        // A lowest-star song that was never completed takes the texts of the special case,
        // provided that one is of the unplayed-song kind.
        case SUGGESTION_LowestStarRankSong:
        case SUGGESTION_UnplayedSong:
            // Without its special case, an unplayed-song suggestion uses its own texts.
            text = (kind == SUGGESTION_UnplayedSong || (songNeverCompleted && special && special->_type == SUGGESTION_UnplayedSong))
                       ? randomText(special ? special : s)
                       : randomText(s);
            withSong = true;
            songName = quotedSong(songString);
            break;
        case SUGGESTION_LowPlaycountSong:
            text = randomText(s);
            withSong = true;
            songName = quotedSong(songString);
            break;
        case SUGGESTION_FavoriteChallengeType:
            text = randomText(s);
            withSong = true;
            songName = challengeSong(c);
            break;
        case SUGGESTION_AssetReward:
        {
            const AssetReward* reward = firstAssetReward(c);
            const char* pieceType = reward && reward->_asset && _sources.pieceTypeName ? _sources.pieceTypeName(reward->_asset) : nullptr;
            std::optional<std::string> single = singleInstrumentName(c);
            // Ends the whole suggestion instead of trying another candidate; suggest then moves on
            // to its next list.
            if (!pieceType || !single)
                return std::nullopt;
            text = randomText(s);
            if (text)
                result = replaceToken(text, "REWARDTYPE", pieceType);
            instrumentName = *single;
            break;
        }
        case SUGGESTION_MedalUp:
            text = randomText(s);
            // After tier 0 the name at index 1 is inserted. An index past the table gives an empty
            // name.
            if (text)
                result = replaceToken(text, "ACHIEVEMENTMEDALNEXT",
                                      system ? nameAt(system->_medalNames, Query::getLastCompletedTier(c) + 1) : std::string());
            withSong = true;
            songName = challengeSong(c);
            break;
        case SUGGESTION_NonFavoriteInstrument:
        case SUGGESTION_AnySongSpecificChallenge:
        case SUGGESTION_AnyChallenge:
        {
            std::optional<std::string> single = singleInstrumentName(c);
            if (!single)
                return std::nullopt;
            instrumentName = *single;
            if (kind == SUGGESTION_NonFavoriteInstrument)
                text = randomText(s);
            else if (kind == SUGGESTION_AnySongSpecificChallenge)
                text = randomText(special ? special : s);
            else if (special && special->_type == SUGGESTION_AnySongSpecificChallenge && hasSong(c))
                text = randomText(special);
            else
                text = randomText(s);
            // Repeats the condition that selected the special text above; the two must stay alike
            // so that SONGNAME is filled in exactly when that text is used.
            withSong = kind != SUGGESTION_AnyChallenge || (special && special->_type == SUGGESTION_AnySongSpecificChallenge && hasSong(c));
            songName = challengeSong(c);
            break;
        }
        default: // 7, 8, 9
        {
            int32_t n = 0;
            for (const ChallengeDesc* other : remaining)
                n += other && Query::isComplete(other) && sameType(other, candidate);
            // Without system data the threshold is 0, and n < 0 never holds, so the uncommon-type
            // text is not used.
            const int32_t threshold = system ? system->_nonFavoriteChallengeTypeMaxThreshold : 0;
            bool chosen = false;
            // The narrowest text is tried first: uncommon type, then song specific, then the plain
            // one. When the suggestion itself is of the narrow kind, a challenge that misses the
            // condition is passed over for the next candidate; when only a special case is, the
            // wider text is tried.
            if (kind == SUGGESTION_FavoriteInstrumentUncommonType || (special2 && special2->_type == SUGGESTION_FavoriteInstrumentUncommonType))
            {
                if (hasSong(c) && n < threshold)
                {
                    text = randomText(special2 ? special2 : (kind == SUGGESTION_FavoriteInstrumentUncommonType ? s : nullptr));
                    withSong = chosen = true;
                }
                else if (kind == SUGGESTION_FavoriteInstrumentUncommonType)
                    continue;
            }
            if (!chosen && (kind == SUGGESTION_FavoriteInstrumentSongSpecific || (special && special->_type == SUGGESTION_FavoriteInstrumentSongSpecific)))
            {
                if (hasSong(c))
                {
                    text = randomText(special ? special : s);
                    withSong = chosen = true;
                }
                else if (kind == SUGGESTION_FavoriteInstrumentSongSpecific)
                    continue;
            }
            if (!chosen)
                text = randomText(s);
            songName = challengeSong(c);
            break;
        }
        }
        if (!text)
            return std::nullopt;
        // Only the reward and medal kinds have filled result already, with their own token
        // replaced.
        if (result.empty())
            result = text;
        result = replaceToken(std::move(result), "CHALLENGENAME", c->getName());
        if (withSong)
            result = replaceToken(std::move(result), "SONGNAME", songName);
        // Texts of these two kinds keep an INSTRUMENTNAME token as it is written. For the others
        // the name is the favourite's unless a case above put the single instrument in its place.
        if (kind != SUGGESTION_LowPlaycountSong && kind != SUGGESTION_MedalUp)
            result = replaceToken(std::move(result), "INSTRUMENTNAME", instrumentName);
        if (out)
            *out = c;
        // Clipped last, because the inserted names can make the text longer than its template.
        return clip(std::move(result), kMaxTextLength);
    }
    return std::nullopt;
}

} // namespace Vyx::Game::Progress
