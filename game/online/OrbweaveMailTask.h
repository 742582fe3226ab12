#pragma once
// The mail tasks: send one mail record, fetch the 50 newest headers, fetch mails by ID,
// delete one. A fetched mail's text is terminated at its received length, a full 1024-byte
// text cut to 1023 so its terminator fits the buffer.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/online/OrbweaveTask.h"
#include "online/zqLobby/zqMessaging/zqMessaging.h"

namespace Vyx::Game {

class OrbweaveMailTask : public OrbweaveRemoteTask
{
public:
    enum Kind : int32_t
    {
        SEND = 0,
        GET_HEADERS = 1,
        GET_MAILS = 2,
        DELETE = 3,
    };
    static constexpr uint32_t kMaxMails = 50;
    static constexpr uint32_t kMailMagic = 0xBEEFBF37;
    static constexpr uint32_t kRecordSize = ZQ_MAX_MAIL_SIZE;
    static constexpr size_t kRecipientSize = 32;
    // The length a mail record's two size fields (header, body) give, in 64 bits; 0 when its
    // first word is not the mail magic.
    static uint64_t recordLength(const void* record);

    explicit OrbweaveMailTask(Kind kind);
    int start() override;
    void handleDone() override;

    Kind mKind;
    std::vector<zqMailHeader> mHeaders = std::vector<zqMailHeader>(kMaxMails);
    uint32_t mMailCount = 0;
    char mRecipient[kRecipientSize] = {};
    uint8_t mRecord[kRecordSize] = {};
    uint32_t mRecordLength = 0;
    std::vector<zqMail> mMails;
    uint64_t mMailIDs[kMaxMails] = {};

private:
    std::unique_ptr<uint8_t[]> _texts;
};

} // namespace Vyx::Game
