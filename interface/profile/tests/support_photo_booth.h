#pragma once
// The photo booth's stage: the avatar world with a Documents folder and an album of their own,
// the game's picture taken by a stand-in that writes what a request asks (or refuses it), and
// the share's outcome, the uploads and the gender told by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/profile/avatar/PhotoFiles.h"
#include "interface/profile/avatar/PhotoSelectionViewController.h"
#include "interface/profile/tests/support_avatar_world.h"
#include "interface/shell/GameNotifications.h"

namespace Vyx::Profile::Test {

namespace fs = std::filesystem;

// A picture whose every pixel tells where it is (x, y and a mark of the take).
inline std::shared_ptr<Kit::KitImage> pattern(int32_t w, int32_t h, uint8_t take)
{
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(take + (y >> 8)), p[3] = 255;
        }
    return std::make_shared<Kit::KitImage>(w, h, std::move(px));
}

inline std::vector<char> bytesOf(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct BoothWorld : AvatarWorld
{
    fs::path root = fs::temp_directory_path() / ("photo_booth_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path documents = root / "Documents", album = root / "Pictures" / "Tunelark";
    // What the stand-in game does with the next requests: write a picture, or refuse.
    bool refuse = false;
    uint8_t take = 0;
    int32_t gender = 0, uploads = 0;
    std::vector<std::string> broadcasts;
    const Game::ScreenshotRequest* lastRequest = nullptr;

    BoothWorld()
    {
        fs::remove_all(root);
        fs::create_directories(documents);
        currentAvatarShot = {0, 0, 0, 33, 33};
        PhotoBoothServices& b = photoBooth();
        b.documentsFolder = [this] { return documents.string(); };
        b.albumFolder = [this] { return album.string(); };
        b.requestUpload = [this] { ++uploads; };
        b.gender = [this] { return gender; };
        b.broadcast = [this](const Game::ObjectMessage& m) {
            broadcasts.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue) + "," + std::to_string(m.number()));
        };
        Shell::VQViewController::Services& s = Shell::VQViewController::services();
        s.post = [this](const Game::ObjectMessage& m) {
            posted.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue) + "," +
                             (m.mType == 34 ? std::string("request") : std::to_string(m.number())));
            if (m.mType == 34)
                lastRequest = m.data<const Game::ScreenshotRequest>();
        };
    }
    ~BoothWorld()
    {
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        resetPhotoBooth();
        currentAvatarShot = {0, 0, 0, 33, 33};
        std::error_code gone;
        fs::remove_all(root, gone);
    }

    // The stand-in game answers the last request: the picture written (unless refused), then
    // "ScreenShotCaptured".
    void answer()
    {
        ASSERT_NE(lastRequest, nullptr);
        if (!refuse)
        {
            std::string error;
            ASSERT_TRUE(writePngReplacing(*pattern(lastRequest->width, lastRequest->height, ++take),
                                          (documents / lastRequest->fileName).string(), error))
                << error;
        }
        lastRequest = nullptr;
        Kit::NotificationCentre::defaultCentre().post(Shell::kGameNotification, nullptr,
                                                      Kit::UserInfo{{Shell::kGameMessageKey, std::string("ScreenShotCaptured")}});
        passSeconds(0.5);
    }
    std::shared_ptr<PhotoSelectionViewController> openBooth(bool answered = true)
    {
        auto booth = show(std::make_shared<PhotoSelectionViewController>(), "PhotoSelection");
        if (answered)
            answer();
        return booth;
    }
    size_t count(const std::string& message) const { return size_t(std::count(posted.begin(), posted.end(), message)); }
    Kit::Control* tagged(PhotoSelectionViewController& booth, int32_t tag)
    {
        return dynamic_cast<Kit::Control*>(booth.view()->viewWithTag(tag));
    }
    // A finger at (x, y) of the full-body view, down and up.
    void touchBody(PhotoSelectionViewController& booth, float x, float y)
    {
        const Kit::Point at = booth.bodyScreenShotImageView()->convertToWindow({x, y});
        window.touchBegan(1, at);
        window.touchEnded(1, at);
        passes(1);
    }
};

} // namespace Vyx::Profile::Test
