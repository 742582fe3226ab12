/*
 * One class serves four mail requests, with mKind choosing the call in start and the follow-up in
 * handleDone. The public request fields must be filled before start, and results are ready to read
 * after handleDone.
 */
#include "game/online/OrbweaveMailTask.h"

#include <cstring>

#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyService.h"

namespace Vyx::Game {

uint64_t OrbweaveMailTask::recordLength(const void* record)
{
    uint32_t words[3] = {};
    if (!record)
        return 0;
    // Copied out because the record may be unaligned; it must hold at least 12 bytes. The sum is
    // widened first, so 0xFFFFFFFF + 2 gives 0x100000001 instead of wrapping to 1.
    std::memcpy(words, record, sizeof words);
    return words[0] == kMailMagic ? uint64_t(words[1]) + words[2] : 0;
}

OrbweaveMailTask::OrbweaveMailTask(Kind kind) : mKind(kind)
{
    if (kind == SEND)
        return;
    _texts = std::make_unique<uint8_t[]>(size_t(kMaxMails) * kRecordSize);
    // The mails share one allocation, mail i starting at i * kRecordSize, so _texts must live as
    // long as mMails is used.
    for (uint32_t i = 0; i < kMaxMails; ++i)
        mMails.emplace_back(_texts.get() + size_t(i) * kRecordSize, kRecordSize);
}

int OrbweaveMailTask::start()
{
    static const char* const kNames[] = {"SendMailTask", "GetMailHeadersTask", "GetMailTask", "DeleteMailTask"};
    if (mKind < SEND || mKind > DELETE)
        return 0;
    setName(kNames[mKind]);
    zqMessaging* messaging = getOrbweaveLobbyService(&zqLobbyService::getMessaging);
    if (!messaging)
        return 0;
    zqReference<zqRemoteTask> task;
    switch (mKind)
    {
    case SEND: {
        const uint64_t recipient = zqAuthUtility::getUserID(mRecipient);
        messaging->sendMail(task, mRecord, mRecordLength, &recipient, 1);
        break;
    }
    case GET_HEADERS:
        messaging->getMailHeaders(task, mHeaders.data(), 0, kMaxMails);
        break;
    case GET_MAILS:
        messaging->getMails(task, mMailIDs, kMaxMails, mMails.data(), false);
        break;
    case DELETE:
        messaging->deleteMail(task, mMailIDs, 1);
        break;
    }
    return keepRemoteTask(task);
}

void OrbweaveMailTask::handleDone()
{
    if (mKind != GET_HEADERS && mKind != GET_MAILS)
        return;
    mMailCount = mResultCount;
    if (mKind != GET_MAILS)
        return;
    // Bounded by the number of buffers too, because mMailCount is taken from the result unclamped.
    for (uint32_t i = 0; i < mMailCount && i < kMaxMails; ++i)
    {
        zqMail& mail = mMails[i];
        const uint32_t end = mail.m_stored < kRecordSize ? mail.m_stored : kRecordSize - 1;
        static_cast<uint8_t*>(mail.m_buffer)[end] = 0;
    }
}

} // namespace Vyx::Game
