#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"

#include <cstring>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqPlatform/zqPlatformLog.h"

using zqBytePacker::appendBuffer;

namespace {
constexpr uint32_t kRequestCapacityBits = 1024;
constexpr uint32_t kCreateBlockSize = 96;
constexpr uint32_t kChangeBlockSize = 32;
constexpr uint32_t kDeleteBlockSize = 8;
constexpr uint32_t kMaxNameBytes = 63;
uint32_t g_testSeed = 0;

bool writeTypedUInt32(zqBitBuffer& b, uint32_t value)
{
    return b.writeDataType(ZQ_BUFFER_UINT32) && b.writeBits(&value, 32);
}
bool readTypedUInt32(zqBitBuffer& b, uint32_t* value)
{
    return b.readDataType(ZQ_BUFFER_UINT32) && b.readBits(value, 32);
}

// Owns a half-built request until it is handed out.
struct Request
{
    explicit Request(uint32_t titleId) : seed(g_testSeed ? g_testSeed : zqCryptoUtils::getNewIVSeed())
    {
        buffer = new zqBitBuffer(kRequestCapacityBits, true);
        ok = writeTypedUInt32(*buffer, seed) && writeTypedUInt32(*buffer, titleId) &&
             zqCryptoUtils::calculateInitialVector(seed, iv);
    }
    ~Request()
    {
        zeromem(iv, sizeof iv);
        delete buffer;
    }
    // Encrypts the block in place under the request IV and appends it; wipes it either way.
    bool appendEncrypted(const uint8_t* key, uint8_t* block, uint32_t size)
    {
        uint8_t cipher[kCreateBlockSize];
        ok = ok && zqCryptoUtils::encrypt(key, iv, block, cipher, size) && buffer->writeBits(cipher, size * 8);
        zeromem(block, size);
        zeromem(cipher, sizeof cipher);
        return ok;
    }
    zqBitBuffer* release()
    {
        zqBitBuffer* b = ok ? buffer : nullptr;
        if (ok)
            buffer = nullptr;
        return b;
    }
    uint32_t seed;
    uint8_t iv[ZQ_IV_BUFFER_SIZE] = {};
    zqBitBuffer* buffer = nullptr;
    bool ok = false;
};
} // namespace

bool zqAuthCommon::getUserKey(const char* password, uint8_t* key)
{
    zqHashTiger192 tiger;
    uint32_t length = ZQ_AUTH_USER_KEY_SIZE;
    const char* text = password ? password : "";
    if (ZQ_ASSERT_TEXT(tiger.hash(text, uint32_t(std::strlen(text)), key, &length), "status", "Hash function failed."))
        return true;
    zeromem(key, ZQ_AUTH_USER_KEY_SIZE);
    return false;
}

uint64_t zqAuthUtility::getUserID(const char* name)
{
    char lower[ZQ_AUTH_TICKET_NAME_SIZE + 1] = {};
    for (uint32_t i = 0; name && i < ZQ_AUTH_TICKET_NAME_SIZE && name[i]; ++i)
    {
        const char c = name[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    uint8_t digest[ZQ_TIGER_DIGEST_SIZE];
    uint32_t length = sizeof digest;
    zqHashTiger192 tiger;
    if (!tiger.hash(lower, uint32_t(std::strlen(lower)), digest, &length))
    {
        ZQ_LOG_ERR("zqCore/zqAuthUtility", "Hash failed.");
        return 0;
    }
    uint64_t id = 0;
    std::memcpy(&id, digest, sizeof id);
    return id;
}

void zqAuthRequest::setTestSeed(uint32_t seed)
{
    g_testSeed = seed;
}

zqBitBuffer* zqAuthRequest::createAccount(const zqSettings& settings, uint32_t titleId, const char* name,
                                          const char* password)
{
    Request r(titleId);
    const uint64_t zero = 0;
    uint8_t block[kCreateBlockSize] = {};
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    char cut[kMaxNameBytes + 1] = {};
    if (name)
        std::strncpy(cut, name, kMaxNameBytes);
    uint32_t o = 0;
    r.ok = r.ok && r.buffer->writeBits(&zero, 64) && zqAuthCommon::getUserKey(password, key) &&
           appendBuffer(block, sizeof block, o, &o, &settings.ticketMagic, 4) &&
           appendBuffer(block, sizeof block, o, &o, cut, ZQ_AUTH_TICKET_NAME_SIZE - 1) &&
           appendBuffer(block, sizeof block, o, &o, &zero, 1) && appendBuffer(block, sizeof block, o, &o, key, sizeof key);
    zeromem(key, sizeof key);
    r.appendEncrypted(settings.requestKey, block, sizeof block);
    return r.release();
}

zqBitBuffer* zqAuthRequest::changePassword(const zqSettings& settings, uint32_t titleId, const char* name,
                                           const char* password, const char* newPassword)
{
    Request r(titleId);
    const uint64_t id = zqAuthUtility::getUserID(name);
    uint8_t block[kChangeBlockSize] = {};
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    uint8_t newKey[ZQ_AUTH_USER_KEY_SIZE];
    uint32_t o = 0;
    r.ok = r.ok && r.buffer->writeBits(&id, 64) && zqAuthCommon::getUserKey(password, key) &&
           zqAuthCommon::getUserKey(newPassword, newKey) &&
           appendBuffer(block, sizeof block, o, &o, &settings.ticketMagic, 4) &&
           appendBuffer(block, sizeof block, o, &o, newKey, sizeof newKey);
    zeromem(newKey, sizeof newKey);
    r.appendEncrypted(key, block, sizeof block);
    zeromem(key, sizeof key);
    return r.release();
}

zqBitBuffer* zqAuthRequest::deleteAccount(const zqSettings& settings, uint32_t titleId, const char* name,
                                          const char* password)
{
    Request r(titleId);
    const uint64_t id = zqAuthUtility::getUserID(name);
    uint8_t block[kDeleteBlockSize] = {};
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    uint32_t o = 0;
    if (password)
        r.ok = r.ok && zqAuthCommon::getUserKey(password, key);
    else
        std::memcpy(key, settings.requestKey, sizeof key);
    r.ok = r.ok && r.buffer->writeBits(&id, 64) && appendBuffer(block, sizeof block, o, &o, &settings.ticketMagic, 4);
    r.appendEncrypted(key, block, sizeof block);
    zeromem(key, sizeof key);
    return r.release();
}

zqBitBuffer* zqAuthRequest::authenticate(uint32_t titleId, const char* name)
{
    Request r(titleId);
    const uint64_t id = zqAuthUtility::getUserID(name);
    r.ok = r.ok && r.buffer->writeBits(&id, 64);
    return r.release();
}

zqBitBuffer* zqAuthRequest::authenticateWithData(uint32_t titleId, const char* name, uint32_t first, uint32_t second)
{
    Request r(titleId);
    const uint64_t id = zqAuthUtility::getUserID(name);
    r.ok = r.ok && r.buffer->writeBits(&id, 64) && r.buffer->writeBits(&first, 32) && r.buffer->writeBits(&second, 32);
    return r.release();
}

zqBitBuffer* zqAuthRequest::anonymousTicket(uint32_t titleId)
{
    Request r(titleId);
    return r.release();
}

// ---- replies

zqAuthState::zqAuthState() = default;

zqAuthState::~zqAuthState()
{
    zeromem(m_authInfo, sizeof m_authInfo);
    zeromem(m_userKey, sizeof m_userKey);
}

void zqAuthState::setUserKey(const uint8_t* key)
{
    std::memcpy(m_userKey, key, sizeof m_userKey);
}

uint32_t zqAuthState::handleReply(uint8_t replyType, zqBitBuffer& payload, uint32_t ticketMagic)
{
    uint32_t error = 0;
    if (!readTypedUInt32(payload, &error))
    {
        ZQ_LOG_ERR("auth service", "Could not read error code from authentication server response.");
        return 0;
    }
    if (error != ZQ_AUTH_SUCCESS)
    {
        ZQ_LOG_INFO("auth service", "Task returned with error code %u\n", error);
        return error;
    }
    if (replyType != ZQ_AUTH_AUTHENTICATE + 1 && replyType != ZQ_AUTH_AUTHENTICATE_WITH_DATA + 1 &&
        replyType != ZQ_AUTH_ANONYMOUS_TICKET + 1)
        return ZQ_AUTH_SUCCESS;

    // Everything is read and checked into scratch copies; the state changes only on success,
    // so a bad or cut reply leaves the previous login as it was.
    uint32_t seed = 0;
    if (!readTypedUInt32(payload, &seed))
        seed = 0;
    uint8_t iv[ZQ_IV_BUFFER_SIZE] = {};
    uint8_t cipher[ZQ_AUTH_TICKET_SIZE];
    uint8_t plain[ZQ_AUTH_TICKET_SIZE] = {};
    uint8_t block[ZQ_AUTH_BLOCK_SIZE];
    std::memcpy(block, m_authInfo, sizeof block);
    zqAuthTicket ticket;
    uint32_t result = ZQ_AUTH_SUCCESS;
    bool cut = false;

    if (!payload.readBits(cipher, ZQ_AUTH_LOBBY_TICKET_BITS))
        result = ZQ_AUTH_MALFORMED_REPLY, cut = true;
    else if (replyType == ZQ_AUTH_AUTHENTICATE_WITH_DATA + 1)
    {
        // The lobby ticket comes encrypted with the user key; first value 0, key unchanged.
        if (!zqCryptoUtils::calculateInitialVector(seed, iv) ||
            !zqCryptoUtils::decrypt(m_userKey, iv, cipher, block + ZQ_AUTH_BLOCK_TICKET_OFFSET, ZQ_AUTH_TICKET_SIZE))
            result = ZQ_AUTH_BAD_TICKET;
        else
        {
            const uint32_t first = 0;
            std::memcpy(block, &first, 4);
            std::memcpy(block + ZQ_AUTH_BLOCK_SEED_OFFSET, &seed, 4);
        }
    }
    else
    {
        const bool anonymous = replyType == ZQ_AUTH_ANONYMOUS_TICKET + 1;
        if (anonymous)
            std::memcpy(plain, cipher, sizeof plain);
        const bool decoded = (anonymous || (zqCryptoUtils::calculateInitialVector(seed, iv) &&
                                            zqCryptoUtils::decrypt(m_userKey, iv, cipher, plain, sizeof plain))) &&
                             ticket.deserialize(plain, sizeof plain);
        if (!decoded || ticket.magic != ticketMagic)
            result = anonymous ? ZQ_AUTH_MALFORMED_REPLY : ZQ_AUTH_BAD_TICKET;
        else if (!payload.readBits(block + ZQ_AUTH_BLOCK_TICKET_OFFSET, ZQ_AUTH_LOBBY_TICKET_BITS))
            result = ZQ_AUTH_MALFORMED_REPLY, cut = true;
        else
        {
            std::memcpy(block + ZQ_AUTH_BLOCK_KEY_OFFSET, ticket.lobbyKey, ZQ_AUTH_TICKET_KEY_SIZE);
            std::memcpy(block, &ticket.value1, 4);
            std::memcpy(block + ZQ_AUTH_BLOCK_SEED_OFFSET, &seed, 4);
        }
    }

    if (cut)
        ZQ_LOG_WARN("auth service", "Failed to read user ticket.\n");
    else if (result == ZQ_AUTH_SUCCESS)
    {
        std::memcpy(m_authInfo, block, sizeof block);
        // Reply 15 carries no ticket of its own and reports nothing.
        if (replyType != ZQ_AUTH_AUTHENTICATE_WITH_DATA + 1)
        {
            m_ticket = ticket;
            ZQ_LOG_INFO("auth service", "Task completed successfully\n");
        }
    }
    zeromem(iv, sizeof iv);
    zeromem(cipher, sizeof cipher);
    zeromem(plain, sizeof plain);
    zeromem(block, sizeof block);
    return result;
}
