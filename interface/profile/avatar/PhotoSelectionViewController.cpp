/*
 * Runs the photo booth screen: the player chooses pose, camera and background, the game is asked
 * for a full-body picture, and a square of it can be kept as the headshot. The choice lives in
 * currentAvatarShot. captureScreenShot switches the controls off and posts the request; the game's
 * notification comes back through gameMessage, which loads the picture files and switches the
 * controls on again after a delay. Choosing a headshot is a mode held in _choosing, left through
 * confirm or cancel. Export and sharing run through pop-ups, whose callbacks hold the screen
 * weakly so that they do nothing once it is gone.
 */
#include "interface/profile/avatar/PhotoSelectionViewController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/AvatarData.h"
#include "game/data/SoundData.h"
#include "game/online/FriendMonitor.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/VenueServices.h"
#include "game/progress/PlayerProgress.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/nib/Nib.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PostGameSupport.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/avatar/AvatarUIViewController.h"
#include "interface/profile/avatar/PhotoFiles.h"
#include "interface/shell/GameNotifications.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Profile {

namespace {

constexpr const char* kClass = "PhotoSelectionViewController";
constexpr int32_t kPhotoUpload = Game::OrbweaveUploadQueue::UPLOAD_AVATAR_PICTURES;

// These hooks lead to the running game. Callers test a hook before using it, so one that has been
// emptied stands for a missing service: no upload, no shot lists, gender 0.
PhotoBoothServices defaults()
{
    PhotoBoothServices s;
    s.broadcast = [](const Game::ObjectMessage& m) { Game::ObjectMessenger::getInstance().broadcast(m); };
    s.documentsFolder = [] { return Shell::documentsFolder(); };
    s.albumFolder = [] { return photoAlbumFolder(photoAlbumSetting()); };
    s.requestUpload = [] {
        if (Game::OrbweaveUploadQueue* queue = Game::OrbweaveUploadQueue::getInstance())
            queue->request(kPhotoUpload);
    };
    s.gender = [] { return Game::playerAvatarGender(); };
    s.shotSetting = []() -> const Game::Data::AvatarShotSetting* {
        Game::AvatarSystem* avatars = Game::AvatarSystem::getInstance();
        return avatars ? avatars->getShotSettings() : nullptr;
    };
    return s;
}

// The message carries the bare address of the data, so callers pass storage that outlives their
// own call, such as currentAvatarShot or the member _request.
void post(int32_t type, int32_t value, const void* data = nullptr)
{
    if (Shell::VQViewController::services().post)
        Shell::VQViewController::services().post(Game::ObjectMessage(type, value, const_cast<void*>(data)));
}


// index + step inside 0 … count - 1, wrapping; an empty list keeps 0.
int32_t wrapped(int32_t index, int32_t step, int32_t count)
{
    // Without this test the modulo below would divide by zero.
    if (count <= 0)
        return 0;
    // C++ keeps the sign of the dividend in a remainder, hence the added count. With 5 entries,
    // index 0 and step -1 give -1, which becomes 4; index 7 with step 0 gives 2, and index -3 also
    // gives 2. Reducing the index before adding the step also keeps an extreme saved value from
    // overflowing.
    const int32_t moved = (index % count + count) % count + step;
    return (moved % count + count) % count;
}

// Device, inode and modification time in nanoseconds tell whether a file was replaced or rewritten
// between two calls. Three zeros mean that it could not be examined, usually because it does not
// exist.
std::array<int64_t, 3> fileIdentity(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return {0, 0, 0};
    return {int64_t(st.st_dev), int64_t(st.st_ino), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Gives null for a file that is missing or cannot be decoded, and logs the reason when the loader
// names one; callers then show the placeholder.
std::shared_ptr<const Kit::KitImage> loadPicture(const std::string& path)
{
    std::string error;
    std::shared_ptr<Kit::KitImage> image = Kit::KitImage::loadPng(path, error);
    if (!image && !error.empty())
        Core::kqPrintf("WARNING:(%s) %s\n", kClass, error.c_str());
    return image;
}

bool fileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// Built on first use and handed out by reference, so a replaced hook takes effect for later calls
// everywhere.
PhotoBoothServices& photoBooth()
{
    static PhotoBoothServices services = defaults();
    return services;
}

// Assigns into the same object, so references already taken stay valid.
void resetPhotoBooth() { photoBooth() = defaults(); }

PhotoSelectionViewController::PhotoSelectionViewController() = default;

PhotoSelectionViewController::~PhotoSelectionViewController()
{
    // Queued main-thread work and the share callback capture a bare this and share this flag. They
    // look at it before touching the screen, so it has to go false before the members are
    // destroyed.
    _alive->store(false);
    // The observer also captures a bare this. It is normally removed in viewWillDisappear, but a
    // screen destroyed without that call would leave it registered.
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    stopTimer();
}

void PhotoSelectionViewController::registerNibConnections(Kit::NibConnections& connections)
{
    VQViewController::registerNibConnections(connections);
    connections.outlet("headShotButton", _headShotButton);
    connections.outlet("bodyScreenShotImageView", _bodyView);
    connections.outlet("headshotImageView", _headView);
    connections.outlet("facebookButton", _facebookButton);
    connections.outlet("iPhotoButton", _iPhotoButton);
    connections.outlet("confirmButton", _confirmButton);
    connections.outlet("cropImageView", _cropView);
    connections.outlet("darkenView", _darkenView);
    connections.outlet("poseLabel", _poseLabel);
    connections.outlet("cameraLabel", _cameraLabel);
    connections.outlet("bgLabel", _bgLabel);
    connections.action("nextPose", [this](Kit::Control&) { nextPose(); });
    connections.action("prevPose", [this](Kit::Control&) { prevPose(); });
    connections.action("nextCamera", [this](Kit::Control&) { nextCamera(); });
    connections.action("prevCamera", [this](Kit::Control&) { prevCamera(); });
    connections.action("nextBG", [this](Kit::Control&) { nextBG(); });
    connections.action("prevBG", [this](Kit::Control&) { prevBG(); });
    connections.action("buttonReleased", [this](Kit::Control&) { buttonReleased(); });
    connections.action("randomizeShot", [this](Kit::Control&) { randomizeShot(); });
    connections.action("headShotButtonClicked", [this](Kit::Control&) { headShotButtonClicked(); });
    connections.action("confirm", [this](Kit::Control&) { confirm(); });
    connections.action("cancel", [this](Kit::Control&) { cancel(); });
    connections.action("exportPhoto", [this](Kit::Control&) { exportPhoto(); });
    connections.action("brag", [this](Kit::Control&) { brag(); });
}

// ---- life cycle --------------------------------------------------------------------------

void PhotoSelectionViewController::viewDidLoad()
{
    VQViewController::viewDidLoad();
    setRender3DBackground(true);
    setTitle(Shell::localizedString("PhotoSelection"));
    if (_cropView)
        _cropView->setHidden(true);
    if (_darkenView)
        _darkenView->setHidden(true);
    // Both corner values must be loaded before refreshCropViewPosition places the frame from them.
    _headshotX = currentAvatarShot.mHeadshotX;
    _headshotY = currentAvatarShot.mHeadshotY;
    _pushedButtonType = kNone;
    refreshCropViewPosition();
}

void PhotoSelectionViewController::viewDidUnload()
{
    // The repeat timer goes first, so no tick steps the settings while the outlets are being
    // released.
    stopTimer();
    _headShotButton.reset();
    _bodyView.reset();
    _headView.reset();
    _facebookButton.reset();
    _iPhotoButton.reset();
    _confirmButton.reset();
    _cropView.reset();
    _darkenView.reset();
    _poseLabel.reset();
    _cameraLabel.reset();
    _bgLabel.reset();
    VQViewController::viewDidUnload();
}

void PhotoSelectionViewController::viewWillAppear(bool animated)
{
    // Type 30 with 13 is kAvatarBoothIn; viewWillDisappear posts the matching 14, kAvatarBoothOut.
    post(30, 13);
    playAvatarSound(&Game::Data::GlobalSounds::_photoboothSelect);
    VQViewController::viewWillAppear(animated);
    // A shot saved for the other gender or for longer lists indexed past them.
    bringShotIntoRange();
    // The labels and the request for the picture both read the indexes, so they follow the range
    // correction.
    updateSettings();
    captureScreenShot();
    // Taken after the correction, so that folding an old index into range does not count as a
    // change by the player when the screen is left.
    _prevAvatarShot = currentAvatarShot;
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
    {
        // The counter is read before it is raised below, so the instructions appear on the first
        // visit only.
        if (progress->readSocial(Game::Progress::SC_PhotoboothVisits) == 0)
        {
            std::weak_ptr<Kit::ViewController> weak = weak_from_this();
            Play::playMenu().showOkPopUp(Shell::localizedString("Photobooth_Instruction"), [weak] {
                if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
                    self->closePopUp();
            });
        }
        progress->bumpSocial(Game::Progress::SC_PhotoboothVisits);
    }
    // Registered once per stay: a second appearance without a disappearance would otherwise handle
    // each game event twice.
    if (!_observer)
        _observer = Kit::NotificationCentre::defaultCentre().addObserver(
            Shell::kGameNotification, [this](const Kit::Notification& n) { gameMessage(n.userInfo.text(Shell::kGameMessageKey)); });
}

void PhotoSelectionViewController::viewDidAppear(bool animated)
{
    VQViewController::viewDidAppear(animated);
    // The back button returns together with the other controls, through enablePhotoButtons(true).
    enableBackButton(false);
}

void PhotoSelectionViewController::viewWillDisappear(bool animated)
{
    VQViewController::viewWillDisappear(animated);
    stopTimer();
    // The comparison is with the shot as it was on entry, so trying other poses and returning to
    // the first one marks nothing as changed.
    if (currentAvatarShot != _prevAvatarShot)
        Shell::avatarStateChanged = 1;
    post(30, 14);
    if (_observer)
        Kit::NotificationCentre::defaultCentre().removeObserver(_observer);
    // Zero stands for no observer and lets the next viewWillAppear register again.
    _observer = 0;
}

// ---- the shot lists ----------------------------------------------------------------------

int32_t PhotoSelectionViewController::poseCount() const
{
    // Poses are listed per gender, with 0 and 1 as the only valid list numbers. Missing settings,
    // another gender number or a missing list all give 0, which turns the pose arrows off and
    // makes wrapped keep index 0.
    const Game::Data::AvatarShotSetting* shots = photoBooth().shotSetting ? photoBooth().shotSetting() : nullptr;
    const int32_t g = photoBooth().gender ? photoBooth().gender() : 0;
    return shots && (g == 0 || g == 1) && shots->_poseList[g] ? shots->_poseList[g]->size() : 0;
}

int32_t PhotoSelectionViewController::cameraCount() const
{
    const Game::Data::AvatarShotSetting* shots = photoBooth().shotSetting ? photoBooth().shotSetting() : nullptr;
    const int32_t g = photoBooth().gender ? photoBooth().gender() : 0;
    return shots && (g == 0 || g == 1) && shots->_cameraList[g] ? shots->_cameraList[g]->size() : 0;
}

int32_t PhotoSelectionViewController::backgroundCount() const
{
    const Game::Data::AvatarShotSetting* shots = photoBooth().shotSetting ? photoBooth().shotSetting() : nullptr;
    // Backgrounds are one list shared by both genders, so the gender is not asked for here.
    return shots && shots->_BGList ? shots->_BGList->size() : 0;
}

void PhotoSelectionViewController::bringShotIntoRange()
{
    // A step of 0 only folds the index into the list: a saved 7 with 5 poses becomes 2, and an
    // empty list gives 0.
    currentAvatarShot.mPoseIndex = wrapped(currentAvatarShot.mPoseIndex, 0, poseCount());
    currentAvatarShot.mCameraIndex = wrapped(currentAvatarShot.mCameraIndex, 0, cameraCount());
    currentAvatarShot.mBGIndex = wrapped(currentAvatarShot.mBGIndex, 0, backgroundCount());
}

void PhotoSelectionViewController::updateSettings()
{
    // Room for the longest 32-bit number, "-2147483648", and its terminator.
    char text[16];
    const std::pair<Kit::Label*, int32_t> labels[] = {{_poseLabel.get(), currentAvatarShot.mPoseIndex},
                                                      {_cameraLabel.get(), currentAvatarShot.mCameraIndex},
                                                      {_bgLabel.get(), currentAvatarShot.mBGIndex}};
    for (const auto& [label, value] : labels)
        if (label)
        {
            std::snprintf(text, sizeof text, "%d", value);
            label->setText(text);
        }
}

// ---- the picture -------------------------------------------------------------------------

std::string PhotoSelectionViewController::documentsFile(const char* name) const
{
    const std::string folder = photoBooth().documentsFolder ? photoBooth().documentsFolder() : std::string();
    // Without a documents folder the bare name is used, which the system resolves against the
    // working directory.
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

void PhotoSelectionViewController::captureScreenShot()
{
    // Off until the picture has been delivered, so the player cannot start another change while
    // this one is under way.
    enablePhotoButtons(false);
    // The shot goes out before the picture is requested, because the picture has to show this pose
    // and camera.
    post(30, 12, &currentAvatarShot);
    // Recorded before the request is posted. Taken any later, it could already describe the new
    // file, and reloadScreenShotImages would then reject the new picture as an old one.
    _beforeCapture = fileIdentity(documentsFile(kFullBodyFile));
    // The request points at this text, so it is copied into a member buffer that remains after the
    // function returns.
    std::snprintf(_screenShotFileName.data(), _screenShotFileName.size(), "%s", kFullBodyFile);
    const Game::Data::AvatarShotSetting* shots = photoBooth().shotSetting ? photoBooth().shotSetting() : nullptr;
    const int32_t bg = currentAvatarShot.mBGIndex;
    // The index is checked against the list even after bringShotIntoRange, since an empty list
    // also yields 0. The request then carries a null background name.
    const bool hasBG = shots && shots->_BGList && bg >= 0 && bg < shots->_BGList->size();
    _request = {kFullWidth, kFullHeight, _screenShotFileName.data(), hasBG ? (*shots->_BGList)[bg].c_str() : nullptr};
    post(34, 0, &_request);
}

void PhotoSelectionViewController::gameMessage(const std::string& event)
{
    if (event == "ScreenShotCaptured")
    {
        if (photoBooth().broadcast)
        {
            // Subtypes 6 and 7 are kAvatarSetCamera and kAvatarPlayMove; they go out now because
            // the capture no longer needs the pose and camera of the shot.
            photoBooth().broadcast(Game::ObjectMessage::withNumber(30, 6, 10));
            photoBooth().broadcast(Game::ObjectMessage::withNumber(30, 7, 1));
        }
        // A booth leaving meanwhile waits for this delivery; the kit runs the work it waits
        // for at once then (decision 1533).
        Play::runOnMain(_alive, [this] { reloadScreenShotImages(); }, true);
        // Queued behind the reload, so the pictures are in place before the controls start coming
        // back.
        Play::runOnMain(_alive, [this] { callEnablePhotoButtons(); }, false);
    }
    else if (event == "GenderSelected")
        Play::runOnMain(_alive, [this] {
            // Pose and camera lists depend on the gender, so indexes that fitted the old lists can
            // lie past the end of the new ones.
            bringShotIntoRange();
            updateSettings();
        }, false);
}

void PhotoSelectionViewController::reloadScreenShotImages()
{
    const std::string fullPath = documentsFile(kFullBodyFile);
    // A capture the game refused wrote nothing: the file left from before is no picture of
    // this shot. A missing or undecodable one is none either.
    std::shared_ptr<const Kit::KitImage> full;
    // The same identity as before the request means that no new file was written. Three zeros
    // beforehand mean that there was no old file to confuse with the new one, so loading is simply
    // tried.
    if (fileIdentity(fullPath) != _beforeCapture || _beforeCapture == std::array<int64_t, 3>{})
        full = loadPicture(fullPath);
    // Records that the view holds a real capture and not the placeholder; cropping, confirming and
    // the headshot button all depend on it.
    _fullBodyShown = full != nullptr;
    if (_bodyView)
        _bodyView->setImage(full ? full : Shell::imageNamed(kPlaceholder));
    const std::string headPath = documentsFile(kHeadShotFile);
    // A player may not have a headshot yet. Testing for the file first avoids a logged warning in
    // that ordinary case.
    std::shared_ptr<const Kit::KitImage> head = fileExists(headPath) ? loadPicture(headPath) : nullptr;
    if (_headView)
        _headView->setImage(head ? head : Shell::imageNamed(kPlaceholder));
    if (_headShotButton)
        _headShotButton->setEnabled(_fullBodyShown && !_choosing);
    if (_confirmButton)
        _confirmButton->setEnabled(_fullBodyShown);
}

// Decides for one control whether it makes sense when the screen as a whole is enabled. Arrows
// need a list with entries, and tags without a condition of their own are allowed.
bool PhotoSelectionViewController::controlEnabled(int32_t tag) const
{
    switch (tag)
    {
    case kNextPose:
    case kPrevPose: return poseCount() > 0;
    case kNextCamera:
    case kPrevCamera: return cameraCount() > 0;
    case kNextBG:
    case kPrevBG: return backgroundCount() > 0;
    // randomizeShot draws from all three lists, so one empty list is enough to turn it off.
    case kRandomTag: return poseCount() > 0 && cameraCount() > 0 && backgroundCount() > 0;
    case kFacebookTag: return Play::PlayOnline::current().connected() && Play::PlayOnline::current().facebookConnected();
    default: return true;
    }
}

void PhotoSelectionViewController::enablePhotoButtons(bool on)
{
    enableBackButton(on);
    // The delayed call can come after the view was unloaded; the root is then null and the loop
    // finds no controls.
    Kit::View* root = isViewLoaded() ? view() : nullptr;
    // Controls are found by tag, from 1 up to kAlbumTag. Tags without a view, or whose view is no
    // control, are skipped.
    for (int32_t tag = 1; tag <= kAlbumTag; ++tag)
        if (auto* control = root ? dynamic_cast<Kit::Control*>(root->viewWithTag(tag)) : nullptr)
            control->setEnabled(on && controlEnabled(tag));
}

void PhotoSelectionViewController::callEnablePhotoButtons()
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    // Without a run loop there is nothing to delay with, so the controls come back at once.
    if (!loop)
        return enablePhotoButtons(true);
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    loop->performAfter(this, "enablePhotoButtons", kEnableDelay, [weak] {
        if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
            self->enablePhotoButtons(true);
    });
}

// ---- pose, camera and background ---------------------------------------------------------

void PhotoSelectionViewController::press(int32_t arrow)
{
    // Stored first, because startSettingUpdate makes its first step immediately and reads which
    // arrow is down.
    _pushedButtonType = arrow;
    startSettingUpdate();
}

void PhotoSelectionViewController::startSettingUpdate()
{
    // The first step comes at once, so a short tap moves by one. Holding the arrow then repeats
    // the step every kRepeatSeconds until buttonReleased.
    update();
    // A second arrow pressed before the first is released would otherwise leave two timers, and
    // the setting would advance twice per interval.
    stopTimer();
    if (Kit::RunLoop* loop = Kit::RunLoop::main())
    {
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        _timer = loop->scheduleTimer(kRepeatSeconds, true, [weak](Kit::Timer&) {
            if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
                self->update();
        });
    }
}

void PhotoSelectionViewController::update()
{
    Game::Data::AvatarShot& s = currentAvatarShot;
    // Steps the setting that belongs to the held arrow. With 5 poses, next from 4 goes to 0 and
    // previous from 0 goes to 4; with kNone nothing moves. Only numbers and labels change here, no
    // picture is requested.
    switch (_pushedButtonType)
    {
    case kNextPose: s.mPoseIndex = wrapped(s.mPoseIndex, 1, poseCount()); break;
    case kPrevPose: s.mPoseIndex = wrapped(s.mPoseIndex, -1, poseCount()); break;
    case kNextCamera: s.mCameraIndex = wrapped(s.mCameraIndex, 1, cameraCount()); break;
    case kPrevCamera: s.mCameraIndex = wrapped(s.mCameraIndex, -1, cameraCount()); break;
    case kNextBG: s.mBGIndex = wrapped(s.mBGIndex, 1, backgroundCount()); break;
    case kPrevBG: s.mBGIndex = wrapped(s.mBGIndex, -1, backgroundCount()); break;
    default: break;
    }
    updateSettings();
}

void PhotoSelectionViewController::stopTimer()
{
    if (_timer)
        _timer->invalidate();
    _timer.reset();
}

void PhotoSelectionViewController::buttonReleased()
{
    playAvatarSound(&Game::Data::GlobalSounds::_postGameCounterNonLoop);
    // Repeating ends before the capture, so the picture is taken of the setting the player stopped
    // at. One request per release also spares a capture for each step passed while holding.
    _pushedButtonType = kNone;
    stopTimer();
    captureScreenShot();
}

void PhotoSelectionViewController::randomizeShot()
{
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    const int32_t poses = poseCount(), cameras = cameraCount(), backgrounds = backgroundCount();
    // No modulo of an empty list: random is off then, and does nothing when called.
    if (poses <= 0 || cameras <= 0 || backgrounds <= 0)
        return;
    // The mask keeps 16 bits, which makes the value non-negative and the remainder a valid index:
    // 70000 becomes 4464, and with 10 poses that gives pose 4. Without a random source the value
    // is 0, the first entry.
    auto next = [] { return int32_t((Play::playMenu().random ? Play::playMenu().random() : 0) & 0xFFFF); };
    currentAvatarShot.mPoseIndex = next() % poses;
    currentAvatarShot.mCameraIndex = next() % cameras;
    currentAvatarShot.mBGIndex = next() % backgrounds;
    updateSettings();
    captureScreenShot();
}

// ---- the headshot ------------------------------------------------------------------------

void PhotoSelectionViewController::setChoosing(bool on)
{
    // The flag, the crop frame and the darkening change together, so what is visible matches how
    // touches are handled.
    _choosing = on;
    if (_cropView)
        _cropView->setHidden(!on);
    if (_darkenView)
        _darkenView->setHidden(!on);
}

void PhotoSelectionViewController::headShotButtonClicked()
{
    // No picture to crop (missing or refused): the button is off, and a call does nothing.
    if (_choosing || !_fullBodyShown)
        return;
    // cancel puts this copy back. The test of _choosing above keeps a second click from
    // overwriting it in the middle of choosing.
    _savedAvatarShot = currentAvatarShot;
    playAvatarSound(&Game::Data::GlobalSounds::_postGameCounterNonLoop);
    setChoosing(true);
    if (_headShotButton)
        _headShotButton->setEnabled(false);
}

void PhotoSelectionViewController::setCropViewPosition(int32_t x, int32_t y)
{
    // Points outside the picture leave the square where it is. That includes the (-1, -1)
    // touchPoint gives when there is no usable touch.
    if (x < 0 || x > kFullWidth || y < 0 || y > kFullHeight)
        return;
    // The touch marks the centre of the square while the stored value is its top-left corner, so
    // half a side is subtracted. A touch at x = 0 would give a negative corner and is clamped to
    // 0; the upper limit stops the corner at kMaxHeadX.
    _headshotX = std::clamp(x - kHeadSide / 2, 0, kMaxHeadX);
    _headshotY = std::clamp(y - kHeadSide / 2, 0, kMaxHeadY);
    refreshCropViewPosition();
}

void PhotoSelectionViewController::refreshCropViewPosition()
{
    if (!_cropView)
        return;
    Kit::Rect f = _cropView->frame();
    // The stored corner counts from the picture's own origin, so the position of the body view is
    // added to place the frame over it.
    const Kit::Point body = _bodyView ? _bodyView->frame().origin : Kit::Point{};
    // The frame may be larger than the square it marks, and half of the excess goes on each side.
    // If it is 20 points wider than kHeadSide, it starts 10 points to the left of the corner. The
    // result is cut to whole points.
    f.origin.x = float(int32_t(float(_headshotX) - (f.size.width - kHeadSide) / 2 + body.x));
    f.origin.y = float(int32_t(float(_headshotY) - (f.size.height - kHeadSide) / 2 + body.y));
    _cropView->setFrame(f);
}

void PhotoSelectionViewController::cropHeadshotImage()
{
    // Crops only from a real capture, never from the placeholder that the same view may show.
    const Kit::KitImage* full = _fullBodyShown && _bodyView ? _bodyView->image().get() : nullptr;
    if (!full || !_headView)
        return;
    // A square that does not fit inside the picture gives null, and the head view then keeps what
    // it shows.
    if (std::shared_ptr<Kit::KitImage> head = cropImage(*full, _headshotX, _headshotY, kHeadSide, kHeadSide))
        _headView->setImage(head);
}

// Keeps the chosen square as the headshot: crop, write the file, then take the corner into the
// shot. Only a successful write gets as far as the upload request; a failed one goes back to the
// earlier headshot and tells the player.
void PhotoSelectionViewController::confirm()
{
    if (!_fullBodyShown)
        return;
    playAvatarSound(&Game::Data::GlobalSounds::_photoboothCameraShot);
    // The square of this picture at the corner kept: without a touch the view still showed the
    // headshot from before (or the placeholder), which was written as this shot's.
    cropHeadshotImage();
    // Written beside and renamed: a failed write keeps the old headshot, and the shot keeps
    // the corner that file was cut at; nothing is uploaded.
    const Kit::KitImage* head = _headView ? _headView->image().get() : nullptr;
    // Filled in up front for the case without an image, where the write is skipped and could not
    // report a reason.
    std::string error = head ? std::string() : "there is no headshot to write";
    const bool saved = head && writePngReplacing(*head, documentsFile(kHeadShotFile), error);
    if (saved)
    {
        // Stored only once the file is in place, so the shot's corner and the headshot on disk
        // describe the same cut.
        currentAvatarShot.mHeadshotX = _headshotX;
        currentAvatarShot.mHeadshotY = _headshotY;
    }
    else
    {
        Core::kqPrintf("ERROR:(%s) %s\n", kClass, error.c_str());
        // The crop frame goes back to the corner of the file that is still on disk.
        _headshotX = currentAvatarShot.mHeadshotX;
        _headshotY = currentAvatarShot.mHeadshotY;
        refreshCropViewPosition();
        const std::string headPath = documentsFile(kHeadShotFile);
        // The head view already shows the new crop at this point, so the earlier headshot has to
        // be read from the file again.
        std::shared_ptr<const Kit::KitImage> old = fileExists(headPath) ? loadPicture(headPath) : nullptr;
        if (_headView)
            _headView->setImage(old ? old : Shell::imageNamed(kPlaceholder));
    }
    setChoosing(!_choosing);
    if (_headShotButton)
        _headShotButton->setEnabled(true);
    if (!saved)
    {
        std::weak_ptr<Kit::ViewController> weak = weak_from_this();
        Play::playMenu().showOkPopUp(Shell::localizedString("POPUP_photoSaveFailed"), [weak] {
            if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
                self->closePopUp();
        });
        // Leaves before the upload request, since there is no new headshot to send.
        return;
    }
    if (photoBooth().requestUpload)
        photoBooth().requestUpload();
}

void PhotoSelectionViewController::cancel()
{
    playAvatarSound(&Game::Data::GlobalSounds::_photoboothCameraShot);
    const std::string headPath = documentsFile(kHeadShotFile);
    // Lifting the finger had put the trial crop into the head view; the file still holds the last
    // confirmed headshot.
    std::shared_ptr<const Kit::KitImage> head = fileExists(headPath) ? loadPicture(headPath) : nullptr;
    if (_headView)
        _headView->setImage(head ? head : Shell::imageNamed(kPlaceholder));
    setChoosing(!_choosing);
    // Brings back the copy made when choosing began; the corner and the frame are then taken from
    // it, which discards the moves made since.
    currentAvatarShot = _savedAvatarShot;
    _headshotX = currentAvatarShot.mHeadshotX;
    _headshotY = currentAvatarShot.mHeadshotY;
    refreshCropViewPosition();
    // On again only if there is a capture to crop from.
    if (_headShotButton)
        _headShotButton->setEnabled(_fullBodyShown);
}

Kit::Point PhotoSelectionViewController::touchPoint(const Kit::TouchList& touches) const
{
    if (touches.empty() || !touches.front() || !_bodyView)
        return {-1, -1};
    // Touches arrive in window coordinates, while the crop corner is measured inside the body
    // view.
    const Kit::Point p = _bodyView->convertFromWindow(touches.front()->location);
    return {float(int32_t(p.x)), float(int32_t(p.y))};
}

void PhotoSelectionViewController::touchesBegan(const Kit::TouchList& touches)
{
    if (!_choosing)
        return;
    const Kit::Point p = touchPoint(touches);
    setCropViewPosition(int32_t(p.x), int32_t(p.y));
}

// A move is treated like a new touch, so the square follows the finger.
void PhotoSelectionViewController::touchesMoved(const Kit::TouchList& touches) { touchesBegan(touches); }

void PhotoSelectionViewController::touchesEnded(const Kit::TouchList& touches)
{
    (void)touches;
    // The crop is made once, when the finger lifts; during the drag only the frame moves.
    if (_choosing)
        cropHeadshotImage();
}

// ---- album and share ---------------------------------------------------------------------

void PhotoSelectionViewController::closePopUp()
{
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    if (Play::playMenu().closePopUp)
        Play::playMenu().closePopUp();
}

void PhotoSelectionViewController::exportPhoto()
{
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // Turns a member function into a pop-up callback that holds the screen weakly. If the screen
    // has gone by the time the player answers, the callback does nothing.
    auto with = [weak](void (PhotoSelectionViewController::*step)()) {
        return [weak, step] {
            if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
                ((*self).*step)();
        };
    };
    Play::playMenu().showYesNoPopUp(Shell::localizedString("POPUP_exportPhoto"), with(&PhotoSelectionViewController::exportPhotoYes),
                                    with(&PhotoSelectionViewController::exportPhotoNo));
}

void PhotoSelectionViewController::exportPhotoYes()
{
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    // The question is closed before saving starts; closing it later would take down the failure
    // pop-up opened below instead.
    if (Play::playMenu().closePopUp)
        Play::playMenu().closePopUp();
    const std::string album = photoBooth().albumFolder ? photoBooth().albumFolder() : std::string();
    std::string error;
    bool saved = true;
    const std::pair<Kit::ImageView*, const char*> pictures[] = {{_bodyView.get(), "avatarFullBody"},
                                                                {_headView.get(), "avatarHeadShot"}};
    // Saves the body picture and then the headshot, skipping a view that has no image. After a
    // failure the && stops further saving, so the error text stays that of the first picture that
    // failed.
    for (const auto& [view, stem] : pictures)
        if (const Kit::KitImage* image = view ? view->image().get() : nullptr)
            saved = saved && !saveToAlbum(*image, album, stem, error).empty();
    if (saved)
        return;
    Core::kqPrintf("ERROR:(%s) %s\n", kClass, error.c_str());
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    Play::playMenu().showOkPopUp(Shell::localizedString("POPUP_photoSaveFailed"), [weak] {
        if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
            self->closePopUp();
    });
}

void PhotoSelectionViewController::exportPhotoNo()
{
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    if (Play::playMenu().closePopUp)
        Play::playMenu().closePopUp();
}

void PhotoSelectionViewController::brag()
{
    if (Game::Progress::PlayerProgress* progress = Play::currentProgress())
        progress->bumpSocial(Game::Progress::SC_PhotoboothShared);
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    // Both answers to either question become callbacks that do nothing when the screen is gone, as
    // in exportPhoto.
    auto with = [weak](void (PhotoSelectionViewController::*step)()) {
        return [weak, step] {
            if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
                ((*self).*step)();
        };
    };
    // Without a linked account the question offers to set one up; with one it offers to share.
    // Declining only closes the pop-up in both cases.
    if (!Play::PlayOnline::current().facebookConnected())
        Play::playMenu().showYesNoPopUp(
            Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"),
            with(&PhotoSelectionViewController::enterFacebookSetup), with(&PhotoSelectionViewController::closePopUp));
    else
        Play::playMenu().showYesNoPopUp(Shell::localizedString("Share your photo on Facebook?"),
                                        with(&PhotoSelectionViewController::bragAboutLook),
                                        with(&PhotoSelectionViewController::closePopUp));
}

void PhotoSelectionViewController::enterFacebookSetup()
{
    // The question goes away before the login starts.
    if (Play::playMenu().closePopUp)
        Play::playMenu().closePopUp();
    Play::PlayOnline::current().launchFacebookLogIn();
}

void PhotoSelectionViewController::bragAboutLook()
{
    playAvatarSound(&Game::Data::GlobalSounds::_UISelect);
    // Asked again here because the connection can drop while the question is open.
    if (!Play::PlayOnline::current().connected())
        return showSharePopUp("POPUP_connectionLost");
    // One share at a time: a further request is ignored until bragEnded has cleared the flag.
    if (_sharing)
        return;
    _sharing = true;
    if (photoBooth().requestUpload)
        photoBooth().requestUpload();
    // The pop-up waits for what came of the brag, as the online layer tells it: a brag that
    // reported nothing said "failed" even when it was posted.
    std::shared_ptr<std::atomic<bool>> alive = _alive;
    // The outcome may arrive after the screen has been destroyed. The callback therefore owns its
    // own copy of the shared flag, because reading the member _alive would already touch the dead
    // object.
    Play::PlayOnline::current().shareBrag(Game::FriendMonitor::kAvatarUpdate, {}, [this, alive](Game::BragOutcome outcome) {
        if (alive->load())
            bragEnded(outcome);
    });
}

void PhotoSelectionViewController::bragEnded(Game::BragOutcome outcome)
{
    // Cleared for every outcome, so a failed share can be tried again.
    _sharing = false;
    // "Shared" only after a post; a failed or unsent one keeps the button for another go.
    const bool posted = outcome == Game::BragOutcome::Posted;
    if (posted && _facebookButton)
        _facebookButton->setEnabled(false);
    showSharePopUp(posted ? "POPUP_photoShared" : "POPUP_shareFailed");
}

// Shows a localized text by its key with a single button; the answer plays the select sound and
// closes the pop-up through closePopUp.
void PhotoSelectionViewController::showSharePopUp(const char* key)
{
    std::weak_ptr<Kit::ViewController> weak = weak_from_this();
    Play::playMenu().showOkPopUp(Shell::localizedString(key), [weak] {
        if (auto self = std::static_pointer_cast<PhotoSelectionViewController>(weak.lock()))
            self->closePopUp();
    });
}

} // namespace Vyx::Profile
