// Screenshots without a device: the capture's order of steps against a recording host, the
// nearest-neighbour scaling, and the failures that write no file but still notify.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/core/GameLog.h"
#include "game/presentation/Screenshot.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace
{

// Pixel (x, y) of a capture holds x in its first two bytes and y in the next two.
void fillPattern(Gfx::kqImage2* image)
{
    Gfx::kqImageLevel level{};
    // A failed ASSERT leaves just this helper, and the calling test runs on.
    ASSERT_EQ(image->lock(&level, nullptr, true), Core::kSuccess);
    // The pointer runs straight on from row to row, so this fits an image whose rows are exactly
    // width * 4 bytes. Two bytes per coordinate are needed because 319 and 479 exceed 255: 479 is
    // stored as 223 and 1.
    uint8_t* p = level.getLevelData();
    for (uint32_t y = 0; y < image->_height; ++y)
        for (uint32_t x = 0; x < image->_width; ++x, p += 4)
            p[0] = uint8_t(x), p[1] = uint8_t(x >> 8), p[2] = uint8_t(y), p[3] = uint8_t(y >> 8);
    image->unlock();
}

std::pair<int, int> pixel(Gfx::kqImage2* image, uint32_t x, uint32_t y)
{
    Gfx::kqImageLevel level{};
    // No stored pattern gives -1, so a failed lock shows up as a mismatch in the caller's
    // comparison.
    if (image->lock(&level, nullptr, true) != Core::kSuccess)
        return {-1, -1};
    const uint8_t* p = level.getLevelData() + y * level.getRowPitch() + x * 4;
    image->unlock();
    return {p[0] | p[1] << 8, p[2] | p[3] << 8};
}

// A host that writes down the calls whose order matters and, while a frame is drawn, looks at the
// layers. Calls that leave no entry, such as setDrawGraphics2d and replaceLayer, are checked
// through the state they leave behind.
class RecordingHost : public ScreenshotHost
{
public:
    RecordingHost()
    {
        // Each slot holds one reference from here on; replaceLayer keeps that true, so the
        // destructor can release every slot once.
        for (auto& l : layers)
            l = Sg::kqAttrSet::instantiateFromPool(nullptr);
    }
    ~RecordingHost() override
    {
        for (auto& l : layers)
            l->release();
    }
    bool isProgrammable() const override { return programmable; }
    void resetAfterLoad() override { calls.push_back("resetAfterLoad"); }
    bool isSlideShowMode() const override { return slideShow; }
    void setSlideShowMode(bool on) override
    {
        slideShow = on;
        calls.push_back(on ? "slideShow on" : "slideShow off");
    }
    void setOneLayerSlideShow(bool on) override { calls.push_back(on ? "oneLayer on" : "oneLayer off"); }
    void resetSlideState() override { calls.push_back("resetSlideState"); }
    bool scheduleScreenshotLook(const char*) override { return false; }
    void clearSuppressTransitions() override {}
    bool isDrawGraphics2d() const override { return drawing2d; }
    void setDrawGraphics2d(bool on) override { drawing2d = on; }
    bool isProgressiveDraw() const override { return progressive; }
    void setProgressiveDraw(bool on) override
    {
        progressive = on;
        calls.push_back(on ? "progressive on" : "progressive off");
    }
    void startFadeIn(int32_t hold, int32_t length) override
    {
        calls.push_back("fade " + std::to_string(hold) + " " + std::to_string(length));
    }
    void drawModes() override { calls.push_back("drawModes"); }
    Sg::kqAttrSet* getLayer(int32_t k) override { return layers[size_t(k)]; }
    void replaceLayer(int32_t k, Sg::kqNode* node) override
    {
        // The new node gains its reference before the old one loses its own: when both are the
        // same object, the other order could destroy it midway.
        Core::kqAddRefObject(node);
        layers[size_t(k)]->release();
        layers[size_t(k)] = static_cast<Sg::kqAttrSet*>(node);
    }
    Attrs::kqSurfaceBindAttr* getSceneTargetBinding() override { return nullptr; }
    void drawFrame() override
    {
        // What the frame would show: layers 11 and 12 are empty stand-ins, the copy node
        // sits in the capture layer.
        calls.push_back("drawFrame");
        // A frame counts when both layers differ from the ones the test noted in kept11 and
        // kept12. Left null, those differ from any real layer, so the count means something only
        // after the test has set both.
        framesWithout2d += layers[11] != kept11 && layers[12] != kept12 ? 1 : 0;
        copyNodes += layers[kScreenshotCaptureLayer]->getChildCount();
    }
    void requestSlideCopy() override { calls.push_back("requestSlideCopy"); }
    std::string documentsFolder() const override { return folder; }
    void postNotification(const char* event) override { calls.push_back(std::string("post ") + event); }

    std::array<Sg::kqAttrSet*, 13> layers{};
    Sg::kqAttrSet* kept11 = nullptr;
    Sg::kqAttrSet* kept12 = nullptr;
    std::vector<std::string> calls;
    bool programmable = true, slideShow = false, drawing2d = true, progressive = true;
    int framesWithout2d = 0, copyNodes = 0;
    std::string folder;
};

// Sets up the engine registrations, a folder for this process and a log sink that gathers the
// report lines, so a test can ask what was reported.
class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The core is registered before the layers that build on it, and all before a test takes
        // an object from a pool. Hosts are locals of the test body, so they release their layers
        // before TearDown unregisters the core.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        _oldSink = setGameLogSink([this](const std::string& line) { errors.push_back(line); });
        // The process id keeps parallel runs apart. The folder is cleared but not created, so its
        // later existence shows that a capture made it.
        folder = fs::temp_directory_path() / ("vq_screenshot_" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override
    {
        // The sink's lambda holds this fixture's address, so the old sink returns before the
        // fixture goes.
        setGameLogSink(_oldSink);
        fs::remove_all(folder);
        Core::kqCoreUnregister();
    }
    bool reported(const char* part) const
    {
        for (const std::string& e : errors)
            if (e.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> errors;
    fs::path folder;

private:
    GameLogSink _oldSink;
};

} // namespace

TEST_F(ScreenshotTest, ScalingSamplesTheNearestSourcePixel)
{
    Gfx::kqImage2* capture = createCaptureImage();
    ASSERT_NE(capture, nullptr);
    fillPattern(capture);
    struct Case
    {
        int32_t w, h;
        uint32_t x, y;
        int sourceX, sourceY;
    };
    // The source index is target index * source size / target size, rounded to nearest: 163 * 320
    // / 164 = 318.05 gives 318, and 401 * 480 / 402 = 478.8 gives 479.
    const Case cases[] = {{320, 480, 0, 0, 0, 0},       {320, 480, 319, 479, 319, 479}, {320, 480, 17, 33, 17, 33},
                          {164, 402, 163, 0, 318, 0},   {164, 402, 1, 401, 2, 479},     {164, 402, 82, 200, 160, 239},
                          {1, 1, 0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        Gfx::kqImage2* scaled = scaleScreenshot(capture, c.w, c.h);
        ASSERT_NE(scaled, nullptr);
        EXPECT_EQ(scaled->_width, c.w);
        EXPECT_EQ(scaled->_height, c.h);
        EXPECT_EQ(pixel(scaled, c.x, c.y), std::make_pair(c.sourceX, c.sourceY)) << c.w << "x" << c.h;
        scaled->release();
    }
    capture->release();
}

TEST_F(ScreenshotTest, ACaptureThatCannotBeLockedGivesNoPictureAndNoFile)
{
    // A shape without pixel memory: its lock fails.
    Gfx::kqImage2* capture = Gfx::kqImage2::instantiateFromPool(nullptr);
    capture->configure(320, 480, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"));
    RecordingHost host;
    host.folder = folder.string();
    ScreenshotRequest request;
    request.fileName = "avatarFullBody.png";
    // One failure is reported twice: once for the lock, once for the file that therefore does not
    // appear. The capture still belongs to the test, which releases it below.
    EXPECT_EQ(finishScreenshot(host, capture, request), nullptr);
    EXPECT_TRUE(reported("could not be locked"));
    EXPECT_TRUE(reported("not written"));
    EXPECT_FALSE(fs::exists(folder / "avatarFullBody.png"));
    capture->release();
}

TEST_F(ScreenshotTest, AFileThatCannotBeWrittenIsReported)
{
    Gfx::kqImage2* capture = createCaptureImage();
    ASSERT_NE(capture, nullptr);
    fs::create_directories(folder);
    // A plain file sits where the path needs a folder, so opening a file below it fails whatever
    // the user's permissions are.
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(saveScreenshot(capture, (folder / "file" / "below.png").string()));
    EXPECT_TRUE(reported("could not be written"));
    capture->release();
}

TEST_F(ScreenshotTest, TheCaptureDrawsOneSlideFrameWithoutTwoDAndRestoresEverything)
{
    RecordingHost host;
    host.folder = folder.string();
    host.kept11 = host.layers[11];
    host.kept12 = host.layers[12];
    // A name long enough that a 64-character path would have cut it.
    const std::string name = std::string(60, 'n') + ".png";
    ScreenshotRequest request;
    request.width = 164, request.height = 402, request.fileName = name.c_str();
    Gfx::kqImage2* result = captureScreenshot(host, &request);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->_width, 164);
    EXPECT_EQ(result->_height, 402);
    result->release();
    EXPECT_TRUE(fs::exists(folder / name)) << "the path is built at full length";
    // One entry means that no helper file was left beside the picture.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Progressive drawing is off before the one frame, and the slide copy is requested after it.
    // From the second resetAfterLoad on the earlier state comes back, with the notification last,
    // so whoever waits for it finds everything restored.
    const std::vector<std::string> expected = {
        "resetAfterLoad",   "slideShow on",     "oneLayer off",   "resetSlideState", "progressive off",
        "fade 0 0",         "drawModes",        "drawFrame",      "requestSlideCopy", "resetAfterLoad",
        "fade 0 0",         "slideShow off",    "progressive on", "resetSlideState", "post ScreenShotCaptured"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(host.framesWithout2d, 1);
    EXPECT_EQ(host.copyNodes, 1);
    EXPECT_EQ(host.layers[11], host.kept11);
    EXPECT_EQ(host.layers[12], host.kept12);
    // The copy node was present at the draw (copyNodes is 1) and is gone afterwards.
    EXPECT_EQ(host.layers[kScreenshotCaptureLayer]->getChildCount(), 0);
    EXPECT_TRUE(host.drawing2d);
}

TEST_F(ScreenshotTest, WithoutAFileNameNothingIsWrittenAndTheScreenIsStillTold)
{
    RecordingHost host;
    host.folder = folder.string();
    ScreenshotRequest request;
    Gfx::kqImage2* result = captureScreenshot(host, &request);
    ASSERT_NE(result, nullptr);
    result->release();
    // Without a name even the folder is not created.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(host.calls.back(), "post ScreenShotCaptured");
    host.calls.clear();
    // A null request gives no picture and makes no other logged call, yet the notification still
    // goes out.
    EXPECT_EQ(captureScreenshot(host, nullptr), nullptr);
    EXPECT_EQ(host.calls, std::vector<std::string>{"post ScreenShotCaptured"});
}

TEST_F(ScreenshotTest, OnlyAPlainFileNameIsWrittenAndOnlyIntoTheDocumentsFolder)
{
    // The name comes from the asking screen: a path that leaves the folder, or names a folder,
    // writes nothing; the picture is still handed back and the screen still told.
    const fs::path outside = folder.parent_path() / (folder.filename().string() + "-outside.png");
    const std::string absolute = outside.string();
    const std::string escaping = "../" + outside.filename().string();
    // 250 characters: within a file name's 255, even where the name written beside it is not.
    const std::string plain = std::string(246, 'p') + ".png";
    const char* refused[] = {escaping.c_str(), absolute.c_str(), "sub/inner.png", "sub\\inner.png", "..", ".", "",
                             "C:photo.png"};
    for (const char* name : refused)
    {
        // Cleared for each name, so a report from the previous one cannot satisfy the check below.
        errors.clear();
        RecordingHost host;
        host.folder = folder.string();
        ScreenshotRequest request;
        request.fileName = name;
        Gfx::kqImage2* result = captureScreenshot(host, &request);
        ASSERT_NE(result, nullptr) << name;
        result->release();
        EXPECT_TRUE(reported("not a plain file name")) << name;
        EXPECT_EQ(host.calls.back(), "post ScreenShotCaptured") << name;
        EXPECT_FALSE(fs::exists(outside)) << name;
        // Creating the folder is allowed; leaving something in it is not.
        EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder)) << name;
    }
    // Clears up after a run in which a name did escape; removing a file that is not there is no
    // error.
    fs::remove(outside);
    RecordingHost host;
    host.folder = folder.string();
    ScreenshotRequest request;
    request.fileName = plain.c_str();
    Gfx::kqImage2* result = captureScreenshot(host, &request);
    ASSERT_NE(result, nullptr);
    result->release();
    EXPECT_TRUE(fs::exists(folder / plain));
    // Over a file name's 255 characters: reported, nothing left beside.
    const std::string tooLong = std::string(296, 'q') + ".png";
    errors.clear();
    request.fileName = tooLong.c_str();
    result = captureScreenshot(host, &request);
    ASSERT_NE(result, nullptr);
    result->release();
    EXPECT_TRUE(reported("could not be written"));
    // The one entry is the 250-character file from before; the 300-character name left none.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
