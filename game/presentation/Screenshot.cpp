/*
 * Takes a picture of the scene by drawing one specially prepared frame. captureScreenshot saves
 * the host's switches, hangs a copy node on the capture layer, draws, and puts the layers back;
 * finishScreenshot then converts, scales and optionally saves the copy. The order matters: the
 * node must be in the layer before the frame is drawn, and the pixels are read only after it.
 * Failures along the way are reported and lead to a null picture or an unwritten file, but the
 * host is still restored and the notification still posted.
 */
#include "game/presentation/Screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/nodes/kqNode.h"
#include "game/core/GameLog.h"
#include "game/presentation/Drop.h"

namespace Vyx::Game
{

namespace
{

// The capture image, the copied rectangle and the scaling steps share this size, so they stay in
// agreement when it changes here.
constexpr int32_t kCaptureWidth = 320;
constexpr int32_t kCaptureHeight = 480;

// An image of the shape in the format with a new block of its own; null when refused.
Gfx::kqImage2* newImage(int32_t width, int32_t height, Gfx::kqMetaImage* format)
{
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    if (!image)
        return nullptr;
    // A missing format is treated as size 0, so it takes the same way out as a refused shape or a
    // failed pixel allocation. The null answer relies on drop clearing the pointer it is given.
    const uint32_t size = format ? image->configure(uint16_t(width), uint16_t(height), 1, 1, 1, format) : 0;
    if (size == 0 || image->allocatePixelData(size) != Core::kSuccess)
        drop(image);
    return image;
}

// The copy node: a geometry node whose one drawable reads the current render destination
// into the image.
Sg::kqGeometry* newCopyNode(Gfx::kqImage2* image)
{
    auto* node = Sg::kqGeometry::instantiateFromPool(nullptr);
    auto* copy = Attrs::kqCopyRenderDestinationAttr::instantiateFromPool(nullptr);
    // Either allocation may fail alone, so whichever object was made is given back.
    if (!node || !copy)
    {
        drop(node), drop(copy);
        return nullptr;
    }
    copy->_params._textureHandle = -1;
    copy->_params._image = image;
    copy->_params._srcX = 0, copy->_params._srcY = 0;
    copy->_params._width = kCaptureWidth, copy->_params._height = kCaptureHeight;
    copy->_params._destX = 0, copy->_params._destY = 0;
    copy->_params._rdIndex = Gfx::KQ_GFX_RENDER_TARGET_INDEX(0);
    node->_trigger = true;
    node->appendAttr(copy);
    // The node keeps the attribute alive from here on; the reference from its creation is no
    // longer needed.
    copy->release();
    return node;
}

} // namespace

Gfx::kqImage2* createCaptureImage()
{
    Gfx::kqMetaImage* format = Gfx::kqMetaImage::findByName("r8g8b8a8_zorva");
    Gfx::kqImage2* image = newImage(kCaptureWidth, kCaptureHeight, format);
    if (!image)
        VQ_ERROR("Screenshot", "no %dx%d capture image in r8g8b8a8_zorva (%s)", kCaptureWidth, kCaptureHeight,
                 format ? "no pixel memory" : "the format is not registered");
    return image;
}

Gfx::kqImage2* scaleScreenshot(Gfx::kqImage2* source, int32_t width, int32_t height)
{
    // The upper limit comes from newImage, which narrows both sizes to 16 bits: 65536 would become
    // 0 there.
    if (!source || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
    {
        VQ_ERROR("Screenshot", "no %dx%d picture: %s", width, height, source ? "the size is not drawable" : "no capture");
        return nullptr;
    }
    Gfx::kqMetaImage* format = source->_format;
    const uint32_t bytesPerPixel = format ? format->getBitsPerPixel() / 8 : 0;
    // Pixels are copied as whole 4-byte units with no conversion, and the result takes the
    // source's format.
    if (bytesPerPixel != 4)
    {
        VQ_ERROR("Screenshot", "no %dx%d picture: the capture's format is not 32 bits a pixel", width, height);
        return nullptr;
    }
    Gfx::kqImage2* result = newImage(width, height, format);
    if (!result)
    {
        VQ_ERROR("Screenshot", "no %dx%d picture: the image could not be made", width, height);
        return nullptr;
    }
    Gfx::kqImageLevel from{}, to{};
    // Each lock is remembered by itself, so that after a failure only the image that was really
    // locked is unlocked.
    const bool sourceLocked = source->lock(&from, nullptr, true) == Core::kSuccess;
    const bool resultLocked = result->lock(&to, nullptr, true) == Core::kSuccess;
    if (sourceLocked && resultLocked)
    {
        const int32_t sourceWidth = int32_t(source->_width), sourceHeight = int32_t(source->_height);
        // The steps come from the fixed capture size, while the clamps below use the source's real
        // size. For a height of 240 the row step is 2, so row 1 reads source row int(2.5) = 2.
        const float rowStep = float(kCaptureHeight) / float(height), columnStep = float(kCaptureWidth) / float(width);
        const uint8_t* in = from.getLevelData();
        uint8_t* out = to.getLevelData();
        const uint64_t inPitch = from.getRowPitch(), outPitch = to.getRowPitch();
        for (int32_t i = 0; i < height; ++i)
        {
            // Rounding can run past the end when enlarging: at height 960 the step is 0.5, and row
            // 959 gives int(479.5 + 0.5) = 480, which the clamp brings back to 479.
            const int32_t row = std::min(int32_t(rowStep * float(i) + 0.5f), sourceHeight - 1);
            for (int32_t j = 0; j < width; ++j)
            {
                const int32_t column = std::min(int32_t(columnStep * float(j) + 0.5f), sourceWidth - 1);
                // Offsets use each image's own row pitch, since rows may be padded beyond width
                // times 4.
                std::memcpy(out + uint64_t(i) * outPitch + uint64_t(j) * bytesPerPixel,
                            in + uint64_t(row) * inPitch + uint64_t(column) * bytesPerPixel, bytesPerPixel);
            }
        }
    }
    if (sourceLocked)
        source->unlock();
    if (resultLocked)
        result->unlock();
    if (!sourceLocked || !resultLocked)
    {
        VQ_ERROR("Screenshot", "no %dx%d picture: the %s image could not be locked", width, height,
                 sourceLocked ? "result" : "capture");
        // The result is released because its pixels were never filled; as in newImage, the cleared
        // pointer becomes the null answer.
        drop(result);
    }
    return result;
}

bool isPlainFileName(const char* fileName)
{
    if (!fileName)
        return false;
    const std::string_view name(fileName);
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

std::string screenshotPath(const std::string& folder, const char* fileName)
{
    if (!isPlainFileName(fileName))
        return {};
    return (std::filesystem::path(folder) / fileName).string();
}

bool saveScreenshot(Gfx::kqImage2* image, const std::string& path)
{
    Gfx::kqBufferByteTarget bytes;
    // Encoding into memory comes first, so a picture that cannot be encoded leaves the disk
    // untouched. A null answer means success; otherwise it is the reason to report.
    const char* problem = Gfx::kqEncodeImage("png", image, bytes);
    if (!problem)
    {
        // A failure here is not checked, because opening the file then fails and is reported
        // instead.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        // A short name beside it: the file's own name may use all of a name's length.
        const std::string beside = (std::filesystem::path(path).parent_path() / ".screenshot.kq-new").string();
        FILE* file = std::fopen(beside.c_str(), "wb");
        bool written = file && std::fwrite(bytes.bytes.data(), 1, bytes.bytes.size(), file) == bytes.bytes.size();
        // The close comes before the test of the earlier result, so an opened file is closed even
        // after a short write. A failing close also counts as a failed write, as buffered bytes
        // may be lost there.
        written = file && std::fclose(file) == 0 && written;
        std::error_code renamed;
        // Renaming only a complete file means that an older picture at this path survives a failed
        // write.
        if (written)
            std::filesystem::rename(beside, path, renamed);
        if (!written || renamed)
        {
            std::filesystem::remove(beside, ignored);
            problem = "the file could not be written";
        }
    }
    if (problem)
        VQ_ERROR("Screenshot", "%s: %s", path.c_str(), problem);
    return problem == nullptr;
}

Gfx::kqImage2* finishScreenshot(ScreenshotHost& host, Gfx::kqImage2* capture, const ScreenshotRequest& request)
{
    // A failed conversion is not fatal: scaling goes on in the present format and refuses it
    // itself if it is not 32 bits a pixel.
    if (capture && capture->_format && capture->_format->_canonical &&
        capture->convert(capture->_format->_canonical, nullptr) != Core::kSuccess)
        VQ_ERROR("Screenshot", "the capture stays in %s: no conversion to its canonical format",
                 capture->_format->getName());
    // Only the low 16 bits count, so a width of 65856 is taken as 320, and 65536 becomes 0 and is
    // refused.
    Gfx::kqImage2* result = scaleScreenshot(capture, request.width & 0xFFFF, request.height & 0xFFFF);
    if (request.fileName)
    {
        const std::string path = screenshotPath(host.documentsFolder(), request.fileName);
        // The name is judged before the picture, so a bad name is what gets reported when both are
        // wrong. The scaled image is returned whether or not the file could be written.
        if (path.empty())
            VQ_ERROR("Screenshot", "'%.300s': not written: not a plain file name in %s", request.fileName,
                     host.documentsFolder().c_str());
        else if (!result)
            VQ_ERROR("Screenshot", "%s: not written: there is no picture", path.c_str());
        else
            saveScreenshot(result, path);
    }
    return result;
}

Gfx::kqImage2* captureScreenshot(ScreenshotHost& host, const ScreenshotRequest* request)
{
    // Leaves before any switch is touched, so there is nothing to restore; the notification still
    // goes out for whoever waits on it.
    if (!request)
    {
        VQ_ERROR("Screenshot", "a screenshot was asked for without a request");
        host.postNotification("ScreenShotCaptured");
        return nullptr;
    }
    // 1. The capture image; what is switched around the capture.
    Gfx::kqImage2* capture = createCaptureImage();
    // These must be read before the first change below, since the end of the function restores
    // from them.
    const bool wasProgressive = host.isProgressiveDraw();
    const bool wasDrawing2d = host.isDrawGraphics2d();
    const bool wasSlideShow = host.isSlideShowMode();

    // 2-4. A slide-show frame without 2D, progressive drawing or fade.
    host.resetAfterLoad();
    host.setSlideShowMode(true);
    host.setOneLayerSlideShow(false); // not restored afterwards
    host.resetSlideState();
    host.scheduleScreenshotLook(request->lookName);
    host.setDrawGraphics2d(false);
    if (wasProgressive)
        host.setProgressiveDraw(false);
    host.startFadeIn(0, 0);

    // 5. The scene into the layers.
    host.drawModes();

    // 6. Layers 11 and 12 are left out of the capture frame.
    Sg::kqNode* kept[2] = {};
    for (int32_t k = 0; k < 2; ++k)
    {
        // The extra reference keeps the old layer alive while the empty set stands in its place.
        // If no empty set can be made, the layer stays and is drawn as usual.
        kept[k] = host.getLayer(11 + k);
        Core::kqAddRefObject(kept[k]);
        if (Sg::kqAttrSet* empty = Sg::kqAttrSet::instantiateFromPool(nullptr))
        {
            host.replaceLayer(11 + k, empty);
            empty->release();
        }
    }

    // 7. The copy after the capture layer's content; on ES 1.1 that layer first renders into
    // the scene target instead of the window.
    Sg::kqAttrSet* captureLayer = host.getLayer(kScreenshotCaptureLayer);
    Attrs::kqSurfaceBindAttr* sceneTarget = host.isProgrammable() ? nullptr : host.getSceneTargetBinding();
    if (captureLayer && sceneTarget)
        captureLayer->appendAttr(sceneTarget);
    // Without a capture image the frame is still drawn and everything restored; finishScreenshot
    // then reports the missing picture.
    Sg::kqGeometry* copyNode = capture ? newCopyNode(capture) : nullptr;
    if (captureLayer && copyNode)
        captureLayer->appendChild(copyNode);

    // 8. The frame, drawn before resetAfterLoad's queue flush returns.
    host.drawFrame();
    host.requestSlideCopy();
    host.resetAfterLoad();
    host.startFadeIn(0, 0);

    // 9. Everything back in its place.
    if (captureLayer && copyNode)
        captureLayer->removeChild(copyNode);
    drop(copyNode);
    for (int32_t k = 0; k < 2; ++k)
    {
        if (kept[k])
            host.replaceLayer(11 + k, kept[k]);
        // Gives back the reference taken when the layer was swapped out, after the layer has been
        // put back.
        Core::kqReleaseObject(kept[k]);
    }

    // 10-13. Scaled and written.
    Gfx::kqImage2* result = finishScreenshot(host, capture, *request);
    drop(capture);

    // 14. The switches as they were.
    host.clearSuppressTransitions();
    host.setSlideShowMode(wasSlideShow);
    host.setDrawGraphics2d(wasDrawing2d);
    if (host.isProgressiveDraw() != wasProgressive)
        host.setProgressiveDraw(wasProgressive);
    host.resetSlideState();
    if (captureLayer && sceneTarget)
        captureLayer->removeAttr(sceneTarget);

    // 15. The photo screen waits for this, picture or not.
    host.postNotification("ScreenShotCaptured");
    return result;
}

} // namespace Vyx::Game
