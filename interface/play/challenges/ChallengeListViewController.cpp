/*
 * Gathers the visible challenges for an instrument, a song or neither, and lists them in a table
 * with sort tabs, a progress bar and rows that open the details screen. gather filters the
 * tracker's snapshot into Challenge objects, and viewDidLoad wraps them in the entries that the
 * tabs then sort. Drawing and selecting both find their row through challengeAt, so they follow
 * the current order. The entries own the challenges, while the cells hold them weakly and read
 * completion as they draw.
 */
#include "interface/play/challenges/ChallengeListViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/data/SongData.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/play/SoundManager.h"
#include "game/progress/ChallengeQueries.h"
#include "game/progress/ChallengeTracker.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/Label.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/play/challenges/ChallengeScreenParts.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/RockRankViews.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play {

namespace {

using Game::Data::ChallengeDesc;
namespace Query = Game::Progress::Query;

// True only when the reference resolves to a song definition. An unresolved song or an object of
// another type counts as no song, so such a challenge can turn up in the general or instrument
// list but not in a song's.
bool hasSong(const ChallengeDesc& c)
{
    const Core::kqObject* o = c._song.getObject();
    return o && o->isOfType(Game::Data::SongDefinition::getClassMetaSafe());
}

// The tracker's visible challenges that pass, each as a new Challenge with its tree's
// shape. pass(challenge, shape) is given the shape when the set has one (else null). The
// rows of one gathering share one block, which keeps the set's shapes they point at.
template <class Pass> ChallengeListViewController::Challenges gather(Pass pass)
{
    ChallengeListViewController::Challenges out;
    const Game::Progress::ChallengeTracker* tracker = currentTracker();
    if (!tracker)
        return out;
    // The shared pointer keeps this set alive for the whole function, even if the tracker moves on
    // to another one.
    const std::shared_ptr<const Game::Progress::ChallengeSet> set = tracker->snapshot();
    if (!set)
        return out;
    struct Block
    {
        std::shared_ptr<const std::vector<Query::TreeShape>> shapes;
        std::vector<Challenge> rows;
    };
    auto block = std::make_shared<Block>();
    // Shapes are matched to challenges by index, so they are used only when both lists have the
    // same length. Otherwise each row is built with a null shape.
    if (set->shapes && set->shapes->size() == set->challenges.size())
        block->shapes = set->shapes;
    const std::vector<Query::TreeShape>* shapes = block->shapes.get();
    block->rows.reserve(set->challenges.size());
    // The index has to run over the full set, hidden challenges included, or the shapes would slip
    // against the challenges.
    for (size_t i = 0; i < set->challenges.size(); ++i)
        if (const ChallengeDesc* c = set->challenges[i]; c && !c->_isHidden)
        {
            const Query::TreeShape* shape = shapes ? &(*shapes)[i] : nullptr;
            if (pass(*c, shape))
                block->rows.emplace_back(c, shape);
        }
    out.reserve(block->rows.size());
    // Each pointer shares ownership of the block but points at one row, so a single challenge
    // still held keeps the block with its rows and shapes alive. The rows vector must not grow
    // from here on: a reallocation would leave these pointers dangling.
    for (Challenge& row : block->rows)
        out.emplace_back(block, &row);
    return out;
}

// The unchecked cast holds because viewDidLoad fills the entries with ChallengeEntry objects
// alone, and gather yields no null challenge. The reference is good only as long as the entry's
// challenge lives.
const Challenge& challengeOf(const Shell::TableEntry& e) { return *static_cast<const ChallengeEntry&>(e).challenge(); }

} // namespace

// One flag for all instances, returned by reference so that a caller can set it. Whoever sets it
// has to clear it again, or the tabs stay silent on every challenge list.
bool& ChallengeListViewController::suppressTabSound()
{
    static bool suppressed = false;
    return suppressed;
}

// ---- the class methods -------------------------------------------------------------------

ChallengeListViewController::Challenges ChallengeListViewController::getAllChallenges()
{
    return gather([](const ChallengeDesc&, const Query::TreeShape*) { return true; });
}

ChallengeListViewController::Challenges ChallengeListViewController::getGeneralChallenges()
{
    // A difficulty requirement doesn't keep a challenge out of this list; only a song or an
    // instrument requirement does.
    return gather([](const ChallengeDesc& c, const Query::TreeShape*) { return !hasSong(c) && !c._hasInstrumentRequirement; });
}

ChallengeListViewController::Challenges ChallengeListViewController::getSongChallenges(const std::string& songKey)
{
    // Capturing the key by reference is fine because gather calls the filter before it returns and
    // doesn't keep it. The challenge needs both its own song and a component for this key.
    return gather([&songKey](const ChallengeDesc& c, const Query::TreeShape*) {
        return hasSong(c) && Query::hasSongComponentFor(&c, songKey.c_str());
    });
}

ChallengeListViewController::Challenges ChallengeListViewController::getInstrumentChallenges(int32_t instrument)
{
    // Uses the shape when the set came with one and else asks from the challenge alone.
    // _hasInstrumentRequirement isn't tested, so the query alone decides about challenges without
    // one.
    return gather([instrument](const ChallengeDesc& c, const Query::TreeShape* shape) {
        return !hasSong(c) && (shape ? Query::allowsInstrument(&c, instrument, *shape) : Query::allowsInstrument(&c, instrument));
    });
}

// Counts parts, not challenges: a challenge of three parts and one of a single part give 4.
// tallyCompleted counts in the same unit, so the two make a ratio.
int32_t ChallengeListViewController::tallyChallenges(const Challenges& challenges)
{
    int32_t n = 0;
    for (const std::shared_ptr<Challenge>& ch : challenges)
        n += ch ? ch->partCount() : 0;
    return n;
}

int32_t ChallengeListViewController::tallyCompleted(const Challenges& challenges)
{
    int32_t n = 0;
    for (const std::shared_ptr<Challenge>& ch : challenges)
        n += ch ? ch->partsDone() : 0;
    return n;
}

// Answers -1, 0 or 1 for the first two numbers and ignores the rest; fewer than two count as
// equal. {2, 7} gives -1, {0, 5} gives 1 because zero sorts last, {5, 0} gives -1 and {0, 0} gives
// 0.
void ChallengeListViewController::rewardSectionCompare(const std::vector<int32_t>& numbers, int32_t& result) const
{
    if (numbers.size() < 2)
    {
        result = 0;
        return;
    }
    const int32_t a = numbers[0], b = numbers[1];
    if ((a == 0) != (b == 0))
        result = a == 0 ? 1 : -1; // a zero goes after every other value
    else
        result = a < b ? -1 : a > b ? 1 : 0;
}

// ---- the screen --------------------------------------------------------------------------

void ChallengeListViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQTableViewController::registerNibConnections(connections);
    connections.outlet("progressView", _progressView);
    connections.outlet("challengeRatioLabel", _challengeRatioLabel);
    connections.outlet("tab3View", _tab3View);
    connections.outlet("tab4View", _tab4View);
}

ChallengeListViewController::Challenges ChallengeListViewController::gatherEntries() const
{
    switch (_type)
    {
    case kInstrument: return getInstrumentChallenges(_instrument);
    // The null tests come first because a std::string can't be made from a null pointer, and a
    // song list may have been opened without a song.
    case kSong: return getSongChallenges(_songDef && _songDef->_songString.c_str() ? _songDef->_songString.c_str() : "");
    default: return getGeneralChallenges();
    }
}

void ChallengeListViewController::viewDidLoad()
{
    // The tab nib first: the base counts its buttons for the tab shadow.
    Kit::NibContents contents;
    std::string error;
    // A failed load is only logged and the screen goes on without its tabs, which is why _tab3View
    // is tested below.
    if (!Kit::Nib::load(_type == kInstrument ? "ChallengeListTab3" : "ChallengeListTab4", this, contents, error))
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    VQTableViewController::viewDidLoad();
    setRowHeight(57);
    if (tableView())
        tableView()->setRowHeight(57);
    setRender3DBackground(false);
    setTitle(Shell::localizedString("Challenge Viewer"));
    if (_type == kSong)
    {
        // The const_cast is there because the song is held as const here while the preview takes a
        // plain pointer. The preview is set before the two posts, as on the details screen.
        gameSetting().setPreviewSong(const_cast<Game::Data::SongDefinition*>(_songDef));
        ChallengeParts::post(24, 0, 4);
        ChallengeParts::post(23, 3, 0);
    }
    // Built apart and then moved in as a whole, so a repeated load replaces the old entries
    // instead of adding to them. Moving each challenge out is fine because the gathered list is a
    // temporary that ends with the loop.
    Entries made;
    for (std::shared_ptr<Challenge>& c : gatherEntries())
        made.push_back(std::make_shared<ChallengeEntry>(std::move(c)));
    entries() = std::move(made);
    if (_tab3View && view())
    {
        translateView(&Kit::Bundle::main(), _tab3View.get());
        view()->addSubview(_tab3View);
        _tab3View->setFrame({kTabX, kTabY, kTabWidth, kTabHeight});
    }
    // Opens on the first tab by way of its own click handler, so the base's tab handling and the
    // sort order agree from the start. The entries have to be in place by now, and the flag keeps
    // this click, which no player made, from sounding.
    suppressTabSound() = true;
    VQTabBarButton1Click();
    suppressTabSound() = false;
    _progressBar = ChallengeParts::addLargeBar(_progressView.get());
}

// The entries stay, since they hold data and not views; the next load replaces them.
void ChallengeListViewController::viewDidUnload()
{
    VQTableViewController::viewDidUnload();
    _progressView.reset();
    _challengeRatioLabel.reset();
    _tab3View.reset();
    _tab4View.reset();
    _progressBar.reset();
}

void ChallengeListViewController::viewWillAppear(bool animated)
{
    VQTableViewController::viewWillAppear(animated);
    Challenges listed;
    // Goes over all entries, not the rows on view, so the bar and the ratio don't depend on the
    // tab. The bar made at the end of viewDidLoad gets its counts here.
    for (const Entry& e : entries())
        listed.push_back(static_cast<const ChallengeEntry&>(*e).challenge());
    ChallengeParts::showCounts(_progressBar.get(), _challengeRatioLabel.get(), tallyCompleted(listed), tallyChallenges(listed));
}

void ChallengeListViewController::viewDidAppear(bool animated)
{
    VQTableViewController::viewDidAppear(animated);
    if (_progressBar)
        _progressBar->startAnimating();
    if (tableView())
        tableView()->reloadData();
}

void ChallengeListViewController::viewWillDisappear(bool animated)
{
    if (_progressBar)
        _progressBar->stopAnimating();
    VQTableViewController::viewWillDisappear(animated);
}

// ---- the tabs ----------------------------------------------------------------------------

void ChallengeListViewController::sortTab(int32_t tab)
{
    // The tab runs from 0 to 3, one below the number in the button's handler name. The flag is
    // passed on so that the opening sort stays silent.
    ChallengeParts::tabSound(suppressTabSound());
    showSidebar = false;
    using Compare = int (Challenge::*)(const Challenge&) const;
    using Key = std::string (Challenge::*)() const;
    // Turns a comparison between two challenges into one between two table entries, using
    // challengeOf to reach the challenge in each.
    auto before = [](Compare compare) { return ChallengeParts::entryOrder(challengeOf, compare); };
    // The inner lambda copies the member pointer, because it outlives the call that made it; a
    // reference to k would dangle.
    auto key = [](Key k) { return [k](const Shell::TableEntry& e) { return (challengeOf(e).*k)(); }; };
    switch (tab)
    {
    case 0:
        // Only this tab depends on the list's type: an instrument list sorts by title, the others
        // by instrument, since grouping one instrument's list by instrument would tell little.
        if (_type == kInstrument)
            sortByKey(key(&Challenge::title), before(&Challenge::compareByTitle), before(&Challenge::compareByTitle), true);
        else
            sortByKey(key(&Challenge::instrumentAsString), before(&Challenge::compareByReverseTitle),
                      before(&Challenge::compareByTitle), false);
        break;
    case 1:
        sortByKey(key(&Challenge::progressAsString), before(&Challenge::compareProgress), before(&Challenge::compareByTitle),
                  false);
        break;
    case 2:
        sortByKey(key(&Challenge::type), before(&Challenge::compareByTypeThenTitle),
                  before(&Challenge::compareByTypeThenTitle), false);
        break;
    // Uses the same key as the first tab of the general and song lists, but puts compareByTitle
    // where that one has compareByReverseTitle.
    default:
        sortByKey(key(&Challenge::instrumentAsString), before(&Challenge::compareByTitle),
                  before(&Challenge::compareByTitle), false);
        break;
    }
    // The rows on view still belong to the old order until the table asks for them again. The
    // table may not exist, while the sort itself doesn't need it.
    if (tableView())
        tableView()->reloadData();
}

// The base handles the click first and the sort follows; the other three buttons keep the same
// order with tabs 1 to 3.
void ChallengeListViewController::VQTabBarButton1Click()
{
    VQTableViewController::VQTabBarButton1Click();
    sortTab(0);
}
void ChallengeListViewController::VQTabBarButton2Click()
{
    VQTableViewController::VQTabBarButton2Click();
    sortTab(1);
}
void ChallengeListViewController::VQTabBarButton3Click()
{
    VQTableViewController::VQTabBarButton3Click();
    sortTab(2);
}
void ChallengeListViewController::VQTabBarButton4Click()
{
    VQTableViewController::VQTabBarButton4Click();
    sortTab(3);
}

// ---- the rows ----------------------------------------------------------------------------

std::shared_ptr<Challenge> ChallengeListViewController::challengeAt(Kit::IndexPath path) const
{
    // Goes from the row's path to its index in the sorted list and then to the entry. A path
    // without an index, or an entry of another type, gives null: cellForRow then shows an empty
    // row and didSelectRow opens nothing.
    const std::optional<int32_t> index = indexPathToGlobalIndex(path);
    auto entry = std::dynamic_pointer_cast<const ChallengeEntry>(index ? getSortedEntryByGlobalIndex(*index) : nullptr);
    return entry ? entry->challenge() : nullptr;
}

std::shared_ptr<Kit::TableViewCell> ChallengeListViewController::makeTableCell(Kit::TableView& table)
{
    if (std::shared_ptr<Kit::TableViewCell> cell = table.dequeueReusableCell("Cell"))
        return cell;
    // The identifier has to match the one asked for above, or finished cells would never be found
    // for reuse.
    return std::make_shared<ChallengeSelectionCell>("Cell");
}

std::shared_ptr<Kit::TableViewCell> ChallengeListViewController::cellForRow(Kit::TableView& table, Kit::IndexPath path)
{
    std::shared_ptr<Kit::TableViewCell> cell = makeTableCell(table);
    if (auto* row = dynamic_cast<ChallengeSelectionCell*>(cell.get()))
        row->setChallenge(challengeAt(path));
    return cell;
}

void ChallengeListViewController::didSelectRow(Kit::TableView& table, Kit::IndexPath path)
{
    // Sound and deselection come before the lookup, so a row without a challenge still answers the
    // tap.
    playMenu().playSelectSound();
    table.deselectRow(path, true);
    std::shared_ptr<Challenge> challenge = challengeAt(path);
    if (!challenge)
        return;
    // By class name, as the program's other openers make it.
    auto details = std::dynamic_pointer_cast<ChallengeDetailsViewController>(
        PlayOnline::screenByClass("ChallengeDetailsViewController", "ChallengeDetails", className()));
    // Null when no screen was made or when it is of another class.
    if (!details)
        return;
    // The details screen gets its own copy. All four settings have to precede the push, because
    // that screen builds its reward page as it loads and reads the Play and music flags as it
    // appears.
    details->setChallenge(*challenge);
    details->setPlayButtonEnabled(true);
    details->setRewardButtonsEnabled(false);
    details->setPlayBackgroundMusic(true);
    pushViewController(details, true);
}

// ---- the row cell ------------------------------------------------------------------------

ChallengeSelectionCell::ChallengeSelectionCell(std::string reuseIdentifier) : HyperTableViewCell(std::move(reuseIdentifier)) {}

const Kit::Font& ChallengeSelectionCell::titleFont()
{
    // Made at the first call and shared by all cells from then on.
    static const Kit::Font font{"system-bold", 17};
    return font;
}

const Kit::Font& ChallengeSelectionCell::typeFont()
{
    static const Kit::Font font{"system", 13};
    return font;
}

void ChallengeSelectionCell::setChallenge(const std::shared_ptr<const Challenge>& challenge)
{
    // Kept weakly, so a cell waiting for reuse doesn't keep a gathering's whole block alive.
    _challenge = challenge;
    setNeedsDisplay();
}

void ChallengeSelectionCell::drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const
{
    // Drawn first so that the text and marks lie on top, and drawn even for a row without a
    // challenge.
    context.drawImage(Shell::imageNamed(isHighlighted() ? "SonglistCell_BG_ON.png" : "SonglistCell_BG.png"), rect);
    // The lock holds the challenge for the length of the drawing. If it is already gone, the row
    // stays at its background.
    const std::shared_ptr<const Challenge> challenge = _challenge.lock();
    if (!challenge || !challenge->mpChallenge())
        return;
    // The height is measured from the text while the width is fixed, and longer text is cut at its
    // tail. The title thus runs from x 56 to 310 and the type from 56 to 206.
    auto line = [&context](const std::string& text, const Kit::Font& font, const Kit::Colour& colour, float x, float y,
                           float width) {
        const Kit::TextStyle style{font, colour, Kit::TextAlignment::Left, Kit::LineBreakMode::TruncateTail, 1};
        const float height = Kit::TextRenderer::current().measure(text, style, 0).height;
        context.drawText(text, Kit::Rect(x, y, width, height), style);
    };
    line(challenge->title(), titleFont(), Kit::Colour::white(), 56, 6, 254);
    line(challenge->type(), typeFont(), Kit::Colour::rgb(0.6f, 0.6f, 0.6f), 56, 28, 150);
    drawCompletionMarker(context, *challenge);
    if (challenge->mpChallenge()->_isTieredChallenge)
        drawMedals(context, *challenge);
}

void ChallengeSelectionCell::drawCompletionMarker(Kit::DrawContext& context, const Challenge& challenge) const
{
    // Both states have an image, so an open challenge shows an unlit mark; if the image can't be
    // found, nothing is drawn.
    if (auto mark = Shell::imageNamed(Query::isComplete(challenge.mpChallenge()) ? "CheckMark_Sm.png" : "CheckMark_Sm_Off.png"))
        context.drawImage(mark, Kit::Point{7, 5});
}

void ChallengeSelectionCell::drawMedals(Kit::DrawContext& context, const Challenge& challenge) const
{
    static const char* const kMedals[3] = {"Bronze_Sm.png", "Silver_Sm.png", "Gold_Sm.png"};
    const bool complete = Query::isComplete(challenge.mpChallenge());
    const int32_t t = Query::getLastCompletedTier(challenge.mpChallenge());
    // Completion lights all three whatever the tier says. For an open challenge with t = 0, bronze
    // is lit and the other two places show the empty holder; with t = -1 all three do.
    for (int32_t n = 0; n < 3; ++n)
    {
        const std::shared_ptr<const Kit::KitImage> image =
            Shell::imageNamed(complete || t >= n ? kMedals[n] : "MedalCheckHolder_Sm.png");
        if (image)
            context.drawImage(image, Kit::Point{kMedalX + float(n) * image->size().width, kMedalY});
    }
}

} // namespace Vyx::Play
