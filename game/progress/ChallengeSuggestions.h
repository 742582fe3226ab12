#pragma once
// The suggestion screen's one sentence: a challenge worth playing next, or the store. A kind
// is picked at random by its configured probability, a fitting challenge at random, and the
// chosen text's tokens are filled with the challenge's name, song, instrument, reward type or
// next medal.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/core/Object.h"
#include "game/data/ChallengeData.h"
#include "game/ui2d/Random.h"

namespace Vyx::Core {
class kqObjectDirectory;
}

namespace Vyx::Game {
class Random;
}

namespace Vyx::Game::Data {
class SongList;
class SystemData;
} // namespace Vyx::Game::Data

namespace Vyx::Game::Progress {

class ChallengeTracker;

class ChallengeSuggestionManager : public Object
{
public:
    static constexpr const char* kFileName = "Kqx/ChallengeSuggestions.kqx";
    static constexpr size_t kMaxTextLength = 127;
    static constexpr size_t kMaxSongNameLength = 63;

    // What a suggestion reads besides its own data. Unset members are found at each call:
    // the song list if created, the system data, the game's random numbers.
    struct Sources
    {
        ChallengeTracker* tracker = nullptr;
        // The favourite instrument (0 guitar, 1 bass); unset: guitar.
        std::function<int32_t()> favoriteInstrument;
        const Data::SongList* songs = nullptr;
        const Data::SystemData* system = nullptr;
        Random* random = nullptr;
        // The display name of the piece type when the asset is an avatar piece, else null.
        std::function<const char*(const Data::UnlockableAsset*)> pieceTypeName;
    };

    // Made on first use; loads the suggestion file, and draws from a Random of its own started
    // from the seed when one is set (a seeded run: the game thread's draws do not move it).
    static ChallengeSuggestionManager* getInstance();
    static void setRandomSeed(std::optional<int32_t> seed);
    static std::optional<int32_t> randomSeed();
    static ChallengeSuggestionManager* getInstanceIfCreated();
    static void destroyInstance();

    ChallengeSuggestionManager();
    explicit ChallengeSuggestionManager(Sources sources);
    ~ChallengeSuggestionManager() override;
    ChallengeSuggestionManager(const ChallengeSuggestionManager&) = delete;
    ChallengeSuggestionManager& operator=(const ChallengeSuggestionManager&) = delete;

    const Data::ChallengeSuggestionListList* lists() const { return _lists; }
    const Data::StoreChallengeSuggestion* store() const { return _store; }
    void setSources(Sources sources) { _sources = std::move(sources); }
    // Its own Random, started from the seed, becomes the source's random numbers.
    void seedOwnRandom(int32_t seed);
    Sources& sources() { return _sources; }

    // Loads the file; answers whether it loaded. A missing file leaves no suggestions.
    bool loadFile();
    // Keeps the store suggestion and the list of lists of the directory (a later object of
    // the same class replaces an earlier one), one reference each.
    void adopt(Core::kqObjectDirectory* directory);
    void adopt(Data::ChallengeSuggestionListList* lists, Data::StoreChallengeSuggestion* store);

    // The sentence (at most 127 characters) and the challenge it recommends (null for the
    // store); none when nothing fits.
    std::optional<std::string> suggest(Data::ChallengeDesc** challenge);
    // One suggestion's sentence, or none.
    std::optional<std::string> formatSuggestion(const Data::ChallengeSuggestion* suggestion,
                                                Data::ChallengeDesc** challenge);

private:
    struct Context;
    void release();
    float randomFraction();
    const char* randomText(const Data::ChallengeSuggestion* suggestion);

    Sources _sources;
    Random _ownRandom;
    Data::ChallengeSuggestionListList* _lists = nullptr;
    Data::StoreChallengeSuggestion* _store = nullptr;
    bool _fileLoaded = false;
};

// Every occurrence of token in text replaced by value.
std::string replaceToken(std::string text, const char* token, const std::string& value);

} // namespace Vyx::Game::Progress
