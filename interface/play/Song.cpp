/*
 * Holds a song row's values and compares rows for sorting. Title and artist comparisons go through
 * collation keys that are built once and cached until the text changes; the other orderings
 * compare numbers directly. A list build can read the articles once and hand them to
 * prepareSortKeys for each row, which spares every row its own lookup.
 */
#include "interface/play/Song.h"

#include <cstdio>
#include <cstdlib>

#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"

namespace Vyx::Play {

namespace {

// The callers subtract in 64 bits, so even the extremes can't overflow: 2147483647 minus -1 is
// 2147483648 and still gives 1.
int sign(int64_t difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

Kit::EnglishCollation::Key keyOf(const std::string& text, const Shell::Articles& articles)
{
    return Kit::EnglishCollation::keyOf(Shell::sortKeyWithoutArticle(text, articles));
}

// The leading decimal integer of the text, as a text's integer value reads; 0 when none.
int32_t integerValue(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Values outside 32 bits are clamped, not wrapped: "3000000000" gives 2147483647, while "4200
    // pts" gives 4200.
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

} // namespace

Song::Song(std::string title, std::string artist, std::string highScore, int32_t highStarRank, int32_t intensity,
           std::string songNumber, std::string songDifficulty, std::string levelFileNoExtension)
    : _songTitle(std::move(title)), _songArtist(std::move(artist)), _highScore(std::move(highScore)),
      _highStarRank(highStarRank), _intensity(intensity), _songNumber(std::move(songNumber)),
      _songDifficulty(std::move(songDifficulty)), _levelFileNoExtension(std::move(levelFileNoExtension))
{
    // Reads the member, because the parameter has been moved from by now. A later setHighScore
    // doesn't update this number.
    _highScoreInteger = integerValue(_highScore);
}

void Song::setSongTitle(std::string title)
{
    _songTitle = std::move(title);
    // The cached key belongs to the old title, so it has to go or sorting would keep using the
    // former text.
    _titleKey.reset();
}

void Song::setSongArtist(std::string artist)
{
    _songArtist = std::move(artist);
    _artistKey.reset();
}

Shell::Articles Song::localizedArticles()
{
    // The order is positional: definite, indefinite, then the indefinite form before a vowel.
    return {Shell::localizedString("DefiniteArticle"), Shell::localizedString("IndefiniteArticle"),
            Shell::localizedString("IndefiniteArticleVowel")};
}

// Replaces keys already made. It is const because the keys are a mutable cache, filled without a
// lock.
void Song::prepareSortKeys(const Shell::Articles& articles) const
{
    _titleKey = keyOf(_songTitle, articles);
    _artistKey = keyOf(_songArtist, articles);
}

const Kit::EnglishCollation::Key& Song::titleKey() const
{
    if (!_titleKey)
        _titleKey = keyOf(_songTitle, localizedArticles());
    return *_titleKey;
}

const Kit::EnglishCollation::Key& Song::artistKey() const
{
    if (!_artistKey)
        _artistKey = keyOf(_songArtist, localizedArticles());
    return *_artistKey;
}

// The reference points into the cached key, so it must not be kept past setSongTitle or
// prepareSortKeys.
const std::string& Song::songTitleToCompare() const { return titleKey().text; }

const std::string& Song::songArtistToCompare() const { return artistKey().text; }

std::string Song::highStarRankAsString() const
{
    return _highStarRank == kGoldenStars ? Shell::localizedString("Golden") : std::to_string(_highStarRank);
}

std::string Song::intensityAsString() const
{
    // The intensity comes from data: only the game's four have a name.
    const Game::Data::SystemDataManager* manager = Game::Data::SystemDataManager::get();
    const Game::Data::SystemData* system = manager ? manager->getData() : nullptr;
    // A missing manager, data, name or text each ends in an empty string.
    const Core::kqHandle* name = system ? system->getIntensityName(_intensity) : nullptr;
    const char* text = name ? Game::Data::localizedText(*name) : nullptr;
    return text ? text : "";
}

std::string Song::challengeProgressAsString() const
{
    if (!_challengeProgress)
        return {};
    char text[32];
    // %g drops trailing zeros: 0.5 gives "0.5" and 1 gives "1". No progress gives an empty text,
    // unlike a progress of 0, which gives "0".
    std::snprintf(text, sizeof text, "%g", double(*_challengeProgress));
    return text;
}

int Song::compareByTitle(const Song& other) const
{
    return Kit::EnglishCollation::compare(titleKey(), other.titleKey());
}

int Song::compareByArtist(const Song& other) const
{
    return Kit::EnglishCollation::compare(artistKey(), other.artistKey());
}

int Song::compareByArtistThenTitle(const Song& other) const
{
    // The title decides only between rows whose artist keys compare equal.
    const int byArtist = compareByArtist(other);
    return byArtist != 0 ? byArtist : compareByTitle(other);
}

// Equal ranks return 0, with no fallback to the title.
int Song::compareByStarRank(const Song& other) const { return sign(int64_t(_highStarRank) - other._highStarRank); }

int Song::compareByIntensity(const Song& other) const { return sign(int64_t(_intensity) - other._intensity); }

int Song::compareByProgress(const Song& other) const
{
    // A row without progress sorts as 0, so it ties with a row at 0 and the title decides.
    // Otherwise the smaller share goes first: 0.25 before 0.5.
    const float mine = _challengeProgress.value_or(0), theirs = other._challengeProgress.value_or(0);
    return mine == theirs ? compareByTitle(other) : mine < theirs ? -1 : 1;
}

} // namespace Vyx::Play
