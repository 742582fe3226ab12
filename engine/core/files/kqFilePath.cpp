/*
 * Splits a path text into device, folder, file name and extension, and joins those four buffers
 * again under different roots. setPath fills the components and maps a native folder back onto a
 * registered device, found through the lookup in gLookup; the getters then build their text on
 * demand into result buffers inside the object, so a returned pointer lasts until that buffer is
 * next written. Text that does not fit is refused instead of cut, and _invalid then stays set
 * until the next setPath. Platform differences come in through the getNative virtuals, whose
 * defaults here describe a plain '/' path.
 */
#include "engine/core/files/kqFilePath.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core {

namespace
{
// A path buffer is bound to the storage inside it: it is made and unmade in place, never
// copied byte for byte.
void constructBuffer(void* address, kqObject*)
{
    ::new (address) kqFilePath::Buffer();
}
void destructBuffer(void* address, kqObject*)
{
    using Buffer = kqFilePath::Buffer;
    static_cast<Buffer*>(address)->~Buffer();
}
} // namespace

// Registers one buffer with in-place construction and destruction and no field copy, because the
// texts are copied by userShallowCopy. A new buffer must be added to the field list, to
// userInstantiate and to userShallowCopy.
#define KQ_PATH_BUFFER(member)                                                                               \
    KQ_FIELD(member)                                                                                         \
        .alignment(alignof(Buffer))                                                                          \
        .structFunctions(&constructBuffer, &destructBuffer)                                                  \
        .copy(kCopyByNoCopy)

KQ_IMPLEMENT_CLASS(kqFilePath)
KQ_FIELDS(kqFilePath)
{
    r.abstractProxy(&kqOsxFilePath::getClassMetaSafe);
    KQ_PATH_BUFFER(_media);
    KQ_PATH_BUFFER(_directory);
    KQ_PATH_BUFFER(_file);
    KQ_PATH_BUFFER(_extension);
    KQ_PATH_BUFFER(_mediaDirectory);
    KQ_PATH_BUFFER(_fileExtension);
    KQ_PATH_BUFFER(_path);
    KQ_PATH_BUFFER(_nativePath);
}
#undef KQ_PATH_BUFFER

void kqFilePath::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    // Placement new overwrites whatever bytes the storage held without running a destructor on
    // them, so any text there is gone afterwards.
    for (Buffer* b :
         {&_media, &_directory, &_file, &_extension, &_mediaDirectory, &_fileExtension, &_path, &_nativePath})
        ::new (b) Buffer();
}

void kqFilePath::userShallowCopy(const kqObject* source)
{
    kqObject::userShallowCopy(source);
    auto* other = static_cast<const kqFilePath*>(source);
    _media = other->_media;
    _directory = other->_directory;
    _file = other->_file;
    _extension = other->_extension;
    _mediaDirectory = other->_mediaDirectory;
    _fileExtension = other->_fileExtension;
    _path = other->_path;
    _nativePath = other->_nativePath;
}

void kqFilePath::userDeepCopy(const kqObject* source)
{
    kqFilePath::userShallowCopy(source);
}

namespace {
// Indexed by the KQ_CORE_MEDIA values, so the order must follow that enum.
const char* const kMediaNames[KQ_CORE_MEDIA_MAX_COUNT] = {"host:", "disc:", "hdd:", "mem:", "ram:", ""};

std::atomic<int> gDefaultMedium{KQ_CORE_MEDIA_HOST};
std::atomic<kqFilePathDeviceLookup> gLookup{nullptr};

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

void slashes(kqStringBuffer& buffer)
{
    for (char* p = buffer.getCharacters(); p && *p; ++p)
        if (*p == '\\')
            *p = '/';
}

// Text into a buffer, or false when it would be cut.
bool put(kqStringBuffer& buffer, const char* text, size_t n)
{
    // Clearing first means a refused text leaves the buffer empty, not holding its old value.
    buffer.clear();
    // The terminator needs a place too: 255 characters fit and 256 are refused. The test comes
    // before the cast to int, so a huge length cannot wrap.
    if (n >= size_t(kqFilePath::kComponentSize))
        return false;
    buffer.appendN(text, int(n));
    return buffer.getLength() == int(n);
}

// Appends n characters; a text that would not fit is refused before the buffer is touched. With
// 250 characters held, 5 more are taken and 6 are refused.
bool add(kqStringBuffer& buffer, const char* text, size_t n)
{
    if (n == 0)
        return true;
    int before = buffer.getLength();
    if (size_t(before) + n >= size_t(kqFilePath::kComponentSize))
        return false;
    buffer.appendN(text, int(n));
    return buffer.getLength() == before + int(n);
}

bool add(kqStringBuffer& buffer, const char* text)
{
    return add(buffer, text, strlen(text));
}

// The larger of the last '/' and the last '\\', or -1.
long lastSeparator(const char* text)
{
    // Both separators count, whatever the platform: "a/b\c" gives 3.
    const char* a = strrchr(text, '/');
    const char* b = strrchr(text, '\\');
    const char* last = a > b ? a : b;
    return last ? long(last - text) : -1;
}
} // namespace

const char* kqGetMediaName(int medium)
{
    return medium >= 0 && medium < KQ_CORE_MEDIA_MAX_COUNT ? kMediaNames[medium] : nullptr;
}

int kqGetDefaultMedium()
{
    return gDefaultMedium.load(std::memory_order_relaxed);
}

void kqSetDefaultMedium(int medium)
{
    // A number outside the table is ignored and the earlier default stays.
    if (medium >= 0 && medium < KQ_CORE_MEDIA_MAX_COUNT)
        gDefaultMedium.store(medium, std::memory_order_relaxed);
}

kqFilePathDeviceLookup kqSetFilePathDeviceLookup(kqFilePathDeviceLookup lookup)
{
    return gLookup.exchange(lookup);
}

// ---- native rules of the engine class

const char* kqFilePath::getNativePrefix(int)
{
    return "";
}

const char* kqFilePath::getNativeInternalPath(int medium)
{
    const char* name = kqGetMediaName(medium);
    return name ? name : "";
}

kqMetaObject* kqFilePath::getNativeStorageDeviceType(int)
{
    return nullptr;
}

int kqFilePath::getNativeAllowRelativePaths(const char*)
{
    // The callers compare this answer, and those for capitals and case, with exactly 1; any other
    // value means no.
    return 0;
}

const char* kqFilePath::getNativePostfix(const char*)
{
    return "";
}

const char* kqFilePath::getNativeSeparator(const char*)
{
    return "/";
}

// An override must not answer null, since setPath searches the text with strchr. Null is tolerated
// from the prefix, separator and postfix rules.
const char* kqFilePath::getNativeActivePrefix()
{
    return "";
}

int kqFilePath::getNativeCapitalize(const char*)
{
    return 0;
}

int kqFilePath::getNativeCaseSensitive()
{
    return 1;
}

// ---- parsing

bool kqFilePath::prefixEquals(const char* text, const char* prefix, int length)
{
    // An empty prefix matches any text. In setPath this keeps a device without a name from
    // replacing the parsed device.
    if (length <= 0)
        return true;
    return getNativeCaseSensitive() == 1 ? strncmp(text, prefix, size_t(length)) == 0
                                         : compareNoCaseN(text, prefix, length) == 0;
}

bool kqFilePath::findDevice(const char* text, kqFilePathDevice* device)
{
    // Loaded once, so a lookup swapped by another thread between the null test and the call cannot
    // turn the call into one through null.
    kqFilePathDeviceLookup lookup = gLookup.load();
    if (!lookup || !lookup(text, getNativeCaseSensitive() == 1, device))
        return false;
    // Null texts become empty ones, so callers can pass each of them to strlen or a buffer
    // directly.
    device->name = device->name ? device->name : "";
    device->internalNativePath = device->internalNativePath ? device->internalNativePath : "";
    device->nativePath = device->nativePath ? device->nativePath : "";
    device->nativeMedia = device->nativeMedia ? device->nativeMedia : "";
    return true;
}

void kqFilePath::refuse(const char* what, const char* text)
{
    // Reported before the buffers are emptied, as the text may lie in one of them. At most 80
    // characters of it are shown.
    kqReportHandler::reportError("kqFilePath: %s of \"%.80s%s\" is longer than %d characters", what,
                                 text ? text : "", (text && strlen(text) > 80) ? "..." : "",
                                 kComponentSize - 1);
    _media.clear();
    _directory.clear();
    _file.clear();
    _extension.clear();
    _invalid = true;
}

// Joins root, _directory, _file and _extension into the buffer. The buffer is emptied before root
// is read, so root must not point into it; callers with such a root pass a copy.
bool kqFilePath::buildPath(kqStringBuffer& buffer, const char* root)
{
    buffer.clear();
    size_t rootLength = strlen(root ? root : "");
    // One closing separator of the root is dropped because the folder normally brings its own:
    // "/data/" and "/maps/" join as "/data/maps/". A root such as "host:" is kept whole.
    if (rootLength && isSeparator(root[rootLength - 1]))
        --rootLength;
    bool ok = add(buffer, root ? root : "", rootLength) && add(buffer, _directory.c_str());
    if (ok && !_directory.isEmpty() && !isSeparator(_directory.c_str()[_directory.getLength() - 1]))
        ok = add(buffer, "/", 1);
    ok = ok && add(buffer, _file.c_str());
    // No dot for an empty extension: "README" must not become "README.".
    if (ok && !_file.isEmpty() && !_extension.isEmpty() && _extension.c_str()[0] != '.')
        ok = add(buffer, ".", 1);
    ok = ok && add(buffer, _extension.c_str());
    if (!ok)
    {
        // The four components stay as they are here; a caller that wants them emptied as well
        // calls refuse.
        buffer.clear();
        _invalid = true;
        kqReportHandler::reportError("kqFilePath: the path under \"%s\" is longer than %d characters",
                                     _media.c_str(), kComponentSize - 1);
        return false;
    }
    slashes(buffer);
    return true;
}

// Works in numbered steps: device, folder, mapping onto a device, then name and extension. The
// path must not point into this object's component buffers or _nativePath, which are rewritten
// while it is still being read.
kqResult kqFilePath::setPath(const char* path)
{
    _invalid = false;
    _media.clear();
    _directory.clear();
    _file.clear();
    _extension.clear();
    if (!path)
        path = "";

    // 1-3: the device part, or a native prefix standing for one.
    const char* colon = strchr(path, ':');
    // Index of the last character of the device part, or -1 without one. For "host:/maps/a.bin" it
    // is 4, so the rest is "/maps/a.bin", the folder "/maps/" and the name "a.bin".
    long index = colon ? long(colon - path) : -1;
    if (colon && !put(_media, path, size_t(index + 1)))
    {
        refuse("the device", path);
        return kFailure;
    }
    // Without a colon, the native prefixes are tried in medium order and the first match wins.
    if (_media.isEmpty() && *path)
        for (int medium = 0; medium < KQ_CORE_MEDIA_MAX_COUNT; ++medium)
        {
            const char* prefix = getNativePrefix(medium);
            size_t n = strlen(prefix ? prefix : "");
            // The prefix must end at a folder boundary: "/a/bin" does not hold "/a/binary/x".
            bool boundary = n && strlen(path) >= n &&
                            (isSeparator(prefix[n - 1]) || prefix[n - 1] == ':' || path[n] == '\0' ||
                             isSeparator(path[n]));
            if (boundary && prefixEquals(path, prefix, int(n)))
            {
                // _media takes the prefix as written in the path, not a device name; step 6 can
                // replace it by one.
                if (!put(_media, path, n))
                {
                    refuse("the device", path);
                    return kFailure;
                }
                index = long(n) - 1;
                break;
            }
        }

    // 4: no device: the default medium (or the active prefix's device for relative paths).
    const char* defaultName = kqGetMediaName(kqGetDefaultMedium());
    if (getNativeAllowRelativePaths(path) != 1)
    {
        // The default name is empty for AUTO, in which case _media stays empty.
        if (_media.isEmpty())
            _media.set(defaultName);
    }
    else if (_media.isEmpty())
    {
        const char* active = getNativeActivePrefix();
        const char* activeColon = strchr(active, ':');
        if (activeColon)
            put(_media, active, size_t(activeColon - active + 1));
        // Also covers an active prefix without a colon, or one whose device part did not fit.
        if (_media.isEmpty())
            _media.set(defaultName);
    }

    // 5: the folder.
    const char* rest = path + index + 1;
    long last = lastSeparator(rest);
    bool ok = true;
    // The count last + 1 keeps the closing separator in the folder.
    if (isSeparator(rest[0]))
        ok = put(_directory, rest, size_t(last + 1));
    else if (getNativeAllowRelativePaths(_media.c_str()) == 1)
    {
        const char* active = getNativeActivePrefix();
        const char* activeColon = strchr(active, ':');
        // When the active prefix is on the same device, its folder is the starting point and the
        // relative folder is appended to it.
        if (activeColon && prefixEquals(active, _media.c_str(), _media.getLength()))
            ok = put(_directory, activeColon + 1, strlen(activeColon + 1));
        else if (rest[0] != '.' || last < 0)
            ok = put(_directory, "./", 2);
        // On another device "maps/a" gives "./maps/", while "../maps/a" keeps its own dots and
        // gives "../maps/". A bare ".cfg" has no folder and gives "./".
        if (ok && last >= 0)
            ok = add(_directory, rest, size_t(last + 1));
    }
    else
    {
        // Where relative paths are not allowed, the folder is taken from the device's root:
        // "maps/a.bin" gives "/maps/".
        ok = put(_directory, "/", 1);
        if (ok && last >= 0)
            ok = add(_directory, rest, size_t(last + 1));
    }
    if (!ok)
    {
        refuse("the folder", path);
        return kFailure;
    }

    // 6: native normalisation onto the first device whose internal path holds the folder.
    kqFilePathDevice device;
    const char* root = findDevice(_media.c_str(), &device) ? device.internalNativePath : _media.c_str();
    kqStackStringBuf<kComponentSize> rootCopy(root); // root may be one of our own buffers
    // _file and _extension are still empty at this point, so the result is the folder alone. This
    // step must stay ahead of the name parsing below.
    if (!buildPath(_nativePath, rootCopy.c_str()))
    {
        refuse("the folder", path);
        return kFailure;
    }
    // A device whose name already starts the text needs no mapping. Otherwise the match came from
    // its internal path, and the device and folder are rewritten in its terms, even if the path
    // named another device.
    if (findDevice(_nativePath.c_str(), &device) &&
        !prefixEquals(_nativePath.c_str(), device.name, int(strlen(device.name))))
    {
        size_t internalLength = strlen(device.internalNativePath);
        // Steps back by one so that the '/' closing the internal path opens the folder: "/data/"
        // is 6 long, and "/data/maps/" read from index 5 is "/maps/".
        const char* folder = _nativePath.c_str() + (internalLength ? internalLength - 1 : 0);
        kqStackStringBuf<kComponentSize> folderCopy(folder);
        _media.set(device.name);
        if (!put(_directory, folderCopy.c_str(), size_t(folderCopy.getLength())))
        {
            refuse("the folder", path);
            return kFailure;
        }
    }
    // 7
    slashes(_directory);

    // 8-9: file name and extension; a version suffix (';' and what follows) is dropped.
    const char* name = rest + last + 1;
    // Leading dots belong to the name, so ".cfg" is a file without an extension.
    const char* afterDots = name;
    while (*afterDots == '.')
        ++afterDots;
    // The first dot after them splits, not the last: "a.tar.gz" gives "a" and "tar.gz".
    const char* dot = strchr(afterDots, '.');
    const char* fileEnd = dot ? dot : name + strlen(name);
    const char* extension = dot ? dot + 1 : fileEnd;
    const char* extensionEnd = extension + strlen(extension);
    const char* extensionVersion = nullptr;
    // The last ';' counts. "a.bin;1" gives "a" and "bin".
    for (const char* p = extension; p < extensionEnd; ++p)
        if (*p == ';')
            extensionVersion = p;
    if (extensionVersion)
        extensionEnd = extensionVersion;
    else
    {
        // Searched only when the extension had no version, so "a;1.bin" gives "a" and "bin", while
        // "a;1.bin;2" keeps "a;1" as its name.
        const char* fileVersion = nullptr;
        for (const char* p = name; p < fileEnd; ++p)
            if (*p == ';')
                fileVersion = p;
        if (fileVersion)
            fileEnd = fileVersion;
    }
    if (!put(_file, name, size_t(fileEnd - name)) ||
        !put(_extension, extension, size_t(extensionEnd - extension)))
    {
        refuse("the file name", path);
        return kFailure;
    }
    return kSuccess;
}

const char* kqFilePath::getFullPath()
{
    // The result needs no test: on failure buildPath leaves _path empty, and that is what the
    // caller gets.
    buildPath(_path, _media.c_str());
    return _path.c_str();
}

// Shares _nativePath with getInternalPath and setPath, so a call to either of them overwrites the
// text returned here.
const char* kqFilePath::getNativePath()
{
    kqFilePathDevice device;
    kqStackStringBuf<kComponentSize> root(findDevice(_media.c_str(), &device) ? device.nativePath
                                                                              : _media.c_str());
    if (!buildPath(_nativePath, root.c_str()))
        return _nativePath.c_str();
    const char* separator = getNativeSeparator(_nativePath.c_str());
    // buildPath has already turned all separators into '/', so there is nothing to replace when
    // that is the native one.
    if (separator && strcmp(separator, "/") != 0)
    {
        _nativePath.replaceAll("/", separator);
        _nativePath.replaceAll("\\", separator);
    }
    const char* postfix = getNativePostfix(_nativePath.c_str());
    // Added after the separators were replaced, so the postfix keeps its own characters.
    if (postfix && *postfix && !add(_nativePath, postfix))
    {
        _nativePath.clear();
        _invalid = true;
        return _nativePath.c_str();
    }
    if (getNativeCapitalize(_nativePath.c_str()) == 1)
    {
        // Capitals start at the first colon, which leaves the device name before it alone; without
        // a colon they start at the first character.
        int from = kqFindSubstring(_nativePath.c_str(), ":");
        _nativePath.toUpper(from < 0 ? 0 : from, -1);
    }
    return _nativePath.c_str();
}

const char* kqFilePath::getInternalPath()
{
    kqFilePathDevice device;
    kqStackStringBuf<kComponentSize> root(findDevice(_media.c_str(), &device) ? device.internalNativePath
                                                                              : _media.c_str());
    buildPath(_nativePath, root.c_str());
    return _nativePath.c_str();
}

const char* kqFilePath::getNativeMedia()
{
    kqFilePathDevice device;
    // The pointer is either the lookup's own text or _media; nothing is copied into this object.
    return findDevice(_media.c_str(), &device) ? device.nativeMedia : _media.c_str();
}

const char* kqFilePath::getMediaDirectory()
{
    if (!put(_mediaDirectory, _media.c_str(), size_t(_media.getLength())) ||
        !add(_mediaDirectory, _directory.c_str()))
    {
        _mediaDirectory.clear();
        _invalid = true;
    }
    return _mediaDirectory.c_str();
}

const char* kqFilePath::getFileNameWithExtension()
{
    bool ok = put(_fileExtension, _file.c_str(), size_t(_file.getLength()));
    if (ok && !_extension.isEmpty())
    {
        // An extension may be stored with its own dot, which must not be doubled.
        if (_extension.c_str()[0] != '.')
            ok = add(_fileExtension, ".", 1);
        ok = ok && add(_fileExtension, _extension.c_str());
    }
    if (!ok)
    {
        _fileExtension.clear();
        _invalid = true;
    }
    return _fileExtension.c_str();
}

// Replaces name and extension and keeps device and folder, unless the text does not fit: refuse
// then empties those too. The text is not searched for separators, so a caller has to take the
// folder part off first, as appendPath does.
kqResult kqFilePath::setFileName(const char* name)
{
    if (!name)
        name = "";
    const char* dot = strchr(name, '.');
    size_t fileLength = dot ? size_t(dot - name) : strlen(name);
    const char* extension = dot ? dot + 1 : "";
    if (!put(_file, name, fileLength) || !put(_extension, extension, strlen(extension)))
    {
        refuse("the file name", name);
        return kFailure;
    }
    return kSuccess;
}

// Goes down from the current path: "host:/a/b" with "c/d.txt" becomes "host:/a/b/c/d.txt". An
// empty path is parsed by setPath instead, the one case where a device in the text is recognised.
kqResult kqFilePath::appendPath(const char* text)
{
    if (!text)
        text = "";
    if (_media.isEmpty() && _directory.isEmpty() && _file.isEmpty() && _extension.isEmpty())
        return setPath(text);
    bool ok = true;
    if (_directory.isEmpty() || !isSeparator(_directory.c_str()[_directory.getLength() - 1]))
        ok = add(_directory, "/", 1);
    // The current file becomes the last folder.
    kqStackStringBuf<kComponentSize> current(getFileNameWithExtension());
    // getFileNameWithExtension shows failure through _invalid and an empty text, so the flag is
    // tested here. A path that was invalid before the call is refused too.
    ok = ok && !_invalid && add(_directory, current.c_str());
    long last = lastSeparator(text);
    if (ok && last >= 0)
    {
        // The folder part below the current one (joined by a separator, not run together).
        if (!isSeparator(_directory.c_str()[_directory.getLength() - 1]))
            ok = add(_directory, "/", 1);
        // Leaves out the closing separator of the folder part; the test below puts it back.
        ok = ok && add(_directory, text, size_t(last));
        text += last + 1;
    }
    if (ok && !isSeparator(_directory.c_str()[_directory.getLength() - 1]))
        ok = add(_directory, "/", 1); // the folder keeps its last separator
    if (!ok)
    {
        refuse("the folder", text);
        return kFailure;
    }
    if (setFileName(text) != kSuccess)
        return kFailure;
    slashes(_directory);
    return kSuccess;
}

// Ignores case whatever the platform's case rule is, and one leading dot on either side. The whole
// extension is compared, so "a.tar.gz" has "tar.gz" but not "gz"; an empty text matches a path
// without an extension.
bool kqFilePath::hasExtension(const char* extension) const
{
    if (!extension)
        return false;
    const char* mine = _extension.c_str();
    if (*mine == '.')
        ++mine;
    if (*extension == '.')
        ++extension;
    return kqCompareStringsNoCase(mine, extension) == 0;
}

} // namespace Vyx::Core
