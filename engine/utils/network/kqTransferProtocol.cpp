#include "engine/utils/network/kqTransferProtocol.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Utils
{

using namespace Core;

KQ_IMPLEMENT_CLASS(kqTransferProtocol)
KQ_FIELDS(kqTransferProtocol)
{
    r.ensure(&kqSocket::getClassMetaSafe);
    KQ_FIELD(_socket).construct(true).reconstruct(true);
    KQ_FIELD(_responseBuffer);
    KQ_FIELD(_response);
}

namespace
{

bool passwordsAllowed()
{
    bool allowed = false;
    if (kqRegistry* registry = kqCoreGetRegistry())
        registry->getBool("Network/@sendPasswords", allowed);
    return allowed;
}

} // namespace

bool kqTransferProtocol::replyIs(const char* code) const
{
    const char* line = _response.c_str();
    return code && strlen(code) == 3 && line && strncmp(line, code, 3) == 0 &&
           (line[3] == ' ' || line[3] == '-' || line[3] == '\r' || line[3] == '\0');
}

bool kqTransferProtocol::takeLine(bool wait)
{
    if (!_socket)
        return false;
    // A stored field: a file may fill it to its end without a NUL.
    _responseBuffer[kBufferSize - 1] = '\0';
    for (;;)
    {
        if (char* end = strstr(_responseBuffer, "\r\n"))
        {
            size_t length = size_t(end - _responseBuffer) + 2;
            std::string line(_responseBuffer, length);
            memmove(_responseBuffer, _responseBuffer + length, strlen(_responseBuffer) - length + 1);
            _response = kqStringRef(line.c_str());
            return true;
        }
        size_t kept = strlen(_responseBuffer);
        // A full buffer without a line end can never complete a line: the reply fails.
        if (kept >= size_t(kBufferSize - 1))
            break;
        bool readable = wait ? _socket->waitReadable() : _socket->isReadable();
        if (!readable || !_socket->_connected)
            break;
        int32_t got = _socket->receive(_responseBuffer + kept, int32_t(kBufferSize - 1 - kept));
        if (got <= 0)
        {
            _socket->close(); // the peer closed: a waiting read never spins on it
            break;
        }
        _responseBuffer[kept + size_t(got)] = '\0';
        // Reply text holds no NUL: such bytes would never fill the buffer, so a server that
        // streams them could keep the read going for ever.
        if (memchr(_responseBuffer + kept, '\0', size_t(got)))
        {
            _socket->close();
            break;
        }
    }
    _response = kqStringRef(_responseBuffer);
    _responseBuffer[0] = '\0';
    return false;
}

kqResult kqTransferProtocol::readReply(const char* expectedCode, bool wait)
{
    return takeReply(wait) && replyIs(expectedCode) ? kSuccess : kFailure;
}

bool kqTransferProtocol::takeReply(bool wait)
{
    if (!takeLine(wait))
        return false;
    // A reply of several lines runs from "ddd-" to the line "ddd " of the same code; the
    // lines between are its own, never the next command's reply.
    const char* first = _response.c_str();
    if (first && strlen(first) > 3 && first[3] == '-' && isdigit(uint8_t(first[0])) &&
        isdigit(uint8_t(first[1])) && isdigit(uint8_t(first[2])))
    {
        const std::string code(first, 3);
        for (int32_t lines = 1;; ++lines)
        {
            if (lines >= kMaxReplyLines || !takeLine(true))
                return false;
            const char* line = _response.c_str();
            if (strncmp(line, code.c_str(), 3) == 0 && (line[3] == ' ' || line[3] == '\r'))
                break;
        }
    }
    return true;
}

kqResult kqTransferProtocol::sendCommand(const char* command, const char* expectedCode)
{
    if (!command || kqHasLineBreak(command) || !_socket)
        return kFailure;
    std::string line = std::string(command) + "\r\n";
    if (_socket->sendAll(line.data(), int32_t(line.size())) != kSuccess)
        return kFailure;
    return expectedCode ? readReply(expectedCode, true) : kSuccess;
}

kqResult kqTransferProtocol::connect(const char* host, int port, const char* user, const char* password)
{
    if (!_socket || !user || kqHasLineBreak(user) || kqHasLineBreak(password) || kqHasLineBreak(host))
        return kFailure;
    const bool sendPassword = password && *password;
    if (sendPassword && !passwordsAllowed())
        return kFailure; // refused before anything goes out
    _responseBuffer[0] = '\0';
    if (_socket->connect(host, port) != kSuccess)
        return kFailure;
    if (readReply("220", true) != kSuccess)
        return kFailure;
    // Further greeting lines that already arrived are passed over, not taken as replies.
    while (strncmp(_responseBuffer, "220", 3) == 0 && strstr(_responseBuffer, "\r\n"))
        readReply("220", false);
    if (sendCommand((std::string("USER ") + user).c_str(), "331") != kSuccess)
    {
        if (!replyIs("230"))
            return kFailure;
    }
    else if (!sendPassword || sendCommand((std::string("PASS ") + password).c_str(), "230") != kSuccess)
    {
        return kFailure;
    }
    return sendCommand("TYPE I", "200");
}

kqTransferProtocol::FolderChange kqTransferProtocol::changeFolder(const char* command)
{
    // Only a whole reply counts: text cut off by a lost connection, or a reply that fails
    // past its line limit or on a NUL, is none.
    if (sendCommand(command, nullptr) != kSuccess || !takeReply(true))
        return kNoReply;
    return replyIs("250") ? kFolderChanged : replyIs("550") ? kFolderMissing : kFolderOther;
}

kqResult kqTransferProtocol::parsePassiveReply(const char* reply, uint32_t* address, int* port)
{
    const char* open = reply ? strchr(reply, '(') : nullptr;
    const char* close = open ? strchr(open, ')') : nullptr;
    if (!open || !close)
        return kFailure;
    std::string inner(open + 1, size_t(close - open - 1));
    int parts[6];
    int count = 0;
    size_t at = 0;
    while (count < 7)
    {
        size_t comma = inner.find(',', at);
        std::string part = inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        long value = strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || value < 0 || value > 255 || count == 6)
            return kFailure;
        parts[count++] = int(value);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    if (count != 6)
        return kFailure;
    if (address)
        *address = htonl(uint32_t(parts[0]) << 24 | uint32_t(parts[1]) << 16 | uint32_t(parts[2]) << 8 |
                         uint32_t(parts[3]));
    if (port)
        *port = parts[4] * 256 + parts[5];
    return kSuccess;
}

kqResult kqTransferProtocol::upload(const char* localPath, const char* remotePath)
{
    if (!_socket || !_socket->_connected || !localPath || !remotePath || kqHasLineBreak(remotePath))
        return kFailure;
    std::string remote(remotePath);
    size_t split = remote.find_last_of("/\\");
    std::string fileName = split == std::string::npos ? remote : remote.substr(split + 1);
    if (fileName.empty())
        return kFailure;
    std::vector<std::string> folders{"/"};
    std::string folder;
    for (size_t i = 0; split != std::string::npos && i < split; ++i)
    {
        char c = remote[i];
        if (c == '/' || c == '\\')
        {
            if (!folder.empty())
                folders.push_back(folder);
            folder.clear();
        }
        else
            folder += c;
    }
    if (!folder.empty())
        folders.push_back(folder);
    for (const std::string& f : folders)
    {
        const std::string cwd = "CWD " + f;
        FolderChange change = changeFolder(cwd.c_str());
        if (change == kNoReply)
            return kFailure;
        if (change != kFolderMissing)
            continue; // changed, or answered otherwise: passed over
        // A missing folder is made and changed to; still missing, the upload ends.
        if (sendCommand(("MKD " + f).c_str(), "257") != kSuccess)
            return kFailure;
        change = changeFolder(cwd.c_str());
        if (change == kNoReply || change == kFolderMissing)
            return kFailure;
    }
    kqFile* file = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!file)
        return kFailure;
    kqResult result = file->open(localPath, kqFile::kModeRead);
    uint32_t address = 0;
    int port = 0;
    if (result == kSuccess)
        result = sendCommand("PASV", "227");
    if (result == kSuccess)
        result = parsePassiveReply(_response.c_str(), &address, &port);
    // The data connection goes only to the server this control connection talks to.
    if (result == kSuccess && (address != _socket->getPeerAddress() || port == 0))
        result = kFailure;
    kqSocket* data = result == kSuccess ? kqSocket::instantiateFromPool(getMemoryPool()) : nullptr;
    if (result == kSuccess)
        result = data ? sendCommand(("STOR " + fileName).c_str(), nullptr) : kFailure;
    if (result == kSuccess)
    {
        char dotted[INET_ADDRSTRLEN];
        in_addr a{address};
        inet_ntop(AF_INET, &a, dotted, sizeof dotted);
        result = data->connect(dotted, port);
    }
    if (result == kSuccess)
    {
        readReply("150", true);
        // The server must have taken the transfer (a 1xx preliminary reply).
        if (!_response.c_str() || _response.c_str()[0] != '1')
            result = kFailure;
    }
    if (result == kSuccess)
    {
        const int64_t size = file->getSize();
        int64_t sent = 0;
        std::vector<uint8_t> block(kBlockSize);
        while (result == kSuccess && sent < size)
        {
            int64_t want = size - sent < kBlockSize ? size - sent : kBlockSize;
            int64_t got = file->read(block.data(), want);
            if (got != want)
                result = kFailure; // a short read is no whole file
            else
                result = data->sendAll(block.data(), int32_t(got));
            sent += got > 0 ? got : 0;
        }
    }
    const bool sentAll = result == kSuccess;
    if (data)
    {
        data->close();
        data->release();
    }
    file->release();
    if (!sentAll)
        return kFailure;
    return readReply("226", true);
}

void kqTransferProtocol::close()
{
    if (_socket && _socket->_connected)
        sendCommand("QUIT", nullptr);
    if (_socket)
        _socket->close();
}

} // namespace Vyx::Utils
