#pragma once
// The genetics screen: the inborn traits ("Genetic"'s kinds) as rows; a row shows its controls
// below the list and, for the eyes and the head shape, takes the camera to the head; colours
// and head shapes come from the slide boards, the gender switch saves, rebuilds the avatar in
// the game and keeps the screen covered until it is done. Main thread; the game's
// notifications only hand their work over to it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/profile/avatar/AvatarSlideBoard.h"
#include "interface/profile/avatar/AvatarUIViewController.h"

namespace Vyx::Kit {
class ActivityIndicator;
class TableView;
} // namespace Vyx::Kit
namespace Vyx::Shell {
class StickyButton;
}

namespace Vyx::Profile {

class AvatarGeneticViewController : public AvatarUIViewController, public AvatarSlideBoardDelegate
{
public:
    static constexpr int32_t kMenuId = 2;
    static constexpr const char* kNibName = "AvatarGenetic";
    static constexpr float kRowHeight = 47;
    static constexpr double kUncoverDelay = 1.5, kFadeSeconds = 0.2;
    enum Category : int32_t
    {
        kNone = -1,
        kEyeColor = 0,
        kSkinColor = 1,
        kGender = 2,
        kHeadShape = 3,
    };
    // The category of a piece type's name; kNone for any other.
    static int32_t categoryOf(const char* typeName);

    AvatarGeneticViewController();
    ~AvatarGeneticViewController() override;
    const char* className() const override { return "AvatarGeneticViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::vector<Game::Data::AvatarPieceType*>& categoryPieceTypes();
    void didSelectRow(int32_t row);
    void paletteButton1Click();
    void paletteButton2Click();
    void paletteButtonClick(Kit::Button* summary, int32_t paletteNo);
    void switchGender(int32_t gender);
    // "gameNotifyXcode" on the posting thread.
    void gameMessage(const std::string& event);
    void fadeAfterGenderSwitch();
    void handleReturnFromBackground();
    void stopObserving();

    void paletteChanged(Kit::Button* button) override;
    void slideInButtonClicked() override;

    int32_t selectedCategory() const { return _selectedCategory; }
    bool zoomed() const { return _zoomed; }
    AvatarSlideBoardView* activeSlideBoardView() const { return _activeBoard; }
    const std::shared_ptr<Kit::TableView>& tableView() const { return _tableView; }
    const std::shared_ptr<AvatarPaletteButton>& eyeColorPaletteButton() const { return _eyeButton; }
    const std::shared_ptr<AvatarPaletteButton>& skinColorPaletteButton() const { return _skinButton; }
    const std::shared_ptr<AvatarHeadShapePaletteButton>& headShapePaletteButton() const { return _headButton; }
    const std::shared_ptr<Kit::View>& subButtonsContainer() const { return _container; }
    const std::shared_ptr<Kit::ActivityIndicator>& activityIndicator() const { return _activity; }

private:
    void zoomTo(bool head);

    std::shared_ptr<Kit::TableView> _tableView;
    AvatarSlideBoardView* _activeBoard = nullptr;
    std::shared_ptr<AvatarColorPaletteSlideBoardView> _colorBoard;
    std::shared_ptr<AvatarHeadShapePaletteSlideBoardView> _headBoard;
    std::shared_ptr<AvatarPaletteButton> _eyeButton, _skinButton;
    std::shared_ptr<AvatarHeadShapePaletteButton> _headButton;
    std::unique_ptr<std::vector<Game::Data::AvatarPieceType*>> _categories;
    int32_t _selectedCategory = kNone;
    std::shared_ptr<Kit::View> _container, _eyeView, _skinView, _headView, _genderView;
    std::shared_ptr<Kit::ActivityIndicator> _activity;
    std::shared_ptr<Shell::StickyButton> _maleButton, _femaleButton;
    bool _zoomed = false;
    int32_t _observer = 0, _foregroundObserver = 0; // the game's messages, the foreground
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace Vyx::Profile
