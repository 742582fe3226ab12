#pragma once
// Screenshots for the photo screens: one frame of the 3D scene drawn in slide-show mode
// without 2D or fade, copied into a 320 x 480 image, scaled to the asked size, written as a
// PNG into the documents folder when a file name is given, then "ScreenShotCaptured".
//
// Until the compose target exists the picture is read at the end of layer 6 (the slide
// composite, which draws into the scene target on ES 2) and no slide-show look is chosen.
#include <cstdint>
#include <string>

namespace Vyx::Gfx
{
class kqImage2;
}
namespace Vyx::Sg
{
class kqAttrSet;
class kqNode;
} // namespace Vyx::Sg
namespace Vyx::Attrs
{
class kqSurfaceBindAttr;
}

namespace Vyx::Game
{

// The request a photo screen sends with message type 34 (its data pointer; the sender owns it).
struct ScreenshotRequest
{
    int32_t width = 320;  // used as 16-bit
    int32_t height = 480; // used as 16-bit
    const char* fileName = nullptr; // under the documents folder; null writes nothing
    const char* lookName = nullptr; // slide-show look; null or unknown: the default one
};

// What a capture asks of the render system; the render system implements it.
class ScreenshotHost
{
public:
    virtual ~ScreenshotHost() = default;
    virtual bool isProgrammable() const = 0;
    virtual void resetAfterLoad() = 0;
    virtual bool isSlideShowMode() const = 0;
    virtual void setSlideShowMode(bool on) = 0;
    virtual void setOneLayerSlideShow(bool on) = 0;
    virtual void resetSlideState() = 0;
    // Schedules the look of that name (null: the default screenshot look) for the current
    // song time with transitions suppressed; false when there is none.
    virtual bool scheduleScreenshotLook(const char* lookName) = 0;
    virtual void clearSuppressTransitions() = 0;
    virtual bool isDrawGraphics2d() const = 0;
    virtual void setDrawGraphics2d(bool on) = 0;
    virtual bool isProgressiveDraw() const = 0;
    virtual void setProgressiveDraw(bool on) = 0;
    virtual void startFadeIn(int32_t hold, int32_t length) = 0;
    // The mode manager's draw: the avatar and the scene into the layers.
    virtual void drawModes() = 0;
    virtual Sg::kqAttrSet* getLayer(int32_t layer) = 0;
    virtual void replaceLayer(int32_t layer, Sg::kqNode* node) = 0;
    virtual Attrs::kqSurfaceBindAttr* getSceneTargetBinding() = 0;
    virtual void drawFrame() = 0;
    virtual void requestSlideCopy() = 0;
    // The documents folder on disk (the game's "../Documents/").
    virtual std::string documentsFolder() const = 0;
    // Posts the game notification (the interface waits for "ScreenShotCaptured").
    virtual void postNotification(const char* event) = 0;
};

// The layer the picture is read at until the compose target comes.
inline constexpr int32_t kScreenshotCaptureLayer = 6;

// The whole capture; the scaled image with one reference, or null (reported) when none could
// be made. The notification is posted in every case.
Gfx::kqImage2* captureScreenshot(ScreenshotHost& host, const ScreenshotRequest* request);

// The 320 x 480 capture image in "r8g8b8a8_zorva" with its pixel block; null (reported) when
// the format is not registered or no block is had.
Gfx::kqImage2* createCaptureImage();
// Nearest-neighbour scaling of a 320 x 480 capture to w x h (row i from min(int(480 / h * i
// + 0.5), source height - 1), column alike). Null (reported) when an image cannot be locked
// or made: an unfilled picture is never handed on.
Gfx::kqImage2* scaleScreenshot(Gfx::kqImage2* source, int32_t width, int32_t height);
// A name that stays in the folder: not empty, "." or "..", and without a slash, backslash or colon.
bool isPlainFileName(const char* fileName);
// The file's path in full: the folder, a slash, the name; empty when the name is not plain.
std::string screenshotPath(const std::string& folder, const char* fileName);
// Writes the image as a PNG at path (beside it first, then renamed over it); false, with the
// reason reported, when the file could not be written.
bool saveScreenshot(Gfx::kqImage2* image, const std::string& path);
// Steps after the copy: the capture to its canonical format, scaled, released, and the file
// written when the request names one. The scaled image (one reference) or null.
Gfx::kqImage2* finishScreenshot(ScreenshotHost& host, Gfx::kqImage2* capture, const ScreenshotRequest& request);

} // namespace Vyx::Game
