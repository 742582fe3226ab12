#include "game/online/OrbweaveDownloadInterceptor.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"

namespace Vyx::Game {

namespace {

namespace fs = std::filesystem;

fs::path applicationFolder()
{
    const char* app = Core::kqGetFileAppFolder();
    return fs::path(app && *app ? app : ".");
}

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
    std::error_code ignored;
    fs::create_directories(tmp, ignored);
    _part = (tmp / (fs::path(_destination).filename().string() + ".part")).string();
    _hash = EVP_MD_CTX_new();
    if (!_hash || EVP_DigestInit_ex(_hash, EVP_sha256(), nullptr) != 1)
        return;
    _fd = ::open(_part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

OrbweaveDownloadInterceptor::~OrbweaveDownloadInterceptor()
{
    discard();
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
    std::lock_guard<std::mutex> hold(_lock);
    if (_cancelled.load() || _fd < 0 || _failed)
        return 0;
    uint32_t written = 0;
    while (written < count)
    {
        const ssize_t n = fileCalls().write(_fd, data + written, count - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A short write is a broken file: the transfer ends and the file goes.
            _failed = true;
            break;
        }
        written += uint32_t(n);
    }
    if (EVP_DigestUpdate(_hash, data, written) != 1)
        _failed = true;
    _bytes += written;
    return written;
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
    const int closed = fileCalls().close(_fd);
    _fd = -1;
    if (closed != 0 || _failed || _cancelled.load())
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
    fileCalls().close(_fd);
    _fd = -1;
    ::unlink(_part.c_str());
}

} // namespace Vyx::Game
