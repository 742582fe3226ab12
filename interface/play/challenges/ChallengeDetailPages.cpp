/*
 * Builds the contents of two scrolling pages from a challenge's data by stacking views and adding
 * up their heights. buildCriteria places sections, each section stacks criteria blocks, and each
 * block fits its labels to their text, so heights flow from the label up to the scroll area's
 * content size. Sections and blocks of an earlier build are filled again, which works because a
 * block remembers its nib's frames and texts and restores them first. buildRewards stacks one view
 * per rewarding tier and one for the challenge itself, with formatRewardText reporting how far
 * down each one reaches.
 */
#include "interface/play/challenges/ChallengeDetailPages.h"

#include <strings.h>
#include <vector>

#include "engine/core/system/kqReportHandler.h"
#include "game/data/AvatarData.h"
#include "game/data/ChallengeData.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/progress/ChallengeQueries.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/controller/ViewController.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PostGameSupport.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace Query = Game::Progress::Query;
using Game::Data::ChallengeDesc;

namespace {

float bottomOf(const Kit::View& v) { return v.frame().origin.y + v.frame().size.height; }

void moveTo(Kit::View& v, float y)
{
    Kit::Rect f = v.frame();
    f.origin.y = y;
    v.setFrame(f);
}

bool hasRewards(const Game::Data::RewardList* list) { return list && list->size() > 0; }

// The tiers of a tiered challenge, or the challenges an untiered one requires (never itself).
// A tier is at its medal's place, null where the tiered list's condition names no challenge:
// the gathering closed up over a missing one and gave its medal to the next tier.
std::vector<const ChallengeDesc*> tiersOf(const ChallengeDesc& c)
{
    std::vector<const ChallengeDesc*> tiers;
    // A tiered challenge for which no tiered list is found falls through to the gathering below,
    // like an untiered one.
    if (const Game::Data::ChallengeComponentListAndSyncTiered* list = c._isTieredChallenge ? Query::tieredList(&c) : nullptr)
    {
        for (int32_t i = 0; i < list->getChildCount(); ++i)
            if (const Game::Data::ChallengeComponentBase* child = list->getChild(i))
                tiers.push_back(child->isOfType(Game::Data::ChallengeComponentChallengeCompleted::getClassMetaSafe())
                                    ? static_cast<const Game::Data::ChallengeComponentChallengeCompleted*>(child)
                                          ->_challengeToComplete
                                    : nullptr);
        return tiers;
    }
    Query::collectTierChallenges(&c, tiers);
    // The gathering may put the challenge itself in front. Left there, it would be treated as one
    // of its own tiers and shift the others by one medal.
    if (!tiers.empty() && tiers.front() == &c)
        tiers.erase(tiers.begin());
    return tiers;
}

// Accepts null, so callers can keep null tiers in the list and with them the match between index
// and medal.
bool rewardingTier(const ChallengeDesc* tier) { return tier && tier->_isHidden && hasRewards(tier->_rewards); }

// Loads the block's nib with the block as owner; the block takes its sub view's frame.
template <class Block> bool loadBlock(Block& block, const char* nib, std::shared_ptr<Kit::View>& subView)
{
    // subView is a reference to the block's own outlet: it gets its value during the load, through
    // registerNibConnections, and so is tested after it.
    Kit::NibContents contents;
    std::string error;
    if (!Kit::Nib::load(nib, &block, contents, error) || !subView)
    {
        // An empty error here means that the nib did load but connected no sub view.
        Core::kqPrintf("ERROR:(%s) %s\n", block.className(), error.empty() ? "no subView" : error.c_str());
        return false;
    }
    block.setFrame(subView->frame());
    return true;
}

Kit::Label* labelWithTag(Kit::View& view, int32_t tag) { return dynamic_cast<Kit::Label*>(view.viewWithTag(tag)); }

} // namespace

void fitLabel(Kit::Label& label)
{
    label.setNumberOfLines(0);
    Kit::Rect f = label.frame();
    // Empty text gets height 0 without being measured, so it takes no room in a stack. The label's
    // width must be final before this call, since the line breaks depend on it.
    f.size.height = label.text().empty() ? 0 : Kit::TextRenderer::current().measure(label.text(), label.style(), f.size.width).height;
    label.setFrame(f);
}

std::string medalName(int32_t medal)
{
    // The tuning, the handle or the text may each be null; the result is then an empty string that
    // callers can join to other text.
    const Game::Data::SystemData* tuning = Game::Data::SystemDataManager::get()->getData();
    const Core::kqHandle* name = tuning ? tuning->getMedalName(medal) : nullptr;
    const char* text = name ? Game::Data::localizedText(*name) : nullptr;
    return text ? text : "";
}

// ---- criteria blocks ---------------------------------------------------------------------

ChallengeDetailsCriteriaSubView::ChallengeDetailsCriteriaSubView()
{
    if (!loadBlock(*this, kNibName, _subView))
        return;
    // The block itself has just taken the nib's frame, so the sub view goes to 0,0 inside it;
    // otherwise its offset would count twice.
    Kit::Rect f = _subView->frame();
    f.origin = {0, 0};
    _subView->setFrame(f);
    addSubview(_subView);
    if (ready())
    {
        // The gaps must be read while the labels still stand where the nib put them. With the
        // criteria ending at 40 and the unlocks title starting at 48, _spacing1 is 8, and it is
        // kept however long the criteria grow.
        _spacing1 = _unlocksTitle->frame().origin.y - bottomOf(*_criteria);
        _spacing2 = _unlocksText->frame().origin.y - bottomOf(*_unlocksTitle);
        _bottomMargin = _subView->frame().size.height - bottomOf(*_unlocksText);
        // Slot 0 is the sub view and slots 1 to 4 are the labels, in the same order as the label
        // arrays here and in restart.
        _nibFrames[0] = _subView->frame();
        _nibFrames[1] = _title->frame();
        _nibFrames[2] = _criteria->frame();
        _nibFrames[3] = _unlocksTitle->frame();
        _nibFrames[4] = _unlocksText->frame();
        Kit::Label* labels[] = {_title.get(), _criteria.get(), _unlocksTitle.get(), _unlocksText.get()};
        for (int i = 0; i < 4; ++i)
            _nibTexts[i] = labels[i]->text();
    }
}

void ChallengeDetailsCriteriaSubView::restart()
{
    // This frame was saved after its origin was set to 0,0, so the block loses its place in the
    // section too, until stack gives it a new one.
    _subView->setFrame(_nibFrames[0]);
    setFrame(_nibFrames[0]);
    Kit::Label* labels[] = {_title.get(), _criteria.get(), _unlocksTitle.get(), _unlocksText.get()};
    for (int i = 0; i < 4; ++i)
    {
        // Frames are one slot further on than texts, because slot 0 belongs to the sub view.
        labels[i]->setFrame(_nibFrames[i + 1]);
        labels[i]->setHidden(false);
        if (labels[i]->text() != _nibTexts[i])
            labels[i]->setText(_nibTexts[i]);
    }
    _currFrameHeight = 0;
}

void ChallengeDetailsCriteriaSubView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("title", _title);
    connections.outlet("criteria", _criteria);
    connections.outlet("unlocksTitle", _unlocksTitle);
    connections.outlet("unlocksText", _unlocksText);
}

bool ChallengeDetailsCriteriaSubView::ready() const { return _subView && _title && _criteria && _unlocksTitle && _unlocksText; }

void ChallengeDetailsCriteriaSubView::showTextAlone(const std::string& text)
{
    _title->setHidden(true);
    _criteria->setText(text);
    // The title is hidden but keeps its frame, which still gives the y for the text. With the
    // title at 5 and text 30 high, the height so far becomes 35.
    fitLabel(*_criteria);
    moveTo(*_criteria, _title->frame().origin.y);
    _currFrameHeight += bottomOf(*_criteria);
}

void ChallengeDetailsCriteriaSubView::finish()
{
    // Runs last, once the labels are in place: a content height of 35 with a bottom margin of 10
    // makes block and sub view 45 high. The section reads this frame when it stacks the block.
    _currFrameHeight += _bottomMargin;
    Kit::Rect f = _subView->frame();
    f.size.height = _currFrameHeight;
    _subView->setFrame(f);
    setFrame(f);
}

std::shared_ptr<ChallengeDetailsCriteriaSubView>
ChallengeDetailsCriteriaSubView::initCriteriaWithChallenge(const ChallengeDesc& c,
                                                           std::shared_ptr<ChallengeDetailsCriteriaSubView> reuse)
{
    // A block whose outlets are not all connected is not filled again but replaced. Should the new
    // one fail to load as well, it is returned unfilled, since the code below uses the labels
    // without testing them.
    std::shared_ptr<ChallengeDetailsCriteriaSubView> v =
        reuse && reuse->ready() ? std::move(reuse) : std::make_shared<ChallengeDetailsCriteriaSubView>();
    if (!v->ready())
        return v;
    // An earlier fill may have hidden, moved or resized labels, and the heights added up below
    // start from the nib's layout.
    v->restart();
    if (c._isTieredChallenge)
    {
        v->_title->setText(Shell::localizedString("NEXT"));
        v->_criteria->setText(Query::getDescription(&c));
        fitLabel(*v->_criteria);
        // From here the height follows the labels down. Criteria ending at 50, a gap of 8, a title
        // of 20, a gap of 4 and a text of 32 make 114, before finish adds the margin.
        v->_currFrameHeight += bottomOf(*v->_criteria);
        v->_unlocksTitle->setHidden(false);
        moveTo(*v->_unlocksTitle, bottomOf(*v->_criteria) + v->_spacing1);
        v->_currFrameHeight += v->_spacing1 + v->_unlocksTitle->frame().size.height;
        // With no tier done the last one is -1, so the next medal is 0. After medals 0 and 1
        // another challenge follows and gets a second line: a last tier of 0 names medal 1's
        // rewards and medal 2's challenge. At medal 2 the rewards line stands alone.
        const int32_t next = Query::getLastCompletedTier(&c) + 1;
        std::string unlocks = medalName(next) + " " + Shell::localizedString("Rewards");
        if (next == 0 || next == 1)
            unlocks += "\n" + medalName(next + 1) + " " + Shell::localizedString("Challenge");
        v->_unlocksText->setHidden(false);
        v->_unlocksText->setText(unlocks);
        fitLabel(*v->_unlocksText);
        moveTo(*v->_unlocksText, bottomOf(*v->_unlocksTitle) + v->_spacing2);
        v->_currFrameHeight += v->_spacing2 + v->_unlocksText->frame().size.height;
    }
    else
    {
        v->showTextAlone(Query::getDescription(&c));
        v->_unlocksTitle->setHidden(true);
        v->_unlocksText->setHidden(true);
    }
    v->finish();
    return v;
}

std::shared_ptr<ChallengeDetailsCriteriaSubView>
ChallengeDetailsCriteriaSubView::initCompletedWithChallenge(const ChallengeDesc& c, int32_t medal,
                                                            std::shared_ptr<ChallengeDetailsCriteriaSubView> reuse)
{
    std::shared_ptr<ChallengeDetailsCriteriaSubView> v =
        reuse && reuse->ready() ? std::move(reuse) : std::make_shared<ChallengeDetailsCriteriaSubView>();
    if (!v->ready())
        return v;
    v->restart();
    // The whole challenge (medal -1) has no medal name or tier text: a tiered challenge's own
    // block takes the untiered form too, never the name at -1.
    if (c._isTieredChallenge && medal >= 0)
    {
        v->_title->setText(upperCased(medalName(medal)));
        v->_criteria->setText(Query::getTierDescription(&c, medal));
        fitLabel(*v->_criteria);
        v->_currFrameHeight += bottomOf(*v->_criteria);
    }
    else
        v->showTextAlone(Query::getDescription(&c));
    // restart has shown all four labels again, so both unlock labels must be hidden on each fill.
    v->_unlocksTitle->setHidden(true);
    v->_unlocksText->setHidden(true);
    v->finish();
    return v;
}

// ---- section header ----------------------------------------------------------------------

ChallengeDetailsSectionHeaderView::ChallengeDetailsSectionHeaderView(const std::string& name)
{
    if (!loadBlock(*this, kNibName, _subView))
        return;
    Kit::Rect f = _subView->frame();
    // _currFrameHeight is still 0, which puts the name band at the top; its height is then where
    // the first block will go.
    f.origin = {0, _currFrameHeight};
    _subView->setFrame(f);
    _currFrameHeight += f.size.height;
    addSubview(_subView);
    setName(name);
    Kit::Rect own = frame();
    own.size.height = _currFrameHeight;
    setFrame(own);
}

void ChallengeDetailsSectionHeaderView::setName(const std::string& name)
{
    // _name starts out empty, so _named is what lets a first name that is itself empty reach the
    // label instead of passing for unchanged.
    if (!_sectionName || (_named && _name == name))
        return;
    _named = true;
    _name = name;
    _sectionName->setText(name);
    Kit::Rect s = _sectionName->frame();
    // A name 90 wide gives a label 100 wide, and in a sub view 320 wide its x becomes 160 - 50 =
    // 110.
    s.size.width = Kit::TextRenderer::current().measure(name, _sectionName->style(), 0).width + 10;
    s.origin.x = _subView->frame().size.width / 2 - s.size.width / 2;
    _sectionName->setFrame(s);
}

void ChallengeDetailsSectionHeaderView::restart()
{
    // Stacking starts again right under the name band. The old blocks stay in _blocks and on
    // screen; setting _used to 0 just offers them for filling again, until dropUnused settles
    // which ones remain.
    _currFrameHeight = _subView ? bottomOf(*_subView) : 0;
    _used = 0;
}

std::shared_ptr<ChallengeDetailsCriteriaSubView> ChallengeDetailsSectionHeaderView::reusable() const
{
    // Looking does not claim the block: _used moves on in stack, so each call must be followed by
    // its stack before the next one.
    return _used < _blocks.size() ? _blocks[_used] : nullptr;
}

void ChallengeDetailsSectionHeaderView::dropUnused()
{
    // Must come after the last stack. If an earlier fill had three blocks and this one used one,
    // the second and third leave the view before the vector lets go of them. The section's height
    // is set here too, so this is needed even when nothing is left over.
    for (size_t i = _used; i < _blocks.size(); ++i)
        _blocks[i]->removeFromSuperview();
    _blocks.resize(_used);
    Kit::Rect own = frame();
    own.size.height = _currFrameHeight;
    setFrame(own);
}

void ChallengeDetailsSectionHeaderView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("subView", _subView);
    connections.outlet("sectionName", _sectionName);
}

void ChallengeDetailsSectionHeaderView::stack(const std::shared_ptr<ChallengeDetailsCriteriaSubView>& block)
{
    // The block must have its final height by now, as the next one is placed directly below it.
    Kit::Rect f = block->frame();
    f.origin = {0, _currFrameHeight};
    block->setFrame(f);
    _currFrameHeight += f.size.height;
    if (_used < _blocks.size())
        _blocks[_used] = block;
    else
        _blocks.push_back(block);
    ++_used;
    // A block filled again is already a child of this section and must not be added twice.
    if (block->superview() != this)
        addSubview(block);
}

void ChallengeDetailsSectionHeaderView::populateWithNextChallengeCriteria(const ChallengeDesc& c)
{
    restart();
    stack(ChallengeDetailsCriteriaSubView::initCriteriaWithChallenge(c, reusable()));
    dropUnused();
}

void ChallengeDetailsSectionHeaderView::populateWithCompletedChallengeCriteria(const ChallengeDesc& c)
{
    restart();
    const std::vector<const ChallengeDesc*> tiers = tiersOf(c);
    const int32_t last = Query::getLastCompletedTier(&c);
    // The index doubles as the medal, so tiers that don't qualify are passed over without
    // renumbering. A last tier of 1 visits medals 0 and 1; a last tier of -1 visits none.
    for (int32_t i = 0; i < int32_t(tiers.size()) && i <= 3 && i <= last; ++i)
        if (rewardingTier(tiers[size_t(i)]))
            stack(ChallengeDetailsCriteriaSubView::initCompletedWithChallenge(c, i, reusable()));
    // The challenge's own block comes after its tiers, with -1 standing for no single medal.
    if (hasRewards(c._rewards) && Query::isComplete(&c))
        stack(ChallengeDetailsCriteriaSubView::initCompletedWithChallenge(c, -1, reusable()));
    dropUnused();
}

// ---- pages -------------------------------------------------------------------------------

namespace ChallengePages {

void buildCriteria(Kit::ScrollView& area, const ChallengeDesc& c)
{
    // The sections of an earlier build are filled again (a page is rebuilt whenever the
    // details appear); anything else the area holds goes.
    std::vector<std::shared_ptr<ChallengeDetailsSectionHeaderView>> earlier;
    // Walks backwards because removing a view shortens the list being read; inserting at the front
    // puts the sections back in their old order.
    for (size_t i = area.subviews().size(); i-- > 0;)
        if (auto section = std::dynamic_pointer_cast<ChallengeDetailsSectionHeaderView>(area.subviews()[i]))
            earlier.insert(earlier.begin(), std::move(section));
        else
            area.subviews()[i]->removeFromSuperview();
    size_t used = 0;
    // Sections are handed out by position, not by name. If the last build had CRITERIA and
    // COMPLETE and the challenge is now complete, the former CRITERIA section is renamed COMPLETE
    // and the second one is left over, to be removed at the end.
    auto section = [&](const char* key) {
        if (used < earlier.size())
        {
            earlier[used]->setName(Shell::localizedString(key));
            return earlier[used++];
        }
        ++used;
        return std::make_shared<ChallengeDetailsSectionHeaderView>(Shell::localizedString(key));
    };
    float y = kSectionTop, bottom = 0;
    // A section must be filled before it is placed, since its height decides where the next one
    // goes. One that is 100 high sits at 7, ends at 107 and puts the next at 127.
    auto place = [&](const std::shared_ptr<ChallengeDetailsSectionHeaderView>& section) {
        Kit::Rect f = section->frame();
        f.origin = {0, y};
        section->setFrame(f);
        if (section->superview() != &area)
            area.addSubview(section);
        bottom = bottomOf(*section);
        y = bottom + kSectionGap;
    };
    const bool complete = Query::isComplete(&c);
    if (!complete)
    {
        auto next = section("CRITERIA");
        next->populateWithNextChallengeCriteria(c);
        place(next);
    }
    // A tiered challenge that is under way with a tier done gets both sections.
    if (complete || Query::getLastCompletedTier(&c) >= 0)
    {
        auto done = section("COMPLETE");
        done->populateWithCompletedChallengeCriteria(c);
        place(done);
    }
    for (size_t i = used; i < earlier.size(); ++i)
        earlier[i]->removeFromSuperview();
    // Uses the end of the last section rather than y, which already includes a gap for a section
    // that doesn't follow.
    area.setContentSize({area.frame().size.width, bottom});
}

void buildRewards(Kit::ScrollView& area, const ChallengeDesc& c)
{
    const std::vector<const ChallengeDesc*> tiers = tiersOf(c);
    float bottom = kRewardTop;
    auto block = [&](const Game::Data::RewardList* rewards, const std::string& heading, const std::string& icon) {
        // The controller serves just to load the nib and goes away with this call; the view lives
        // on through its shared pointer. Without a view, bottom stays put and the next block takes
        // this place.
        Kit::ViewController page;
        page.setNibName(kRewardInfoNib);
        std::shared_ptr<Kit::View> view = page.viewPtr();
        if (!view)
            return;
        // The height given here is provisional; how far the block really reaches comes from
        // formatRewardText. The first block sits at 10 + 30 = 40, and if it uses 120 the next one
        // starts at 160 + 30 = 190.
        view->setFrame(Kit::Rect(0, bottom + kRewardGap, area.frame().size.width, area.frame().size.height));
        area.addSubview(view);
        // The BONUS block passes no icon name, so its image view is left as the nib has it.
        if (!icon.empty())
            if (auto* image = dynamic_cast<Kit::ImageView*>(view->viewWithTag(kIconTag)))
                image->setImage(Shell::imageNamed(icon));
        if (Kit::Label* medal = labelWithTag(*view, kMedalTag))
            medal->setText(heading);
        bottom = view->frame().origin.y + formatRewardText(rewards, *view);
    };
    for (int32_t i = 0; i < int32_t(tiers.size()) && i <= 2; ++i)
        if (rewardingTier(tiers[size_t(i)]))
            block(tiers[size_t(i)]->_rewards, upperCased(medalName(i)), Query::getTierIcon(&c, Game::Data::ICON_Large, i));
    if (hasRewards(c._rewards))
        block(c._rewards, Shell::localizedString("BONUS"), "");
    area.setContentSize({area.frame().size.width, bottom + kRewardBottom});
}

float formatRewardText(const Game::Data::RewardList* rewards, Kit::View& rewardView)
{
    std::string stats, gear;
    for (int32_t i = 0; rewards && i < rewards->size(); ++i)
    {
        // A reference that leads to no object is skipped, as are rewards that are neither a stat
        // nor an asset.
        Core::kqObject* o = (*rewards)[i].getObject();
        if (!o)
            continue;
        if (o->isOfType(Game::Data::StatReward::getClassMetaSafe()))
        {
            const char* name = static_cast<Game::Data::StatReward*>(o)->_name.c_str();
            stats += std::string(name ? name : "") + "\n";
        }
        else if (o->isOfType(Game::Data::AssetReward::getClassMetaSafe()))
        {
            auto* reward = static_cast<Game::Data::AssetReward*>(o);
            const Game::Data::UnlockableAsset* asset = reward->_asset;
            // Among assets, just avatar pieces are listed. Other kinds are passed over without a
            // message.
            if (!asset || !asset->isOfType(Game::Data::AvatarPiece::getClassMetaSafe()))
                continue;
            auto* piece = static_cast<const Game::Data::AvatarPiece*>(asset);
            const char* type = piece->_type ? piece->_type->getNameOrNull() : nullptr;
            // The comparison ignores case, and a piece without a type name is not caught by it and
            // stays in the list.
            if (type && strcasecmp(type, "RAAccessories") == 0)
                continue;
            const Game::Data::SystemData* tuning = Game::Data::SystemDataManager::get()->getData();
            const Core::kqHandle* genderName = tuning ? tuning->getGenderName(piece->_gender) : nullptr;
            const char* gender = genderName ? Game::Data::localizedText(*genderName) : nullptr;
            // A gender without a name leaves empty brackets after the piece.
            gear += std::string(reward->getName()) + " (" + (gender ? gender : "") + ")\n";
        }
    }
    Kit::Label* stat = labelWithTag(rewardView, kStatTag);
    Kit::Label* heading = labelWithTag(rewardView, kGearHeadingTag);
    Kit::Label* gearText = labelWithTag(rewardView, kGearTag);
    // Without the stat label nothing is written and 0 is returned, so the caller's next block is
    // placed from this block's top.
    if (!stat)
        return 0;
    float g45 = 0, g56 = 0;
    // Measured before the stat label is fitted, because fitting moves its bottom edge and would
    // spoil the nib's gap.
    if (heading && gearText)
        g45 = heading->frame().origin.y - bottomOf(*stat), g56 = gearText->frame().origin.y - bottomOf(*heading);
    stat->setText(stats);
    fitLabel(*stat);
    float used = bottomOf(*stat);
    // With no gear to list, the heading and gear label stay as the nib has them and don't count
    // towards the height.
    if (!gear.empty() && heading && gearText)
    {
        heading->setHidden(false);
        moveTo(*heading, bottomOf(*stat) + g45);
        gearText->setHidden(false);
        gearText->setText(gear);
        fitLabel(*gearText);
        moveTo(*gearText, bottomOf(*heading) + g56);
        // The sum equals the bottom of the gear text. Stats ending at 70, a gap of 10, a heading
        // of 20, a gap of 5 and gear 40 high give 145.
        used += g45 + heading->frame().size.height + g56 + gearText->frame().size.height;
    }
    return used;
}

} // namespace ChallengePages

} // namespace Vyx::Play
