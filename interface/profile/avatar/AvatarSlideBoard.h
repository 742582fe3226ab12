#pragma once
// The boards that slide in from the right edge with colour swatches or head shapes, and the
// two self-drawn buttons they hold (also the screens' summary buttons of the current choice).
// A palette number or selected index from a save or the data that the palette list does not
// reach shows an empty swatch board and checks nothing. Main thread.
#include <cstdint>
#include <memory>
#include <string>

#include "interface/kit/control/Button.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit {
class DrawContext;
class KitImage;
} // namespace Vyx::Kit

namespace Vyx::Profile {

class AvatarPaletteButton;

// What the owning screen hears from its board.
class AvatarSlideBoardDelegate
{
public:
    virtual ~AvatarSlideBoardDelegate() = default;
    // The pressed button, or null when the screen calls it itself.
    virtual void paletteChanged(Kit::Button* button) = 0;
    virtual void slideInButtonClicked() = 0;
};

// A palette button's swatch: entry `colorIndex` of palette `paletteNo`; false (and white) when
// the palette list reaches neither.
bool swatchColour(int32_t paletteNo, int64_t colorIndex, Kit::Colour& colour);

// Draws the label number the boards put on their buttons: white at (x + 1, y) and (x, y + 1),
// then black at (x, y), in the size-20 system font.
void renderNumberLabel(Kit::DrawContext& context, int32_t number, int32_t x, int32_t y);

class AvatarPaletteButton : public Kit::Button
{
public:
    static constexpr float kSide = 64;
    const char* className() const override { return "AvatarPaletteButton"; }
    void setPaletteNo(int32_t paletteNo, int32_t labelNo, int64_t colorIndex, bool checkMark, bool showNumber);
    void setChecked(bool on);
    bool checked() const { return _checked; }
    int32_t paletteNo() const { return _paletteNo; }
    int32_t labelNo() const { return _labelNo; }
    int64_t colorIndex() const { return _colorIndex; }
    bool showNumber() const { return _showNumber; }
    ShownValues shownValues() const override;

private:
    int32_t _paletteNo = 0, _labelNo = 0;
    int64_t _colorIndex = 0;
    bool _checked = false, _showNumber = false;
    std::shared_ptr<const Kit::KitImage> _highlightedImage, _normalImage;
};

class AvatarHeadShapePaletteButton : public Kit::Button
{
public:
    static constexpr float kSide = 64;
    const char* className() const override { return "AvatarHeadShapePaletteButton"; }
    void setHeadShapeNo(int32_t headShapeNo, int32_t labelNo, bool checkMark);
    void setChecked(bool on);
    bool checked() const { return _checked; }
    int32_t headShapeNo() const { return _headShapeNo; }
    int32_t labelNo() const { return _labelNo; }
    ShownValues shownValues() const override;

private:
    int32_t _headShapeNo = 0, _labelNo = 0;
    bool _checked = false;
    std::shared_ptr<const Kit::KitImage> _highlightedImage, _normalImage;
};

class AvatarSlideBoardView : public Kit::View, public Kit::NibConnectable, public Kit::NibAwakable
{
public:
    static constexpr const char* kNibName = "AvatarSlideBoard";
    static constexpr double kSlideSeconds = 0.3;
    static constexpr float kInX = 0, kOutX = 259;

    const char* className() const override { return "AvatarSlideBoardView"; }
    const char* nibClassName() const override { return className(); }
    void registerNibConnections(Kit::NibConnections& connections) override;
    // Loads the board's own nib with the board as owner and shows its content.
    void awakeFromNib() override;

    void slideIn();
    void slideOut();
    virtual void setupPalette(int32_t paletteNo);
    virtual void paletteButtonPressed(Kit::Button& button);
    void slideInButtonClick();

    bool slidedIn() const { return _slidedIn; }
    bool sliding() const { return _sliding; }
    int32_t nextPaletteNo() const { return _nextPaletteNo; }
    void setNextPaletteNo(int32_t n) { _nextPaletteNo = n; }
    AvatarSlideBoardDelegate* delegate() const { return _delegate; }
    void setDelegate(AvatarSlideBoardDelegate* d) { _delegate = d; }
    const std::shared_ptr<Kit::View>& contentView() const { return _contentView; }
    const std::shared_ptr<Kit::View>& paletteView() const { return _paletteView; }
    ShownValues shownValues() const override;

protected:
    // Puts a made button in the palette view: its own size at (x, y), touch-down pressing it.
    void addPaletteButton(const std::shared_ptr<Kit::Button>& button, float x, float y);

private:
    void slideTo(float x, bool in);
    void slideInFinish();
    void slideOutFinish();

    bool _slidedIn = false, _sliding = false;
    std::shared_ptr<Kit::View> _contentView, _paletteView;
    int32_t _nextPaletteNo = -1;
    AvatarSlideBoardDelegate* _delegate = nullptr;
};

class AvatarColorPaletteSlideBoardView : public AvatarSlideBoardView
{
public:
    const char* className() const override { return "AvatarColorPaletteSlideBoardView"; }
    void setupPalette(int32_t paletteNo) override;
    void paletteButtonPressed(Kit::Button& button) override;
    const std::string& pieceTypeName() const { return _pieceTypeName; }
    void setPieceTypeName(std::string name) { _pieceTypeName = std::move(name); }

private:
    std::string _pieceTypeName;
};

class AvatarHeadShapePaletteSlideBoardView : public AvatarSlideBoardView
{
public:
    static constexpr const char* kHeadShapeType = "Genetic_HeadShape";
    const char* className() const override { return "AvatarHeadShapePaletteSlideBoardView"; }
    void setupPalette(int32_t paletteNo) override;
    void paletteButtonPressed(Kit::Button& button) override;
};

// The boards and buttons by class name, for the screens' nibs.
void registerSlideBoardClasses();

} // namespace Vyx::Profile
