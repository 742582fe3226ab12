#pragma once
// The photo booth: the game renders a full-body picture of the avatar in the chosen pose,
// camera and background ("avatarFullBody.png", 164 x 402, in Documents); the player crops a
// 98 x 98 headshot out of it ("avatarHeadShot.png"), saves both to the photo album and shares
// the look. The shot record is the interface's currentAvatarShot, kept by the save store.
// Main thread, but for the game's "ScreenShotCaptured", which only broadcasts and hands over.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/data/TutorialData.h"
#include "game/presentation/Screenshot.h"
#include "interface/shell/save/ShellSaveStore.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Game {
enum class BragOutcome : int32_t;
}

namespace Vyx::Game::Data {
class AvatarShotSetting;
}
namespace Vyx::Kit {
class Button;
class ImageView;
class KitImage;
class Label;
class Timer;
} // namespace Vyx::Kit

namespace Vyx::Profile {

// The shot the booth takes, the save store's ({0, 0, 0, 33, 33} at first).
using Shell::Save::currentAvatarShot;

// What the booth asks of the game and the platform; tests replace them.
struct PhotoBoothServices
{
    // Delivered at once on the calling thread (the game thread's ObjectMessenger::broadcast).
    std::function<void(const Game::ObjectMessage&)> broadcast;
    // The Documents folder on disk.
    std::function<std::string()> documentsFolder;
    // The photo album's folder ("" for none).
    std::function<std::string()> albumFolder;
    // OrbweaveUploadQueue request 2: the avatar pictures as the player's files.
    std::function<void()> requestUpload;
    // The player's shot lists for the avatar's gender; counts 0 when the system has none.
    std::function<int32_t()> gender;
    std::function<const Game::Data::AvatarShotSetting*()> shotSetting;
};
PhotoBoothServices& photoBooth();
void resetPhotoBooth();

class PhotoSelectionViewController : public Shell::VQViewController
{
public:
    static constexpr int32_t kFullWidth = 164, kFullHeight = 402, kHeadSide = 98;
    static constexpr int32_t kMaxHeadX = kFullWidth - kHeadSide, kMaxHeadY = kFullHeight - kHeadSide;
    static constexpr double kRepeatSeconds = 0.3, kEnableDelay = 0.3;
    static constexpr const char* kFullBodyFile = "avatarFullBody.png";
    static constexpr const char* kHeadShotFile = "avatarHeadShot.png";
    static constexpr const char* kPlaceholder = "PhotoBooth_EmptySnapshot.png";
    // The arrows (pushedButtonType), and their controls' tags; 7 random, 8 Facebook, 9 album.
    enum Arrow : int32_t
    {
        kNone = 0,
        kNextPose = 1,
        kPrevPose = 2,
        kNextCamera = 3,
        kPrevCamera = 4,
        kNextBG = 5,
        kPrevBG = 6,
    };
    static constexpr int32_t kRandomTag = 7, kFacebookTag = 8, kAlbumTag = 9;

    PhotoSelectionViewController();
    ~PhotoSelectionViewController() override;
    const char* className() const override { return "PhotoSelectionViewController"; }
    void registerNibConnections(Kit::NibConnections& connections) override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void touchesBegan(const Kit::TouchList& touches) override;
    void touchesMoved(const Kit::TouchList& touches) override;
    void touchesEnded(const Kit::TouchList& touches) override;

    void nextPose() { press(kNextPose); }
    void prevPose() { press(kPrevPose); }
    void nextCamera() { press(kNextCamera); }
    void prevCamera() { press(kPrevCamera); }
    void nextBG() { press(kNextBG); }
    void prevBG() { press(kPrevBG); }
    void buttonReleased();
    void randomizeShot();
    void headShotButtonClicked();
    void setCropViewPosition(int32_t x, int32_t y);
    void refreshCropViewPosition();
    void cropHeadshotImage();
    void confirm();
    void cancel();
    void exportPhoto();
    void exportPhotoYes();
    void exportPhotoNo();
    void brag();
    void bragAboutLook();
    // A photo brag sent and not answered yet.
    bool sharing() const { return _sharing; }
    void enterFacebookSetup();
    void closePopUp();

    void captureScreenShot();
    void reloadScreenShotImages();
    void updateSettings();
    void enablePhotoButtons(bool on);
    void callEnablePhotoButtons();
    // The game's message (any thread): "ScreenShotCaptured", "GenderSelected".
    void gameMessage(const std::string& event);
    // Each shot index inside its list for the avatar's gender (0 for an empty list); the
    // arrows and random of an empty list are off.
    void bringShotIntoRange();

    // The pose, camera and background list sizes for the avatar's gender.
    int32_t poseCount() const;
    int32_t cameraCount() const;
    int32_t backgroundCount() const;

    bool choosing() const { return _choosing; }
    int32_t headshotX() const { return _headshotX; }
    int32_t headshotY() const { return _headshotY; }
    int32_t pushedButtonType() const { return _pushedButtonType; }
    bool fullBodyShown() const { return _fullBodyShown; }
    const Game::ScreenshotRequest& screenShotRequest() const { return _request; }
    const Game::Data::AvatarShot& prevAvatarShot() const { return _prevAvatarShot; }

    const std::shared_ptr<Kit::Button>& headShotButton() const { return _headShotButton; }
    const std::shared_ptr<Kit::Button>& confirmButton() const { return _confirmButton; }
    const std::shared_ptr<Kit::ImageView>& bodyScreenShotImageView() const { return _bodyView; }
    const std::shared_ptr<Kit::ImageView>& headshotImageView() const { return _headView; }
    const std::shared_ptr<Kit::Button>& facebookButton() const { return _facebookButton; }
    const std::shared_ptr<Kit::View>& cropImageView() const { return _cropView; }
    const std::shared_ptr<Kit::View>& darkenView() const { return _darkenView; }
    const std::shared_ptr<Kit::Label>& poseLabel() const { return _poseLabel; }
    const std::shared_ptr<Kit::Label>& cameraLabel() const { return _cameraLabel; }
    const std::shared_ptr<Kit::Label>& bgLabel() const { return _bgLabel; }

private:
    void press(int32_t arrow);
    void startSettingUpdate();
    void update();
    void setChoosing(bool on);
    void stopTimer();
    bool controlEnabled(int32_t tag) const;
    std::string documentsFile(const char* name) const;
    Kit::Point touchPoint(const Kit::TouchList& touches) const;

    std::array<char, 32> _screenShotFileName{};
    Game::ScreenshotRequest _request{256, 256, nullptr, nullptr};
    std::shared_ptr<Kit::Button> _headShotButton, _facebookButton, _iPhotoButton, _confirmButton;
    std::shared_ptr<Kit::ImageView> _bodyView, _headView;
    std::shared_ptr<Kit::View> _cropView, _darkenView;
    std::shared_ptr<Kit::Label> _poseLabel, _cameraLabel, _bgLabel;
    bool _choosing = false;
    int32_t _headshotX = 0, _headshotY = 0;
    Game::Data::AvatarShot _prevAvatarShot, _savedAvatarShot;
    std::shared_ptr<Kit::Timer> _timer;
    int32_t _pushedButtonType = kNone;
    bool _fullBodyShown = false;
    // The picture file as it was when the capture was asked (device, inode, time): a
    // capture the game refused leaves it unchanged, and that is no new picture.
    std::array<int64_t, 3> _beforeCapture{};
    int _observer = 0;
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);
    bool _sharing = false;

    void bragEnded(Game::BragOutcome outcome);
    void showSharePopUp(const char* key);
};

} // namespace Vyx::Profile
