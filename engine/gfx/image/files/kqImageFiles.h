#pragma once
// The frame around the image files: the four readers as object-file loaders (one image a
// file, chosen by extension), the PNG and TGA writers, the free functions that pick one by
// extension, and the "externalimages" resolver that lets object files name image files.
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/kqImage2.h"

namespace Vyx::Gfx
{

// Reads a source into an image with a reader: shape and zeroed pixel memory, the picture
// bottom row first, then the reader's final format.
kqImageReadStatus kqReadImageInto(kqImageReadStatus (*reader)(kqImageByteSource&, kqImageSink&),
                                  kqImageByteSource& source, kqImage2* image);

class kqImageLoader : public Core::kqObjectLoader
{
    KQ_DECLARE_CLASS(kqImageLoader, Core::kqObjectLoader)
public:
    using Reader = kqImageReadStatus (*)(kqImageByteSource&, kqImageSink&);
    // One image named "image" at the end of the directory, in the options' pool or "ImageObject".
    Core::kqResult read(Core::kqObjectDirectory* directory, const char* fileName, Core::kqBlockingType blocking,
                        const Core::kqObjectFileOptions* options) override;
    const char* getFamilyName() const override { return "Image"; }
    virtual Reader getReader() const { return nullptr; }
    // True when the image holds the file's picture in its final format; it is named after path.
    virtual bool load(const char* path, kqImage2* image) const;
    // The same, with the problem and where it was found.
    kqImageReadStatus loadFile(const char* path, kqImage2* image) const;
};

#define KQ_DECLARE_IMAGE_LOADER(X, EXTENSION, DESCRIPTION, READER)                                           \
    class X : public kqImageLoader                                                                           \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqImageLoader)                                                                   \
    public:                                                                                                  \
        const char* getExtension() const override { return EXTENSION; }                                      \
        const char* getFormatName() const override { return DESCRIPTION; }                                   \
        Reader getReader() const override { return &READER; }                                                \
    };

KQ_DECLARE_IMAGE_LOADER(kqPngLoader, "png", "PNG Image", kqReadPng)
KQ_DECLARE_IMAGE_LOADER(kqTgaLoader, "tga", "TGA Image", kqReadTga)
KQ_DECLARE_IMAGE_LOADER(kqDdsLoader, "dds", "DDS Image", kqReadDds)
KQ_DECLARE_IMAGE_LOADER(kqBmpLoader, "bmp", "Bitmap Image", kqReadBmp)

class kqImageSaver : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqImageSaver, Core::kqObject)
public:
    // True when the whole file is on disk. The image is never changed. An empty path is the
    // image's name. The file is written beside path and renamed over it at the end.
    virtual bool save(const char* path, kqImage2* image);
    // Null when saved, else the problem.
    virtual const char* saveFile(const char* path, kqImage2* image);
};

class kqPngSaver : public kqImageSaver
{
    KQ_DECLARE_CLASS(kqPngSaver, kqImageSaver)
public:
    const char* saveFile(const char* path, kqImage2* image) override;
};

class kqTgaSaver : public kqImageSaver
{
    KQ_DECLARE_CLASS(kqTgaSaver, kqImageSaver)
public:
    const char* saveFile(const char* path, kqImage2* image) override;
};

// The TGA reader's per-file record as the class catalogue describes it; the reader itself
// keeps this state in locals of one call.
class kqTgaLoaderData : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTgaLoaderData, Core::kqObject)
public:
    Core::kqFile* _file;
    Core::kqMemoryRefValue _palette;
    Core::kqMemoryRefValue _tempMap;
    Core::kqMemoryRefValue _tempRow;
    int32_t _bCount;
    int32_t _bType;
    int32_t _psize;
    int32_t _nextChar;
    int32_t _limitChar;
    int32_t _sbpr;
};

// Loads a file into an image by the reader its extension picks (png, tga, dds, bmp, any
// case); with convert, then to the running platform's format.
Core::kqResult kqLoadImageFile(const char* path, kqImage2* image, bool convert);
kqImageReadStatus kqLoadImageFileStatus(const char* path, kqImage2* image, bool convert);
// Writes an image by the writer its extension picks (png, tga).
Core::kqResult kqSaveImageFile(const char* path, kqImage2* image);
const char* kqSaveImageFileProblem(const char* path, kqImage2* image);
// The PNG or TGA bytes of an image into a target (null when written, else the problem).
const char* kqEncodeImage(const char* extension, kqImage2* image, kqImageByteTarget& target);
// The reader of an extension (png, tga, dds, bmp, any case), or null.
kqImageLoader::Reader kqImageReaderFor(const char* extension);

class kqImageReferenceResolver : public Core::kqReferenceResolver
{
    KQ_DECLARE_CLASS(kqImageReferenceResolver, Core::kqReferenceResolver)
public:
    static void install();
    static void uninstall();
    Core::kqStringRef makeReference(Core::kqObject* object, Core::kqReferenceResolverContext* context) override;
    Core::kqObject* resolveReference(const char* text, Core::kqReferenceResolverContext* context) override;

    bool _externalizeAllImages;
    kqImage2List* _imagesToExternalize;
    static Core::kqStringRef _defaultImageNamespace;
    kqImage2HandleList* _resolvedImages;
};

class kqExternalImageEntry : public Core::kqExternalDirEntry
{
    KQ_DECLARE_CLASS(kqExternalImageEntry, Core::kqExternalDirEntry)
};

} // namespace Vyx::Gfx
