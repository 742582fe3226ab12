#pragma once
// The first results screen after a song, over the still-drawn venue: the star rating fades in,
// fills star by star and moves up; four counter panels slide in one after another and count up
// (score, accuracy, skill points from notes and from challenges); while the skill points count
// the strip of rock-rank cards fills and slides on to each rank reached. Every time and step is
// the tuning data's, read when used. Any bar button ends the show first. Main thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/play/PostGameBaseViewController.h"

namespace Vyx::Kit {
class ImageView;
class Label;
class Timer;
} // namespace Vyx::Kit
namespace Vyx::Shell {
class AnimatedImageView;
class LevelUpSubView;
} // namespace Vyx::Shell

namespace Vyx::Play {

// The skill points the completed challenges pay on the instrument (guitar 0, bass 1; none for
// another): their stat rewards of that instrument's skill.
int32_t challengeSkillPoints(const std::vector<Game::Data::ChallengeDesc*>& completed, int32_t instrument);
// The strip's ranks: the one held before the song (the rank listed before the first newly
// reached one; that rank itself when it is the first of the list; the current rank with none
// reached), the ranks reached in order, then the next rank unless the current one is the last.
std::vector<Game::Data::RockRank*> rockRankStrip(int32_t instrument, const std::vector<Game::Data::RockRank*>& reached);

class SongOverViewController : public PostGameBaseViewController
{
public:
    static constexpr const char* kNibName = "SongOver";
    static constexpr double kCountUpSeconds = 0.03;
    static constexpr float kCardX = 49, kCardY = 11;

    SongOverViewController() { setNibName(kNibName); }
    ~SongOverViewController() override;
    const char* className() const override { return "SongOverViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void startRetry() override;
    void startNextScreen() override;
    void gotoSkillPointsScreen() override;
    void gotoStatsScreen() override;
    void gotoRetry() override;

    void setupStarRankViewAnimations();
    void starRankViewEnter();
    void starRankViewMoveUp();
    void setupStarAnimations(const std::string& animation);
    void animateStar(int32_t k);
    void initStats();
    void setUpMoveInAnimations();
    void statsViewMoveOutState(Kit::View* panel);
    void statsViewMoveIn(Kit::View* panel);
    void enterScore();
    void enterAccuracy();
    void enterNotesSP();
    void enterChallengeSP();
    void countUpScore(Kit::Timer& timer);
    void countUpAccuracy(Kit::Timer& timer);
    void countUpNotesSP(Kit::Timer& timer);
    void countUpChallengeSP(Kit::Timer& timer);
    void alternateStatColor(Kit::Timer& timer, Kit::Label* label);
    void stopLoopingSounds();
    void initRockRankSubViews();
    void RockRankViewEnter();
    void rockRankSlide();
    void incrementActiveRockRank();
    void invalidatePendingActions();

    int32_t displayedScore() const { return _displayedScore; }
    int32_t displayedAccuracy() const { return _displayedAccuracy; }
    int32_t displayedNotesSP() const { return _displayedNotesSP; }
    int32_t displayedChallengeSP() const { return _displayedChallengeSP; }
    int32_t absoluteStartingSP() const { return _absoluteStartingSP; }
    bool pauseSPCount() const { return _pauseSPCount; }
    int32_t currRockRankSubView() const { return _currRockRankSubView; }
    const std::vector<std::shared_ptr<Shell::LevelUpSubView>>& rockRankSubViews() const { return _cards; }
    size_t runningTimers() const { return _timers.size(); }
    Kit::Label* scoreNumber() const { return _scoreNumber.get(); }
    Kit::Label* accuracyNumber() const { return _accuracyNumber.get(); }
    Kit::Label* notesSPNumber() const { return _notesSPNumber.get(); }
    Kit::Label* challengeSPNumber() const { return _challengeSPNumber.get(); }
    Kit::View* starRankView() const { return _starRankView.get(); }
    Kit::View* scoreView() const { return _scoreView.get(); }
    Kit::View* accuracyView() const { return _accuracyView.get(); }
    Kit::View* rockRankView() const { return _rockRankView.get(); }
    Kit::ImageView* accuracyStarImg() const { return _accuracyStarImg.get(); }
    Shell::AnimatedImageView* star(int32_t k) const { return k >= 1 && k <= 5 ? _stars[size_t(k - 1)].get() : nullptr; }
    Shell::AnimatedImageView* levelUpFlash() const { return _levelUpFlash.get(); }
    Shell::AnimatedImageView* instrumentIcon() const { return _instrumentIcon.get(); }
    // How many times the skill-point count paused on a full card.
    int32_t levelUpPauses() const { return _levelUpPauses; }

private:
    void stopShow();
    void startCount(void (SongOverViewController::*tick)(Kit::Timer&));
    void endCount(Kit::Timer& timer);
    void blink(Kit::Label* label);
    void later(const char* selector, double delay, void (SongOverViewController::*step)());
    void moveTo(Kit::View* view, float x, float y, double seconds);
    // Raises the shown value by the tuning step (at least 1) and holds it at the target.
    static int32_t stepUp(int32_t shown, int32_t step, int32_t target);
    // After a skill-point tick's label: the active card's bar; true when the count pauses.
    bool fillCard(int32_t xp);

    std::shared_ptr<Kit::View> _starRankView;
    std::array<std::shared_ptr<Shell::AnimatedImageView>, 5> _stars;
    std::shared_ptr<Kit::View> _scoreView, _accuracyView, _notesSPView, _challengeSPView;
    std::shared_ptr<Kit::Label> _scoreNumber, _accuracyNumber, _notesSPNumber, _challengeSPNumber;
    std::shared_ptr<Kit::ImageView> _bestScoreImage, _bestAccuracyImage, _accuracyStarImg;
    std::shared_ptr<Shell::AnimatedImageView> _bestScoreFlash, _bestAccuracyFlash;
    std::shared_ptr<Kit::View> _rockRankView;
    std::shared_ptr<Shell::AnimatedImageView> _instrumentIcon, _levelUpFlash;

    std::vector<std::shared_ptr<Shell::LevelUpSubView>> _cards;
    int32_t _currRockRankSubView = 0;
    int32_t _statsViewsOriginalXPosition = 0;
    int32_t _displayedScore = 0, _displayedAccuracy = 0, _displayedNotesSP = 0, _displayedChallengeSP = 0;
    int32_t _maxScore = 0, _maxAccuracy = 0, _maxNotesSP = 0, _maxChallengeSP = 0;
    int32_t _absoluteStartingSP = 0;
    bool _altColor = false;
    int32_t _numAlterations = 0;
    bool _pauseSPCount = false;
    int32_t _levelUpPauses = 0;
    std::vector<std::shared_ptr<Kit::Timer>> _timers;
};

} // namespace Vyx::Play
