#pragma once
// One instrument's statistics (guitar 0, bass any other): the rock-rank header and 22 rows
// (plays, unique songs, scores, stars, notes hit by kind, plays and average stars per
// difficulty, instruments unlocked), and while online a brag button that shares the rock rank.
// The pop-up after the share follows what came of it: "POPUP_rockRankShared" only once it was
// posted (the button then goes for this visit), "POPUP_shareFailed" otherwise, the button kept;
// offline at the answer, "POPUP_connectionLost" and nothing sent. Main thread.
#include <atomic>
#include <functional>
#include <memory>

#include "interface/profile/stats/StatsRows.h"

namespace Vyx::Game {
enum class BragOutcome : int32_t;
}

namespace Vyx::Profile {

class InstrumentStatsViewController : public StatsTableViewController
{
public:
    static constexpr int32_t kRowCount = 22;
    static constexpr int32_t kGuitarMenu = 38, kBassMenu = 39;
    static constexpr const char* kBragButton = "NavBar_BragBtn";

    ~InstrumentStatsViewController() override;
    const char* className() const override { return "InstrumentStatsViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Set before the view loads: 0 guitar, any other value bass.
    int32_t instrument() const { return _instrument; }
    void setInstrument(int32_t instrument) { _instrument = instrument; }
    bool isBass() const { return _instrument != 0; }
    // The rows of an instrument from the game's records as they are now, in display order.
    static Rows makeRows(int32_t instrument);

    // The brag button's action and the pop-ups' answers.
    void brag();
    void bragPopUpYes();
    void enterFacebookSetup();
    void closePopUp();

    const std::shared_ptr<Kit::View>& headerView() const { return _headerView; }
    bool hasBragButton() const { return _bragButton; }
    // A share sent and not answered yet.
    bool sharing() const { return _sharing; }

private:
    void bragEnded(Game::BragOutcome outcome);
    std::function<void()> forThis(void (InstrumentStatsViewController::*step)());

    int32_t _instrument = 0;
    std::shared_ptr<Kit::View> _headerView;
    bool _bragButton = false;
    bool _sharing = false;
    // Cleared as the screen goes: a share's answer after that finds nothing to tell.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Vyx::Profile
