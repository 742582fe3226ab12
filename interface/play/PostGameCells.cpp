/*
 * Turns a song's results into nested views: a section header asks the macro cell factories for its
 * rows, and those factories stack micro cells for rewards or point sources. Heights are settled
 * from the inside out, because a parent reads a child's height once, when stacking it; each
 * factory therefore finishes its cell before returning it. Outlets are filled while the nib loads
 * and stay null when it doesn't supply them, so the code tests them before use. A tap on a
 * challenge cell leads out of the column, to a details screen pushed on the window's navigation
 * controller.
 */
#include "interface/play/PostGameCells.h"

#include <cstdio>
#include <strings.h>

#include "engine/core/system/kqReportHandler.h"
#include "game/data/AvatarData.h"
#include "game/data/ChallengeData.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/progress/ChallengeQueries.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/RockRankViews.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

// Empty text counts as zero wide without asking the renderer, so a label with no text takes up no
// room in the row.
float textWidth(const Kit::Label& label)
{
    return label.text().empty() ? 0 : Kit::TextRenderer::current().measure(label.text(), label.style(), 0).width;
}

// The trailing space is the gap before the subtext, since layOutLabels starts that label exactly
// where this text ends.
std::string spText(int32_t points)
{
    return Shell::formatGroupedNumber(points) + " " + Shell::localizedString("SP") + " ";
}

// A reward listed under a completed challenge: not an asset reward whose asset is missing, is
// no avatar piece, or is an accessory piece.
bool listedUnderChallenge(const Core::kqObject* o)
{
    // Only asset rewards are filtered; stat rewards and other kinds are listed as they are.
    if (!o->isOfType(Game::Data::AssetReward::getClassMetaSafe()))
        return true;
    const Game::Data::UnlockableAsset* asset = static_cast<const Game::Data::AssetReward*>(o)->_asset;
    if (!asset || !asset->isOfType(Game::Data::AvatarPiece::getClassMetaSafe()))
        return false;
    const Game::Data::AvatarPieceType* type = static_cast<const Game::Data::AvatarPiece*>(asset)->_type;
    const char* name = type ? type->getNameOrNull() : nullptr;
    // The name is compared without regard to case, and a piece whose type is missing or unnamed is
    // still listed.
    return !(name && strcasecmp(name, "RAAccessories") == 0);
}

// Calls f for each entry that resolves to a Reward, in list order. A missing list, an unresolved
// entry or an object of another type is passed over, so f can take a reference without testing it.
template <class F> void forEachReward(const Game::Data::RewardEvent& event, F f)
{
    if (event._rewards)
        for (int32_t i = 0; i < event._rewards->size(); ++i)
            if (Core::kqObject* o = (*event._rewards)[i].getObject(); o && o->isOfType(Game::Data::Reward::getClassMetaSafe()))
                f(*static_cast<Game::Data::Reward*>(o));
}

} // namespace

// ---- blocks ------------------------------------------------------------------------------

bool PostGameBlock::load(const char* nib)
{
    Shell::registerCommonViewClasses();
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(nib, this, contents, error))
    {
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
        return false;
    }
    // The subView outlet gives the block its size, so without it the block stays unframed and its
    // stacked height stays 0.
    if (!_subView)
        return false;
    // The block takes over the subView's place and size, and the subView moves to the block's own
    // origin; otherwise its offset would count twice. A subView at (10, 20) sized 300 by 40 gives
    // a block at (10, 20), the subView at (0, 0) and a stacked height of 40, where the first child
    // will go.
    Kit::Rect f = _subView->frame();
    setFrame(f);
    f.origin = {0, 0};
    _subView->setFrame(f);
    addSubview(_subView);
    _currFrameHeight = f.size.height;
    return true;
}

// Moves the child to the left edge at the current stacked height, then adds the child's height. In
// a block 40 high, two children of 30 land at y 40 and 70 and the total becomes 100. A null child
// is ignored, which lets callers pass on withChallenge's null result. The block's own frame
// doesn't change until fitHeight.
void PostGameBlock::stack(const std::shared_ptr<Kit::View>& child)
{
    if (!child)
        return;
    Kit::Rect f = child->frame();
    f.origin = {0, _currFrameHeight};
    child->setFrame(f);
    _currFrameHeight += f.size.height;
    addSubview(child);
}

// Call this after the last stack and before a parent stacks this block, as the parent reserves
// only the height it finds in the frame. Position and width are kept.
void PostGameBlock::fitHeight()
{
    Kit::Rect f = frame();
    f.size.height = _currFrameHeight;
    setFrame(f);
}

// ---- micro cells -------------------------------------------------------------------------

PostGameMicroCell::PostGameMicroCell()
{
    // The nib load connects the outlets through registerNibConnections, so the button can only be
    // reached after it.
    load(kNibName);
    if (_cell)
        _cell->setEnabled(false);
}

void PostGameMicroCell::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("cell", _cell);
    connections.outlet("icon", _icon);
    connections.outlet("text", _text);
    connections.outlet("subtext", _subtext);
    connections.action("cellClicked:", [this](Kit::Control&) { cellClicked(); });
}

void PostGameMicroCell::setIcon(const char* name)
{
    if (_icon)
        _icon->setImage(Shell::imageNamed(name));
}

// Needs both texts set first, because it measures the first one. With text at x 30 measuring 50 in
// a subView 200 wide, the subtext starts at 80 and gets 120. Text that runs past the right edge
// leaves the subtext a width of 0, not a negative one.
void PostGameMicroCell::layOutLabels()
{
    if (!_text || !_subtext || !_subView)
        return;
    Kit::Rect t = _text->frame();
    t.size.width = textWidth(*_text);
    _text->setFrame(t);
    Kit::Rect s = _subtext->frame();
    s.origin.x = t.origin.x + t.size.width;
    s.size.width = std::max(0.0f, _subView->frame().size.width - s.origin.x);
    _subtext->setFrame(s);
}

// Stat rewards show a name alone, asset rewards add the gender for avatar pieces. A reward of
// neither kind keeps the icon and texts the nib gave the cell.
std::shared_ptr<PostGameMicroCell> PostGameMicroCell::withReward(const Game::Data::Reward& reward)
{
    auto c = std::make_shared<PostGameMicroCell>();
    if (reward.isOfType(Game::Data::StatReward::getClassMetaSafe()))
    {
        c->setIcon("PostStats_Add_Icon.png");
        if (c->_text)
            c->_text->setText(reward.getName());
        if (c->_subtext)
            c->_subtext->setHidden(true);
    }
    else if (reward.isOfType(Game::Data::AssetReward::getClassMetaSafe()))
    {
        c->setIcon("PostStats_Unlocked_Icon.png");
        if (c->_text)
            c->_text->setText(reward.getName());
        const Game::Data::UnlockableAsset* asset = static_cast<const Game::Data::AssetReward&>(reward)._asset;
        if (c->_subtext)
        {
            if (asset && asset->isOfType(Game::Data::AvatarPiece::getClassMetaSafe()))
            {
                // The gender comes from data: range-checked (none outside: no name).
                const Game::Data::SystemData* system = systemData();
                const int32_t gender = int32_t(static_cast<const Game::Data::AvatarPiece*>(asset)->_gender);
                const std::string name = system ? displayName(system->getGenderName(gender)) : "";
                // The leading space and the brackets are added only around a real name, so a
                // missing gender leaves no empty brackets.
                c->_subtext->setText(name.empty() ? "" : " (" + name + ")");
            }
            else
                c->_subtext->setHidden(true);
        }
    }
    c->layOutLabels();
    return c;
}

std::shared_ptr<PostGameMicroCell> PostGameMicroCell::fromNotesHitSP(int32_t points)
{
    auto c = std::make_shared<PostGameMicroCell>();
    c->setIcon("PostStats_NotesHitSP_Icon.png");
    if (c->_text)
        c->_text->setText(spText(points));
    if (c->_subtext)
        c->_subtext->setText(Shell::localizedString("from Notes Hit"));
    c->layOutLabels();
    return c;
}

std::shared_ptr<PostGameMicroCell> PostGameMicroCell::fromChallengeSP(int32_t points)
{
    auto c = std::make_shared<PostGameMicroCell>();
    c->setIcon("PostStats_ChallengesSP_Icon.png");
    if (c->_text)
        c->_text->setText(spText(points));
    if (c->_subtext)
        c->_subtext->setText(Shell::localizedString("from Challenges"));
    c->layOutLabels();
    return c;
}

// ---- macro cells -------------------------------------------------------------------------

PostGameMacroCell::PostGameMacroCell() { load(kNibName); }

void PostGameMacroCell::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("cell", _cell);
    connections.outlet("icon", _icon);
    connections.outlet("title", _title);
    connections.outlet("subTitle", _subTitle);
    connections.action("cellClicked:", [this](Kit::Control&) { cellClicked(); });
}

std::shared_ptr<PostGameMacroCell> PostGameMacroCell::withRockRank(const Game::Data::RockRank& rank, int32_t instrument)
{
    auto c = std::make_shared<PostGameMacroCell>();
    if (c->_cell)
        c->_cell->setEnabled(false);
    if (c->_icon)
        c->_icon->setImage(Shell::imageNamed("PostStats_LevelUp.png"));
    // A rank without a title gets an empty label, which also replaces whatever text the nib holds.
    if (c->_title)
        c->_title->setText(rank._title && rank._title->_value.c_str() ? rank._title->_value.c_str() : "");
    if (c->_subTitle)
        c->_subTitle->setText(instrumentName(instrument) + " " + Shell::localizedString("Rank") + " " +
                              std::to_string(rank._number));
    // A rank lists all its rewards, without the filter that withChallenge applies.
    forEachReward(rank, [&c](const Game::Data::Reward& r) { c->stack(PostGameMicroCell::withReward(r)); });
    c->fitHeight();
    return c;
}

// The title shows the sum and the two rows show its parts: 300 from notes and 150 from challenges
// give a title of 450. Both rows are stacked even when their points are 0.
std::shared_ptr<PostGameMacroCell> PostGameMacroCell::withSkillPoints(int32_t notesPoints, int32_t challengePoints)
{
    auto c = std::make_shared<PostGameMacroCell>();
    if (c->_cell)
        c->_cell->setEnabled(false);
    if (c->_icon)
        c->_icon->setImage(Shell::imageNamed("PostStats_SkillPoints.png"));
    if (c->_title)
        c->_title->setText(Shell::formatGroupedNumber(notesPoints + challengePoints) + " " + Shell::localizedString("SP"));
    if (c->_subTitle)
        c->_subTitle->setText(Shell::localizedString("Total Earned"));
    c->stack(PostGameMicroCell::fromNotesHitSP(notesPoints));
    c->stack(PostGameMicroCell::fromChallengeSP(challengePoints));
    c->fitHeight();
    return c;
}

// For a tier of a tiered challenge, the name, type and tap target come from the parent, while the
// rewards come from the tier passed in. If the parent's last completed tier is 1, the cell has the
// silver icon and the parent's name above that tier's own rewards. A challenge with no parent, or
// with one not marked as tiered, is shown as itself with the check mark.
std::shared_ptr<PostGameMacroCell> PostGameMacroCell::withChallenge(Game::Data::ChallengeDesc& challenge)
{
    Game::Data::ChallengeDesc* shown = &challenge;
    const char* icon = "CheckMark_Sm.png";
    if (challenge._parentChallenge && challenge._parentChallenge->_isTieredChallenge)
    {
        shown = challenge._parentChallenge;
        switch (Game::Progress::Query::getLastCompletedTier(shown))
        {
        case 2: icon = "PostStats_Gold.png"; break;
        case 1: icon = "PostStats_Silver.png"; break;
        case 0: icon = "PostStats_Bronze.png"; break;
        // Leaves before any cell is built; the section's stack then skips the null and no gap
        // appears.
        default: return nullptr;
        }
    }
    auto c = std::make_shared<PostGameMacroCell>();
    // A plain pointer that the cell doesn't own, so the challenge data has to outlive the cell.
    c->_challenge = shown;
    if (c->_cell)
        c->_cell->setEnabled(true);
    if (c->_icon)
        c->_icon->setImage(Shell::imageNamed(icon));
    if (c->_title)
        c->_title->setText(shown->getName());
    if (c->_subTitle)
    {
        const char* type = Game::Data::localizedText(shown->_type);
        c->_subTitle->setText(type ? type : "");
    }
    forEachReward(challenge, [&c](const Game::Data::Reward& r) {
        if (listedUnderChallenge(&r))
            c->stack(PostGameMicroCell::withReward(r));
    });
    c->fitHeight();
    return c;
}

std::shared_ptr<PostGameMacroCell> PostGameMacroCell::withNullChallenge()
{
    auto c = std::make_shared<PostGameMacroCell>();
    if (c->_cell)
        c->_cell->setEnabled(false);
    if (c->_icon)
        c->_icon->setImage(Shell::imageNamed("CheckMark_Sm_Off.png"));
    if (c->_title)
        c->_title->setText(Shell::localizedString("No Challenges Completed"));
    if (c->_subTitle)
        c->_subTitle->setHidden(true);
    c->fitHeight();
    return c;
}

// Relies on _challenge, which withChallenge sets; that is also the one factory that enables the
// button, the others disable it.
void PostGameMacroCell::cellClicked()
{
    playFlow().playSound(&Game::Data::GlobalSounds::_UISelect);
    auto details = std::dynamic_pointer_cast<ChallengeDetailsViewController>(
        Kit::ClassRegistry::shared().makeController("ChallengeDetailsViewController"));
    // Also null when the registered class makes a controller of another type; the tap then ends
    // with a log line.
    if (!details)
    {
        Core::kqPrintf("%s\n", kNoChallengeClassLog);
        return;
    }
    // Shown only: no play, no rewards, no music, on the delegate's navigation stack.
    details->setNibName(ChallengeDetailsViewController::kNibName);
    details->setChallenge(Challenge(_challenge));
    details->setPlayButtonEnabled(false);
    details->setRewardButtonsEnabled(false);
    details->setPlayBackgroundMusic(false);
    // A cell not in a window falls back to the key window. If the root controller isn't a
    // navigation controller, nothing is pushed and the details controller is dropped on return.
    Kit::Window* w = window() ? window() : Kit::Window::keyWindow();
    if (auto* navigation = w ? dynamic_cast<Kit::NavigationController*>(w->rootController()) : nullptr)
        navigation->pushViewController(details, true);
}

// ---- sections ----------------------------------------------------------------------------

PostGameSectionHeaderView::PostGameSectionHeaderView(const std::string& name) { loadNamed(name, kNibName); }

// The nib is a parameter because each header class has its own kNibName. The label is sized to its
// text plus 10, so a name measuring 80 gets a width of 90.
void PostGameSectionHeaderView::loadNamed(const std::string& name, const char* nib)
{
    load(nib);
    if (_sectionName)
    {
        _sectionName->setText(name);
        Kit::Rect f = _sectionName->frame();
        f.size.width = textWidth(*_sectionName) + 10;
        _sectionName->setFrame(f);
    }
}

void PostGameSectionHeaderView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("sectionName", _sectionName);
}

// Rows are appended below whatever is already stacked, so a second populate call on the same
// header adds rows and replaces none.
void PostGameSectionHeaderView::populateWithRockRanks(const std::vector<Game::Data::RockRank*>& ranks, int32_t instrument)
{
    for (const Game::Data::RockRank* r : ranks)
        if (r)
            stack(PostGameMacroCell::withRockRank(*r, instrument));
    fitHeight();
}

void PostGameSectionHeaderView::populateWithSkillPoints(int32_t notesPoints, int32_t challengePoints)
{
    stack(PostGameMacroCell::withSkillPoints(notesPoints, challengePoints));
    fitHeight();
}

void PostGameSectionHeaderView::populateWithChallenges(const std::vector<Game::Data::ChallengeDesc*>& challenges)
{
    // The placeholder depends on the list being empty, not on how many rows result: challenges
    // without rewards are skipped below, and a list of only those leaves the header alone.
    if (challenges.empty())
        stack(PostGameMacroCell::withNullChallenge());
    for (Game::Data::ChallengeDesc* c : challenges)
        if (c && c->_rewards && c->_rewards->size() > 0)
            stack(PostGameMacroCell::withChallenge(*c));
    fitHeight();
}

PostGameSectionHeaderProgressView::PostGameSectionHeaderProgressView(const std::string& name)
{
    // The load runs in this constructor, not the base's, because a virtual call made during base
    // construction would reach the base's registerNibConnections and leave the two progress
    // outlets unconnected. The bar is added afterwards, once _progressView can be filled.
    loadNamed(name, kNibName);
    _progressBar = std::make_shared<Shell::UIVQProgressView>("ProgressBarLrg_LeftEnd.png", "ProgressBarLrg_RightEnd.png",
                                                             "ProgressBarLrg_Mid.png");
    if (_progressView)
        _progressView->addSubview(_progressBar);
}

void PostGameSectionHeaderProgressView::registerNibConnections(Kit::NibConnections& connections)
{
    // The base connects subView and the section name; without subView, load would fail.
    PostGameSectionHeaderView::registerNibConnections(connections);
    connections.outlet("progressView", _progressView);
    connections.outlet("progressRatio", _progressRatio);
}

void PostGameSectionHeaderProgressView::setProgress(int32_t done, int32_t total)
{
    // A total of 0 gives an empty bar instead of a division by zero, with the text still reading
    // "0/0". The casts keep the fraction: 3 of 12 gives 0.25, where integer division would give 0.
    if (_progressBar)
        _progressBar->setProgress(total == 0 ? 0.0f : float(done) / float(total));
    if (_progressRatio)
        _progressRatio->setText(std::to_string(done) + "/" + std::to_string(total));
}

} // namespace Vyx::Play
