/*
 * Runs two steps of the avatar editor: a screen of body part buttons with pulsing markers, and a
 * list of one part's piece types. A tap either goes straight to a piece list or first to the
 * part-type list, whose chosen row then leads to the same piece list through makePieceList. The
 * next screen gets its part and type before it is pushed, because it may read them while loading.
 * Delayed work holds the controller weakly, so a screen that has gone is not called.
 */
#include "interface/profile/avatar/AvatarOutfitsViewController.h"

#include "engine/core/system/kqReportHandler.h"
#include "game/data/SoundData.h"
#include "game/data/TextData.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/profile/avatar/AvatarPartTypeCell.h"
#include "interface/shell/Localization.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Profile {

namespace {

// Both names are handed to screenByClass as the asking screen; kPartTypes is also the class that
// gotoBodyPartType asks for.
constexpr const char* kOutfits = "AvatarOutfitsViewController";
constexpr const char* kPartTypes = "AvatarPartTypeViewController";
// Same order and length as _markers and kPulseDelays, since one index is used for all three;
// moving an entry here would bind an outlet to the wrong step of the wave.
constexpr const char* kMarkerNames[] = {"headAnimatedImageView",     "torsoAnimatedImageView", "leftArmAnimatedImageView",
                                        "rightArmAnimatedImageView", "legsAnimatedImageView",  "feetAnimatedImageView",
                                        "instrumentAnimatedImageView"};
// Six names for the six entries of _buttons. The instrument has a marker and an action but no
// button outlet, so this list is one shorter than kMarkerNames.
constexpr const char* kButtonNames[] = {"headButton", "torsoButton", "leftArmButton", "rightArmButton", "legsButton", "feetButton"};

void selectSound() { playAvatarSound(&Game::Data::GlobalSounds::_UISelect); }

// A display name's text; "" for none.
std::string textOf(const Game::Data::LocalizedString* name)
{
    // The stored string can hold a null c_str, and building a std::string from null is undefined,
    // hence the second test.
    return name && name->_value.c_str() ? name->_value.c_str() : "";
}

} // namespace

// Builds and fills the piece list but does not push it: the caller does that, so it can leave its
// own buttons alone when this returns null.
std::shared_ptr<Shell::VQViewController> makePieceList(const Game::Data::AvatarPieceType& type, int32_t part, const char* from)
{
    std::shared_ptr<Shell::VQViewController> next = Play::PlayOnline::screenByClass("AvatarPieceViewController", "AvatarPieces", from);
    if (!next)
        return nullptr;
    // The settings are reached through the interface, so this code needs no knowledge of the
    // concrete screen; a screen that does not implement it is still returned, just without
    // settings.
    if (auto* settings = dynamic_cast<AvatarPieceListSettings*>(next.get()))
    {
        settings->setPieceTypeName(type._name.c_str() ? type._name.c_str() : "");
        settings->setPieceTypeDisplayName(textOf(type._displayName));
        settings->setPartType(part);
    }
    next->setEnableBackButtonAfterMoveIn(true);
    return next;
}

// ---- the outfits screen ------------------------------------------------------------------

void AvatarOutfitsViewController::registerNibConnections(Kit::NibConnections& connections)
{
    AvatarUIViewController::registerNibConnections(connections);
    for (size_t i = 0; i < _buttons.size(); ++i)
        connections.outlet(kButtonNames[i], _buttons[i]);
    for (size_t i = 0; i < _markers.size(); ++i)
        connections.outlet(kMarkerNames[i], _markers[i]);
    // The actions capture a bare this, so the connections must not be fired after the controller
    // is destroyed.
    connections.action("gotoHead", [this](Kit::Control&) { gotoHead(); });
    connections.action("gotoTorso", [this](Kit::Control&) { gotoTorso(); });
    connections.action("gotoLeftArm", [this](Kit::Control&) { gotoLeftArm(); });
    connections.action("gotoRightArm", [this](Kit::Control&) { gotoRightArm(); });
    connections.action("gotoLegs", [this](Kit::Control&) { gotoLegs(); });
    connections.action("gotoFeet", [this](Kit::Control&) { gotoFeet(); });
    connections.action("gotoInstrument", [this](Kit::Control&) { gotoInstrument(); });
    connections.action("gotoShape", [this](Kit::Control&) { gotoShape(); });
}

void AvatarOutfitsViewController::viewDidLoad()
{
    AvatarUIViewController::viewDidLoad();
    setTitle(Shell::localizedString("AvatarOutfits"));
    setRender3DBackground(true);
    for (const auto& marker : _markers)
        if (marker)
            marker->loadAnimation(kPulse);
}

void AvatarOutfitsViewController::viewDidUnload()
{
    // Invalidated before the reset, because dropping the pointer alone need not stop a timer that
    // the run loop may also hold.
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    for (auto& b : _buttons)
        b.reset();
    for (auto& m : _markers)
        m.reset();
    AvatarUIViewController::viewDidUnload();
}

void AvatarOutfitsViewController::forwardCamera() { postAvatar(kAvatarCameraShot, 1); }

void AvatarOutfitsViewController::reverseCamera() { postAvatar(kAvatarCameraShot, 10); }

// The first wave is started by hand because the repeating timer first fires only after
// kWaveSeconds. A timer left from an earlier appearance is invalidated first; otherwise two waves
// would run over each other.
void AvatarOutfitsViewController::viewDidAppear(bool animated)
{
    AvatarUIViewController::viewDidAppear(animated);
    playPulseAnimations();
    if (_timer)
        _timer->invalidate();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        _timer = loop->scheduleTimer(kWaveSeconds, true, [weak](Kit::Timer&) {
            if (auto self = std::static_pointer_cast<AvatarOutfitsViewController>(weak.lock()))
                self->playPulseAnimations();
        });
    }
}

// Queues one delayed start per marker. The last comes at 3.1 s, inside the 5 s period, so a wave
// has queued all its starts before the next begins. The starts are registered under this, which
// lets viewWillDisappear cancel them together.
void AvatarOutfitsViewController::playPulseAnimations()
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop)
        return;
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // The index is captured, not the marker, so the marker is looked up when the start fires; one
    // reset by viewDidUnload in the meantime is then null and playPulseAnimation skips it.
    for (size_t i = 0; i < _markers.size(); ++i)
        loop->performAfter(this, "playPulseAnimation", kPulseDelays[i], [weak, i] {
            if (auto self = std::static_pointer_cast<AvatarOutfitsViewController>(weak.lock()))
                self->playPulseAnimation(self->_markers[i].get());
        });
}

void AvatarOutfitsViewController::playPulseAnimation(Shell::AnimatedImageView* marker)
{
    if (marker)
        marker->startAnimatingWithInterval(kFrameSeconds);
}

// Both sources of pulses have to go: the timer that begins waves and the starts already queued.
// Leaving 2 s into a wave, the markers at 0.1, 0.6, 1.1 and 1.6 s have started, and those at 2.1,
// 2.6 and 3.1 s are still waiting and would pulse on a hidden screen unless cancelled.
void AvatarOutfitsViewController::viewWillDisappear(bool animated)
{
    AvatarUIViewController::viewWillDisappear(animated);
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    for (const auto& marker : _markers)
        if (marker)
            marker->terminate();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->cancelPerforms(this);
}

void AvatarOutfitsViewController::setBottomMoveInState()
{
    if (const std::shared_ptr<Kit::View>& bottom = bottomView())
        bottom->setAlpha(1.0f);
}

void AvatarOutfitsViewController::setBottomMoveOutState()
{
    if (const std::shared_ptr<Kit::View>& bottom = bottomView())
        bottom->setAlpha(0.0f);
}

// Head and instrument go through the part-type list, where the player picks among several piece
// types; the other parts skip it and open their first type directly.
void AvatarOutfitsViewController::gotoHead()
{
    selectSound();
    gotoBodyPartType(kPartHead);
}

void AvatarOutfitsViewController::gotoTorso()
{
    selectSound();
    gotoAvatarPiece(kPartTorso);
}

void AvatarOutfitsViewController::gotoLeftArm()
{
    selectSound();
    gotoAvatarPiece(kPartLeftArm);
}

void AvatarOutfitsViewController::gotoRightArm()
{
    selectSound();
    gotoAvatarPiece(kPartRightArm);
}

void AvatarOutfitsViewController::gotoLegs()
{
    selectSound();
    gotoAvatarPiece(kPartLegs);
}

void AvatarOutfitsViewController::gotoFeet()
{
    selectSound();
    gotoAvatarPiece(kPartFeet);
}

void AvatarOutfitsViewController::gotoInstrument()
{
    selectSound();
    gotoBodyPartType(kPartInstrument);
}

void AvatarOutfitsViewController::gotoShape()
{
    std::shared_ptr<Shell::VQViewController> next =
        Play::PlayOnline::screenByClass("AvatarGeneticViewController", "AvatarGenetic", kOutfits);
    // Tested before the back button is touched, so a screen that cannot be built leaves this one
    // usable. The sound also waits for this test, unlike in the other goto methods.
    if (!next)
        return;
    enableBackButton(false);
    selectSound();
    next->setEnableBackButtonAfterMoveIn(true);
    pushViewControllerWithDelay(next, false);
}

void AvatarOutfitsViewController::gotoBodyPartType(int32_t part)
{
    // The cast is needed for setPartType; a null screen and one of another class both end in the
    // return below, with the buttons unchanged.
    auto next = std::dynamic_pointer_cast<AvatarPartTypeViewController>(
        Play::PlayOnline::screenByClass(kPartTypes, "AvatarPartType", kOutfits));
    if (!next)
        return;
    removeRightTopButton();
    // Must come before the push: the list's title, its rows and its camera shots all depend on the
    // part.
    next->setPartType(part);
    next->setEnableBackButtonAfterMoveIn(true);
    pushViewControllerWithDelay(next, false);
    enableBackButton(false);
}

void AvatarOutfitsViewController::gotoAvatarPiece(int32_t part)
{
    // The child first: a part without one (or without its type) used to leave the back
    // button off with nothing pushed, and the player stuck here.
    const Game::Data::AvatarPieceType* type = findPieceType(avatarPartTypeName(part));
    // A missing type, a missing child list and an empty one all give null here, and so does a null
    // first entry.
    const Game::Data::AvatarPieceType* child =
        type && type->_children && type->_children->size() > 0 ? (*type->_children)[0] : nullptr;
    if (!child)
        return;
    std::shared_ptr<Shell::VQViewController> next = makePieceList(*child, part, kOutfits);
    if (!next)
        return;
    enableBackButton(false);
    removeRightTopButton();
    pushViewControllerWithDelay(next, false);
}

// ---- the part-type list ------------------------------------------------------------------

void AvatarPartTypeViewController::registerNibConnections(Kit::NibConnections& connections)
{
    AvatarUIViewController::registerNibConnections(connections);
    connections.outlet("tableView", _tableView);
}

void AvatarPartTypeViewController::viewDidLoad()
{
    AvatarUIViewController::viewDidLoad();
    setRender3DBackground(true);
    // The part's name serves twice: as the key of the title here and as the name by which
    // getAvatarTypes finds the piece type.
    const char* name = avatarPartTypeName(_partType);
    setTitle(Shell::localizedString(name ? name : ""));
    if (!_tableView)
        return;
    _tableView->setRowHeight(kRowHeight);
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // The table is owned by this controller and keeps these closures, so a strong capture would
    // form a cycle and neither would be freed. Each closure locks the pointer when called and
    // falls back to no rows or no action.
    auto self = [weak] { return std::static_pointer_cast<AvatarPartTypeViewController>(weak.lock()); };
    _tableView->dataSource().numberOfSections = [](Kit::TableView&) { return 1; };
    _tableView->dataSource().numberOfRows = [self](Kit::TableView&, int32_t) {
        auto s = self();
        return s ? int32_t(s->getAvatarTypes().size()) : 0;
    };
    _tableView->dataSource().cellForRow = [self](Kit::TableView& table, Kit::IndexPath path) -> std::shared_ptr<Kit::TableViewCell> {
        auto cell = std::dynamic_pointer_cast<AvatarPartTypeCell>(table.dequeueReusableCell("Cell"));
        if (!cell)
            cell = std::make_shared<AvatarPartTypeCell>("Cell");
        auto s = self();
        const std::vector<Game::Data::AvatarPieceType*> none;
        // Both choices are const vectors, so this binds a reference without copying; s keeps the
        // controller, and with it the list, alive while the cell is filled.
        const auto& types = s ? s->getAvatarTypes() : none;
        if (path.row >= 0 && size_t(path.row) < types.size() && types[size_t(path.row)])
        {
            const Game::Data::AvatarPieceType& type = *types[size_t(path.row)];
            cell->setCategoryIcon(type._iconName.c_str() ? type._iconName.c_str() : "");
            cell->setCategoryIconHighlighted(type._iconOnName.c_str() ? type._iconOnName.c_str() : "");
            cell->setText(textOf(type._displayName));
        }
        // A dequeued cell may still carry the state of its earlier row, so the mark is cleared for
        // each row.
        cell->setChecked(false);
        return cell;
    };
    _tableView->tableDelegate().heightForRow = [](Kit::TableView&, Kit::IndexPath) { return kRowHeight; };
    _tableView->tableDelegate().didSelectRow = [self](Kit::TableView&, Kit::IndexPath path) {
        if (auto s = self())
            s->selectRow(path.row);
    };
    _tableView->reloadData();
}

void AvatarPartTypeViewController::viewDidUnload()
{
    _tableView.reset();
    AvatarUIViewController::viewDidUnload();
}

// The index in this list is the table's row number, which rowSelected relies on. The part and the
// gender are read on the first call only, so setPartType has to come before it.
const std::vector<Game::Data::AvatarPieceType*>& AvatarPartTypeViewController::getAvatarTypes()
{
    if (_typesBuilt)
        return _avatarTypes;
    // Set before the lookup, so a part with no type or no children is remembered as an empty list
    // and not searched again.
    _typesBuilt = true;
    const Game::Data::AvatarPieceType* type = findPieceType(avatarPartTypeName(_partType));
    if (!type || !type->_children)
        return _avatarTypes;
    const int32_t gender = playerGender();
    for (int32_t i = 0; i < type->_children->size(); ++i)
        if (Game::Data::AvatarPieceType* child = (*type->_children)[i])
            if ((gender == 0 && child->_maleEnabled) || (gender == 1 && child->_femaleEnabled) || (gender != 0 && gender != 1))
                _avatarTypes.push_back(child);
    return _avatarTypes;
}

// Lights the row, then leaves the push to rowSelected after kSelectDelay so the highlight can be
// seen. With no main run loop the second step runs at once.
void AvatarPartTypeViewController::selectRow(int32_t row)
{
    selectSound();
    if (_tableView)
        if (Kit::TableViewCell* cell = _tableView->cellForRow({0, row}))
            if (auto* hyper = dynamic_cast<Shell::HyperTableViewCell*>(cell))
                hyper->setHighlighted(true, true);
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
        loop->performAfter(this, "rowSelected", kSelectDelay, [weak, row] {
            if (auto self = std::static_pointer_cast<AvatarPartTypeViewController>(weak.lock()))
                self->rowSelected(row);
        });
    else
        rowSelected(row);
    enableBackButton(false);
}

void AvatarPartTypeViewController::rowSelected(int32_t row)
{
    // The cell is fetched again because the table may have recycled it during the delay; a null
    // cell passes through the cast as null.
    if (_tableView)
        if (auto* hyper = dynamic_cast<Shell::HyperTableViewCell*>(_tableView->cellForRow({0, row})))
            hyper->setHighlighted(false, true);
    const std::vector<Game::Data::AvatarPieceType*>& types = getAvatarTypes();
    if (row < 0 || size_t(row) >= types.size() || !types[size_t(row)])
        return;
    if (std::shared_ptr<Shell::VQViewController> next = makePieceList(*types[size_t(row)], _partType, kPartTypes))
        pushViewControllerWithDelay(next, false);
}

// For the instrument the camera move is joined by its release from the bone; reverseCamera
// attaches it to the same bone again, so a change to one needs the matching change in the other.
void AvatarPartTypeViewController::forwardCamera()
{
    postAvatar(kAvatarCameraShot, cameraShotIn(_partType));
    if (_partType == kPartInstrument)
        postAvatarText(kAvatarReleaseInstrument, kInstrumentBone);
}

void AvatarPartTypeViewController::reverseCamera()
{
    postAvatar(kAvatarCameraShot, cameraShotOut(_partType));
    if (_partType == kPartInstrument)
        postAvatarText(kAvatarAttachInstrument, kInstrumentBone);
}

void AvatarPartTypeViewController::handleFidgetTimer() { postAvatar(kAvatarFidget, fidgetAnimation(_partType)); }

} // namespace Vyx::Profile
