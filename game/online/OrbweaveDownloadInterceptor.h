#pragma once
// The sink of one content download. The bytes go to "<name>.part" in the application
// folder's tmp, counted as they arrive, then written and hashed (SHA-256) in blocks by two
// threads of the download's own, so that the HTTP worker only copies (decision 1477); only a
// complete file (the count equals the size the server announced) is renamed over the
// destination, so a failed re-fetch leaves the good copy alone. A file that did not open, a short write, a failed
// close or a failed rename fail the download and remove the part file (decision 1142: they
// used to end Done, and the first byte used to overwrite the good copy).
//
// Destinations are "../Documents/<path>", "../../Documents/<path>" or "../tmp/<path>", a
// relative path below the application folder's Documents or tmp (decision 1141).
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

#include "online/zqLobby/zqHTTPWrapper/zqHTTPWrapper.h"

// libcrypto's digest context (openssl/evp.h), kept out of this header.
struct evp_md_ctx_st;

namespace Vyx::Game {

class OrbweaveDownloadInterceptor : public zqDownloadInterceptor
{
public:
    static constexpr size_t kPathSize = 256;
    static constexpr size_t kBaseSize = 128;
    static constexpr size_t kDigestSize = 32;
    // The part file's writes: blocks of this size, at most kBlockCount of them waiting.
    static constexpr size_t kBlockSize = 128 * 1024;
    static constexpr size_t kBlockCount = 4;

    // The application folder's file for a destination ("" when refused); with the move flag
    // a tmp destination becomes the same path in Documents.
    static std::string resolveDestination(const char* path, bool moveToDocuments);

    // Opens the part file for a destination of 1 to 255 characters that resolves.
    OrbweaveDownloadInterceptor(const char* destination, const char* baseDirectory, bool moveToDocuments);
    // Discards what was not finished.
    ~OrbweaveDownloadInterceptor() override;
    OrbweaveDownloadInterceptor(const OrbweaveDownloadInterceptor&) = delete;
    OrbweaveDownloadInterceptor& operator=(const OrbweaveDownloadInterceptor&) = delete;

    // The HTTP worker's thread. Bytes taken (copied into a block; waits while every block is
    // still being written or hashed); fewer than count (0 once cancelled, when the file is not
    // open or a write has failed) ends the transfer.
    uint32_t onData(const uint8_t* data, uint32_t count) override;
    // Nothing more is written; the part file goes at finish.
    void cancel();
    // Writes what is still held, closes the part file and renames it over the destination
    // when it holds expectedSize bytes, nothing failed and the check (when set) passed;
    // otherwise removes it. True when the destination was written.
    bool finish(uint32_t expectedSize);
    // A check of the whole part file in tmp, before it may replace the destination: given the
    // part's path, the bytes and their SHA-256; empty passes, else the failed check's line.
    using Check = std::function<std::string(const std::string& partPath, uint64_t bytes, const uint8_t* digest)>;
    void setCheck(Check check) { _check = std::move(check); }
    // The last check's failure ("" when none failed).
    const std::string& checkFailure() const { return _checkFailure; }

    bool isOpen() const { return _fd >= 0; }
    bool isCancelled() const { return _cancelled.load(); }
    // Bytes taken so far (the part file may not hold them all until finish).
    uint64_t bytesWritten() const { return _bytes; }
    // The SHA-256 of the bytes written, once finish has succeeded.
    const uint8_t* digest() const { return _digest; }
    const std::string& destinationPath() const { return _destination; }
    const std::string& partPath() const { return _part; }
    const char* baseDirectory() const { return _baseDirectory; }
    bool movesToDocuments() const { return _moveToDocuments; }

    // Tests: the write and close calls (null: the system's), to play a full disk or a
    // close that fails.
    struct FileCalls
    {
        ssize_t (*write)(int, const void*, size_t);
        int (*close)(int);
    };
    static void setFileCalls(FileCalls calls);

private:
    static FileCalls& fileCalls();
    void discard();
    // The block being filled goes to the writer and the hasher; waits for a free one. Under _lock.
    void publish();
    // The writer and the hasher end once they have done what they were handed (the writes are
    // skipped when cancelled). Under _lock.
    void stopConsumers();
    void consume(int which);
    bool writeBlock(const uint8_t* data, size_t size);
    bool hashBlock(const uint8_t* data, size_t size);

    bool _moveToDocuments = false;
    std::atomic<bool> _cancelled{false};
    // Guards the file against a chunk in flight on the worker while the game thread
    // cancels or finishes.
    std::mutex _lock;
    int _fd = -1;
    bool _failed = false;
    uint64_t _bytes = 0;
    // The ring of blocks: the worker fills block _fill (_filled bytes of it); block n (counted
    // from the first) is free again once both the writer (_done[0]) and the hasher (_done[1])
    // have passed it. _ringLock guards _published, _done, _sizes and _ending.
    static constexpr int kWriter = 0;
    static constexpr int kHasher = 1;
    std::array<std::unique_ptr<uint8_t[]>, kBlockCount> _blocks;
    std::array<size_t, kBlockCount> _sizes{};
    size_t _fill = 0;
    size_t _filled = 0;
    uint64_t _published = 0;
    std::array<uint64_t, 2> _done{};
    bool _ending = false;
    std::mutex _ringLock;
    std::condition_variable _ready;
    std::condition_variable _free;
    // Started with the first full block (a smaller file is written at finish); without
    // threads the blocks are written and hashed where they fill.
    std::array<std::thread, 2> _consumers;
    bool _inline = false;
    std::atomic<bool> _writeFailed{false};
    // The running SHA-256: libcrypto's, which uses the processor's SHA instructions (six times
    // libtomcrypt's portable code, decision 1476). The hasher's alone until it has ended.
    evp_md_ctx_st* _hash = nullptr;
    uint8_t _digest[kDigestSize] = {};
    std::string _destination;
    std::string _part;
    Check _check;
    std::string _checkFailure;
    char _baseDirectory[kBaseSize] = {};
};

} // namespace Vyx::Game
