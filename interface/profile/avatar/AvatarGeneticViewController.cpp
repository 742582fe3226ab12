/*
 * Lets the player change the avatar's eye colour, skin colour, gender and head shape. Selecting a
 * table row sets the current category, puts that category's controls into a shared container and
 * moves the camera where needed. For colours and head shapes a summary button slides a board in or
 * out, and the board reports back to this controller as its delegate. A gender switch posts a
 * series of avatar requests and fades to black, and a later "GenderSelected" message brings the
 * picture back. Notifications are observed from the time the screen appears until it disappears or
 * is destroyed.
 */
#include "interface/profile/avatar/AvatarGeneticViewController.h"

#include <cstring>
#include <utility>

#include "game/data/SoundData.h"
#include "game/data/TextData.h"
#include "game/presentation/AvatarSystem.h"
#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/play/PostGameSupport.h"
#include "interface/profile/avatar/AvatarPartTypeCell.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/save/ShellSaveStore.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Profile {

namespace {
using Game::Data::AvatarPieceType;
using Game::Data::GlobalSounds;

// The order has to follow the values of kEyeColor, kSkinColor, kGender and kHeadShape:
// categoryOf() returns a position in this array, and other methods index it by category.
constexpr const char* kCategoryNames[] = {"Genetic_EyeColor", "Genetic_SkinColor", "Genetic_Gender", "Genetic_HeadShape"};
constexpr int32_t kHeadShot = 2, kBodyShot = 11, kBodyIdle = 39;

// Covers a missing string object as well as a null character pointer; both give an empty string.
std::string text(const Game::Data::LocalizedString* s) { return s && s->_value.c_str() ? s->_value.c_str() : ""; }
std::string text(const Core::kqStringRef& s) { return s.c_str() ? s.c_str() : ""; }

// The 1-based place of the worn head shape among the gender's head shapes; 1 when it is none.
int32_t headShapeLabel()
{
    const AvatarPieceType* type = findPieceType(AvatarHeadShapePaletteSlideBoardView::kHeadShapeType);
    const Game::Data::AvatarPiece* worn = wornPiece(AvatarHeadShapePaletteSlideBoardView::kHeadShapeType);
    const int32_t gender = playerGender();
    // Counts only the pieces of the player's gender, unlike wornHeadShapeIndex(). With pieces for
    // genders 0, 1, 0, 1 and the last one worn by gender 1, the label is 2 while the index is 3.
    int32_t k = 0;
    for (int32_t i = 0; type && i < type->getPieceCount(); ++i)
        if (const Game::Data::AvatarPiece* p = type->getPiece(i); p && int32_t(p->_gender) == gender)
        {
            ++k;
            if (p == worn)
                return k;
        }
    return 1;
}

// The 0-based place of the worn head shape among the pieces of both genders. It is also 0 when the
// type is not found or nothing is worn, so a result of 0 does not prove that the first piece is
// worn.
int32_t wornHeadShapeIndex()
{
    const AvatarPieceType* type = findPieceType(AvatarHeadShapePaletteSlideBoardView::kHeadShapeType);
    const Game::Data::AvatarPiece* worn = wornPiece(AvatarHeadShapePaletteSlideBoardView::kHeadShapeType);
    for (int32_t i = 0; type && worn && i < type->getPieceCount(); ++i)
        if (type->getPiece(i) == worn)
            return i;
    return 0;
}
} // namespace

// The match is exact. A null or unknown name gives kNone, which callers treat as a row without
// controls.
int32_t AvatarGeneticViewController::categoryOf(const char* typeName)
{
    for (int32_t i = 0; typeName && i < 4; ++i)
        if (std::strcmp(typeName, kCategoryNames[i]) == 0)
            return i;
    return kNone;
}

AvatarGeneticViewController::AvatarGeneticViewController() { setNibName(kNibName); }

AvatarGeneticViewController::~AvatarGeneticViewController()
{
    // Work queued through runOnMain() captures a bare this and is handed _alive along with it, so
    // the flag has to turn false before the object goes.
    _alive->store(false);
    stopObserving();
}

// The stored id is set to 0 as it is handed over. A second call, such as the destructor's after
// viewWillDisappear(), then does nothing, and viewWillAppear() can register again.
void AvatarGeneticViewController::stopObserving()
{
    for (int32_t* observer : {&_observer, &_foregroundObserver})
        if (*observer)
            Kit::NotificationCentre::defaultCentre().removeObserver(std::exchange(*observer, 0));
}

void AvatarGeneticViewController::registerNibConnections(Kit::NibConnections& connections)
{
    AvatarUIViewController::registerNibConnections(connections);
    connections.outlet("tableView", _tableView);
    connections.outlet("colorPaletteSlideBoardView", _colorBoard);
    connections.outlet("headShapePaletteSlideBoardView", _headBoard);
    connections.outlet("eyeColorPaletteButton", _eyeButton);
    connections.outlet("skinColorPaletteButton", _skinButton);
    connections.outlet("headShapePaletteButton", _headButton);
    connections.outlet("subButtonsContainer", _container);
    connections.outlet("eyeColorView", _eyeView);
    connections.outlet("skinColorView", _skinView);
    connections.outlet("headShapeView", _headView);
    connections.outlet("genderView", _genderView);
    connections.outlet("genderMaleButton", _maleButton);
    connections.outlet("genderFemaleButton", _femaleButton);
    // All four categories share these two actions; the selected category decides what a press
    // means.
    connections.action("paletteButton1Click", [this](Kit::Control&) { paletteButton1Click(); });
    connections.action("paletteButton2Click", [this](Kit::Control&) { paletteButton2Click(); });
}

void AvatarGeneticViewController::viewDidLoad()
{
    AvatarUIViewController::viewDidLoad();
    setRender3DBackground(true);
    setTitle(Shell::localizedString("Body"));
    // The view can load again after an unload, so the selection starts from nothing and the piece
    // types are looked up afresh when next needed.
    _categories.reset();
    _zoomed = false;
    _selectedCategory = kNone;
    _activeBoard = nullptr;
    if (_colorBoard)
        _colorBoard->setDelegate(this);
    if (_headBoard)
        _headBoard->setDelegate(this);
    if (_tableView)
    {
        _tableView->setRowHeight(kRowHeight);
        // The table's callbacks capture a bare this, which is why viewDidUnload() clears them
        // before it lets the table go.
        Kit::TableViewDataSource& source = _tableView->dataSource();
        source.numberOfSections = [](Kit::TableView&) { return 1; };
        source.numberOfRows = [this](Kit::TableView&, int32_t) { return int32_t(categoryPieceTypes().size()); };
        source.cellForRow = [this](Kit::TableView& table, Kit::IndexPath path) -> std::shared_ptr<Kit::TableViewCell> {
            auto cell = std::dynamic_pointer_cast<AvatarPartTypeCell>(table.dequeueReusableCell("Cell"));
            if (!cell)
                cell = std::make_shared<AvatarPartTypeCell>("Cell");
            const auto& types = categoryPieceTypes();
            const AvatarPieceType* type = path.row >= 0 && size_t(path.row) < types.size() ? types[size_t(path.row)] : nullptr;
            cell->setText(type ? text(type->_displayName) : "");
            cell->setCategoryIcon(type ? text(type->_iconName) : "");
            cell->setCategoryIconHighlighted(type ? text(type->_iconOnName) : "");
            // The test against kNone matters before the first selection: a row whose type name is
            // unknown also has the category kNone and would otherwise be ticked.
            cell->setChecked(type && categoryOf(type->getNameOrNull()) == _selectedCategory && _selectedCategory != kNone);
            return cell;
        };
        _tableView->tableDelegate().heightForRow = [](Kit::TableView&, Kit::IndexPath) { return kRowHeight; };
        _tableView->tableDelegate().didSelectRow = [this](Kit::TableView&, Kit::IndexPath path) { didSelectRow(path.row); };
    }
}

void AvatarGeneticViewController::viewDidUnload()
{
    if (_tableView)
    {
        _tableView->dataSource() = {};
        _tableView->tableDelegate() = {};
    }
    // The boards were given this controller as a plain pointer, so it is taken back before they
    // are released, in case something else still holds them.
    for (auto* board : {static_cast<AvatarSlideBoardView*>(_colorBoard.get()), static_cast<AvatarSlideBoardView*>(_headBoard.get())})
        if (board)
            board->setDelegate(nullptr);
    _tableView.reset(), _colorBoard.reset(), _headBoard.reset();
    _eyeButton.reset(), _skinButton.reset(), _headButton.reset();
    _container.reset(), _eyeView.reset(), _skinView.reset(), _headView.reset(), _genderView.reset();
    _maleButton.reset(), _femaleButton.reset();
    _activity.reset();
    _categories.reset();
    // A plain pointer to one of the boards released above, so it must not outlive them.
    _activeBoard = nullptr;
    AvatarUIViewController::viewDidUnload();
}

void AvatarGeneticViewController::viewWillAppear(bool animated)
{
    AvatarUIViewController::viewWillAppear(animated);
    // A non-zero id means that the observer is already registered, so appearing twice without
    // disappearing does not deliver each message twice.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            Shell::kGameNotification, [this](const Kit::Notification& n) { gameMessage(n.userInfo.text(Shell::kGameMessageKey)); });
    // Only where the application can go to the background does it come back from there.
    const auto& backgrounding = Shell::frontEnd().supportsBackgrounding;
    if (!_foregroundObserver && backgrounding && backgrounding())
        _foregroundObserver = Kit::NotificationCentre::defaultCentre().addObserver(
            Shell::kWillEnterForegroundNotification, [this](const Kit::Notification&) {
                Play::runOnMain(_alive, [this] { handleReturnFromBackground(); }, false);
            });
}

void AvatarGeneticViewController::viewWillDisappear(bool animated)
{
    AvatarUIViewController::viewWillDisappear(animated);
    // Goes back to the body shot only if this screen left the camera on the head, so the close
    // view does not carry over to the next screen.
    if (_zoomed)
    {
        postAvatar(kAvatarCameraShot, kBodyShot);
        _zoomed = false;
    }
    stopObserving();
}

// Built on first use and kept until the view loads or unloads, so a returned reference holds only
// until then. The vector does not own the types it points to. A lookup that finds nothing is kept
// too, as an empty list.
const std::vector<AvatarPieceType*>& AvatarGeneticViewController::categoryPieceTypes()
{
    if (_categories)
        return *_categories;
    _categories = std::make_unique<std::vector<AvatarPieceType*>>();
    if (const AvatarPieceType* genetic = findPieceType("Genetic"); genetic && genetic->_children)
        for (int32_t i = 0; i < genetic->_children->size(); ++i)
            if (AvatarPieceType* child = (*genetic->_children)[i])
                _categories->push_back(child);
    return *_categories;
}

// Posts a camera shot only when the view changes: going from eye colour to head shape stays on the
// head and posts nothing.
void AvatarGeneticViewController::zoomTo(bool head)
{
    if (head && !_zoomed)
    {
        postAvatar(kAvatarCameraShot, kHeadShot);
        _zoomed = true;
    }
    else if (!head && _zoomed)
    {
        postAvatar(kAvatarCameraShot, kBodyShot);
        _zoomed = false;
    }
}

void AvatarGeneticViewController::didSelectRow(int32_t row)
{
    const auto& types = categoryPieceTypes();
    if (row < 0 || size_t(row) >= types.size())
        return;
    const int32_t category = categoryOf(types[size_t(row)]->getNameOrNull());
    // Choosing the current row again stops here, without a sound, a rebuild of the container or
    // another save.
    if (category == _selectedCategory)
        return;
    // Has to be set before paletteChanged() and the table reload below, as both go by the selected
    // category.
    _selectedCategory = category;
    playAvatarSound(&GlobalSounds::_UISelect);
    // The container shows one category's controls at a time. Taking the last subview until none is
    // left avoids walking a list that shrinks on the way. The removed views live on through this
    // controller's outlets.
    if (_container)
        while (!_container->subviews().empty())
            _container->subviews().back()->removeFromSuperview();
    auto show = [this](const std::shared_ptr<Kit::View>& v) {
        if (_container && v)
            _container->addSubview(v);
    };
    switch (category)
    {
    case kEyeColor:
    case kSkinColor:
        _activeBoard = _colorBoard.get();
        // Eye and skin colour share one board, so it is told which piece type it now works on
        // before a palette is set up.
        if (_colorBoard)
            _colorBoard->setPieceTypeName(kCategoryNames[category]);
        // Null means that no palette button was pressed, so the summary button is filled from the
        // avatar's current selection.
        paletteChanged(nullptr);
        show(category == kEyeColor ? _eyeView : _skinView);
        zoomTo(category == kEyeColor);
        break;
    case kGender:
        // Touches the button that matches the present gender without switching anything. Any value
        // other than 0 takes the female button.
        if (auto& b = playerGender() == 0 ? _maleButton : _femaleButton)
            b->touch();
        show(_genderView);
        zoomTo(false);
        break;
    case kHeadShape:
        _activeBoard = _headBoard.get();
        paletteChanged(nullptr);
        show(_headView);
        zoomTo(true);
        break;
    default: break;
    }
    // Moves the tick, since cellForRow compares each row with the category selected above.
    if (_tableView)
        _tableView->reloadData();
    saveAvatarStateChange();
}

void AvatarGeneticViewController::paletteButton1Click()
{
    switch (_selectedCategory)
    {
    // The second argument is the palette number for the board: 2 for eyes and 3 for skin, the same
    // numbers that paletteChanged() gives the summary buttons.
    case kEyeColor: paletteButtonClick(_eyeButton.get(), 2); break;
    case kSkinColor: paletteButtonClick(_skinButton.get(), 3); break;
    case kGender:
        // Pressing the gender already worn does nothing, which spares a save, a reload and a fade
        // to black.
        if (playerGender() != 0)
        {
            playAvatarSound(&GlobalSounds::_UISelect);
            if (_maleButton)
                _maleButton->touch();
            switchGender(0);
        }
        break;
    case kHeadShape: paletteButtonClick(_headButton.get(), 0); break;
    default: break;
    }
}

void AvatarGeneticViewController::paletteButton2Click()
{
    // Only the gender category has a use for the second button.
    if (_selectedCategory != kGender || playerGender() == 1)
        return;
    playAvatarSound(&GlobalSounds::_UISelect);
    if (_femaleButton)
        _femaleButton->touch();
    switchGender(1);
}

void AvatarGeneticViewController::paletteButtonClick(Kit::Button* summary, int32_t paletteNo)
{
    playAvatarSound(&GlobalSounds::_UISelect);
    // A press during a slide gets its click sound but no more, so the button's checked state and
    // the board's position cannot drift apart.
    if (!summary || !_activeBoard || _activeBoard->sliding())
        return;
    auto setChecked = [summary](bool on) {
        if (auto* p = dynamic_cast<AvatarPaletteButton*>(summary))
            p->setChecked(on);
        else if (auto* h = dynamic_cast<AvatarHeadShapePaletteButton*>(summary))
            h->setChecked(on);
    };
    // The static_cast relies on summary being one of the two palette button types, which holds for
    // the calls in paletteButton1Click(). Another kind of button must not be passed in.
    const bool checked = dynamic_cast<AvatarPaletteButton*>(summary) ? static_cast<AvatarPaletteButton*>(summary)->checked()
                                                                     : static_cast<AvatarHeadShapePaletteButton*>(summary)->checked();
    if (checked)
    {
        setChecked(false);
        _activeBoard->slideOut();
        return;
    }
    // The palette is set up before the slide, so the board does not come in with the content of an
    // earlier category.
    _activeBoard->setupPalette(paletteNo);
    _activeBoard->slideIn();
    setChecked(true);
}

// The call does not say which summary button opened the board, so all three are unchecked.
void AvatarGeneticViewController::slideInButtonClicked()
{
    if (_eyeButton)
        _eyeButton->setChecked(false);
    if (_skinButton)
        _skinButton->setChecked(false);
    if (_headButton)
        _headButton->setChecked(false);
}

// Saves the change and brings the category's summary button up to date. It is called with a
// pressed palette button, or with null when a category has just been selected.
void AvatarGeneticViewController::paletteChanged(Kit::Button* button)
{
    saveAvatarStateChange();
    const int32_t gender = playerGender();
    const bool genderKnown = gender == 0 || gender == 1;
    switch (_selectedCategory)
    {
    case kHeadShape:
        if (_headButton)
        {
            // A pressed head shape button supplies its own numbers. Without one, they are worked
            // out from the piece that is worn.
            if (auto* pressed = dynamic_cast<AvatarHeadShapePaletteButton*>(button))
                _headButton->setHeadShapeNo(pressed->headShapeNo(), pressed->labelNo(), false);
            else
                _headButton->setHeadShapeNo(wornHeadShapeIndex(), headShapeLabel(), false);
        }
        break;
    case kEyeColor:
    case kSkinColor: {
        const bool eyes = _selectedCategory == kEyeColor;
        const AvatarPieceType* type = findPieceType(kCategoryNames[_selectedCategory]);
        // The colour index comes from the stored selection and not from the button, so the result
        // is the same with a null button. A missing type counts as index 0.
        const uint32_t index = type ? Game::Data::loadSelectedPaletteIndex(*type, 0) : 0;
        if (auto& summary = eyes ? _eyeButton : _skinButton)
            summary->setPaletteNo(eyes ? 2 : 3, 0, int64_t(index), false, false);
        // Each gender has two slots, eyes first and skin second: gender 0 uses 0 and 1, gender 1
        // uses 2 and 3. Another gender value would point outside these, hence genderKnown.
        if (genderKnown)
            Shell::Save::optionalColorIndices[gender * 2 + (eyes ? 0 : 1)] = int32_t(index);
        break;
    }
    default: break;
    }
}

void AvatarGeneticViewController::switchGender(int32_t gender)
{
    _activity = std::make_shared<Kit::ActivityIndicator>(Kit::ActivityIndicator::Style::WhiteLarge);
    _activity->startAnimating();
    const Kit::Rect own = _activity->frame();
    _activity->setFrame(Kit::Rect(144, 144, own.size.width, own.size.height));
    if (Shell::frontEnd().showPopUp)
        Shell::frontEnd().showPopUp(_activity);
    // Saved before the avatar is rebuilt for the other gender.
    postAvatar(kAvatarSave);
    saveAvatarStateChange();
    // The order counts: the gender is set first, the animations are reloaded for it, and the idle
    // move comes last so that it plays on the new avatar.
    postAvatar(kAvatarSetGender, gender);
    postAvatar(kAvatarReloadAnimations);
    postAvatar(kAvatarPlayMove, kBodyIdle);
    // Nothing in this method uncovers the picture again; that waits for the "GenderSelected"
    // message and fadeAfterGenderSwitch().
    fadeToBlack(kFadeSeconds);
}

// Both reactions change what is on screen, so they go through runOnMain() with _alive instead of
// running inside the notification. Other events are ignored.
void AvatarGeneticViewController::gameMessage(const std::string& event)
{
    if (event == "GenderSelected")
        Play::runOnMain(_alive, [this] { fadeAfterGenderSwitch(); }, false);
    else if (event == "returnFromBackground")
        Play::runOnMain(_alive, [this] { handleReturnFromBackground(); }, false);
}

void AvatarGeneticViewController::fadeAfterGenderSwitch()
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop)
        return;
    // The controller may be destroyed during the delay, so the two delayed calls hold it weakly
    // and check it before they act.
    std::weak_ptr<Kit::ViewController> self = weak_from_this();
    loop->performAfter(this, "closePopUp", kUncoverDelay, [self] {
        if (self.lock() && Shell::frontEnd().closePopUp)
            Shell::frontEnd().closePopUp();
    });
    // Uses the same delay as the pop-up's closing, so the spinner goes as the picture starts to
    // fade in.
    loop->performAfter(this, "fadeFromBlack:", kUncoverDelay, [self] {
        if (auto s = std::dynamic_pointer_cast<AvatarGeneticViewController>(self.lock()))
            s->fadeFromBlack(kFadeSeconds);
    });
}

void AvatarGeneticViewController::handleReturnFromBackground()
{
    // Taken out and put back: its spinning starts again.
    if (_activity && _activity->superview())
    {
        // The parent has to be read first, because a removed view no longer has a superview. A
        // spinner that is not on screen is left alone.
        Kit::View* parent = _activity->superview();
        std::shared_ptr<Kit::ActivityIndicator> keep = _activity;
        keep->removeFromSuperview();
        parent->addSubview(keep);
    }
}

} // namespace Vyx::Profile
