/*
 * Lists the pieces of one type in a table, puts the tapped one on and keeps two colour summaries
 * and a slide board in step with it. The type name, display name and part type have to be set
 * before the view loads, because viewDidLoad reads the names for the title, the worn piece and the
 * board. getPieces builds the row list once per view load, and both the cells and the taps index
 * that list, so their row numbers agree. _selected decides which row is checked and which
 * summaries are enabled. The board reports back through paletteChanged and slideInButtonClicked.
 */
#include "interface/profile/avatar/AvatarPieceViewController.h"

#include <algorithm>
#include <cstring>

#include "game/data/ChallengeData.h"
#include "game/data/SoundData.h"
#include "game/data/TextData.h"
#include "game/presentation/AvatarSystem.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/challenges/Challenge.h"
#include "interface/play/challenges/ChallengeDetailsViewController.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Profile {

namespace {
using Game::Data::AvatarPiece;
using Game::Data::AvatarPieceType;
using Game::Data::GlobalSounds;

const Kit::Font& nameFont()
{
    static const Kit::Font font{"system", 20};
    return font;
}

const Kit::Font& rankFont()
{
    static const Kit::Font font{"system-bold", 18};
    return font;
}

const Kit::Colour kYellow = Kit::Colour::rgb(1, 1, 0);

// The vector's block is cast to an array of event pointers. An index past the count or an absent
// block gives null, and an entry may itself be null, so callers test the result before using it.
Game::Data::RewardEvent* eventAt(const Game::Data::Reward& reward, uint32_t i)
{
    const Core::kqVectorValue& v = reward._events;
    return i < v._count && v._storage._block ? static_cast<Game::Data::RewardEvent**>(v._storage._block)[i] : nullptr;
}

// A piece without a reward has nothing to unlock and counts as unlocked. A false result therefore
// guarantees a non-null _reward, which badge relies on when it dereferences it.
bool isUnlocked(const AvatarPiece& piece) { return !piece._reward || piece._reward->_unlocked; }

// The usage counters of a list: the body counter with the list's visit counter (-1 none) and
// the field of its last chosen row (-1 none). Entries of the player progress's counter array.
struct StatsRow
{
    // Whether a visit to the list also bumps the shared kBody counter.
    bool body;
    int32_t visit, row;
};
// Indexes into the progress counters. The parts from the torso to the feet have no constants of
// their own: statsRowFor adds their distance from kPartTorso to kTorsoVisits and kTorsoRow, so the
// numbers following 24 and 35 belong to them.
constexpr int32_t kBody = 18, kInstrumentVisits = 19, kHairVisits = 20, kHatsVisits = 21, kHeadAccessoriesVisits = 22,
                  kFacePaintVisits = 23, kTorsoVisits = 24;
constexpr int32_t kInstrumentRow = 30, kHairRow = 31, kHatsRow = 32, kHeadAccessoriesRow = 33, kFacePaintRow = 34,
                  kTorsoRow = 35;

StatsRow statsRowFor(int32_t part, const std::string& typeName)
{
    if (part == kPartHead)
    {
        // The head lists share one part number, so here the type name picks the counters.
        const std::pair<const char*, StatsRow> heads[] = {
            {"HFHats", {true, kHatsVisits, kHatsRow}},
            {"HFHair", {true, kHairVisits, kHairRow}},
            {"HFAccessories", {true, kHeadAccessoriesVisits, kHeadAccessoriesRow}},
            {"HFFacePaint", {true, kFacePaintVisits, kFacePaintRow}},
        };
        for (const auto& [name, row] : heads)
            if (typeName == name)
                return row;
        // A head type outside the table, such as "HFFacialHair", counts nothing at all, not even
        // the body visit.
        return {false, -1, -1};
    }
    // The part one past the torso gets visit counter 25 and row counter 36. This holds only while
    // the part numbers and both counter ranges run in the same order without gaps.
    if (part >= kPartTorso && part <= kPartFeet)
        return {true, kTorsoVisits + (part - kPartTorso), kTorsoRow + (part - kPartTorso)};
    // An instrument visit bumps its own counter but not the body's.
    if (part == kPartInstrument)
        return {false, kInstrumentVisits, kInstrumentRow};
    return {false, -1, -1};
}
} // namespace

const char* pieceDisplayText(const AvatarPiece* piece)
{
    // A piece without a display name shows and sorts as "".
    const char* text = piece && piece->_displayName ? piece->_displayName->_value.c_str() : nullptr;
    return text ? text : "";
}

const Game::Data::ChallengeDesc* challengeToOpen(const Game::Data::Reward* reward)
{
    if (!reward)
        return nullptr;
    const Game::Data::ChallengeDesc* challenge = nullptr;
    // The loop condition tests challenge, so the first matching event wins and null events are
    // passed over.
    for (uint32_t i = 0; !challenge && i < reward->_events._count; ++i)
        if (Game::Data::RewardEvent* e = eventAt(*reward, i); e && e->isOfType(Game::Data::ChallengeDesc::getClassMetaSafe()))
            challenge = static_cast<const Game::Data::ChallengeDesc*>(e);
    // The parents are data: a cycle (or a chain past 16) opens nothing rather than never ending.
    std::vector<const Game::Data::ChallengeDesc*> seen;
    // A hidden challenge without a parent ends the walk and is itself returned.
    while (challenge && challenge->_isHidden && challenge->_parentChallenge)
    {
        // The current challenge is recorded before the step up, so one that is its own parent is
        // caught at once. The size of seen equals the steps taken: the 16th step still passes, the
        // 17th returns null.
        seen.push_back(challenge);
        challenge = challenge->_parentChallenge;
        if (std::find(seen.begin(), seen.end(), challenge) != seen.end() ||
            int32_t(seen.size()) > AvatarPieceViewController::kMaxParentSteps)
            return nullptr;
    }
    return challenge;
}

// ---- the row -------------------------------------------------------------------------------

std::string AvatarPieceCell::badge() const
{
    if (!_piece)
        return "";
    // "new" lasts while the worn count is zero. didSelectRow bumps that count when the piece is
    // put on, so the mark goes with the reload that follows.
    if (isUnlocked(*_piece))
        return Game::Data::loadTimesWorn(*_piece) == 0 ? "new" : "";
    // Only pieces of a type with a known instrument go on to the rank badge; other locked pieces
    // show the lock.
    if (!_piece->_type || _piece->_type->_instrumentType == Game::Data::INSTRUMENT_Unknown)
        return "locked";
    // A rank can be shown only when it is the single condition, so a reward with no events or
    // several gets no badge.
    if (_piece->_reward->_events._count != 1)
        return "";
    // A lone rank event with number 12 gives "12". Another kind of event, or a null entry, gives
    // "#".
    Game::Data::RewardEvent* e = eventAt(*_piece->_reward, 0);
    if (e && e->isOfType(Game::Data::RockRank::getClassMetaSafe()))
        return std::to_string(static_cast<Game::Data::RockRank*>(e)->_number);
    return "#";
}

Kit::View::ShownValues AvatarPieceCell::shownValues() const
{
    return {{"piece", std::string(pieceDisplayText(_piece))}, {"checked", _checked}, {"badge", badge()}};
}

void AvatarPieceCell::drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const
{
    (void)rect;
    // An image that cannot be found is skipped, and the rest of the row is still drawn.
    auto at = [&context](const char* name, Kit::Point p) {
        if (std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(name))
            context.drawImage(image, p);
    };
    at("AvatarList_Cell.png", {0, 0});
    // Painting order is stacking order: the lit background covers the plain one, and the badge and
    // name come on top of both.
    if (_checked)
    {
        at("AvatarList_CategoryCell_Hit.png", {0, 0});
        at("AvatarList_ItemSelected.png", {216, 2});
    }
    const std::string mark = badge();
    if (mark == "new")
        at("Icon_NewItem.png", {0, 0});
    else if (mark == "locked")
        at("Icon_LockedItem.png", {0, 0});
    else if (!mark.empty())
    {
        // The number is drawn only together with its tab, so without the tab image the row has no
        // rank mark.
        if (std::shared_ptr<const Kit::KitImage> tab = Shell::imageNamed("SongSettings_RankLeft_TabON.png"))
        {
            const Kit::Size full = tab->size();
            // The tab is shown at three quarters of its size, inset by an eighth. A 64 by 64 image
            // lands at 8, 8 with side 48, which leaves a label at 14, 14 with side 36.
            const Kit::Rect shown(full.width * 0.125f, full.height * 0.125f, full.width * 0.75f, full.height * 0.75f);
            context.drawImage(tab, shown);
            const Kit::Rect label(shown.origin.x + 6, shown.origin.y + 6, shown.size.width - 12, shown.size.height - 12);
            // The kit has no shrink-to-fit: the size comes down to fit, not below 10.
            Kit::TextStyle style{rankFont(), Kit::Colour::white(), Kit::TextAlignment::Center, Kit::LineBreakMode::TruncateTail, 1};
            const float wide = Kit::TextRenderer::current().measure(mark, style, 0).width;
            // Text 48 wide in a label of 36 goes from size 18 to 18 * 36 / 48 = 13.5. At 90 wide
            // the result would be 7.2, so 10 is used and the tail is truncated. Only the style's
            // own copy of the font changes, so rankFont keeps its size.
            if (wide > label.size.width && wide > 0)
                style.font.size = std::max(10.0f, style.font.size * label.size.width / wide);
            context.drawText(mark, label, style);
        }
    }
    context.drawText(pieceDisplayText(_piece), Kit::Point{40, 9}, nameFont(), _checked ? kYellow : Kit::Colour::white());
}

// ---- the screen ----------------------------------------------------------------------------

AvatarPieceViewController::AvatarPieceViewController() { setNibName(kNibName); }

AvatarPieceViewController::~AvatarPieceViewController() = default;

void AvatarPieceViewController::registerNibConnections(Kit::NibConnections& connections)
{
    // The outlets bound below may stay empty, which is why the other methods test each one before
    // using it.
    AvatarUIViewController::registerNibConnections(connections);
    connections.outlet("tableView", _tableView);
    connections.outlet("slideBoardView", _slideBoard);
    connections.outlet("paletteButton1", _paletteButton1);
    connections.outlet("paletteButton2", _paletteButton2);
    connections.action("palette1ButtonClick", [this](Kit::Control&) { palette1ButtonClick(); });
    connections.action("palette2ButtonClick", [this](Kit::Control&) { palette2ButtonClick(); });
}

void AvatarPieceViewController::viewDidLoad()
{
    AvatarUIViewController::viewDidLoad();
    setRender3DBackground(true);
    setTitle(_pieceTypeDisplayName);
    // Dropping the list makes the next getPieces read the type and the player's gender afresh.
    _pieces.reset();
    // Rows are compared with this pointer to find the checked one, so it has to be the same object
    // that the type's list holds.
    _selected = wornPiece(_pieceTypeName.c_str());
    if (_slideBoard)
    {
        _slideBoard->setDelegate(this);
        _slideBoard->setPieceTypeName(_pieceTypeName);
    }
    if (_tableView)
    {
        _tableView->setRowHeight(kRowHeight);
        Kit::TableViewDataSource& source = _tableView->dataSource();
        source.numberOfSections = [](Kit::TableView&) { return 1; };
        // The callbacks capture this, so viewDidUnload has to clear them before the table is let
        // go.
        source.numberOfRows = [this](Kit::TableView&, int32_t) { return int32_t(getPieces().size()); };
        source.cellForRow = [this](Kit::TableView& table, Kit::IndexPath path) { return cellForRow(table, path.row); };
        _tableView->tableDelegate().heightForRow = [](Kit::TableView&, Kit::IndexPath) { return kRowHeight; };
        _tableView->tableDelegate().didSelectRow = [this](Kit::TableView&, Kit::IndexPath path) { didSelectRow(path.row); };
    }
}

void AvatarPieceViewController::viewDidUnload()
{
    _pieces.reset();
    // Someone else may still hold the table, so its callbacks into this screen are emptied before
    // our reference is dropped. The board's delegate is cleared below for the same reason.
    if (_tableView)
    {
        _tableView->dataSource() = {};
        _tableView->tableDelegate() = {};
    }
    _tableView.reset();
    if (_slideBoard)
        _slideBoard->setDelegate(nullptr);
    _slideBoard.reset();
    _paletteButton1.reset();
    _paletteButton2.reset();
    AvatarUIViewController::viewDidUnload();
}

void AvatarPieceViewController::viewWillAppear(bool animated)
{
    AvatarUIViewController::viewWillAppear(animated);
    // Guitar posts 0 and bass posts 1; other instrument types leave the active instrument alone.
    if (_partType == kPartInstrument)
    {
        if (_pieceTypeName == "ISGuitar")
            postAvatar(kAvatarActiveInstrument, 0);
        else if (_pieceTypeName == "ISBass")
            postAvatar(kAvatarActiveInstrument, 1);
    }
    // Each appearance counts as a visit, including a return from a screen pushed on top. The row
    // argument is ignored for visits.
    updateStats(true, 0);
    refreshSummaries();
    updatePaletteButtons();
    if (_tableView)
        _tableView->reloadData();
}

void AvatarPieceViewController::forwardCamera()
{
    // Only the parts from the torso to the feet have a camera shot here; for the head and the
    // instrument nothing is posted. reverseCamera keeps the same range, so the two stay paired.
    if (_partType >= kPartTorso && _partType <= kPartFeet)
        postAvatar(kAvatarCameraShot, cameraShotIn(_partType));
}

void AvatarPieceViewController::reverseCamera()
{
    if (_partType >= kPartTorso && _partType <= kPartFeet)
        postAvatar(kAvatarCameraShot, cameraShotOut(_partType));
}

void AvatarPieceViewController::handleFidgetTimer() { postAvatar(kAvatarFidget, fidgetAnimation(_partType)); }

const std::vector<AvatarPiece*>& AvatarPieceViewController::getPieces()
{
    // The test is on the pointer, not on the size, so an empty list also counts as built and is
    // not searched for again.
    if (_pieces)
        return *_pieces;
    _pieces = std::make_unique<std::vector<AvatarPiece*>>();
    const AvatarPieceType* type = findPieceType(_pieceTypeName.c_str());
    const int32_t gender = playerGender();
    // An unknown type leaves the list empty. Null pieces are filtered out here, which lets
    // didSelectRow dereference any row in range.
    for (int32_t i = 0; type && i < type->getPieceCount(); ++i)
        if (AvatarPiece* piece = type->getPiece(i); piece && int32_t(piece->_gender) == gender)
            _pieces->push_back(piece);
    // Byte order puts capitals before small letters, so "Zebra" precedes "apple", and pieces
    // without a name come first. The stable sort keeps pieces with equal names in the order of the
    // data.
    std::stable_sort(_pieces->begin(), _pieces->end(), [](const AvatarPiece* a, const AvatarPiece* b) {
        return std::strcmp(pieceDisplayText(a), pieceDisplayText(b)) < 0;
    });
    return *_pieces;
}

std::shared_ptr<Kit::TableViewCell> AvatarPieceViewController::cellForRow(Kit::TableView& table, int32_t row)
{
    std::shared_ptr<Kit::TableViewCell> reused = table.dequeueReusableCell(AvatarPieceCell::kReuseIdentifier);
    // Casting a null pointer gives null, so one test covers both an empty reuse queue and a cell
    // of another class.
    auto cell = std::dynamic_pointer_cast<AvatarPieceCell>(reused);
    if (!cell)
        cell = std::make_shared<AvatarPieceCell>(AvatarPieceCell::kReuseIdentifier);
    const std::vector<AvatarPiece*>& pieces = getPieces();
    // A row outside the list gets a null piece and draws without name, check or badge. Both values
    // are set on each call, since a recycled cell still holds those of its former row.
    AvatarPiece* piece = row >= 0 && size_t(row) < pieces.size() ? pieces[size_t(row)] : nullptr;
    cell->setAvatarPiece(piece);
    // The null test matters: with nothing worn _selected is null too, and a cell without a piece
    // would otherwise appear checked.
    cell->setChecked(piece && piece == _selected);
    cell->setPieceText();
    cell->setNeedsDisplay();
    return cell;
}

void AvatarPieceViewController::playSelectionSound()
{
    // Each entry ties a piece type to a member of the sound data, and the first name that matches
    // is played. Types not listed, such as "HFFacePaint", fall through to the general selection
    // sound.
    const std::pair<const char*, Play::PlayFlowHost::SoundField> sounds[] = {
        {"LAAccessories", &GlobalSounds::_avatarAccessorySelect}, {"RAAccessories", &GlobalSounds::_avatarAccessorySelect},
        {"HFAccessories", &GlobalSounds::_avatarAccessorySelect}, {"TFAccessories", &GlobalSounds::_avatarAccessorySelect},
        {"LTBottoms", &GlobalSounds::_avatarGenFoleySelect},      {"TFTops", &GlobalSounds::_avatarGenFoleySelect},
        {"HFHats", &GlobalSounds::_avatarGenFoleySelect},         {"FFShoes", &GlobalSounds::_avatarGenFoleySelect},
        {"HFHair", &GlobalSounds::_avatarHairCutSelect},          {"HFFacialHair", &GlobalSounds::_avatarFaceShaveSelect},
    };
    for (const auto& [name, field] : sounds)
        if (_pieceTypeName == name)
            return playAvatarSound(field);
    playAvatarSound(&GlobalSounds::_UISelect);
}

void AvatarPieceViewController::didSelectRow(int32_t row)
{
    const std::vector<AvatarPiece*>& pieces = getPieces();
    if (row < 0 || size_t(row) >= pieces.size())
        return;
    AvatarPiece* piece = pieces[size_t(row)];
    if (isUnlocked(*piece))
    {
        // Tapping the piece already worn adds no wear, sound or save; only the row counter at the
        // end is written.
        if (piece != _selected)
        {
            Game::Data::bumpTimesWorn(*piece);
            if (Game::AvatarSystem* system = Game::AvatarSystem::getInstance(); system && piece->_type)
            {
                // Both colours last chosen for the type are put on the piece before it is worn.
                system->setPieceColor(0, Game::Data::loadSelectedPaletteIndex(*piece->_type, 0), piece, true, false);
                system->setPieceColor(1, Game::Data::loadSelectedPaletteIndex(*piece->_type, 1), piece, true, false);
                system->wearPiece(piece, true);
            }
            playSelectionSound();
            // This has to precede the reload and updatePaletteButtons, since the check marks and
            // the enabled summaries are both derived from it.
            _selected = piece;
            if (_tableView)
                _tableView->reloadData();
            updatePaletteButtons();
            saveAvatarStateChange();
        }
    }
    else
    {
        playAvatarSound(&GlobalSounds::_storeArtistLock);
        // Without a challenge to open, or if the screen obtained is of another class, the tap ends
        // with the lock sound.
        if (const Game::Data::ChallengeDesc* challenge = challengeToOpen(piece->_reward))
            if (auto details = std::dynamic_pointer_cast<Play::ChallengeDetailsViewController>(
                    Play::PlayOnline::screenByClass("ChallengeDetailsViewController", "ChallengeDetails", className())))
            {
                Play::Challenge c;
                c.setMpChallenge(challenge);
                // The details screen receives its challenge and settings before it is pushed.
                details->setChallenge(c);
                details->setRewardButtonsEnabled(false);
                details->setPlayButtonEnabled(true);
                details->setPlayBackgroundMusic(true);
                pushViewController(details, true);
            }
    }
    // Taps on locked rows are recorded too, so the counter holds the last row tapped rather than
    // the last piece worn.
    updateStats(false, row);
}

void AvatarPieceViewController::updateStats(bool visit, int32_t row)
{
    Game::Progress::PlayerProgress* progress = Play::currentProgress();
    if (!progress)
        return;
    // Visits add one, while the row overwrites. Opening the hats list bumps counters 18 and 21,
    // and tapping row 3 there sets counter 32 to 3.
    const StatsRow stats = statsRowFor(_partType, _pieceTypeName);
    if (visit)
    {
        if (stats.body)
            progress->bumpCounter(kBody);
        if (stats.visit >= 0)
            progress->bumpCounter(stats.visit);
    }
    else if (stats.row >= 0)
        progress->setCounter(stats.row, row);
}

void AvatarPieceViewController::refreshSummaries()
{
    const AvatarPieceType* type = findPieceType(_pieceTypeName.c_str());
    // Without a type both summaries fall back to entry 0.
    const int64_t first = type ? int64_t(Game::Data::loadSelectedPaletteIndex(*type, 0)) : 0;
    const int64_t second = type ? int64_t(Game::Data::loadSelectedPaletteIndex(*type, 1)) : 0;
    if (_paletteButton1)
        _paletteButton1->setPaletteNo(0, 1, first, false, true);
    if (_paletteButton2)
        _paletteButton2->setPaletteNo(1, 2, second, false, true);
}

void AvatarPieceViewController::updatePaletteButtons()
{
    // A summary is usable only if the worn piece has that colour; with nothing worn both are
    // disabled.
    if (_paletteButton1)
        _paletteButton1->setEnabled(_selected && _selected->_firstColorExists);
    if (_paletteButton2)
        _paletteButton2->setEnabled(_selected && _selected->_secondaryColorExists);
}

void AvatarPieceViewController::paletteButtonClick(AvatarPaletteButton* summary, int32_t paletteNo)
{
    playAvatarSound(&GlobalSounds::_UISelect);
    // While the board is moving, a tap makes its sound and nothing more, so the slide under way
    // and its queued palette stay as they are.
    if (!summary || !_slideBoard || _slideBoard->sliding())
        return;
    auto uncheckBoth = [this] {
        if (_paletteButton1)
            _paletteButton1->setChecked(false);
        if (_paletteButton2)
            _paletteButton2->setChecked(false);
    };
    // A checked summary is the one whose palette is on the board, so tapping it again closes the
    // board.
    if (summary->checked())
    {
        uncheckBoth();
        _slideBoard->slideOut();
        return;
    }
    if (_slideBoard->slidedIn())
    {
        uncheckBoth();
        // The palette is queued before the slide starts because slideOutFinish reads it, and
        // without a main run loop that happens inside the slideOut call. The board then refills
        // itself and comes back in.
        _slideBoard->setNextPaletteNo(paletteNo);
        _slideBoard->slideOut();
    }
    else
    {
        // The swatches are built while the board is still out, so it slides in already filled.
        _slideBoard->setupPalette(paletteNo);
        _slideBoard->slideIn();
    }
    // This comes after uncheckBoth, which would otherwise clear the new mark as well.
    summary->setChecked(true);
}

void AvatarPieceViewController::slideInButtonClicked()
{
    // The board was closed by its own button. If a summary stayed checked, the next tap on it
    // would be taken as a request to close.
    if (_paletteButton1)
        _paletteButton1->setChecked(false);
    if (_paletteButton2)
        _paletteButton2->setChecked(false);
}

void AvatarPieceViewController::paletteChanged(Kit::Button* button)
{
    (void)button;
    saveAvatarStateChange();
    // The summaries keep whether they are checked (the board they opened stays in).
    const bool first = _paletteButton1 && _paletteButton1->checked(), second = _paletteButton2 && _paletteButton2->checked();
    // The board stores a newly chosen index before it calls here, so the summaries read the new
    // colour.
    refreshSummaries();
    if (_paletteButton1)
        _paletteButton1->setChecked(first);
    if (_paletteButton2)
        _paletteButton2->setChecked(second);
}

} // namespace Vyx::Profile
