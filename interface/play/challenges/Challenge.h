#pragma once
// The screens' view of one challenge: what the challenge logic knows of a description, turned
// into the texts, medal, rewards and orderings the challenge screens show and sort by. The
// description belongs to the challenge tracker's set; this only points at it. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/strings/kqStringRef.h"
#include "game/data/ChallengeData.h"
#include "game/progress/ChallengeQueries.h"
#include "interface/kit/foundation/Collation.h"

namespace Vyx::Play {

class Challenge
{
public:
    Challenge() = default;
    explicit Challenge(const Game::Data::ChallengeDesc* challenge) : _challenge(challenge) {}
    // A list's row, with the shape the tracker took of the challenge's tree: the list keeps
    // the shape while the row lives. A copy or a move, which may outlive the list, goes
    // without it (and without the answers kept).
    Challenge(const Game::Data::ChallengeDesc* challenge, const Game::Progress::Query::TreeShape* shape)
        : _challenge(challenge), _shape(shape)
    {
    }
    Challenge(const Challenge& other) : _challenge(other._challenge) {}
    Challenge& operator=(const Challenge& other)
    {
        setMpChallenge(other._challenge);
        return *this;
    }

    const Game::Data::ChallengeDesc* mpChallenge() const { return _challenge; }
    void setMpChallenge(const Game::Data::ChallengeDesc* challenge)
    {
        _challenge = challenge;
        _shape = nullptr;
        _kept = {};
    }
    // Null unless given: the queries then walk the tree.
    const Game::Progress::Query::TreeShape* shape() const { return _shape; }

    std::string title() const;
    // Empty without a type.
    std::string type() const;
    // The current tier's text for a tiered challenge.
    std::string description() const;
    // A challenge names no song of its own here: always none (empty).
    std::string songTitle() const { return {}; }
    // 0 guitar, 1 bass, -1 for no single instrument.
    int32_t instrument() const;
    // The localised "GUITAR", "BASS" or "SPECIAL".
    std::string instrumentAsString() const;
    // The localised "NONE", "BRONZE", "SILVER" or "COMPLETE".
    std::string progressAsString() const;
    // The challenge's own rewards (not its tiers'); null without a list.
    const Game::Data::RewardList* getRewardList() const;
    bool isValid() const;
    int32_t numRewardAssets() const;
    // The skill points of the challenge, its tiers and the challenges it requires.
    int32_t rewardSP() const;
    // The localised "Completed", else "Custom Gear" when gear is given, else the points.
    std::string rewardAsString() const;
    // The description's handle text ("namespace.name"), as a brag names the challenge.
    std::string getHandleRefName() const;

    // Negative, zero or positive, as this challenge goes before, with or after the other.
    int compareByTitle(const Challenge& other) const;
    int compareByReverseTitle(const Challenge& other) const;
    int compareByTypeThenTitle(const Challenge& other) const;
    int compareProgress(const Challenge& other) const;
    // By skill points, with every summary reading 0 ("Completed", "Custom Gear") last.
    int compareAsNumbers(const Challenge& other) const;

    // -1 none, 0 bronze, 1 silver, 2 gold or complete.
    int32_t progressNumber() const;
    // The parts a list tallies: 1 for an untiered challenge, plus each hidden challenge its
    // tree reaches (a tiered challenge's tiers); and how many of them are complete.
    int32_t partCount() const;
    int32_t partsDone() const;

private:
    const Game::Data::ChallengeDesc* _challenge = nullptr;
    const Game::Progress::Query::TreeShape* _shape = nullptr;
    struct KeptAnswers
    {
        // Sorts ask it of each row many times over.
        Game::Progress::Component::KeptAnswer progress;
        // The title's collation key and the interned text it was made from. Held, the text's
        // entry cannot come back at its address with another text: the key stands while the
        // title is the same entry.
        std::optional<Kit::EnglishCollation::Key> titleKey;
        Core::kqStringRef titleText;
    };
    mutable KeptAnswers _kept;
    const Kit::EnglishCollation::Key& titleKey() const;
};

} // namespace Vyx::Play
