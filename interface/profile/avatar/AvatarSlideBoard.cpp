/*
 * Renders colour and head-shape swatches into images, lays them out as buttons on a board that
 * slides sideways, and applies the pressed one to the avatar. setupPalette empties and refills the
 * board, while slideTo moves it and leaves the finish handlers to settle _slidedIn and _sliding. A
 * palette queued in _nextPaletteNo turns the end of a slide out into a refill and a slide in. A
 * press moves the check mark, changes the avatar and then tells the delegate, which can read the
 * stored choice by that time.
 */
#include "interface/profile/avatar/AvatarSlideBoard.h"

#include <string>

#include "game/data/SoundData.h"
#include "game/presentation/AvatarSystem.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/profile/avatar/AvatarUIViewController.h"
#include "interface/shell/widgets/ShellImages.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Profile {

namespace {
using Game::Data::GlobalSounds;

const Kit::Font& labelFont()
{
    static const Kit::Font font{"system", 20};
    return font;
}

Game::AvatarSystem* avatars() { return Game::AvatarSystem::getInstance(); }

// The selected entry the piece type keeps for a palette: the second colour's for 1, the first
// one's for 0, 2 (eyes) and 3 (skin); none (-1) for any other palette or no type.
int64_t selectedIndexFor(const Game::Data::AvatarPieceType* type, int32_t paletteNo)
{
    // The -1 equals no entry index, so a board filled with it has no swatch checked. Palette 1
    // reads slot 1, and palette 3 reads slot 0.
    if (!type || paletteNo < 0 || paletteNo > 3)
        return -1;
    return int64_t(Game::Data::loadSelectedPaletteIndex(*type, paletteNo == 1 ? 1 : 0));
}

void drawImageIn(Kit::DrawContext& context, const char* name, const Kit::Rect& rect)
{
    if (std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(name))
        context.drawImage(image, rect);
}

void drawImageAt(Kit::DrawContext& context, const char* name, Kit::Point at)
{
    if (std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(name))
        context.drawImage(image, at);
}
} // namespace

bool swatchColour(int32_t paletteNo, int64_t colorIndex, Kit::Colour& colour)
{
    // The output is written even on failure, so a caller that ignores the result gets white.
    colour = Kit::Colour::white();
    const Game::Data::PickerColor* entry = paletteEntry(paletteNo, colorIndex);
    if (!entry)
        return false;
    // The data holds components from 0 to 255 and the kit takes 0 to 1: 51 becomes 0.2.
    colour = Kit::Colour::rgb(entry->_color.x / 255.0f, entry->_color.y / 255.0f, entry->_color.z / 255.0f);
    return true;
}

void renderNumberLabel(Kit::DrawContext& context, int32_t number, int32_t x, int32_t y)
{
    const std::string text = std::to_string(number);
    const float fx = float(x), fy = float(y);
    // Two white copies, one pixel right and one pixel down, give the digits a light edge that
    // keeps them readable on dark swatches. The black copy has to come last to lie on top.
    context.drawText(text, Kit::Point{fx + 1, fy}, labelFont(), Kit::Colour::white());
    context.drawText(text, Kit::Point{fx, fy + 1}, labelFont(), Kit::Colour::white());
    context.drawText(text, Kit::Point{fx, fy}, labelFont(), Kit::Colour::rgb(0, 0, 0));
}

// ---- the swatch button ---------------------------------------------------------------------

void AvatarPaletteButton::setPaletteNo(int32_t paletteNo, int32_t labelNo, int64_t colorIndex, bool checkMark, bool showNumber)
{
    _paletteNo = paletteNo, _labelNo = labelNo, _colorIndex = colorIndex, _showNumber = showNumber;
    // addPaletteButton takes the button's size from these bounds, so this method has to run before
    // the button is added to a board.
    setBounds(Kit::Rect(0, 0, kSide, kSide));
    Kit::Colour colour;
    // An entry the palettes lack (a save's or the data's index past the end) fills nothing.
    const bool known = swatchColour(paletteNo, colorIndex, colour);
    const Kit::Rect swatch(13, 13, 39, 39);
    Kit::ImageContext normal(Kit::Size{kSide, kSide});
    Kit::DrawContext& n = normal.context();
    std::shared_ptr<const Kit::KitImage> mask = Shell::imageNamed("AvatarList_SlidePalette.png");
    // The saved state confines the mask clip and the multiply mode to the colour. Without the
    // restore, the reflection and the number would be clipped and blended as well.
    n.save();
    if (mask)
        n.clipToMask(mask, swatch);
    if (known)
        n.fillRect(swatch, colour);
    if (mask)
    {
        // The mask serves twice: first it cuts the fill to shape, then, multiplied over it, it
        // lays its own shading on the colour.
        n.setBlendMode(Kit::BlendMode::Multiply);
        n.drawImage(mask, swatch);
    }
    n.restore();
    drawImageIn(n, "AvatarList_PaletteReflection.png", swatch);
    if (showNumber)
        renderNumberLabel(n, labelNo, 27, 19);
    _normalImage = normal.makeImage();

    Kit::ImageContext highlighted(Kit::Size{kSide, kSide});
    Kit::DrawContext& h = highlighted.context();
    // The lit form starts from the finished normal image, so both share the swatch and the number.
    // The holder frame is drawn last and lies over the check mark.
    if (_normalImage)
        h.drawImage(_normalImage, Kit::Rect(0, 0, kSide, kSide));
    if (checkMark)
        drawImageIn(h, "AvatarList_BlackCheckMark.png", Kit::Rect(0, 0, kSide, kSide));
    drawImageAt(h, "AvatarList_SidePaletteHolderSelected.png", Kit::Point{0, 0});
    _highlightedImage = highlighted.makeImage();
    setImage(Shell::imageNamed("AvatarList_SidePaletteHolder_Disabled.png"), Kit::kStateDisabled);
    // Both images have just been replaced while the button may still show the old one; this puts
    // up the new one for the current state.
    setChecked(_checked);
}

void AvatarPaletteButton::setChecked(bool on)
{
    _checked = on;
    // Being checked is not a control state here: the image of the normal state is swapped instead,
    // so both images have to be rendered first.
    setImage(on ? _highlightedImage : _normalImage, Kit::kStateNormal);
}

Kit::View::ShownValues AvatarPaletteButton::shownValues() const
{
    return {{"paletteNo", int64_t(_paletteNo)}, {"colorIndex", _colorIndex}, {"labelNo", int64_t(_labelNo)}, {"checked", _checked}};
}

// ---- the head-shape button -----------------------------------------------------------------

void AvatarHeadShapePaletteButton::setHeadShapeNo(int32_t headShapeNo, int32_t labelNo, bool checkMark)
{
    // headShapeNo is the piece's index in the type's full list, while labelNo is only the number
    // drawn. The two differ once pieces of the other gender are left out.
    _headShapeNo = headShapeNo, _labelNo = labelNo;
    setBounds(Kit::Rect(0, 0, kSide, kSide));
    const Kit::Rect all(0, 0, kSide, kSide);
    Kit::ImageContext normal(Kit::Size{kSide, kSide});
    drawImageIn(normal.context(), "HeadShape.png", all);
    renderNumberLabel(normal.context(), labelNo, 27, 16);
    _normalImage = normal.makeImage();
    Kit::ImageContext highlighted(Kit::Size{kSide, kSide});
    drawImageIn(highlighted.context(), "HeadShape_Hit.png", all);
    // With a check mark the lit form drops the number; without one it shows the same number as the
    // normal form.
    if (checkMark)
        drawImageAt(highlighted.context(), "AvatarList_BlackCheckMark.png", Kit::Point{0, 0});
    else
        renderNumberLabel(highlighted.context(), labelNo, 27, 16);
    _highlightedImage = highlighted.makeImage();
    setImage(Shell::imageNamed("AvatarList_SidePaletteHolder_Disabled.png"), Kit::kStateDisabled);
    setChecked(_checked);
}

void AvatarHeadShapePaletteButton::setChecked(bool on)
{
    _checked = on;
    setImage(on ? _highlightedImage : _normalImage, Kit::kStateNormal);
}

Kit::View::ShownValues AvatarHeadShapePaletteButton::shownValues() const
{
    return {{"headShapeNo", int64_t(_headShapeNo)}, {"labelNo", int64_t(_labelNo)}, {"checked", _checked}};
}

// ---- the board -----------------------------------------------------------------------------

void AvatarSlideBoardView::registerNibConnections(Kit::NibConnections& connections)
{
    connections.outlet("contentView", _contentView);
    connections.outlet("paletteView", _paletteView);
    connections.action("slideInButtonClick", [this](Kit::Control&) { slideInButtonClick(); });
}

void AvatarSlideBoardView::awakeFromNib()
{
    Kit::NibContents contents;
    std::string error;
    // The board is the owner of its own nib, so this load fills the outlets bound above. A failure
    // is printed, and the board carries on without content.
    if (!Kit::Nib::load(kNibName, this, contents, error))
        Core::kqPrintf("ERROR:(%s) %s\n", className(), error.c_str());
    _slidedIn = false;
    _sliding = false;
    // -1 means that no palette is waiting for the end of a slide out.
    _nextPaletteNo = -1;
    if (_contentView)
        addSubview(_contentView);
}

Kit::View::ShownValues AvatarSlideBoardView::shownValues() const
{
    return {{"slidedIn", _slidedIn}, {"sliding", _sliding}};
}

void AvatarSlideBoardView::slideTo(float x, bool in)
{
    // Set before anything moves, so the screen can refuse summary taps until a finish handler
    // clears it.
    _sliding = true;
    Kit::Rect to = frame();
    to.origin.x = x;
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // Without a main run loop nothing can be animated: the board jumps to its place and the finish
    // handler runs before this call returns. Callers must therefore set any state the handler
    // reads beforehand.
    if (!loop)
    {
        setFrame(to);
        in ? slideInFinish() : slideOutFinish();
        return;
    }
    Kit::AnimationOptions options;
    options.duration = kSlideSeconds;
    // A slide that starts while another is under way continues from the position shown instead of
    // jumping.
    options.beginFromCurrentState = true;
    options.name = in ? "slideIn" : "slideOut";
    // The board may be gone when the animation ends. The weak reference then locks to null and the
    // handler does nothing.
    std::weak_ptr<Kit::View> self = weak_from_this();
    options.didStop = [self, in](const std::string&, bool, void*) {
        // The callback's flag is not looked at, so the finish handler runs whichever value it has.
        if (auto board = std::dynamic_pointer_cast<AvatarSlideBoardView>(self.lock()))
            in ? board->slideInFinish() : board->slideOutFinish();
    };
    loop->animate(options, [this, to] { setFrame(to); });
}

void AvatarSlideBoardView::slideIn() { slideTo(kInX, true); }

void AvatarSlideBoardView::slideOut() { slideTo(kOutX, false); }

void AvatarSlideBoardView::slideInFinish()
{
    _slidedIn = true;
    _sliding = false;
}

void AvatarSlideBoardView::slideOutFinish()
{
    _slidedIn = false;
    if (_nextPaletteNo >= 0)
    {
        // setupPalette is virtual, so the derived board fills itself with its own kind of button.
        // The queue is cleared before the board returns, or each later slide out would bring it
        // back in. _sliding stays set across the switch, because the slide in follows directly.
        setupPalette(_nextPaletteNo);
        _nextPaletteNo = -1;
        slideIn();
    }
    else
        _sliding = false;
}

void AvatarSlideBoardView::setupPalette(int32_t paletteNo)
{
    (void)paletteNo;
    if (!_paletteView)
        return;
    // Removing a view changes the list being read, so the loop takes the last one until none is
    // left instead of iterating.
    while (!_paletteView->subviews().empty())
        _paletteView->subviews().back()->removeFromSuperview();
}

void AvatarSlideBoardView::paletteButtonPressed(Kit::Button& button)
{
    (void)button;
    // The derived boards call this first, so a press on a swatch that is already checked still
    // makes the sound.
    playAvatarSound(&GlobalSounds::_postGameCounterNonLoop);
}

void AvatarSlideBoardView::slideInButtonClick()
{
    // Despite its name this sends the board out. The delegate is told so that the screen can clear
    // its summaries' check marks.
    playAvatarSound(&GlobalSounds::_UIBack);
    slideOut();
    if (_delegate)
        _delegate->slideInButtonClicked();
}

void AvatarSlideBoardView::addPaletteButton(const std::shared_ptr<Kit::Button>& button, float x, float y)
{
    if (!_paletteView)
        return;
    // The board outlives its buttons (they are its palette view's).
    button->addTarget(Kit::kTouchDown, [this](Kit::Control& sender, Kit::ControlEvent) {
        // The cast holds because this target is added only to the Kit::Button passed in.
        paletteButtonPressed(static_cast<Kit::Button&>(sender));
    });
    button->setExclusiveTouch(true);
    // Only the position comes from the caller; the size is the one the button gave itself when its
    // images were rendered.
    const Kit::Rect bounds = button->bounds();
    button->setFrame(Kit::Rect(x, y, bounds.size.width, bounds.size.height));
    _paletteView->addSubview(button);
}

// ---- the colour board ----------------------------------------------------------------------

void AvatarColorPaletteSlideBoardView::setupPalette(int32_t paletteNo)
{
    AvatarSlideBoardView::setupPalette(paletteNo);
    const Game::Data::AvatarPieceType* type = findPieceType(_pieceTypeName.c_str());
    const int64_t selected = selectedIndexFor(type, paletteNo);
    // A palette the list lacks has no entries: the board stays empty.
    const int32_t count = paletteSize(paletteNo);
    for (int32_t i = 0; i < count; ++i)
    {
        auto button = std::make_shared<AvatarPaletteButton>();
        // The entry index i identifies the colour when the button is pressed. The label i + 1 is
        // kept but not drawn, as showNumber is false.
        button->setPaletteNo(paletteNo, i + 1, i, true, false);
        // Four columns 48 apart and rows 40 apart: entry 5 is in column 1 of row 1, at x = 10 + 48
        // = 58 and y = 3 + 40 = 43.
        addPaletteButton(button, float(10 + 48 * (i % 4)), float(3 + 40 * (i / 4)));
        button->setChecked(i == selected);
    }
}

void AvatarColorPaletteSlideBoardView::paletteButtonPressed(Kit::Button& pressed)
{
    AvatarSlideBoardView::paletteButtonPressed(pressed);
    auto* button = dynamic_cast<AvatarPaletteButton*>(&pressed);
    // Pressing the checked swatch again changes nothing on the avatar and does not reach the
    // delegate.
    if (!button || button->checked() || !paletteView())
        return;
    // Clearing all the swatches before checking the pressed one keeps a single mark on the board.
    for (const std::shared_ptr<Kit::View>& v : paletteView()->subviews())
        if (auto* other = dynamic_cast<AvatarPaletteButton*>(v.get()))
            other->setChecked(false);
    button->setChecked(true);
    Game::Data::AvatarPieceType* type = findPieceType(_pieceTypeName.c_str());
    Game::Data::AvatarPiece* worn = wornPiece(_pieceTypeName.c_str());
    const int32_t palette = button->paletteNo();
    // The board's buttons are the palette's own entries: the index is in range.
    const auto index = uint32_t(button->colorIndex());
    Game::AvatarSystem* system = avatars();
    switch (palette)
    {
    case 0:
    case 1:
        // The piece colours need a worn piece to go on. The index is stored only along with that
        // change, so the stored choice does not move when no piece is worn.
        if (worn && system)
        {
            system->setPieceColor(palette, index, worn, true, true);
            if (type)
                Game::Data::storeSelectedPaletteIndex(*type, palette, index);
        }
        break;
    case 2:
    case 3:
        if (system)
            palette == 2 ? system->setEyeColor(index, true) : system->setSkinColor(index, true);
        // Eyes and skin both use slot 0 of their type, the slot that selectedIndexFor reads back
        // for palettes 2 and 3.
        if (type)
            Game::Data::storeSelectedPaletteIndex(*type, 0, index);
        break;
    default: break;
    }
    // The delegate comes last because the piece screen saves and rereads the stored indexes in its
    // handler.
    if (delegate())
        delegate()->paletteChanged(button);
}

// ---- the head-shape board ------------------------------------------------------------------

void AvatarHeadShapePaletteSlideBoardView::setupPalette(int32_t paletteNo)
{
    AvatarSlideBoardView::setupPalette(paletteNo);
    const Game::Data::AvatarPieceType* type = findPieceType(kHeadShapeType);
    if (!type)
        return;
    const Game::Data::AvatarPiece* worn = wornPiece(kHeadShapeType);
    const int32_t gender = playerGender();
    // If the worn shape is not in the list, entry 0 is taken as selected; its mark appears only if
    // that entry fits the player's gender.
    int32_t selected = 0;
    for (int32_t i = 0; i < type->getPieceCount(); ++i)
        if (type->getPiece(i) == worn)
            selected = i;
    // i runs over the type's full list and k counts only the buttons shown. If pieces 0, 2 and 5
    // fit the gender, piece 5 gets k = 2: label 3, x = 33 and y = 30 + 74 = 104, the start of the
    // second row.
    int32_t k = 0;
    for (int32_t i = 0; i < type->getPieceCount(); ++i)
    {
        const Game::Data::AvatarPiece* piece = type->getPiece(i);
        if (!piece || int32_t(piece->_gender) != gender)
            continue;
        auto button = std::make_shared<AvatarHeadShapePaletteButton>();
        button->setHeadShapeNo(i, k + 1, true);
        addPaletteButton(button, float(33 + 100 * (k % 2)), float(30 + 74 * (k / 2)));
        button->setChecked(i == selected);
        ++k;
    }
}

void AvatarHeadShapePaletteSlideBoardView::paletteButtonPressed(Kit::Button& pressed)
{
    AvatarSlideBoardView::paletteButtonPressed(pressed);
    auto* button = dynamic_cast<AvatarHeadShapePaletteButton*>(&pressed);
    if (!button || button->checked() || !paletteView())
        return;
    for (const std::shared_ptr<Kit::View>& v : paletteView()->subviews())
        if (auto* other = dynamic_cast<AvatarHeadShapePaletteButton*>(v.get()))
            other->setChecked(false);
    button->setChecked(true);
    Game::Data::AvatarPieceType* type = findPieceType(kHeadShapeType);
    Game::AvatarSystem* system = avatars();
    // The number on the button is an index into the unfiltered list, as setupPalette passed it, so
    // it can be used here directly.
    Game::Data::AvatarPiece* piece = type ? type->getPiece(button->headShapeNo()) : nullptr;
    // A non-null piece implies a non-null type, which the colour lookups below dereference.
    if (system && piece)
    {
        system->setPieceColor(0, Game::Data::loadSelectedPaletteIndex(*type, 0), piece, true, false);
        system->setPieceColor(1, Game::Data::loadSelectedPaletteIndex(*type, 1), piece, true, false);
        // Unlike the colour board, this one stores no index: the next setupPalette finds the
        // checked shape from the piece worn.
        system->wearPiece(piece, true);
    }
    if (delegate())
        delegate()->paletteChanged(button);
}

// Enters the three boards and the two swatch buttons in the shared registry under their class
// names, so that they can be looked up by string.
void registerSlideBoardClasses()
{
    Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    registry.registerView<AvatarSlideBoardView>("AvatarSlideBoardView");
    registry.registerView<AvatarColorPaletteSlideBoardView>("AvatarColorPaletteSlideBoardView");
    registry.registerView<AvatarHeadShapePaletteSlideBoardView>("AvatarHeadShapePaletteSlideBoardView");
    registry.registerView<AvatarPaletteButton>("AvatarPaletteButton");
    registry.registerView<AvatarHeadShapePaletteButton>("AvatarHeadShapePaletteButton");
}

} // namespace Vyx::Profile
