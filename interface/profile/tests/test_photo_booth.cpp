// The photo booth over the sample data with a stand-in game taking its pictures: the crop
// square's corners, the arrows' wrap and hold, shot indices brought into range, a missing or
// refused picture, the headshot written beside and renamed (a failed write keeps the old one),
// album names that never overwrite, and the share's pop-up after its outcome.
#include <gtest/gtest.h>

#include "game/online/FriendMonitor.h"
#include "interface/profile/tests/support_photo_booth.h"
#include "interface/shell/Localization.h"

namespace Vyx::Profile {
namespace {

using Test::BoothWorld;
namespace fs = std::filesystem;

// The shot under test is the global currentAvatarShot, which several tests write directly. Tests
// that set nothing expect it to start with index 0 in each list and the crop corner at (33, 33).
struct PhotoBooth : ::testing::Test
{
    BoothWorld world;
};

// Follows one picture from request to display. The booth is opened with its picture still
// unanswered, so that the locked state can be seen before answer() delivers it.
TEST_F(PhotoBooth, AppearingTakesTheFullBodyPictureAtOnePixelAPoint)
{
    auto booth = world.openBooth(false);
    EXPECT_EQ(booth->title(), "Photo Booth");
    EXPECT_TRUE(booth->render3DBackground());
    ASSERT_NE(world.lastRequest, nullptr);
    EXPECT_EQ(world.lastRequest->width, 164);
    EXPECT_EQ(world.lastRequest->height, 402);
    EXPECT_STREQ(world.lastRequest->fileName, "avatarFullBody.png");
    ASSERT_NE(world.lastRequest->lookName, nullptr);
    EXPECT_STREQ(world.lastRequest->lookName, "stage");
    // The second message carries the address of currentAvatarShot cut to 32 bits, so the expected
    // text is made the same way. The order matters: the shot is handed over before the picture is
    // asked for.
    const std::vector<std::string> first = {"30,13,0", "30,12," + std::to_string(int32_t(intptr_t(&currentAvatarShot))), "34,0,request"};
    EXPECT_EQ(std::vector<std::string>(world.posted.begin(), world.posted.begin() + 3), first);
    // Capturing: everything locked.
    for (int32_t tag = 1; tag <= 9; ++tag)
        EXPECT_FALSE(world.tagged(*booth, tag)->isEnabled()) << tag;
    world.answer();
    EXPECT_EQ(world.broadcasts, (std::vector<std::string>{"30,6,10", "30,7,1"}));
    EXPECT_TRUE(booth->fullBodyShown());
    const auto& shown = booth->bodyScreenShotImageView()->image();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pixelWidth(), 164);
    EXPECT_EQ(shown->pixelHeight(), 402);
    // 0.3 s after the picture: the arrows, random and album on; share only online with Facebook.
    for (int32_t tag : {1, 2, 3, 4, 5, 6, 7, 9})
        EXPECT_TRUE(world.tagged(*booth, tag)->isEnabled()) << tag;
    EXPECT_FALSE(world.tagged(*booth, 8)->isEnabled());
    EXPECT_TRUE(booth->headShotButton()->isEnabled());
    EXPECT_EQ(booth->poseLabel()->text(), "0");
}

// The visit count in the profile decides. The first opening shows the pop-up; the second raises
// the count to 2 and adds none.
TEST_F(PhotoBooth, TheFirstVisitShowsTheInstructionAndLaterOnesDoNot)
{
    world.openBooth();
    ASSERT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.popUps[0], Shell::localizedString("Photobooth_Instruction"));
    world.navigation->popViewController(false);
    // Gives the first booth time to leave before the next one opens.
    world.passSeconds(1);
    world.openBooth();
    EXPECT_EQ(world.popUps.size(), 1u);
    EXPECT_EQ(world.profile().readSocial(Game::Progress::SC_PhotoboothVisits), 2);
}

// A touch in points of the picture and the top left corner expected for the 98 by 98 square.
struct Corner
{
    int32_t touchX, touchY;
    int32_t x, y; // -1: ignored, the corner before stays
};

// The corner is the touch less half the side, 49, held between 0 and 66 across (164 - 98) and 0
// and 304 down (402 - 98). (100, 200) gives (51, 151); (10, 10) gives -39 twice and so (0, 0). A
// touch on the edge at 164 or 402 still counts, one point further is ignored.
TEST_F(PhotoBooth, TheCropSquareIsCentredOnTheFingerAndKeptInsideThePicture)
{
    const Corner corners[] = {
        {10, 10, 0, 0}, {164, 402, 66, 304}, {165, 10, -1, -1}, {10, 403, -1, -1}, {100, 200, 51, 151}, {0, 402, 0, 304},
    };
    auto booth = world.openBooth();
    // Choosing has to be on before the square can be placed; the headshot button is locked
    // meanwhile.
    booth->headShotButtonClicked();
    ASSERT_TRUE(booth->choosing());
    EXPECT_FALSE(booth->cropImageView()->isHidden());
    EXPECT_FALSE(booth->darkenView()->isHidden());
    EXPECT_FALSE(booth->headShotButton()->isEnabled());
    for (const Corner& c : corners)
    {
        // An ignored touch is compared with the corner of the row before: (165, 10) must leave
        // (66, 304) as it was.
        const int32_t beforeX = booth->headshotX(), beforeY = booth->headshotY();
        booth->setCropViewPosition(c.touchX, c.touchY);
        EXPECT_EQ(booth->headshotX(), c.x < 0 ? beforeX : c.x) << c.touchX << "," << c.touchY;
        EXPECT_EQ(booth->headshotY(), c.y < 0 ? beforeY : c.y) << c.touchX << "," << c.touchY;
        // The 110-point frame centred on the square, in the root view (the picture at 12, 10).
        const Kit::Rect f = booth->cropImageView()->frame();
        // The frame is 110 for a square of 98, so it stands out by 6 on each side. Corner (51,
        // 151) puts it at (51 - 6 + 12, 151 - 6 + 10), that is (57, 155).
        EXPECT_EQ(f.origin.x, float(booth->headshotX() - 6 + 12));
        EXPECT_EQ(f.origin.y, float(booth->headshotY() - 6 + 10));
    }
}

// The touch at (60, 100) gives the corner (11, 51). The square is cropped into the view at once;
// the file, the shot's corner and the upload follow on confirm.
TEST_F(PhotoBooth, AFingerCropsTheHeadshotAndConfirmWritesItBesideAndRenamesIt)
{
    auto booth = world.openBooth();
    booth->headShotButtonClicked();
    world.touchBody(*booth, 60, 100);
    EXPECT_EQ(booth->headshotX(), 11);
    EXPECT_EQ(booth->headshotY(), 51);
    const auto head = booth->headshotImageView()->image();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->pixelWidth(), 98);
    EXPECT_EQ(head->pixels()[0], 11); // the pixel at (11, 51) of the picture
    EXPECT_EQ(head->pixels()[1], 51);
    booth->confirm();
    EXPECT_FALSE(booth->choosing());
    EXPECT_TRUE(booth->cropImageView()->isHidden());
    EXPECT_TRUE(booth->headShotButton()->isEnabled());
    EXPECT_EQ(currentAvatarShot.mHeadshotX, 11);
    EXPECT_EQ(currentAvatarShot.mHeadshotY, 51);
    EXPECT_EQ(world.uploads, 1);
    // The file written beside must be gone under its own name, since it was renamed over the
    // headshot.
    EXPECT_FALSE(fs::exists(world.documents / "avatarHeadShot.png.kq-new"));
    std::string error;
    auto written = Kit::KitImage::loadPng((world.documents / "avatarHeadShot.png").string(), error);
    ASSERT_NE(written, nullptr) << error;
    auto full = Kit::KitImage::loadPng((world.documents / "avatarFullBody.png").string(), error);
    ASSERT_NE(full, nullptr) << error;
    // The expected square is cut from the full picture on disk, not from the view, so the two
    // saved files are held to agree with each other.
    auto expected = cropImage(*full, 11, 51, 98, 98);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(written->pixels(), expected->pixels());
    EXPECT_EQ(world.played.back(), "_photoboothCameraShot");
}

// Confirmed without a touch: the headshot is this picture's square at the corner kept, not the
// placeholder (no headshot yet) nor the square of the picture before.
TEST_F(PhotoBooth, ConfirmWithoutATouchWritesThisPicturesSquare)
{
    auto booth = world.openBooth();
    // The first round starts with no headshot. The second takes a new picture after a headshot has
    // been saved, so a square kept from the first round must not be written.
    for (int32_t round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round ? "after a new pose" : "no headshot yet");
        if (round)
        {
            booth->nextPose();
            // The release is what asks for the picture; answer() then brings it, and only then can
            // the headshot button be used.
            booth->buttonReleased();
            world.answer();
        }
        booth->headShotButtonClicked();
        booth->confirm();
        std::string error;
        auto written = Kit::KitImage::loadPng((world.documents / "avatarHeadShot.png").string(), error);
        ASSERT_NE(written, nullptr) << error;
        auto full = Kit::KitImage::loadPng((world.documents / "avatarFullBody.png").string(), error);
        ASSERT_NE(full, nullptr) << error;
        // Nothing was touched, so the corner is still the starting (33, 33).
        auto expected = cropImage(*full, 33, 33, 98, 98);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(written->pixels(), expected->pixels());
        EXPECT_EQ(booth->headshotImageView()->image()->pixels(), expected->pixels());
    }
}

// The new headshot must leave no trace when its file cannot be written: file, corner and view go
// back to the old one.
TEST_F(PhotoBooth, AFailedHeadshotWriteKeepsTheOldFileAndCornerAndAsksNoUpload)
{
    std::string error;
    // The pattern is made with 200, which comes back in the third channel; the last check of this
    // test knows the old headshot by it.
    ASSERT_TRUE(writePngReplacing(*Profile::Test::pattern(98, 98, 200), (world.documents / "avatarHeadShot.png").string(), error));
    const std::vector<char> old = Profile::Test::bytesOf(world.documents / "avatarHeadShot.png");
    auto booth = world.openBooth();
    // The beside name taken by a folder: the write cannot go there.
    fs::create_directories(world.documents / "avatarHeadShot.png.kq-new");
    booth->headShotButtonClicked();
    // Would give the corner (51, 151); the checks for 33 below show that it was dropped.
    world.touchBody(*booth, 100, 200);
    // The first visit has already shown its instruction, so the failure is counted from here.
    const size_t popUps = world.popUps.size();
    booth->confirm();
    EXPECT_EQ(Profile::Test::bytesOf(world.documents / "avatarHeadShot.png"), old);
    ASSERT_EQ(world.popUps.size(), popUps + 1);
    EXPECT_EQ(world.popUps.back(), Shell::localizedString("POPUP_photoSaveFailed"));
    EXPECT_EQ(world.uploads, 0);
    EXPECT_EQ(currentAvatarShot.mHeadshotX, 33);
    EXPECT_EQ(currentAvatarShot.mHeadshotY, 33);
    EXPECT_FALSE(booth->choosing());
    // The old headshot shown again.
    EXPECT_EQ(booth->headshotImageView()->image()->pixels()[2], 200);
}

// The touch moves the corner to (0, 0). Cancel brings back (33, 33), and leaving then compares an
// unchanged shot and reports no avatar change.
TEST_F(PhotoBooth, CancelRestoresTheCornerSoLeavingCountsNoChange)
{
    auto booth = world.openBooth();
    booth->headShotButtonClicked();
    world.touchBody(*booth, 10, 10);
    booth->cancel();
    EXPECT_EQ(booth->headshotX(), 33);
    EXPECT_EQ(currentAvatarShot.mHeadshotX, 33);
    world.navigation->popViewController(false);
    world.passSeconds(1);
    EXPECT_EQ(Shell::avatarStateChanged, 0);
    EXPECT_EQ(world.count("30,14,0"), 1u);
}

// The counterpart of the cancelled crop: the pose goes from 0 to 1, and leaving counts one change.
TEST_F(PhotoBooth, AChangedPoseIsAnAvatarChangeOnLeaving)
{
    auto booth = world.openBooth();
    booth->nextPose();
    booth->buttonReleased();
    world.answer();
    world.navigation->popViewController(false);
    world.passSeconds(1);
    EXPECT_EQ(Shell::avatarStateChanged, 1);
}

// One arrow press with the shot before and after it. The shot's braces hold pose, background and
// camera in that order, then the crop corner's x and y.
struct Step
{
    void (PhotoSelectionViewController::*arrow)();
    Game::Data::AvatarShot from;
    Game::Data::AvatarShot to;
};

// With three entries, next from 2 gives 0 and prev from 0 gives 2. The nextBG row goes from 1 to
// 2, a step without a wrap. The fields an arrow does not own must stay as they were.
TEST_F(PhotoBooth, EachArrowStepsItsIndexWithWrapAround)
{
    // Male lists: 3 poses, 3 cameras, 3 backgrounds.
    const Step steps[] = {
        {&PhotoSelectionViewController::nextCamera, {0, 0, 2, 33, 33}, {0, 0, 0, 33, 33}},
        {&PhotoSelectionViewController::prevCamera, {0, 0, 0, 33, 33}, {0, 0, 2, 33, 33}},
        {&PhotoSelectionViewController::nextPose, {2, 0, 0, 33, 33}, {0, 0, 0, 33, 33}},
        {&PhotoSelectionViewController::prevPose, {0, 0, 0, 33, 33}, {2, 0, 0, 33, 33}},
        {&PhotoSelectionViewController::nextBG, {0, 1, 0, 33, 33}, {0, 2, 0, 33, 33}},
        {&PhotoSelectionViewController::prevBG, {0, 0, 0, 33, 33}, {0, 2, 0, 33, 33}},
    };
    auto booth = world.openBooth();
    for (const Step& s : steps)
    {
        // The global is set under the open booth, so the arrows have to step from it and not from
        // a copy taken on appearing.
        currentAvatarShot = s.from;
        ((*booth).*s.arrow)();
        // Ends the hold; a held arrow would go on stepping while time passes.
        booth->buttonReleased();
        EXPECT_EQ(currentAvatarShot, s.to);
        // The buttons are locked until the picture comes, so each row is answered before the next
        // press.
        world.answer();
    }
    EXPECT_EQ(booth->cameraLabel()->text(), "0");
    // The last row left background 2 and camera 0, and the labels show these indices as they are.
    EXPECT_EQ(booth->bgLabel()->text(), "2");
}

// The first step comes with the press and one more each 0.3 s. The picture waits for the release,
// so four steps ask for one picture instead of four.
TEST_F(PhotoBooth, HoldingAnArrowASecondStepsFourTimesAndTakesOnePicture)
{
    auto booth = world.openBooth();
    const size_t pictures = world.count("34,0,request");
    booth->nextBG();
    world.passSeconds(1.0);
    EXPECT_EQ(currentAvatarShot.mBGIndex, 4 % 3); // at 0, 0.3, 0.6 and 0.9 s
    EXPECT_EQ(booth->bgLabel()->text(), "1");
    EXPECT_EQ(world.count("34,0,request"), pictures);
    booth->buttonReleased();
    world.passSeconds(1.0);
    // A second after the release the index has not moved: the repeat has stopped.
    EXPECT_EQ(currentAvatarShot.mBGIndex, 1);
    EXPECT_EQ(world.count("34,0,request"), pictures + 1);
    EXPECT_EQ(world.played.back(), "_postGameCounterNonLoop");
}

// Indices wrap rather than stop at the end: pose 7 of 3 becomes 1, background 5 becomes 2, camera
// -1 becomes 2. After the gender change pose 2 of 2 and camera 2 of 2 both become 0, while
// background 1 is still in range and stays.
TEST_F(PhotoBooth, ShotIndicesAreBroughtIntoRangeOnAppearingAndAfterAGenderChange)
{
    currentAvatarShot = {7, 5, -1, 33, 33};
    auto booth = world.openBooth();
    EXPECT_EQ(currentAvatarShot, (Game::Data::AvatarShot{1, 2, 2, 33, 33}));
    EXPECT_EQ(booth->poseLabel()->text(), "1");
    // Female lists are shorter: 2 poses and 2 cameras.
    currentAvatarShot = {2, 1, 2, 33, 33};
    // The gender changes before the notification, because the booth reads the new lists when it is
    // told.
    world.gender = 1;
    Kit::NotificationCentre::defaultCentre().post(Shell::kGameNotification, nullptr,
                                                  Kit::UserInfo{{Shell::kGameMessageKey, std::string("GenderSelected")}});
    world.passes(2);
    EXPECT_EQ(currentAvatarShot, (Game::Data::AvatarShot{0, 1, 0, 33, 33}));
    EXPECT_EQ(booth->poseLabel()->text(), "0");
    EXPECT_EQ(booth->cameraLabel()->text(), "0");
}

TEST_F(PhotoBooth, AnEmptyListTurnsOffItsArrowsAndRandom)
{
    Game::Data::AvatarShotSetting* shots = world.system->getShotSettings();
    ASSERT_NE(shots, nullptr);
    // No background list at all: the system's own, taken away for the test and put back.
    struct Restore
    {
        Game::Data::AvatarShotSetting* shots;
        Core::kqStringRefList* list;
        // Puts the list back on each way out of the test, also when an ASSERT returns early, so
        // the system's data is left as it was found.
        ~Restore() { shots->_BGList = list; }
    } restore{shots, shots->_BGList};
    shots->_BGList = nullptr;
    currentAvatarShot = {1, 2, 1, 33, 33};
    auto booth = world.openBooth();
    // With no entries there is nothing to wrap by, so the index 2 becomes 0.
    EXPECT_EQ(currentAvatarShot.mBGIndex, 0);
    for (int32_t tag : {1, 2, 3, 4})
        EXPECT_TRUE(world.tagged(*booth, tag)->isEnabled()) << tag;
    // 5 and 6 are the background arrows and 7 is random, which needs all three lists.
    for (int32_t tag : {5, 6, 7})
        EXPECT_FALSE(world.tagged(*booth, tag)->isEnabled()) << tag;
    world.nextRandom = 40000;
    // Called directly, past the disabled buttons: the calls themselves must also leave the shot
    // alone.
    booth->randomizeShot();
    booth->nextBG();
    booth->buttonReleased();
    EXPECT_EQ(currentAvatarShot, (Game::Data::AvatarShot{1, 0, 1, 33, 33}));
    // The look's name comes from the background list, so without one the request carries null.
    EXPECT_EQ(world.lastRequest->lookName, nullptr);
}

// Each draw keeps the low 16 bits and takes the rest by the list's size: 65541 becomes 5, and 5 %
// 3 is 2. Without the cut 65541 % 3 would be 0, so the test would see it.
TEST_F(PhotoBooth, RandomDrawsPoseCameraAndBackgroundInThatOrder)
{
    auto booth = world.openBooth();
    world.nextRandom = 65536 + 5; // the low 16 bits: 5
    booth->randomizeShot();
    EXPECT_EQ(currentAvatarShot, (Game::Data::AvatarShot{5 % 3, 5 % 3, 5 % 3, 33, 33}));
    // One picture from opening and one from random, which asks at once and needs no release.
    EXPECT_EQ(world.count("34,0,request"), 2u);
}

// Headshot and confirm depend on a picture of the present shot, so both lock when it fails and
// open again with the next good one.
TEST_F(PhotoBooth, ARefusedOrUnreadablePictureShowsThePlaceholderAndLocksTheCrop)
{
    auto booth = world.openBooth();
    ASSERT_TRUE(booth->fullBodyShown());
    const auto placeholder = Shell::imageNamed(PhotoSelectionViewController::kPlaceholder);
    // Refused (decision 464): the file from before is no picture of this shot.
    world.refuse = true;
    booth->nextPose();
    booth->buttonReleased();
    world.answer();
    EXPECT_FALSE(booth->fullBodyShown());
    EXPECT_EQ(booth->bodyScreenShotImageView()->image(), placeholder);
    EXPECT_FALSE(booth->headShotButton()->isEnabled());
    EXPECT_FALSE(booth->confirmButton()->isEnabled());
    // The direct call must be refused too, not just the button.
    booth->headShotButtonClicked();
    EXPECT_FALSE(booth->choosing());
    // Undecodable bytes under the name.
    world.refuse = true;
    booth->nextPose();
    booth->buttonReleased();
    { std::ofstream(world.documents / "avatarFullBody.png", std::ios::binary) << "not a picture"; }
    world.answer();
    EXPECT_FALSE(booth->fullBodyShown());
    EXPECT_FALSE(booth->confirmButton()->isEnabled());
    // A good one again.
    world.refuse = false;
    booth->nextPose();
    booth->buttonReleased();
    world.answer();
    // One failure does not stick: the next picture that arrives restores the view and both
    // buttons.
    EXPECT_TRUE(booth->fullBodyShown());
    EXPECT_TRUE(booth->headShotButton()->isEnabled());
    EXPECT_TRUE(booth->confirmButton()->isEnabled());
}

// exportPhoto() only asks; the files are written when the pop-up's yes action runs. The second
// round finds the names taken and adds -2 to each.
TEST_F(PhotoBooth, TheAlbumGetsBothPicturesAndNeverOverwritesAName)
{
    auto booth = world.openBooth();
    for (int round = 0; round < 2; ++round)
    {
        booth->exportPhoto();
        ASSERT_EQ(world.popUps.back(), Shell::localizedString("POPUP_exportPhoto"));
        world.yesActions.back()();
    }
    for (const char* name : {"avatarFullBody.png", "avatarFullBody-2.png", "avatarHeadShot.png", "avatarHeadShot-2.png"})
        EXPECT_TRUE(fs::is_regular_file(world.album / name)) << name;
    std::string error;
    auto first = Kit::KitImage::loadPng((world.album / "avatarFullBody.png").string(), error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first->pixels(), booth->bodyScreenShotImageView()->image()->pixels());
    // Two pictures in two rounds, and no other file left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(world.album), fs::directory_iterator()), 4);
    // An album that cannot be made: the failure is shown.
    { std::ofstream(world.root / "blocked") << "x"; }
    // A folder cannot be made below a regular file, so the export fails at its first step.
    world.album = world.root / "blocked" / "Tunelark";
    booth->exportPhoto();
    world.yesActions.back()();
    EXPECT_EQ(world.popUps.back(), Shell::localizedString("POPUP_photoSaveFailed"));
}

struct Share
{
    bool connected, facebook;
    Game::BragOutcome outcome;
    const char* popUp;
    bool buttonKept;
    int32_t uploads;
};

// What the online layer tells of the brag: the booth's own brag told nothing, so even a posted
// photo said "POPUP_shareFailed".
TEST_F(PhotoBooth, TheSharePopUpFollowsTheBragsOutcome)
{
    // The first row shares without a connection: nothing is uploaded or sent, whatever outcome is
    // prepared. The others reach the online layer, and only Posted turns the button off.
    const Share shares[] = {
        {false, true, Game::BragOutcome::Posted, "POPUP_connectionLost", true, 0},
        {true, true, Game::BragOutcome::Failed, "POPUP_shareFailed", true, 1},
        {true, true, Game::BragOutcome::NothingSent, "POPUP_shareFailed", true, 1},
        {true, true, Game::BragOutcome::Posted, "POPUP_photoShared", false, 1},
    };
    for (const Share& s : shares)
    {
        // Set before the booth opens, since the share button's state is checked right after.
        world.online->isConnected = s.connected;
        world.online->isFacebookConnected = s.facebook;
        world.online->bragOutcome = s.outcome;
        world.online->brags.clear();
        world.uploads = 0;
        auto booth = world.openBooth();
        ASSERT_EQ(world.tagged(*booth, 8)->isEnabled(), s.connected && s.facebook);
        booth->brag();
        ASSERT_EQ(world.popUps.back(), Shell::localizedString("Share your photo on Facebook?"));
        // Runs the yes action of the question; until then nothing has been sent.
        world.yesActions.back()();
        EXPECT_EQ(world.popUps.back(), Shell::localizedString(s.popUp)) << s.popUp;
        // In the first row the share did not use up the button, but it is off for want of a
        // connection, so both conditions are needed.
        EXPECT_EQ(booth->facebookButton()->isEnabled(), s.buttonKept && s.connected) << s.popUp;
        EXPECT_EQ(world.uploads, s.uploads) << s.popUp;
        ASSERT_EQ(world.online->brags.size(), size_t(s.uploads)) << s.popUp;
        if (s.uploads)
        {
            EXPECT_EQ(world.online->brags[0].kind, Game::FriendMonitor::kAvatarUpdate);
        }
        world.navigation->popViewController(false);
        world.passSeconds(1);
    }
    // Four rows give 4, so the count covers each confirmed share and not only the posted one.
    EXPECT_EQ(world.profile().readSocial(Game::Progress::SC_PhotoboothShared), 4);
}

// The pop-up waits for the answer; one answered after the booth went tells nothing.
TEST_F(PhotoBooth, TheShareWaitsForItsAnswer)
{
    world.online->isConnected = world.online->isFacebookConnected = true;
    world.online->holdBragOutcomes = true;
    {
        // The block drops this reference to the booth at its end; held any longer, it would keep
        // the booth alive for the late answer.
        auto booth = world.openBooth();
        booth->brag();
        world.yesActions.back()();
        const size_t asked = world.popUps.size();
        EXPECT_TRUE(booth->sharing());
        booth->bragAboutLook(); // a second press meanwhile sends nothing more
        EXPECT_EQ(world.online->brags.size(), 1u);
        world.online->endBrags(Game::BragOutcome::Posted);
        EXPECT_FALSE(booth->sharing());
        ASSERT_EQ(world.popUps.size(), asked + 1);
        EXPECT_EQ(world.popUps.back(), Shell::localizedString("POPUP_photoShared"));
        // A new share is possible once the first has ended. This one is left unanswered while the
        // booth is replaced.
        booth->brag();
        world.yesActions.back()();
        world.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        world.passSeconds(1);
    }
    const size_t shown = world.popUps.size();
    // The answer arrives with the booth gone, and the number of pop-ups must not change.
    world.online->endBrags(Game::BragOutcome::Posted);
    EXPECT_EQ(world.popUps.size(), shown);
}

// Online but with no Facebook login, the yes action opens the login dialog and sends no brag.
TEST_F(PhotoBooth, WithoutFacebookTheShareAsksForTheAccountInstead)
{
    world.online->isConnected = true;
    auto booth = world.openBooth();
    booth->brag();
    ASSERT_EQ(world.popUps.back(), Shell::localizedString("To brag, you must setup a valid Facebook account. Setup account?"));
    world.yesActions.back()();
    EXPECT_EQ(world.online->logInDialogs, 1);
    EXPECT_TRUE(world.online->brags.empty());
}

} // namespace
} // namespace Vyx::Profile
