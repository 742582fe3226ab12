#pragma once
// A small FTP client: logs in and uploads one local file into a remote folder tree over a
// passive data connection. A reply (all its lines, from "ddd-" to "ddd ") succeeds only
// when its leading three digits are the code expected; the data connection goes only to
// the control connection's peer; no text holding a line break is sent, and a password only
// when the configuration allows it ("Network/@sendPasswords").
#include "engine/core/strings/kqStringRef.h"
#include "engine/utils/network/kqSocket.h"

namespace Vyx::Utils
{

class kqTransferProtocol : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTransferProtocol, Core::kqObject)
public:
    static constexpr int32_t kBufferSize = 1024;
    static constexpr int32_t kBlockSize = 8192;
    // Lines one reply may have: a reply that never ends fails instead of reading for ever.
    static constexpr int32_t kMaxReplyLines = 100;

    kqResult connect(const char* host, int port, const char* user, const char* password);
    kqResult sendCommand(const char* command, const char* expectedCode);
    kqResult readReply(const char* expectedCode, bool wait);
    kqResult upload(const char* localPath, const char* remotePath);
    void close();

    // The data address and port of a passive-mode reply; failure unless it holds six
    // numbers from 0 to 255 between its parentheses.
    static kqResult parsePassiveReply(const char* reply, uint32_t* address, int* port);

    kqSocket* _socket;
    char _responseBuffer[kBufferSize];
    Core::kqStringRef _response;

private:
    enum FolderChange
    {
        kFolderChanged, // 250
        kFolderMissing, // 550
        kFolderOther,   // any other reply
        kNoReply,       // the command not sent, or no whole reply line came
    };
    FolderChange changeFolder(const char* command);
    bool replyIs(const char* code) const;
    // Takes one line into _response (with its "\r\n"); false when none came whole.
    bool takeLine(bool wait);
    // Takes one reply, all its lines, leaving its last in _response; false when none came
    // whole (cut off, past the line limit, or holding a NUL).
    bool takeReply(bool wait);
};

} // namespace Vyx::Utils
