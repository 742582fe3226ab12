#pragma once
// One row of a song list: what the row shows of a song and of the player's best result for
// the instrument and difficulty the list shows, copied when the list is built, with the sort
// keys and orderings the list screens section and sort their rows by. Main thread.
#include <cstdint>
#include <optional>
#include <string>

#include "interface/kit/foundation/Collation.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Play {

class Song : public Shell::TableEntry
{
public:
    Song() = default;
    Song(std::string title, std::string artist, std::string highScore, int32_t highStarRank, int32_t intensity,
         std::string songNumber, std::string songDifficulty, std::string levelFileNoExtension);

    // The golden (perfect) five.
    static constexpr int32_t kGoldenStars = 6;

    const std::string& songTitle() const { return _songTitle; }
    void setSongTitle(std::string title);
    const std::string& songArtist() const { return _songArtist; }
    void setSongArtist(std::string artist);
    const std::string& highScore() const { return _highScore; }
    void setHighScore(std::string score) { _highScore = std::move(score); }
    // The integer value of highScore when the entry was made (0 for a text that is no number).
    int32_t highScoreInteger() const { return _highScoreInteger; }
    void setHighScoreInteger(int32_t value) { _highScoreInteger = value; }
    int32_t highStarRank() const { return _highStarRank; }
    void setHighStarRank(int32_t rank) { _highStarRank = rank; }
    int32_t intensity() const { return _intensity; }
    void setIntensity(int32_t intensity) { _intensity = intensity; }
    const std::string& songNumber() const { return _songNumber; }
    void setSongNumber(std::string number) { _songNumber = std::move(number); }
    const std::string& songDifficulty() const { return _songDifficulty; }
    void setSongDifficulty(std::string difficulty) { _songDifficulty = std::move(difficulty); }
    const std::string& levelFileNoExtension() const { return _levelFileNoExtension; }
    void setLevelFileNoExtension(std::string name) { _levelFileNoExtension = std::move(name); }
    // Set only by the challenge viewer's list: the share of the song's challenges done.
    const std::optional<float>& challengeProgress() const { return _challengeProgress; }
    void setChallengeProgress(std::optional<float> progress) { _challengeProgress = progress; }

    // The main bundle's localised articles, read once per list build.
    static Shell::Articles localizedArticles();
    // Makes both sort keys now with those articles (else the first use makes them).
    void prepareSortKeys(const Shell::Articles& articles) const;
    // Sort keys: the upper-cased title and artist without a leading localised article (kept
    // once made: a list sort asks for them at every comparison).
    const std::string& songTitleToCompare() const;
    const std::string& songArtistToCompare() const;
    // The localised "Golden" for the golden five, else the stars in decimal.
    std::string highStarRankAsString() const;
    // The intensity's localised name; empty for a value outside the game's intensities.
    std::string intensityAsString() const;
    std::string challengeProgressAsString() const;

    // Negative, zero or positive, as this entry goes before, with or after the other.
    int compareByTitle(const Song& other) const;
    int compareByArtist(const Song& other) const;
    int compareByArtistThenTitle(const Song& other) const;
    int compareByStarRank(const Song& other) const;
    int compareByIntensity(const Song& other) const;
    int compareByProgress(const Song& other) const;

private:
    std::string _songTitle, _songArtist, _highScore;
    int32_t _highScoreInteger = 0;
    int32_t _highStarRank = 0;
    int32_t _intensity = 0;
    std::string _songNumber, _songDifficulty, _levelFileNoExtension;
    std::optional<float> _challengeProgress;
    // The keys with their collation forms, made on first use.
    const Kit::EnglishCollation::Key& titleKey() const;
    const Kit::EnglishCollation::Key& artistKey() const;
    mutable std::optional<Kit::EnglishCollation::Key> _titleKey, _artistKey;
};

} // namespace Vyx::Play
