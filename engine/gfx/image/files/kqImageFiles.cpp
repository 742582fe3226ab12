/*
 * Moves pictures between image files and kqImage2 objects. For loading, the extension selects a
 * registered loader class, whose reader fills a locked image through ImageSink; any final
 * conversion follows once the image is unlocked. For saving, the image is converted on a temporary
 * copy where the file format needs it, and the encoder's bytes go through emit either to a
 * caller's target or to a file that is renamed into place. A resolver at the end uses the same
 * loading path to turn names stored in object files back into images, sharing its list of resolved
 * images under one lock.
 */
#include "engine/gfx/image/files/kqImageFiles.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqFilePath.h"
#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/files/kqPathRules.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/converters/kqDxtDecode.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/kqMetaImage.h"
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace Vyx::Gfx
{

using namespace Vyx::Core;

namespace
{
constexpr int kImageObjectPoolId = 19;

kqMemoryPool* temporaryPool()
{
    return kqGetMemoryPool(kPoolTemporary);
}

// The reader's picture straight into a kqImage2, locked while it is filled.
class ImageSink final : public kqImageSink
{
public:
    explicit ImageSink(kqImage2* image) : _image(image) {}
    ~ImageSink() override
    {
        if (_locked)
            _image->unlock();
    }
    // Must succeed before overhead and level give out memory. On failure _locked stays false, so
    // both answer null and nothing is unlocked later.
    bool begin(const char* name, uint32_t w, uint32_t h, uint32_t levels, uint32_t images) override
    {
        kqMetaImage* format = kqMetaImage::findByName(name);
        // configure takes 16-bit values, so larger ones are refused here instead of being cut by
        // the casts below.
        if (!format || w > 65535 || h > 65535 || levels > 65535 || images > 65535)
            return false;
        uint32_t size = _image->configure(uint16_t(w), uint16_t(h), 1, uint16_t(levels), uint16_t(images), format);
        if (!size || _image->allocatePixelData(size) != kSuccess)
            return false;
        if (_image->lock(&_first, nullptr, true) != kSuccess)
            return false;
        _locked = true;
        // New memory starts zeroed: a short file gives the same pixels every run.
        memset(_first._data, 0, _image->getPixelDataSize());
        return true;
    }
    uint8_t* overhead(size_t& size) override
    {
        // The palette lies in front of the pixels, at the start of the locked memory. Formats
        // without such a block have size 0 and give null.
        size = _locked ? _first._format->_overheadSize : 0;
        return size ? _first._data : nullptr;
    }
    uint8_t* level(uint32_t image, uint32_t mip, size_t& size, size_t& stride) override
    {
        if (!_locked || image >= _first._imageCount || mip >= _first._levelCount)
            return nullptr;
        // Works on a copy so that _first keeps describing the start of the memory. Levels are
        // numbered image by image: with 4 levels, level 1 of image 2 has index 2 * 4 + 1 = 9.
        kqImageLevel l = _first;
        l._index = image * _first._levelCount + mip;
        size = size_t(l.getLevelSize());
        stride = size_t(l.getRowPitch());
        return l.getLevelData();
    }
    // Unlocks early, so the image can be converted while the sink still exists. Clearing _locked
    // keeps the destructor from unlocking a second time.
    void finish()
    {
        if (_locked)
            _image->unlock();
        _locked = false;
    }

private:
    kqImage2* _image;
    kqImageLevel _first{};
    bool _locked = false;
};

kqImageReadStatus failed(const char* problem, int64_t offset = 0)
{
    kqImageReadStatus status;
    status.problem = problem;
    status.offset = offset;
    return status;
}

// Bits a pixel by the writers' rule: compressed, else index, else the sum of the channels.
uint32_t writtenBits(const kqMetaImage* f)
{
    if (f->_bitsCompressed)
        return f->_bitsCompressed;
    if (f->_bitsIndex)
        return f->_bitsIndex;
    // Channels of 5, 5, 5 and 1 bits add up to 16, the sum encodeTga branches on.
    return uint32_t(f->_bitsRed) + f->_bitsGreen + f->_bitsBlue + f->_bitsAlpha + f->_bitsLuminance +
           f->_bitsDepth + f->_bitsStencil + f->_bitsOther;
}

// A copy of an image (same shape, format and bytes) in the "Temporary" pool, or null.
kqImage2* copyOf(kqImage2* image)
{
    kqImage2* copy = kqImage2::instantiateFromPool(temporaryPool());
    if (!copy)
        return nullptr;
    uint32_t size = copy->configure(image->_width, image->_height, image->_depth, image->_levelCount,
                                    image->_imageCount, image->_format);
    kqImageLevel from{}, to{};
    // The order matters: the size is compared before it is used for the copy, and the source is
    // locked last, so a failure in this test leaves no lock behind and only the new image to
    // release.
    if (!size || size > image->getPixelDataSize() || copy->allocatePixelData(size) != kSuccess ||
        image->lock(&from, nullptr, true) != kSuccess)
    {
        copy->release();
        return nullptr;
    }
    if (copy->lock(&to, nullptr, true) != kSuccess)
    {
        image->unlock();
        copy->release();
        return nullptr;
    }
    memcpy(to._data, from._data, size);
    copy->unlock();
    image->unlock();
    return copy;
}

// Writes through a kqFile, counting what it took.
class FileTarget final : public kqImageByteTarget
{
public:
    explicit FileTarget(kqFile* file) : _file(file) {}
    int64_t write(const void* data, int64_t size) override
    {
        int64_t n = _file->write(data, size);
        // Writers compare the returned count with the size they asked for, so an error turned into
        // 0 is seen as a short write.
        return n < 0 ? 0 : n;
    }

private:
    kqFile* _file;
};

// The file is written beside path and renamed over it once whole and closed, so a failed
// save leaves what path held. Paths without a native file (the memory device) are written
// in place.
const char* writeWhole(const char* path, const char* (*write)(kqImageByteTarget&, void*), void* context)
{
    kqFileContext* files = kqFileContext::getInstance();
    kqStringBuffer nativeTarget, nativeTemporary;
    // For out/a.png this is out/a.png.kq-new. Being in the same folder lets a plain rename replace
    // the target without copying data between volumes.
    std::string temporary = std::string(path) + ".kq-new";
    // The device that serves the path does the writing: the host:, app: and cwd: paths are
    // served by the disk device, and that device writes into its write tree, not beside the
    // application folder's copy, so the rename goes where the bytes went.
    kqStorageDevice* device = files ? files->getStorageDevice(path) : nullptr;
    if (device)
        device = device->getServingDevice();
    // Both names must map to a non-empty native path, since rename and remove below are C library
    // calls that know nothing of device prefixes. If any part fails, the bytes go straight to
    // path.
    bool beside = device && device->isOfType(kqPhysicalStorageDevice::getClassMetaSafe()) &&
                  !device->isOfType(kqMemoryStorageDevice::getClassMetaSafe()) &&
                  files->getNativePathOf(path, nativeTarget) && nativeTarget.c_str()[0] &&
                  files->getNativePathOf(temporary.c_str(), nativeTemporary) && nativeTemporary.c_str()[0];
    if (beside && device->isOfType(kqOsxStorageDevice::getClassMetaSafe()))
    {
        auto* disk = static_cast<kqOsxStorageDevice*>(device);
        kqStringBuffer writtenTarget, writtenTemporary;
        beside = disk->getWritePath(nativeTarget.c_str(), writtenTarget) == kSuccess &&
                 disk->getWritePath(nativeTemporary.c_str(), writtenTemporary) == kSuccess;
        // Stops here instead of falling back to writing in place: the disk device serves this path
        // but has named no place for the bytes.
        if (!beside)
            return "file could not be written (no place in the device's write folder)";
        nativeTarget.set(writtenTarget.c_str());
        nativeTemporary.set(writtenTemporary.c_str());
    }
    // The file is opened by its engine path; the native names are kept for the rename and the
    // removal.
    const char* written = beside ? temporary.c_str() : path;
    kqFile* file = kqFile::instantiateFromPool(temporaryPool());
    if (!file)
        return "no memory for the file";
    if (file->open(written, kqFile::kModeWrite) != kSuccess)
    {
        file->release();
        return "file could not be opened for writing";
    }
    FileTarget target(file);
    const char* problem = write(target, context);
    // The file is closed even after a failed write, and the earlier problem is kept because it is
    // nearer the cause. A failed close counts as a failed save, since buffered bytes may be lost
    // there.
    if (file->close() != kSuccess && !problem)
        problem = "file could not be closed (not all written)";
    file->release();
    if (beside)
    {
        // Runs only after a successful write and close, so the target is never replaced by a
        // partial file. POSIX rename replaces an existing file in one step.
        if (!problem && rename(nativeTemporary.c_str(), nativeTarget.c_str()) != 0)
            problem = "file could not be renamed into place";
        // Covers a failed write, close or rename alike, so no temporary file stays behind. Files
        // written in place do not come this way.
        if (problem)
            remove(nativeTemporary.c_str());
    }
    return problem;
}

// Where a writer's bytes go: a file (written whole, then renamed) or a caller's target.
struct Output
{
    const char* path;
    kqImageByteTarget* target;
};

const char* emit(const Output& out, const char* (*write)(kqImageByteTarget&, void*), void* context)
{
    return out.target ? write(*out.target, context) : writeWhole(out.path, write, context);
}

// Returns a pointer into path, valid as long as path is. a.tar.png gives png, while dir.old/file
// and a name ending in a dot give null.
const char* extensionOf(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(path, '.');
    if (!dot || (slash && dot < slash) || !dot[1])
        return nullptr;
    return dot + 1;
}

} // namespace

// Joins a reader to an image: fill, unlock, then convert if the reader asked for another format.
// On failure the image may already be reshaped and partly filled, so its contents should not be
// used.
kqImageReadStatus kqReadImageInto(kqImageReadStatus (*reader)(kqImageByteSource&, kqImageSink&),
                                  kqImageByteSource& source, kqImage2* image)
{
    if (!reader || !image)
        return failed("no reader or no image");
    ImageSink sink(image);
    kqImageReadStatus status = reader(source, sink);
    // Before the status test, so the image is unlocked after a failed read too, and before
    // convert, which needs to replace the pixel memory.
    sink.finish();
    if (!status.ok())
        return status;
    if (status.finalFormat)
    {
        kqMetaImage* final = kqMetaImage::findByName(status.finalFormat);
        // The offset is -1 because no byte of the file is at fault here.
        if (!final || image->convert(final) != kSuccess)
            return failed("conversion to the file's final format failed", -1);
    }
    return status;
}

// ---- loaders ---------------------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_META(kqImageLoader, &kqObjectLoaderMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqImageLoader)
KQ_IMPLEMENT_LOADER_CLASS(kqPngLoader)
KQ_NO_FIELDS(kqPngLoader)
KQ_IMPLEMENT_LOADER_CLASS(kqTgaLoader)
KQ_NO_FIELDS(kqTgaLoader)
KQ_IMPLEMENT_LOADER_CLASS(kqDdsLoader)
KQ_NO_FIELDS(kqDdsLoader)
KQ_IMPLEMENT_LOADER_CLASS(kqBmpLoader)
KQ_NO_FIELDS(kqBmpLoader)

kqImageReadStatus kqImageLoader::loadFile(const char* path, kqImage2* image) const
{
    Reader reader = getReader();
    if (!reader || !path || !image)
        return failed("no reader, path or image");
    kqFile* file = kqFile::instantiateFromPool(temporaryPool());
    if (!file)
        return failed("no memory for the file");
    kqImageReadStatus status;
    if (file->open(path, kqFile::kModeRead) != kSuccess)
        status = failed("file could not be opened");
    else
    {
        // The source only borrows the file, so closing and releasing stay here. Both the failed
        // open and the finished read reach the one release below.
        kqFileByteSource source(file);
        status = kqReadImageInto(reader, source, image);
        if (status.ok())
            image->setName(path);
        file->close();
    }
    file->release();
    return status;
}

bool kqImageLoader::load(const char* path, kqImage2* image) const
{
    return loadFile(path, image).ok();
}

// Loads one file as an object called "image" in the directory. A pool given in the options wins
// over the default pool for image objects.
kqResult kqImageLoader::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType,
                             const kqObjectFileOptions* options)
{
    if (!directory)
        return kFailure;
    kqMemoryPool* pool = options && options->pool ? options->pool : kqGetMemoryPool(kImageObjectPoolId);
    kqImage2* image = kqImage2::instantiateFromPool(pool);
    if (!image)
        return kFailure;
    kqResult result = kFailure;
    if (load(fileName, image))
        result = directory->appendNamedObject(image, kqName("image"));
    // Drops this function's own reference whether or not the load and the append succeeded.
    image->release();
    return result;
}

kqResult kqLoadImageFile(const char* path, kqImage2* image, bool convert)
{
    return kqLoadImageFileStatus(path, image, convert).ok() ? kSuccess : kFailure;
}

// Picks the loader by extension, ignoring case, and creates it by class name through the registry.
// The loader is a temporary object, released before the status is returned.
kqImageReadStatus kqLoadImageFileStatus(const char* path, kqImage2* image, bool convert)
{
    if (!path)
        return failed("no path");
    const char* extension = extensionOf(path);
    static const struct
    {
        const char* extension;
        const char* loader;
    } kLoaders[] = {{"png", "kqPngLoader"}, {"tga", "kqTgaLoader"}, {"dds", "kqDdsLoader"}, {"bmp", "kqBmpLoader"}};
    const char* name = nullptr;
    for (const auto& l : kLoaders)
        if (extension && strcasecmp(extension, l.extension) == 0)
            name = l.loader;
    // Also reached when path has no extension at all: the loop then matches nothing.
    if (!name)
        return failed("not an image file extension (png, tga, dds or bmp)");
    kqMetaObject* meta = kqFindMetaObject(name);
    kqObject* made = meta ? kqMetaObject::createInstance(meta, temporaryPool()) : nullptr;
    if (!made)
        return failed("the image reader is not registered");
    // The cast relies on the names in kLoaders belonging to classes derived from kqImageLoader. A
    // new entry must keep to that.
    kqImageReadStatus status = static_cast<kqImageLoader*>(made)->loadFile(path, image);
    made->release();
    // Platform conversion is only for a picture that was fully read.
    if (status.ok() && convert)
        image->convertToCurrentPlatform();
    return status;
}

// ---- savers ----------------------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS(kqImageSaver)
KQ_NO_FIELDS(kqImageSaver)
KQ_IMPLEMENT_CLASS(kqPngSaver)
KQ_NO_FIELDS(kqPngSaver)
KQ_IMPLEMENT_CLASS(kqTgaSaver)
KQ_NO_FIELDS(kqTgaSaver)

bool kqImageSaver::save(const char* path, kqImage2* image)
{
    return saveFile(path, image) == nullptr;
}

// A saver class that does not override this reports a problem, so save returns false for it.
const char* kqImageSaver::saveFile(const char*, kqImage2*)
{
    return "no writer";
}

namespace
{
// Carries the encoder's input through the void pointer that emit passes on. The picture points
// into locked pixel memory, so this must be used up before the unlock.
struct PngSave
{
    kqPngPicture picture;
    kqMemoryPool* pool;
};

const char* writePng(kqImageByteTarget& target, void* context)
{
    auto* s = static_cast<PngSave*>(context);
    return kqWritePng(s->picture, target, s->pool);
}

// The registered paths first; formats with no path of their own to the writer's format
// (b8g8r8x8_dx to b8g8r8a8_dx) take one through r8g8b8a8, which every writer's format reaches.
// A source without alpha is written opaque (its unused byte would otherwise become alpha 0).
bool convertsTo(kqImage2& image, kqMetaImage* target)
{
    // Success alone is not enough: the image must really have ended in the target format, as the
    // caller goes on to describe the bytes by it.
    if (image.convert(target) == kSuccess && image._format == target)
        return true;
    kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8");
    // Taken before the detour, because after it _format is r8g8b8a8, which has alpha bits whatever
    // the source had.
    const bool opaque = image._format->_bitsAlpha == 0;
    if (!rgba || image._format == rgba || image.convert(rgba) != kSuccess || image._format != rgba)
        return false;
    kqImageLevel whole{};
    if (opaque && image.lock(&whole, nullptr, true) == kSuccess)
    {
        // Alpha is the fourth byte of each pixel: offsets 3, 7, 11 and so on, through all levels
        // and images.
        for (uint32_t k = 3; k < image.getPixelDataSize(); k += 4)
            whole._data[k] = 0xFF;
        image.unlock();
    }
    return image.convert(target) == kSuccess && image._format == target;
}

// The image, or a converted copy of it, for a writer; the copy is the caller's to release.
kqImage2* convertedCopy(kqImage2* image, kqMetaImage* target, const char*& problem)
{
    // DXT1, DXT3 and DXT5 decode to r8g8b8a8 for the writers; no plug-in converts them.
    kqDxtKind kind;
    // The decoder makes r8g8b8a8 only, so a DXT image wanted in another format takes the ordinary
    // copy and conversion below.
    if (target && target == kqMetaImage::findByName("r8g8b8a8") && kqDxtKindOf(image->_format, &kind))
    {
        kqImage2* decoded = kqImage2::instantiateFromPool(temporaryPool());
        if (decoded && kqDecodeDxtImage(*decoded, *image) == kSuccess)
            return decoded;
        if (decoded)
            decoded->release();
        problem = "the DXT image could not be decoded";
        return nullptr;
    }
    kqImage2* copy = copyOf(image);
    if (!copy)
        problem = "no memory for a copy of the image";
    else if (!convertsTo(*copy, target))
    {
        problem = "the image could not be converted to a format the file holds";
        copy->release();
        copy = nullptr;
    }
    return copy;
}
} // namespace

namespace
{
// Chooses a format PNG can hold, describes the locked pixels to the writer and emits. At most one
// converted copy is alive when the writing starts, and each way out releases it.
const char* encodePng(const Output& out, kqImage2* image)
{
    if (!image || !image->isComplete())
        return "no complete image to write";
    if (image->getDimensionCount() > 2)
        return "a PNG file holds one- or two-dimensional images only";
    // The writer works on a copy in the canonical format, or r8g8b8a8 when PNG lacks that.
    const char* problem = nullptr;
    kqImage2* copy = nullptr;
    // A format that names no canonical form stands for itself, and then no copy is made in this
    // step.
    kqMetaImage* canonical = image->_format->_canonical ? image->_format->_canonical : image->_format;
    if (canonical != image->_format)
        copy = convertedCopy(image, canonical, problem);
    kqImage2* written = copy ? copy : image;
    // The format name is the class name without its prefix, so every image format class must be
    // called kqMetaImage_ followed by that name. A negative colour type means PNG has no such
    // layout.
    if (!problem && kqPngColourTypeOf(written->_format->getClassName() + strlen("kqMetaImage_")) < 0)
    {
        kqImage2* rgba = convertedCopy(written, kqMetaImage::findByName("r8g8b8a8"), problem);
        // The first copy is the source of the second conversion, so it can go only after that is
        // done.
        if (copy)
            copy->release();
        copy = rgba;
        written = copy;
    }
    if (problem)
        return problem;
    kqImageLevel level{};
    if (written->lock(&level, nullptr, true) != kSuccess)
    {
        if (copy)
            copy->release();
        return "the image could not be locked";
    }
    const kqMetaImage* f = written->_format;
    PngSave save;
    save.pool = temporaryPool();
    save.picture.format = f->getClassName() + strlen("kqMetaImage_");
    save.picture.width = written->_width;
    save.picture.height = written->_height;
    // For indexed formats the palette starts at the beginning of the pixel memory, ahead of the
    // level's own data. Other formats pass null.
    save.picture.palette = f->_bitsIndex ? level._data : nullptr;
    save.picture.pixels = level.getLevelData();
    save.picture.stride = size_t(level.getRowPitch());
    save.picture.bitsRed = uint8_t(f->_bitsRed);
    save.picture.bitsGreen = uint8_t(f->_bitsGreen);
    save.picture.bitsBlue = uint8_t(f->_bitsBlue);
    save.picture.bitsAlpha = uint8_t(f->_bitsAlpha);
    save.picture.bitsLuminance = uint8_t(f->_bitsLuminance);
    // The lock is held until emit returns, because the writer reads palette and pixels straight
    // from the image. Only then may the copy be released.
    problem = emit(out, &writePng, &save);
    written->unlock();
    if (copy)
        copy->release();
    return problem;
}
} // namespace

const char* kqPngSaver::saveFile(const char* path, kqImage2* image)
{
    // An empty path falls back on the image's own name. A null image is left for encodePng to
    // refuse, which it does before the path is used.
    if (image && (!path || !path[0]))
        path = image->getNameOrNull() ? image->getNameOrNull() : "";
    return encodePng(Output{path, nullptr}, image);
}

namespace
{
// The finished header with borrowed pointers to palette and pixels. They stay valid only while
// encodeTga holds the image locked.
struct TgaSave
{
    uint8_t header[18];
    const uint8_t* palette;
    size_t paletteEntries;
    const uint8_t* pixels;
    size_t pixelBytes;
};

// Sends header, colour map and pixels in the order the file needs, stopping at the first short
// write. With paletteEntries at 0 the map is left out.
const char* writeTga(kqImageByteTarget& target, void* context)
{
    auto* s = static_cast<TgaSave*>(context);
    if (target.write(s->header, 18) != 18)
        return "TGA header could not be written";
    for (size_t i = 0; i < s->paletteEntries; ++i)
    {
        const uint8_t* e = s->palette + 4 * i;
        // TGA colour maps keep blue first, the image's palette red first, so the two change
        // places; alpha keeps its position.
        const uint8_t entry[4] = {e[2], e[1], e[0], e[3]};
        if (target.write(entry, 4) != 4)
            return "TGA colour map could not be written";
    }
    if (target.write(s->pixels, int64_t(s->pixelBytes)) != int64_t(s->pixelBytes))
        return "TGA pixels could not be written";
    return nullptr;
}
} // namespace

namespace
{
// Writes 8-bit images as they are and brings 16-, 24- and 32-bit ones to one of two blue-first
// layouts, so that pixel memory can go to the file without reordering.
const char* encodeTga(const Output& out, kqImage2* image)
{
    if (!image || !image->isComplete())
        return "no complete image to write";
    // A DXT image is written as its decoded r8g8b8a8 pixels.
    kqDxtKind kind;
    if (kqDxtKindOf(image->_format, &kind))
    {
        const char* problem = nullptr;
        kqImage2* decoded = convertedCopy(image, kqMetaImage::findByName("r8g8b8a8"), problem);
        if (!decoded)
            return problem;
        // Calls itself once: the decoded image is r8g8b8a8, so this branch is not taken again.
        problem = encodeTga(out, decoded);
        decoded->release();
        return problem;
    }
    const kqMetaImage* f = image->_format;
    uint32_t bits = writtenBits(f);
    uint8_t type = 2;
    kqMetaImage* target = nullptr;
    if (bits == 8)
    {
        // A colour map only for formats with one; otherwise only l8 and a8 are gray bytes.
        if (f->_bitsIndex)
            type = 1;
        else if (f->_bitsLuminance == 8 || f->_bitsAlpha == 8)
            type = 3;
        else
            return "an 8-bit format that is neither indexed, l8 nor a8 is not written as TGA";
    }
    else if (bits == 16)
        target = kqMetaImage::findByName(f->_bitsRed == 5 && f->_bitsGreen == 5 && f->_bitsBlue == 5 &&
                                                 f->_bitsAlpha == 1
                                             ? "b5g5r5a1_dx"
                                             : "b8g8r8a8_dx");
    else if (bits == 24 || bits == 32)
        target = kqMetaImage::findByName("b8g8r8a8_dx");
    else
        return "the format's bits a pixel are not written as TGA";
    // 8-bit formats leave target null on purpose, since they need no conversion. For the other
    // depths null means that the lookup by name failed.
    if (bits != 8 && !target)
        return "the TGA pixel format is not registered";
    const char* problem = nullptr;
    // A null copy can mean that none was needed or that making it failed; only problem tells the
    // two apart.
    kqImage2* copy = target && target != f ? convertedCopy(image, target, problem) : nullptr;
    if (problem)
        return problem;
    kqImage2* written = copy ? copy : image;
    const kqMetaImage* w = written->_format;
    kqImageLevel level{};
    if (written->lock(&level, nullptr, true) != kSuccess)
    {
        if (copy)
            copy->release();
        return "the image could not be locked";
    }
    TgaSave save{};
    // Measured on the written image, as conversion can change the depth: a 16-bit format other
    // than 5-5-5-1 becomes b8g8r8a8_dx and is written with 32.
    uint32_t writtenDepth = writtenBits(w);
    // An 8-bit index gives 256 entries, so the count's low byte h[5] is 0 and its high byte h[6]
    // is 1. Without a palette both are 0.
    size_t entries = w->_bitsIndex ? size_t(1) << w->_bitsIndex : 0;
    uint8_t* h = save.header;
    // save was zeroed when it was made, so header bytes not set here are 0: no image ID, colour
    // map starting at entry 0, origin at 0, 0. Rows then count from the bottom, as they do in
    // pixel memory.
    h[1] = entries ? 1 : 0;
    h[2] = type;
    h[5] = uint8_t(entries);
    h[6] = uint8_t(entries >> 8);
    h[7] = entries ? 32 : 0;
    // Sizes are stored low byte first: a width of 640 becomes 0x80, 0x02.
    h[12] = uint8_t(written->_width);
    h[13] = uint8_t(written->_width >> 8);
    h[14] = uint8_t(written->_height);
    h[15] = uint8_t(written->_height >> 8);
    h[16] = uint8_t(writtenDepth);
    save.palette = level._data;
    save.paletteEntries = entries;
    // Every level of every image after the overhead, in memory order.
    save.pixels = level._data + w->_overheadSize;
    uint64_t total = written->getPixelDataSize();
    // The comparison keeps the unsigned subtraction from wrapping when the memory holds no more
    // than the overhead.
    save.pixelBytes = total > w->_overheadSize ? size_t(total - w->_overheadSize) : 0;
    uint64_t shape = written->getDataSize(w);
    // Memory may be larger than the picture needs, so a smaller non-zero shape size wins: with
    // 1100 bytes after the overhead and a shape of 1024, 1024 are written.
    if (shape && shape < save.pixelBytes)
        save.pixelBytes = size_t(shape);
    problem = emit(out, &writeTga, &save);
    written->unlock();
    if (copy)
        copy->release();
    return problem;
}
} // namespace

const char* kqTgaSaver::saveFile(const char* path, kqImage2* image)
{
    if (image && (!path || !path[0]))
        path = image->getNameOrNull() ? image->getNameOrNull() : "";
    return encodeTga(Output{path, nullptr}, image);
}

// Encodes straight into the caller's target, with no temporary file in between, so a failure can
// leave part of the output already written there.
const char* kqEncodeImage(const char* extension, kqImage2* image, kqImageByteTarget& target)
{
    if (extension && strcasecmp(extension, "png") == 0)
        return encodePng(Output{nullptr, &target}, image);
    if (extension && strcasecmp(extension, "tga") == 0)
        return encodeTga(Output{nullptr, &target}, image);
    return "not a written image extension (png or tga)";
}

// Gives the bare reader function without creating a loader object, for use with kqReadImageInto.
// An unknown or null extension gives null.
kqImageLoader::Reader kqImageReaderFor(const char* extension)
{
    static const struct
    {
        const char* extension;
        kqImageLoader::Reader reader;
    } kReaders[] = {{"png", &kqReadPng}, {"tga", &kqReadTga}, {"dds", &kqReadDds}, {"bmp", &kqReadBmp}};
    for (const auto& r : kReaders)
        if (extension && strcasecmp(extension, r.extension) == 0)
            return r.reader;
    return nullptr;
}

kqResult kqSaveImageFile(const char* path, kqImage2* image)
{
    return kqSaveImageFileProblem(path, image) ? kFailure : kSuccess;
}

// Here the extension comes from path alone, so a null path is refused even though the savers
// themselves could fall back on the image's name.
const char* kqSaveImageFileProblem(const char* path, kqImage2* image)
{
    const char* extension = path ? extensionOf(path) : nullptr;
    const char* name = !extension                         ? nullptr
                       : strcasecmp(extension, "png") == 0 ? "kqPngSaver"
                       : strcasecmp(extension, "tga") == 0 ? "kqTgaSaver"
                                                           : nullptr;
    if (!name)
        return "not a written image extension (png or tga)";
    kqMetaObject* meta = kqFindMetaObject(name);
    kqObject* made = meta ? kqMetaObject::createInstance(meta, temporaryPool()) : nullptr;
    if (!made)
        return "the image writer is not registered";
    // The returned text is still valid after the saver is released: the encoders return string
    // literals, not memory of the object.
    const char* problem = static_cast<kqImageSaver*>(made)->saveFile(path, image);
    made->release();
    return problem;
}

// ---- the TGA reader's record --------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqTgaLoaderData)
KQ_FIELDS(kqTgaLoaderData)
{
    r.ensure(&kqFile::getClassMetaSafe);
    KQ_FIELD(_file);
    KQ_FIELD(_palette).elements<kqUnsignedCharMetaField>();
    KQ_FIELD(_tempMap).elements<kqUnsignedCharMetaField>();
    KQ_FIELD(_tempRow).elements<kqUnsignedCharMetaField>();
    KQ_FIELD(_bCount);
    KQ_FIELD(_bType);
    KQ_FIELD(_psize);
    KQ_FIELD(_nextChar);
    KQ_FIELD(_limitChar);
    KQ_FIELD(_sbpr);
}

// ---- external images -------------------------------------------------------------------------

namespace
{
// Every thread that reads or writes object files reaches the one resolver's lists.
std::mutex gResolverLock;
} // namespace

// Set by install and cleared by uninstall, so a null string also shows that no resolver is
// installed.
kqStringRef kqImageReferenceResolver::_defaultImageNamespace;

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqImageReferenceResolver, &kqImageReferenceResolver::install)
KQ_FIELDS(kqImageReferenceResolver)
{
    r.ensure(&kqImage2List::getClassMetaSafe);
    r.ensure(&kqImage2HandleList::getClassMetaSafe);
    KQ_FIELD(_externalizeAllImages);
    KQ_FIELD(_imagesToExternalize).construct(true).reconstruct(true);
    KQ_STATIC_FIELD("_defaultImageNamespace", kqStringMetaField, &kqImageReferenceResolver::_defaultImageNamespace);
    KQ_FIELD(_resolvedImages).construct(true).reconstruct(true);
    kqCoreAddShutdownCallback(&kqImageReferenceResolver::uninstall);
}

// Names the resolver before adding it, because uninstall removes it by that same name. The two
// must keep using _defaultImageNamespace.
void kqImageReferenceResolver::install()
{
    _defaultImageNamespace = "externalimages";
    kqImageReferenceResolver* resolver = instantiateFromPool(kqGetMemoryPool(kPoolStatic));
    if (!resolver)
        return;
    resolver->setName(_defaultImageNamespace.c_str());
    if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstance())
        system->addResolver(resolver);
    // Gives up the reference that came with creation, whether or not there was a system to add the
    // resolver to.
    resolver->release();
}

void kqImageReferenceResolver::uninstall()
{
    // Makes a second call, or one without install, do nothing.
    if (!_defaultImageNamespace.c_str())
        return;
    if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstanceIfCreated())
        system->removeResolver(_defaultImageNamespace.c_str());
    _defaultImageNamespace = static_cast<const char*>(nullptr);
}

// Answers with a file name if the image is to stay outside the object file, else with an empty
// reference. Three things make it stay outside: the flag for all images, the explicit list, or
// having been resolved from a file before.
kqStringRef kqImageReferenceResolver::makeReference(kqObject* object, kqReferenceResolverContext* context)
{
    if (!object || !object->isOfType(kqImage2::getClassMetaSafe()))
        return kqStringRef();
    // Nothing is referred to when the base path is on the memory device.
    if (context && strncmp(context->getBasePath(), "ram:", 4) == 0)
        return kqStringRef();
    auto* image = static_cast<kqImage2*>(object);
    bool refer = _externalizeAllImages || (_imagesToExternalize && _imagesToExternalize->find(image) >= 0);
    if (!refer && _resolvedImages)
    {
        // Covers the search and the removal of empty handles together, since resolveReference
        // appends to the same list from other threads.
        std::lock_guard<std::mutex> guard(gResolverLock);
        for (const kqHandle& h : *_resolvedImages)
            if (h.getObject() == object)
                refer = true;
        kqRemoveEmptyImageHandles(_resolvedImages);
    }
    if (!refer)
        return kqStringRef();
    // The file name and extension, without device or folders: textures:/band/drum.tga -> drum.tga.
    const char* name = image->getNameOrNull() ? image->getNameOrNull() : "";
    // Ends just past the last separator. A name without one is used whole, and an image without a
    // name gives an empty string.
    const char* cut = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            cut = p + 1;
    return kqStringRef(cut);
}

// Returns an object with one reference for the caller to release: added for an image found in the
// list, or the one from creation for an image just loaded. Null means the text was refused or the
// load failed.
kqObject* kqImageReferenceResolver::resolveReference(const char* text, kqReferenceResolverContext* context)
{
    if (!context || !text)
        return nullptr;
    // The text comes from a file: only a name below the referring file's folder.
    if (!kqIsConfinedRelativePath(text))
        return nullptr;
    // Held through the load as well, so two threads never search or extend the list at once. The
    // price is that external images load one at a time.
    std::lock_guard<std::mutex> guard(gResolverLock);
    if (_resolvedImages)
        for (const kqHandle& h : *_resolvedImages)
        {
            kqObject* o = h.getObject();
            const char* name = o ? static_cast<kqImage2*>(o)->getNameOrNull() : nullptr;
            // An image without a name compares as an empty string, which keeps null out of strcmp.
            if (o && strcmp(name ? name : "", text) == 0)
            {
                o->addRef();
                return o;
            }
        }
    const char* base = context->getBasePath();
    // Base textures:/band and text drum.tga give textures:/band/drum.tga; an empty base leaves the
    // text alone, without a leading slash.
    std::string path = base[0] ? std::string(base) + "/" + text : std::string(text);
    kqImage2* image = kqImage2::instantiateFromPool(kqGetMemoryPool(kImageObjectPoolId));
    if (!image)
        return nullptr;
    if (kqLoadImageFile(path.c_str(), image, true) != kSuccess)
    {
        // A failed image never enters the list, so a later request for the same text tries the
        // file again.
        image->release();
        return nullptr;
    }
    if (_resolvedImages)
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        {
            // An object that already has a handle keeps it; a runtime handle is made only when
            // there is none.
            kqHandle handle = handles->getHandleForObject(image);
            if (handle.isNull())
                handle = handles->createRuntimeHandle(image);
            // Without a handle the image is only not remembered; the caller still gets it.
            if (!handle.isNull())
                _resolvedImages->append(handle);
        }
    return image;
}

KQ_IMPLEMENT_CLASS(kqExternalImageEntry)
KQ_NO_FIELDS(kqExternalImageEntry)

} // namespace Vyx::Gfx
