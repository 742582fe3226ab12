#pragma once
// The screens' view of one challenge: what the challenge logic knows of a description, turned
// into the texts, medal, rewards and orderings the challenge screens show and sort by. The
// description belongs to the challenge tracker's set; this only points at it. Main thread.
#include <cstdint>
#include <string>

#include "game/data/ChallengeData.h"

namespace Vyx::Play {

class Challenge
{
public:
    Challenge() = default;
    explicit Challenge(const Game::Data::ChallengeDesc* challenge) : _challenge(challenge) {}

    const Game::Data::ChallengeDesc* mpChallenge() const { return _challenge; }
    void setMpChallenge(const Game::Data::ChallengeDesc* challenge) { _challenge = challenge; }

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

private:
    const Game::Data::ChallengeDesc* _challenge = nullptr;
};

} // namespace Vyx::Play
