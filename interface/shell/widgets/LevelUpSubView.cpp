/*
 * Builds the view of one rank from a nib and draws its experience bar from three pictures. The
 * constructor loads the nib, which fills the outlets through registerNibConnections, and then
 * stores the two XP limits that setXpProgress compares against. A failed load is logged and
 * construction goes on, so the outlets are tested for null before use. playPreActiveAnim and
 * setActive change the holder and the title and leave the bar alone.
 */
#include "interface/shell/widgets/LevelUpSubView.h"

#include <cctype>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/ModeManager.h"
#include "game/data/ChallengeData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/progress/RockRanks.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Shell {

namespace {

// The first player's instrument of the song-play settings (guitar without them).
int32_t songPlayInstrument()
{
    // The table is asked only when it exists, and a null entry falls back to 0 just as a missing
    // table does.
    const Game::ModeSettings* settings = Game::ModeSettingsTable::exists() ? Game::ModeSettingsTable::get(0) : nullptr;
    return settings ? settings->getInstrument(2) : 0;
}

void setImage(const std::shared_ptr<Kit::ImageView>& view, const char* name)
{
    if (view)
        view->setImage(imageNamed(name));
}

} // namespace

LevelUpSubView::LevelUpSubView(const Game::Data::RockRank& rank)
{
    registerCommonViewClasses();
    Kit::NibContents contents;
    std::string error;
    // The load runs inside the constructor, so a class derived from this one would not get its own
    // registerNibConnections called here.
    if (!Kit::Nib::load(kNibName, this, contents, error))
        Core::kqPrintf("ERROR:(LevelUpSubView) %s\n", error.c_str());
    if (_subView)
        setFrame(_subView->frame());
    _xpRequiredForCurrRank = rank._xpRequired;
    // Stays equal to the current limit when there is no next rank. setXpProgress then has no
    // middle range and barWidth is not called with a zero divisor: for a last rank at 500, 500 XP
    // hides the bar and 501 fills it.
    _xpRequiredForNextRank = _xpRequiredForCurrRank;
    // The list's numbers start at 1: the entry at this rank's number is the next one.
    if (const Game::Data::RockRank* next =
            Game::Progress::RockRankManager::getInstance().getRockRank(songPlayInstrument(), rank._number))
        _xpRequiredForNextRank = next->_xpRequired;
    if (_rockRankNumber)
        _rockRankNumber->setText(std::to_string(rank._number));
    if (_rockRankTitle)
    {
        std::string title = rank._title && rank._title->_value.c_str() ? rank._title->_value.c_str() : "";
        // Upper-cases byte by byte. The cast matters because toupper is undefined for negative
        // values, which a plain char above 127 can be.
        for (char& c : title)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        _rockRankTitle->setText(title);
    }
    if (_rankHolderImage)
        _rankHolderImage->setImage(imageNamed(kHolderImage));
    setImage(_progressStartImage, "LevelUp_ProgressStart.png");
    setImage(_progressBarImage, "LevelUp_ProgressBar.png");
    setImage(_progressPointImage, "LevelUp_ProgressPoint.png");
    _fullProgress = false;
    if (_subView)
        addSubview(_subView);
}

void LevelUpSubView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("rockRankNumber", _rockRankNumber);
    connections.outlet("rockRankTitle", _rockRankTitle);
    connections.outlet("rankHolderImage", _rankHolderImage);
    connections.outlet("progressStartImage", _progressStartImage);
    connections.outlet("progressBarImage", _progressBarImage);
    connections.outlet("progressPointImage", _progressPointImage);
}

// Scales the XP gained since c to the bar's 150 units: x = 1250, c = 1000, n = 2000 gives 250 *
// 150 / 1000 = 37. n must differ from c; setXpProgress ensures this by calling it only for c < x <
// n, where the result lies between 0 and 149.
int32_t LevelUpSubView::barWidth(int32_t x, int32_t c, int32_t n)
{
    // (x - c) x 150 overflowed 32 bits past about 14 million points of experience.
    return int32_t((int64_t(x) - c) * kBarWidth / (int64_t(n) - c));
}

void LevelUpSubView::setXpProgress(int32_t xp)
{
    const int32_t c = _xpRequiredForCurrRank, n = _xpRequiredForNextRank;
    auto show = [](const std::shared_ptr<Kit::ImageView>& v, bool on) {
        if (v)
            v->setHidden(!on);
    };
    // Sets the bar's width and moves the marker to its end, keeping the rest of both frames: width
    // 37 puts the marker at x = 93, the full 150 at 206.
    auto place = [this](int32_t width) {
        if (_progressBarImage)
        {
            Kit::Rect f = _progressBarImage->frame();
            f.size.width = float(width);
            _progressBarImage->setFrame(f);
        }
        if (_progressPointImage)
        {
            Kit::Rect f = _progressPointImage->frame();
            f.origin.x = float(width + kBarLeft);
            _progressPointImage->setFrame(f);
        }
    };
    // Tested first so that XP exactly at the rank's start shows no bar, and so that equal limits
    // do not reach the division.
    if (xp <= c)
    {
        show(_progressStartImage, false);
        show(_progressBarImage, false);
        show(_progressPointImage, false);
    }
    else if (xp < n)
    {
        show(_progressStartImage, true);
        show(_progressBarImage, true);
        show(_progressPointImage, true);
        place(barWidth(xp, c, n));
    }
    else if (!_fullProgress)
    {
        show(_progressStartImage, true);
        show(_progressBarImage, true);
        show(_progressPointImage, true);
        place(kBarWidth);
        // Cleared nowhere but in the constructor, so hasFullProgress() stays true and further
        // calls at or above the limit do nothing.
        _fullProgress = true;
    }
}

void LevelUpSubView::playPreActiveAnim()
{
    if (!_rankHolderImage)
        return;
    // Either the manager or its data may be absent; the interval is then 0.05.
    const Game::Data::SystemDataManager* manager = Game::Data::SystemDataManager::get();
    const Game::Data::SystemData* system = manager ? manager->getData() : nullptr;
    _rankHolderImage->loadAnimation(kBlinkAnimation);
    _rankHolderImage->setLoop(true);
    _rankHolderImage->startAnimatingWithInterval(system ? system->_postGameLevelUpBlinkInterval : 0.05);
}

void LevelUpSubView::setActive()
{
    if (_rockRankTitle)
        _rockRankTitle->setTextColour(Kit::Colour::white());
    if (_rankHolderImage)
    {
        // The blink is stopped before the lit picture is set, so that no later frame replaces it.
        // The rank header calls this on a view that has not blinked, so stopping must also work
        // when idle.
        _rankHolderImage->stopAnimating();
        _rankHolderImage->setImage(imageNamed(kLitHolderImage));
    }
}

} // namespace Vyx::Shell
