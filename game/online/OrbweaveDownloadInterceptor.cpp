/*
 * Turns received chunks into a file that is checked before it replaces anything. The constructor
 * resolves the destination and opens a part file; onData copies chunks into a ring of pooled
 * blocks, and publish hands each full block to a writer and a hasher thread, both running consume.
 * finish flushes the last partial block, joins the threads, and only then reads the digest, runs
 * the check and renames. _lock serialises the calls from outside, and _ringLock covers the
 * counters shared with the threads; _ringLock is taken inside _lock, never the reverse. Once _fd
 * is -1, onData, cancel, finish and discard do nothing.
 */
#include "game/online/OrbweaveDownloadInterceptor.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"

namespace Vyx::Game {

namespace {

namespace fs = std::filesystem;

// A null or empty folder name gives ".", so the paths built from it are relative to the working
// directory.
fs::path applicationFolder()
{
    const char* app = Core::kqGetFileAppFolder();
    return fs::path(app && *app ? app : ".");
}

// Blocks kept from one download for the next: blocks of this size are mapped afresh by the
// allocator and would be faulted in (and zeroed) again on every download.
class BlockPool
{
public:
    using Block = std::unique_ptr<uint8_t[]>;
    static BlockPool& instance()
    {
        // Never destroyed: a download may end during the program's exit.
        static BlockPool* pool = new BlockPool;
        return *pool;
    }
    // A pooled block still holds bytes of an earlier download, so only the part below the filled
    // count means anything.
    Block take()
    {
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (!_free.empty())
            {
                Block block = std::move(_free.back());
                _free.pop_back();
                return block;
            }
        }
        // nothrow yields a null block when memory runs out, which onData turns into a failed
        // transfer instead of an exception.
        return Block(new (std::nothrow) uint8_t[OrbweaveDownloadInterceptor::kBlockSize]);
    }
    void give(Block& block)
    {
        if (!block)
            return;
        std::lock_guard<std::mutex> hold(_lock);
        // The pool keeps at most kBlockCount blocks and a surplus one is freed by the reset below;
        // either way the caller's pointer ends up null.
        if (_free.size() < OrbweaveDownloadInterceptor::kBlockCount)
            _free.push_back(std::move(block));
        block.reset();
    }

private:
    std::mutex _lock;
    std::vector<Block> _free;
};

bool takePrefix(std::string_view& text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

std::string OrbweaveDownloadInterceptor::resolveDestination(const char* path, bool moveToDocuments)
{
    if (!path)
        return {};
    // The longer prefix has to be tried first: taking "../" from "../../tmp/a.bin" would leave
    // "../tmp/a.bin", which matches neither folder and would be refused.
    std::string_view rest(path);
    // The bundle's "../" and the sandbox's "../../" both name the application folder here.
    if (!takePrefix(rest, "../../") && !takePrefix(rest, "../"))
        return {};
    const char* folder = nullptr;
    if (takePrefix(rest, "Documents/"))
        folder = "Documents";
    else if (takePrefix(rest, "tmp/"))
        folder = moveToDocuments ? "Documents" : "tmp";
    else
        return {};
    // Decision 22's check: relative, no "..", no device; and a file, not a folder.
    if (!FileSystem::isSafePath(rest) || rest.back() == '/' || rest.back() == '\\')
        return {};
    return (applicationFolder() / folder / fs::path(rest)).string();
}

// Each early return leaves _fd at -1, so a refused destination shows as isOpen() being false and
// the first onData taking 0 bytes.
OrbweaveDownloadInterceptor::OrbweaveDownloadInterceptor(const char* destination, const char* baseDirectory,
                                                         bool moveToDocuments)
    : _moveToDocuments(moveToDocuments)
{
    // The base directory is kept for callers that read it; paths no longer hang from it.
    if (baseDirectory)
        std::snprintf(_baseDirectory, sizeof _baseDirectory, "%s", baseDirectory);
    const size_t length = destination ? std::strlen(destination) : 0;
    if (length == 0 || length >= kPathSize)
        return;
    _destination = resolveDestination(destination, moveToDocuments);
    if (_destination.empty())
        return;
    const fs::path tmp = applicationFolder() / "tmp";
    // This error needs no handling of its own: if tmp does not exist, the open below fails and _fd
    // stays -1.
    std::error_code ignored;
    fs::create_directories(tmp, ignored);
    // Only the last component names the part file, so tmp needs no subfolders:
    // Documents/maps/a.bin is collected in tmp/a.bin.part.
    _part = (tmp / (fs::path(_destination).filename().string() + ".part")).string();
    _hash = EVP_MD_CTX_new();
    if (!_hash || EVP_DigestInit_ex(_hash, EVP_sha256(), nullptr) != 1)
        return;
    _fd = ::open(_part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

OrbweaveDownloadInterceptor::~OrbweaveDownloadInterceptor()
{
    // Goes first because it joins the threads, which may still be reading the blocks and updating
    // _hash released below.
    discard();
    for (std::unique_ptr<uint8_t[]>& block : _blocks)
        BlockPool::instance().give(block);
    EVP_MD_CTX_free(_hash);
}

OrbweaveDownloadInterceptor::FileCalls& OrbweaveDownloadInterceptor::fileCalls()
{
    static FileCalls calls{::write, ::close};
    return calls;
}

void OrbweaveDownloadInterceptor::setFileCalls(FileCalls calls)
{
    fileCalls() = FileCalls{calls.write ? calls.write : ::write, calls.close ? calls.close : ::close};
}

uint32_t OrbweaveDownloadInterceptor::onData(const uint8_t* data, uint32_t count)
{
    // Held through the waits in publish as well, so a cancel or finish from another thread takes
    // effect between chunks, not inside one.
    std::lock_guard<std::mutex> hold(_lock);
    if (_cancelled.load() || _fd < 0 || _failed || _writeFailed.load())
        return 0;
    uint32_t taken = 0;
    while (taken < count)
    {
        std::unique_ptr<uint8_t[]>& block = _blocks[_fill];
        if (!block)
            block = BlockPool::instance().take();
        if (!block)
        {
            _failed = true;
            break;
        }
        // With 100000 bytes held in a 131072-byte block, a chunk of 40000 is split: 31072 bytes
        // fill and publish this block, and the next pass puts 8928 into the following one.
        const size_t n = std::min(size_t(count - taken), kBlockSize - _filled);
        std::memcpy(block.get() + _filled, data + taken, n);
        _filled += n;
        taken += uint32_t(n);
        if (_filled == kBlockSize)
            publish();
    }
    _bytes += taken;
    return taken;
}

void OrbweaveDownloadInterceptor::publish()
{
    if (!_inline && !_consumers[kWriter].joinable())
        try
        {
            for (int which : {kWriter, kHasher})
                _consumers[which] = std::thread([this, which] { consume(which); });
        }
        catch (const std::system_error&)
        {
            // The writer may already be running when the hasher's thread cannot start. Nothing is
            // published yet, so it ends at once, and the calling thread does both jobs from here
            // on.
            stopConsumers();
            _inline = true;
        }
    if (_inline)
    {
        if (!writeBlock(_blocks[_fill].get(), _filled) || !hashBlock(_blocks[_fill].get(), _filled))
            _writeFailed.store(true);
        _filled = 0;
        return;
    }
    std::unique_lock<std::mutex> ring(_ringLock);
    _sizes[_fill] = _filled;
    ++_published;
    _ready.notify_all();
    // Waits until the next slot has been passed by both threads. With 4 published and the slower
    // thread at 0 the ring is full; when that thread reaches 1, 4 - 1 < 4 holds and slot 4 % 4 = 0
    // may be refilled.
    _free.wait(ring, [this] { return _published - std::min(_done[kWriter], _done[kHasher]) < kBlockCount; });
    _fill = size_t(_published % kBlockCount);
    _filled = 0;
}

void OrbweaveDownloadInterceptor::consume(int which)
{
    std::unique_lock<std::mutex> ring(_ringLock);
    for (;;)
    {
        _ready.wait(ring, [this, which] { return _done[which] < _published || _ending; });
        // _ending alone does not stop a thread: it leaves only when it has caught up with
        // _published, so blocks queued before stopConsumers are still handled.
        if (_done[which] == _published)
            return;
        const size_t index = size_t(_done[which] % kBlockCount);
        const size_t size = _sizes[index];
        // Unlocked during the slow work so that the other thread and the publisher can go on. The
        // block cannot be refilled meanwhile, because _done[which] has not yet moved past it.
        ring.unlock();
        // After a cancel or a failure the blocks are only given back, so the worker never waits for ever.
        if (!_cancelled.load() && !_writeFailed.load())
        {
            const uint8_t* data = _blocks[index].get();
            if (!(which == kWriter ? writeBlock(data, size) : hashBlock(data, size)))
                _writeFailed.store(true);
        }
        ring.lock();
        ++_done[which];
        _free.notify_one();
    }
}

bool OrbweaveDownloadInterceptor::writeBlock(const uint8_t* data, size_t size)
{
    size_t written = 0;
    while (written < size)
    {
        // The call may take only part of the block, and the loop then resumes at the first byte
        // not taken.
        const ssize_t n = fileCalls().write(_fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is a broken file: the transfer ends and the file goes.
        if (n <= 0)
            return false;
        written += size_t(n);
    }
    return true;
}

bool OrbweaveDownloadInterceptor::hashBlock(const uint8_t* data, size_t size)
{
    return EVP_DigestUpdate(_hash, data, size) == 1;
}

void OrbweaveDownloadInterceptor::stopConsumers()
{
    {
        std::lock_guard<std::mutex> ring(_ringLock);
        // Set under the ring lock so that a thread between testing its condition and going to
        // sleep cannot miss the wake-up.
        _ending = true;
    }
    _ready.notify_all();
    for (std::thread& consumer : _consumers)
        if (consumer.joinable())
            consumer.join();
}

void OrbweaveDownloadInterceptor::cancel()
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_fd >= 0)
        _cancelled.store(true);
}

bool OrbweaveDownloadInterceptor::finish(uint32_t expectedSize)
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_fd < 0)
        return false;
    // A 300000-byte file leaves 37856 bytes here after two full blocks, and they go through the
    // running threads. An exact multiple of the block size leaves nothing to flush.
    if (_filled > 0 && !_cancelled.load() && !_failed && !_writeFailed.load())
    {
        // A file smaller than a block is written here.
        _inline = _inline || !_consumers[kWriter].joinable();
        publish();
    }
    // The threads use _fd and _hash, and _writeFailed is final only once they have ended, so the
    // join comes before the close, the tests and the digest.
    stopConsumers();
    // The result counts because a file system may report a delayed write error only at close.
    const int closed = fileCalls().close(_fd);
    _fd = -1;
    if (closed != 0 || _failed || _writeFailed.load() || _cancelled.load())
    {
        ::unlink(_part.c_str());
        return false;
    }
    if (EVP_DigestFinal_ex(_hash, _digest, nullptr) != 1)
    {
        ::unlink(_part.c_str());
        return false;
    }
    // The check sees the whole part file first (its size against what was listed, too), so
    // a failure is named by the check that caught it.
    if (_check)
        _checkFailure = _check(_part, _bytes, _digest);
    if (_checkFailure.empty() && _bytes != expectedSize)
        _checkFailure = "size: " + std::to_string(_bytes) + " bytes arrived, the transfer announced " +
                        std::to_string(expectedSize);
    if (!_checkFailure.empty())
    {
        ::unlink(_part.c_str());
        return false;
    }
    // On POSIX the rename replaces an existing destination in one step, so a reader opens either
    // the old file or the complete new one.
    if (std::rename(_part.c_str(), _destination.c_str()) != 0)
    {
        VQ_ERROR("online", "Rename failed: %s", std::strerror(errno));
        ::unlink(_part.c_str());
        return false;
    }
    return true;
}

void OrbweaveDownloadInterceptor::discard()
{
    std::lock_guard<std::mutex> hold(_lock);
    if (_fd < 0)
        return;
    // What is still queued is not written.
    _cancelled.store(true);
    stopConsumers();
    fileCalls().close(_fd);
    _fd = -1;
    ::unlink(_part.c_str());
}

} // namespace Vyx::Game
