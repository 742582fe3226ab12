#pragma once
// The base of the three results screens after a song (song-over, rock rank, statistics): the
// bar of Retry, Skill points, Stats and Next loaded into each screen's own place for it, the
// road back into the song (save, then pop to the pause overlay), the road back to the menus
// (save, load the front end, pop to the song list or the challenge details), the rate prompt
// and the moves between the results screens. Also the copy of the song's results the screens
// show, taken when the first of them loads. Main thread, except the game-message handler.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Kit {
class Button;
class View;
} // namespace Vyx::Kit
namespace Vyx::Game::Data {
class ChallengeDesc;
class RockRank;
} // namespace Vyx::Game::Data

namespace Vyx::Play {

// The song's results as the screens show them: SongResult's figures, the instrument's ranks
// newly reached and the challenges completed in the song, copied once after "songOver" (the
// game may start the next song while a screen is still up) and kept until Retry or Next.
struct PostGameRecord
{
    int32_t stars = 0; // 6: a golden five (raised by the song-over screen)
    int32_t score = 0;
    int32_t accuracy = 0;
    int32_t notesExperience = 0;
    int32_t bestStreak = 0;
    bool newBestScore = false, newBestAccuracy = false, newBestStreak = false;
    int32_t instrument = 0;
    std::vector<Game::Data::RockRank*> newRanks;
    std::vector<Game::Data::ChallengeDesc*> completedChallenges;

    static PostGameRecord& current();
    // Copies the game's records unless a copy of this song is held.
    static void capture();
    // The next capture copies again (Retry or Next starts another song).
    static void release();
    static bool held();
    // Tests: the copy given, held.
    static void hold(PostGameRecord record);
};

// What the results screens ask of the profile; tests replace them.
struct PostGameProfile
{
    std::function<bool()> currentVersionRated;
    std::function<int32_t()> songsCompleted;
    std::function<void()> markRateAppAnswered;
    // The profile counters by their saved names ("facebookPostGameSPSelectCount", ...).
    std::function<void(const std::string& counter)> bumpCounter;
};
PostGameProfile& postGameProfile();
void resetPostGameProfile();

// The rate prompt is due: not answered for this version, 3 songs completed, 4 stars or more.
bool isRatePromptDue(bool currentVersionRated, int32_t songsCompleted, int32_t stars);
// The store's review page of the product (https; empty with no host or id in the settings).
std::string reviewPageURL(const std::string& host, const std::string& storeId);
// The settings file's review host and store identifier ("ReviewPageHost", "ReviewStoreId").
std::string reviewPageURLFromSettings();

class PostGameBaseViewController : public Shell::VQViewController
{
public:
    static constexpr const char* kBarNib = "PostGameNavigationView";

    PostGameBaseViewController();
    ~PostGameBaseViewController() override;
    const char* className() const override { return "PostGameBaseViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    virtual void startRetry();
    virtual void startNextScreen();
    virtual void gotoSkillPointsScreen();
    virtual void gotoStatsScreen();
    virtual void gotoRetry();
    void gotoNextScreen();
    void gotoAvatarMode();
    void initNextScreen();
    void selectSkillPoints();
    void selectStats();
    bool hasRatedCurrentAppVersion() const;
    bool ratePromptDue() const;
    void rateOurApp();
    void doNotRateOurApp();
    void gameMessage(const std::string& event);

    Kit::Button* retryButton() const { return _retryButton.get(); }
    Kit::Button* skillPointsButton() const { return _skillPointsButton.get(); }
    Kit::Button* statsButton() const { return _statsButton.get(); }
    Kit::Button* nextScreenButton() const { return _nextScreenButton.get(); }
    Kit::View* navigationView() const { return _navigationView.get(); }
    Kit::ViewController* nextScreenController() const { return _nextScreenController.get(); }
    bool waitingForSave() const { return _saveObserver != 0; }

protected:
    void menuClick();
    // The screen just below this one on the stack, null for none.
    Kit::ViewController* screenBelow() const;
    void onMain(std::function<void()> work, bool wait);
    // "OrbweaveConnected" and "OrbweaveOffline" run the refresh on the main thread.
    void observeConnection(std::function<void()> refresh);
    // After the screen appeared: a song mode still running is stopped.
    void stopSongMode();

private:
    void waitForSave(void (PostGameBaseViewController::*then)());
    void endObservers();
    template <class Screen> void moveTo(const char* className, const char* nib);

    std::shared_ptr<Kit::Button> _retryButton, _skillPointsButton, _statsButton, _nextScreenButton;
    std::shared_ptr<Kit::View> _navigationSubView, _navigationView;
    std::shared_ptr<Kit::ViewController> _nextScreenController;
    int32_t _gameObserver = 0, _saveObserver = 0;
    std::vector<int32_t> _connectionObservers;
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Vyx::Play
