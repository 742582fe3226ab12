/*
 * Turns positioned reads and writes on an open descriptor into blocking work items of the file
 * context, and builds formatted text, scanning, a read buffer and folder listing on top of them.
 * Opening yields a counted descriptor; transfers then start at the shared position _offset, which
 * moves by the bytes that really went through. Text output passes through the virtual write and
 * line input through the virtual read, so a buffered file takes part in both, while scanning reads
 * at the position directly. Work items are released here once their outcome has been read. A file
 * must be opened before any transfer moves bytes.
 */
#include "engine/core/files/kqFile.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/strings/kqStringBuffer.h"

namespace Vyx::Core
{

void kqIgnoreFileSizeSignal()
{
    struct sigaction now{};
    // With SA_SIGINFO set the handler is kept in sa_sigaction, so sa_handler says nothing and the
    // flag is tested first. A signal that is already ignored also differs from SIG_DFL and returns
    // here.
    if (sigaction(SIGXFSZ, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
        return;
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

namespace
{
using Item = kqFileWorkItem;
// An item's size is a uint32_t, so longer transfers are cut into pieces of at most 1 GiB: 2.5 GiB
// goes out as items of 1, 1 and 0.5 GiB.
constexpr int64_t kLargestItem = int64_t(1) << 30;
constexpr int kFormatBufferSize = 4096;

// Takes an item's outcome and lets it go: the bytes moved, 0 unless it completed.
int64_t finishTransfer(Item* item)
{
    if (!item)
        return 0;
    // The outcome is read before the release, which may end the item. An item that did not
    // complete counts as 0 even if it recorded some bytes.
    int64_t done = item->getStatus() == Item::kStatusComplete ? int64_t(item->_bytesProcessed) : 0;
    item->release();
    return done;
}

// Reads one conversion of a scanning format at f (just after its '%') into piece: the
// '*' flag, the width, the length letters and the conversion letter (or a whole "[...]"
// set). False for text that is no C conversion, or one that does not fit.
bool takeConversion(const char*& f, char* piece, int& length, int capacity, bool& takesArgument)
{
    auto put = [&](char c)
    {
        if (length >= capacity)
            return false;
        piece[length++] = c;
        return true;
    };
    // A '*' conversion matches text but stores nothing, so the caller must not fetch an argument
    // for it. For "*5d," the piece gains "*5d" and f stops at the comma.
    takesArgument = *f != '*';
    if (*f == '*' && !put(*f++))
        return false;
    while (*f >= '0' && *f <= '9')
        if (!put(*f++))
            return false;
    // strchr also finds the terminating zero of its list, so the end of the format has to be ruled
    // out first; otherwise the loop would step past it.
    while (*f && std::strchr("hljztLq", *f))
        if (!put(*f++))
            return false;
    char letter = *f;
    if (!letter)
        return false;
    if (letter == '[')
    {
        if (!put(*f++))
            return false;
        if (*f == '^' && !put(*f++))
            return false;
        if (*f == ']' && !put(*f++))
            return false; // a ']' first is a member
        while (*f && *f != ']')
            if (!put(*f++))
                return false;
        // A set that is never closed fails here, because the loop above then stopped at the end of
        // the format.
        return *f == ']' && put(*f++);
    }
    // Every conversion letter of C, and the wide C and S.
    if (!std::strchr("diouxXaAeEfFgGcspnCS", letter))
        return false;
    return put(*f++);
}
} // namespace

// ---- registration ----


KQ_IMPLEMENT_CLASS(kqFile)
KQ_FIELDS(kqFile)
{
    const int32_t none = 0;
    KQ_FIELD(_file).persistent(false);
    KQ_FIELD(_mode).enumType(&kqGetFileModeEnum).setDefault(&none);
    KQ_FIELD(_offset);
}

KQ_IMPLEMENT_CLASS(kqBufferedFile)
KQ_FIELDS(kqBufferedFile)
{
    KQ_FIELD(_buffer).setDefault(static_cast<const void*>(nullptr)); // storage made ready, no value
    KQ_FIELD(_bufferPos);
    KQ_FIELD(_bufferLen);
}

KQ_IMPLEMENT_CLASS(kqFolder)
KQ_FIELDS(kqFolder)
{
    KQ_FIELD(_folderName);
}

// ---- kqFile ----

kqFile::~kqFile()
{
    if (_file)
        kqFile::close();
}

void kqFile::userRelease()
{
    // This close is virtual: a buffered file gives up its read buffer here as well, and the
    // destructor then finds no descriptor left to close.
    if (_file)
        close();
}

kqResult kqFile::open(const char* path, int mode)
{
    kqFileContext* context = kqFileContext::getInstance();
    if (!context || !path)
        return kFailure;
    // The context only drops the descriptor it is handed: its handle is closed here.
    if (_file)
        kqFile::close();
    _mode = Mode(mode);
    // Only the read and write bits go to the context: kModeReadText (5) is passed as 1, while
    // _mode keeps the full 5. The call puts a new descriptor into _file by reference.
    Item* item = context->open(path, uint8_t(mode & kModeReadWrite), _file, true);
    bool done = item && item->getStatus() == Item::kStatusComplete;
    if (item)
        item->release();
    if (!done)
    {
        // The context has already dropped the descriptor and cleared _file if it made no item or
        // found no device. After other failures it is still held and must be let go here.
        if (_file)
            _file->release();
        _file = nullptr;
        return kFailure;
    }
    _offset = 0;
    return kSuccess;
}

kqResult kqFile::close()
{
    // A negative position makes readAt and writeAt refuse.
    _offset = -1;
    if (!_file)
        return kFailure;
    // Without a context its devices are gone: the descriptor is only dropped.
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    Item* item = context ? context->close(_file, true) : nullptr;
    bool done = item && item->getStatus() == Item::kStatusComplete;
    if (item)
        item->release();
    // The descriptor goes whatever the outcome, so a failed close leaves the file not open and
    // cannot be repeated.
    _file->release();
    _file = nullptr;
    return done ? kSuccess : kFailure;
}

int64_t kqFile::readAt(void* buffer, int64_t size, int64_t offset)
{
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    if (!_file || !context || size <= 0 || offset < 0)
        return 0;
    int64_t total = 0;
    while (total < size)
    {
        int64_t chunk = size - total < kLargestItem ? size - total : kLargestItem;
        int64_t done = finishTransfer(context->queueRead(static_cast<char*>(buffer) + total, uint32_t(chunk),
                                                         uint64_t(offset + total), _file, true));
        total += done;
        // A short item means the end of the data or a failure. Stopping here keeps the total one
        // unbroken run from the start of the buffer.
        if (done < chunk)
            break;
    }
    return total;
}

int64_t kqFile::writeAt(const void* buffer, int64_t size, int64_t offset)
{
    kqFileContext* context = kqFileContext::getInstanceIfCreated();
    if (!_file || !context || size <= 0 || offset < 0)
        return 0;
    int64_t total = 0;
    while (total < size)
    {
        int64_t chunk = size - total < kLargestItem ? size - total : kLargestItem;
        int64_t done =
            finishTransfer(context->queueWrite(static_cast<const char*>(buffer) + total, uint32_t(chunk),
                                               uint64_t(offset + total), _file, true));
        total += done;
        if (done < chunk)
            break;
    }
    return total;
}

int64_t kqFile::read(void* buffer, int64_t size)
{
    // readAt returns 0 for a file that is not open, so the position then stays as it was.
    int64_t done = readAt(buffer, size, _offset);
    _offset += done;
    return done;
}

int64_t kqFile::write(const void* buffer, int64_t size)
{
    int64_t done = writeAt(buffer, size, _offset);
    _offset += done;
    return done;
}

kqResult kqFile::seek(int64_t offset, int origin)
{
    if (!_file)
        return kFailure;
    int64_t base;
    switch (origin)
    {
    case kSeekSet:
        base = 0;
        break;
    case kSeekCur:
        base = _offset;
        break;
    case kSeekEnd:
        base = int64_t(_file->_size);
        break;
    default:
        return kFailure;
    }
    int64_t target = base + offset;
    // The end itself is a valid position, but nothing beyond it. With a size of 100, kSeekEnd with
    // -10 gives 90, and with 1 gives 101, which fails and leaves the position unchanged.
    if (target < 0 || uint64_t(target) > _file->_size)
        return kFailure;
    _offset = target;
    return kSuccess;
}

int64_t kqFile::getSize()
{
    return _file ? int64_t(_file->_size) : 0;
}

const char* kqFile::getName()
{
    // The text belongs to the descriptor, so it must not be used after the file is closed.
    return _file ? _file->_path.c_str() : "";
}

int kqFile::vprintf(const char* format, va_list args)
{
    if (!_file)
        return -1;
    // Each call formats into storage of its own: files are written from many threads.
    char local[kFormatBufferSize];
    va_list copy;
    // The first pass uses up its argument list; the copy keeps args fresh for a second pass into
    // the larger buffer.
    va_copy(copy, args);
    int length = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (length <= 0)
        return length < 0 ? -1 : 0;
    const char* text = local;
    char* large = nullptr;
    // vsnprintf returns the full length even when it cuts the text. 4095 characters and the
    // terminator just fit; from 4096 on the text is formatted again.
    if (length >= int(sizeof local))
    {
        large = static_cast<char*>(kqDefaultAllocate(size_t(length) + 1));
        if (!large)
            return -1;
        std::vsnprintf(large, size_t(length) + 1, format, args);
        text = large;
    }
    int64_t written = write(text, length);
    kqFreeMemory(large);
    return written == length ? length : int(written);
}

int kqFile::printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = vprintf(format, args);
    va_end(args);
    return length;
}

// The format is matched piece by piece, each against text read afresh at the position, and an
// added "%n" tells how many bytes the piece used. For "%d,%d" on "12,7" the pieces "%d%n" and
// ",%d%n" use 2 bytes each: the result is 2 and the position moves by 4.
int kqFile::vscanf(const char* format, va_list args)
{
    if (!_file || !format)
        return 0;
    // Per call: a piece of the format and the text it is matched against. A piece holds
    // ordinary text and at most one conversion, so it takes at most one argument.
    char piece[kScanPieceSize + 3];
    char text[kScanPieceSize + 1];
    constexpr int kPieceRoom = kScanPieceSize - 1;
    int total = 0;
    const char* f = format;
    while (*f)
    {
        int length = 0;
        bool takesArgument = false;
        bool hasConversion = false;
        while (*f && length < kPieceRoom)
        {
            if (*f == '%' && f[1] == '%')
            {
                if (length + 2 > kPieceRoom)
                    break;
                piece[length++] = *f++;
                piece[length++] = *f++;
                continue;
            }
            if (*f != '%')
            {
                piece[length++] = *f++;
                continue;
            }
            piece[length++] = *f++;
            if (!takeConversion(f, piece, length, kPieceRoom, takesArgument))
                return total; // no C conversion: nothing after it can be matched safely
            hasConversion = true;
            break;
        }
        if (length >= kPieceRoom && *f && !hasConversion)
            return total; // ordinary text longer than the piece buffer
        std::memcpy(piece + length, "%n", 3);

        // readAt leaves the position alone, so bytes read beyond the match are simply read again
        // for the next piece.
        int64_t got = readAt(text, kScanPieceSize, _offset);
        text[got > 0 ? got : 0] = 0;
        int consumed = -1;
        int converted;
        if (hasConversion && takesArgument)
        {
            // Scanning arguments are all pointers, so one fetch serves each kind of conversion.
            void* target = va_arg(args, void*);
            converted = std::sscanf(text, piece, target, &consumed);
        }
        else
            converted = std::sscanf(text, piece, &consumed);
        // EOF is negative and must not be added to the count.
        if (converted == EOF)
            break;
        total += converted;
        if (consumed < 0)
            break; // the piece did not match to its end
        _offset += consumed;
    }
    return total;
}

int kqFile::scanf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int count = vscanf(format, args);
    va_end(args);
    return count;
}

// Reads byte by byte through the virtual read, which a buffered file serves from memory. The
// newline is kept, and the result is always terminated: a capacity of 1 gives an empty string.
int kqFile::gets(char* buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    int count = 0;
    while (count < capacity - 1)
    {
        unsigned char c;
        if (read(&c, 1) != 1 || c == 0xFF)
            break;
        buffer[count++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[count] = 0;
    return count;
}

int kqFile::puts(const char* text)
{
    if (!_file)
        return -1;
    if (!text)
        return 0;
    // No newline is added, unlike C's puts.
    return int(write(text, int64_t(std::strlen(text))));
}

// ---- kqBufferedFile ----

kqBufferedFile::~kqBufferedFile()
{
    if (_file)
        kqBufferedFile::close();
    // A failed open leaves the buffer allocated with no descriptor, so close was not run above and
    // the block is freed here.
    kqFreeMemory(_buffer._block);
}

kqResult kqBufferedFile::open(const char* path, int mode)
{
    // The buffer is the file's own while it is open (close frees it).
    if (!_buffer._block)
    {
        _buffer._block = kqDefaultAllocate(kBufferSize, kBufferAlignment);
        _buffer._size = _buffer._block ? uint32_t(kBufferSize) : 0;
    }
    if (!_buffer._block)
        return kFailure;
    _bufferPos = -1;
    _bufferLen = 0;
    // kqFile::open closes an earlier descriptor with its own close, not the virtual one, which
    // would free the buffer just made ready.
    return kqFile::open(path, mode);
}

kqResult kqBufferedFile::close()
{
    kqFreeMemory(_buffer._block);
    _buffer._block = nullptr;
    _buffer._size = 0;
    _bufferPos = -1;
    _bufferLen = 0;
    return kqFile::close();
}

int64_t kqBufferedFile::write(const void* buffer, int64_t size)
{
    // The buffered bytes may no longer match the file after a write, so they are dropped. The
    // position needs no correction, since _offset counts bytes handed out and not bytes read
    // ahead.
    _bufferLen = 0;
    return kqFile::write(buffer, size);
}

int64_t kqBufferedFile::read(void* buffer, int64_t size)
{
    if (!_file || !bufferBytes() || size <= 0)
        return 0;
    char* target = static_cast<char*>(buffer);
    int64_t total = 0;
    bool shortRefill = false;
    while (size > 0)
    {
        // Seeking does not touch the buffer; this range test decides whether its bytes still serve
        // the position.
        if (_bufferPos >= 0 && _offset >= _bufferPos && _offset < _bufferPos + _bufferLen)
        {
            int64_t available = _bufferPos + _bufferLen - _offset;
            int64_t n = size < available ? size : available;
            std::memcpy(target, bufferBytes() + (_offset - _bufferPos), size_t(n));
            _offset += n;
            target += n;
            size -= n;
            total += n;
            // A refill below 4096 bytes reached the end or failed, so the read ends with what it
            // gave instead of asking the device again.
            if (shortRefill)
                break;
            continue;
        }
        if (shortRefill)
            break;
        // A remainder larger than the buffer goes straight to the caller's memory. With bytes 0 to
        // 4095 buffered, a read of 9000 at 100 copies 3996 and then reads the other 5004 directly.
        if (size > kBufferSize)
        {
            int64_t done = kqFile::read(target, size);
            return total + done;
        }
        _bufferPos = _offset;
        _bufferLen = readAt(bufferBytes(), kBufferSize, _offset);
        shortRefill = _bufferLen < kBufferSize;
        if (_bufferLen == 0)
            break;
    }
    return total;
}

// ---- kqFolder ----

void kqFolder::getPathOf(const char* name, kqStringBuffer& out) const
{
    const char* folder = _folderName.c_str();
    size_t n = std::strlen(folder);
    out.set(folder);
    // An empty folder is no folder ending in a separator: the name hangs from the root.
    if (n == 0 || (folder[n - 1] != '/' && folder[n - 1] != '\\'))
        out.appendChar('/');
    out.append(name ? name : "");
}

void kqFolder::enterFolder(const char* name)
{
    // The new path is built apart from _folderName, because getPathOf reads the old name while it
    // writes.
    kqStackStringBuf<kPathCapacity> path;
    getPathOf(name, path);
    _folderName.set(path.c_str());
}

kqStringRefList* kqFolder::find(bool recurse, const char* pattern, int filter)
{
    kqFileContext* context = kqFileContext::getInstance();
    if (_folderName.isEmpty() || !context)
        return nullptr;
    Item* item = context->listFolder(_folderName.c_str(), pattern, recurse, filter, true);
    kqStringRefList* list = nullptr;
    if (item && item->getStatus() == Item::kStatusComplete)
    {
        list = static_cast<kqStringRefList*>(item->_buffer);
        // The item owns the list, so the caller's reference must be taken before the item is
        // released below.
        list->addRef();
    }
    if (item)
        item->release();
    return list;
}

kqStringRefList* kqFolder::findFiles(bool recurse, const char* pattern)
{
    return find(recurse, pattern, kqFileContext::kFilterFiles);
}

kqStringRefList* kqFolder::findFolders(bool recurse, const char* pattern)
{
    return find(recurse, pattern, kqFileContext::kFilterDirectories);
}

kqStringRefList* kqFolder::findAll(bool recurse, const char* pattern)
{
    return find(recurse, pattern, kqFileContext::kFilterAll);
}

} // namespace Vyx::Core
