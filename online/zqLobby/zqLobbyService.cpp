#include "online/zqLobby/zqLobbyService.h"

#include <cstring>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqLobby/zqContentStreaming/zqContentStreaming.h"
#include "online/zqLobby/zqFriends/zqFriends.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"
#include "online/zqLobby/zqMatchMaking/zqMatchMaking.h"
#include "online/zqLobby/zqMatchMaking/zqSessionRecords.h"
#include "online/zqLobby/zqMessaging/zqMessaging.h"
#include "online/zqLobby/zqProfiles/zqProfiles.h"
#include "online/zqLobby/zqStats/zqStats.h"
#include "online/zqLobby/zqStorage/zqStorage.h"
#include "online/zqLobby/zqTeams/zqTeams.h"
#include "online/zqLobby/zqTitleUtilities/zqTitleUtilities.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "lobby service";

bool isZero(const uint8_t* p, uint32_t n)
{
    uint8_t any = 0;
    for (uint32_t i = 0; i < n; ++i)
        any |= p[i];
    return any == 0;
}

uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

zqLobbyServiceOptions::zqLobbyServiceOptions()
{
    const zqSettings& s = zqGetSettings();
    connection.rejectPlainAfterLogin = s.rejectPlainAfterLogin;
    connection.requireRisingCounter = s.requireRisingCounter;
    allowPlain = s.allowPlain;
    checkValue = s.checkValue;
    outgoingCapacity = s.outgoingCapacity;
    incomingCapacity = s.incomingCapacity;
    keepAliveMs = s.keepAliveMs;
    receiveTimeoutMs = s.receiveTimeoutMs;
    maxEarlyResults = s.maxEarlyResults;
}

zqLobbyService::~zqLobbyService()
{
    cleanUp();
    m_connection = nullptr;
    zqMemory::zeroize(m_authInfo, sizeof m_authInfo);
}

bool zqLobbyService::checkConnect(const uint8_t* authInfo, bool encrypt)
{
    if (!authInfo)
    {
        ZQ_LOG_ERR(kChannel, "No authentication info specified");
        return false;
    }
    if (!encrypt)
    {
        if (!m_options.allowPlain)
        {
            ZQ_LOG_ERR(kChannel, "Plain lobby session refused: not allowed by the settings.");
            return false;
        }
        return true;
    }
    const uint8_t* key = authInfo + ZQ_AUTH_INFO_KEY_OFFSET;
    if (isZero(key, ZQ_SESSION_KEY_SIZE))
    {
        ZQ_LOG_ERR(kChannel, "Encrypted lobby session refused: the session key is zero.");
        return false;
    }
    UsedKey used;
    zqHashTiger192 tiger;
    uint32_t length = sizeof used.digest;
    if (!tiger.hash(key, ZQ_SESSION_KEY_SIZE, used.digest, &length))
        return false;
    for (auto* n = m_usedKeys.getHead(); n; n = n->next)
    {
        if (memcmp(n->value.digest, used.digest, sizeof used.digest) == 0)
        {
            ZQ_LOG_ERR(kChannel, "Encrypted lobby session refused: the session key was used before; log in again.");
            return false;
        }
    }
    m_usedKeys.append(used);
    return true;
}

bool zqLobbyService::connect(const zqAddr& address, const uint8_t* authInfo, bool encrypt)
{
    if (!checkConnect(authInfo, encrypt))
        return false;
    m_encrypt = encrypt;
    if (m_connection)
    {
        m_connection->disconnect();
        cleanUp();
        m_connection = nullptr;
    }
    return start(address, authInfo, nullptr, m_options.outgoingCapacity, nullptr, m_options.incomingCapacity);
}

bool zqLobbyService::connect(const zqAddr& address, const uint8_t* authInfo, bool encrypt, uint8_t* outgoing,
                             uint32_t outgoingSize, uint8_t* incoming, uint32_t incomingSize)
{
    if (m_connection)
        return true;
    if (!checkConnect(authInfo, encrypt))
        return false;
    m_encrypt = encrypt;
    return start(address, authInfo, outgoing, outgoingSize, incoming, incomingSize);
}

bool zqLobbyService::start(const zqAddr& address, const uint8_t* authInfo, uint8_t* outgoing, uint32_t outgoingSize,
                           uint8_t* incoming, uint32_t incomingSize)
{
    zqGetSettings().checkHost(address.getAddress());
    memcpy(m_authInfo, authInfo, ZQ_AUTH_INFO_SIZE);
    zqReference<zqCommonAddr> server(new zqCommonAddr(address));
    m_connection = new zqLobbyConnection(server, outgoing, outgoingSize, incoming, incomingSize, this);
    m_connection->setCheckValue(m_options.checkValue);
    m_connection->setOptions(m_options.connection);
    m_connection->setTimes(m_options.keepAliveMs, m_options.receiveTimeoutMs);
    return m_connection->connect(m_authInfo);
}

void zqLobbyService::onConnect(const zqReference<zqLobbyConnection>& connection)
{
    uint8_t hello[8];
    const uint32_t words[2] = {ZQ_LOBBY_HELLO, connection->getFreeReceiveSpace()};
    for (int w = 0; w < 2; ++w)
        for (int b = 0; b < 4; ++b)
            hello[w * 4 + b] = uint8_t(words[w] >> (8 * b));
    connection->appendRaw(hello, sizeof hello);
    connection->pump();

    const uint8_t type = 7;
    zqBitBuffer login(&type, 8, true);
    const uint8_t one = 1;
    const uint32_t word = readLE32(m_authInfo);
    const uint32_t seed = m_encrypt ? readLE32(m_authInfo + 4) : 0;
    login.writeBits(&one, 1);
    const bool built = login.writeDataType(ZQ_BUFFER_UINT32) && login.writeBits(&word, 32) &&
                       login.writeDataType(ZQ_BUFFER_UINT32) && login.writeBits(&seed, 32) &&
                       login.writeBits(m_authInfo + 8, 128 * 8);
    if (built)
        connection->send(login.getData(), login.getDataSize(), false);
    zqMemory::zeroize(const_cast<uint8_t*>(login.getData()), login.getDataSize());
    connection->setSessionKey(m_authInfo + ZQ_AUTH_INFO_KEY_OFFSET);
    zqMemory::destroy(m_taskManager);
    m_taskManager = zqMemory::create<zqRemoteTaskManager>(connection, m_encrypt, m_options.maxEarlyResults);
    ZQ_LOG_INFO(kChannel, "Connected to MatchMaking Service.");
}

void zqLobbyService::onDisconnect(const zqReference<zqLobbyConnection>&)
{
    ZQ_LOG_INFO(kChannel, "Disconnected from MatchMaking Service.");
    // No reply can come any more: what waits for one ends now, not at its time-out.
    if (m_taskManager)
        m_taskManager->failAll(ZQ_TASK_ERROR_DISCONNECTED);
}

void zqLobbyService::pump()
{
    if (!m_connection)
        return;
    // Held for the pump: a handler may disconnect the service.
    zqReference<zqLobbyConnection> connection = m_connection;
    uint8_t type = 0;
    zqReference<zqByteBuffer> message;
    while (m_connection == connection && connection->getMessageToDispatch(&type, &message))
        dispatch(type, message);
    if (m_taskManager)
        m_taskManager->cleanUpAsyncState();
}

void zqLobbyService::dispatch(uint8_t type, const zqReference<zqByteBuffer>& message)
{
    switch (type)
    {
    case ZQ_LOBBY_SERVICE_TASK_REPLY:
        ZQ_LOG_INFO(kChannel, "Received message of type: ZQ_LOBBY_SERVICE_TASK_REPLY");
        if (!m_taskManager)
            ZQ_LOG_WARN(kChannel, "No task manager.");
        else
            m_taskManager->handleLobbyTaskReply(message);
        break;
    case ZQ_LOBBY_SERVICE_PUSH_MESSAGE:
        ZQ_LOG_INFO(kChannel, "Received message of type: ZQ_LOBBY_SERVICE_PUSH_MESSAGE");
        handlePushMessage(message);
        break;
    case ZQ_LSG_ERROR: {
        uint32_t code = 0;
        if (message->read(code))
        {
            m_lastLSGError = code;
            ZQ_LOG_INFO(kChannel, "Received LSG error: %u", code);
        }
        else
            ZQ_LOG_WARN(kChannel, "Received LSG error message, but cannot read out errorCode.");
        break;
    }
    case ZQ_LSG_CONNECTION_ID: {
        uint64_t id = 0;
        if (!message->read(id))
            ZQ_LOG_WARN(kChannel, "Received LSG connection ID header, but couldn't read ID.");
        else if (!m_taskManager)
            ZQ_LOG_WARN(kChannel, "No task manager to assign connection ID to.");
        else
        {
            m_taskManager->setConnectionID(id);
            ZQ_LOG_INFO(kChannel, "Received LSG connection ID:%llu", (unsigned long long)id);
        }
        break;
    }
    case ZQ_LSG_SERVICE_TASK_REPLY:
        ZQ_LOG_INFO(kChannel, "Received message of type: ZQ_LSG_SERVICE_TASK_REPLY");
        if (!m_taskManager)
            ZQ_LOG_WARN(kChannel, "No task manager.");
        else
            m_taskManager->handleTaskReply(message);
        break;
    default:
        ZQ_LOG_WARN(kChannel, "Received unknown message type: %u.", unsigned(type));
        break;
    }
}

void zqLobbyService::handlePushMessage(const zqReference<zqByteBuffer>& message)
{
    uint32_t kind = 0;
    if (!message->read(kind))
        kind = 0;
    if (kind == ZQ_PUSH_ASYNC_RESULT)
    {
        if (m_taskManager)
            m_taskManager->handleAsyncResult(message);
        return;
    }
    if (!m_pushHandler)
        return;
    zqByteBuffer& m = *message;
    // Fields are read in order; once one fails, it and the rest stay 0, empty or a full-size
    // zero blob.
    bool ok = true;
    auto id = [&](uint64_t& v) {
        v = 0;
        ok = ok && m.read(v);
    };
    auto text = [&](char* t) {
        memset(t, 0, ZQ_PUSH_TEXT_LIMIT);
        ok = ok && m.readString(t, ZQ_PUSH_TEXT_LIMIT);
        if (!ok)
            t[0] = 0;
    };
    auto blob = [&](uint8_t* b, uint32_t* length, uint32_t limit) {
        memset(b, 0, ZQ_PUSH_BLOB_LIMIT);
        *length = ZQ_PUSH_BLOB_LIMIT;
        if (!ok)
            return;
        uint32_t announced = limit;
        uint32_t stored = 0;
        ok = m.readBlob(b, &announced, &stored);
        *length = ok ? stored : 0;
    };
    uint64_t a = 0, b = 0;
    char name[ZQ_PUSH_TEXT_LIMIT];
    char other[ZQ_PUSH_TEXT_LIMIT];
    uint8_t data[ZQ_PUSH_BLOB_LIMIT];
    uint32_t length = 0;
    switch (kind)
    {
    case 1: m_pushHandler->onPush11(); break;
    case 2: m_pushHandler->onPush9(); break;
    case 3: m_pushHandler->onPush10(); break;
    case 4:
    case 5:
        id(a), text(name);
        m_pushHandler->onPush1(a, name, kind == 4);
        break;
    case 6: {
        // Large (1 KiB of attachment): built only for this kind.
        auto* invite = zqMemory::create<zqSessionInvite>();
        if (invite->deserialize(message))
            m_pushHandler->onPush7(*invite);
        else
            ZQ_LOG_WARN(kChannel, "Failed to read session invite.");
        zqMemory::destroy(invite);
        break;
    }
    case 7:
    case 8:
        id(a), text(name), id(b), blob(data, &length, ZQ_PUSH_BLOB_LIMIT);
        m_pushHandler->onPush5(b, a, name, data, length);
        break;
    case 9:
    case 10:
        id(a), text(name), id(b);
        m_pushHandler->onPush4(b, a, name, kind == 9);
        break;
    case 11:
    case 12:
        id(a), text(name), id(b), text(other);
        m_pushHandler->onPush2(a, name, b, other, kind == 11);
        break;
    case 13:
        id(a), text(name), blob(data, &length, ZQ_PUSH_BLOB_LIMIT);
        m_pushHandler->onPush3(a, name, data, length, 0);
        break;
    case 14:
        id(a), id(b), text(name), blob(data, &length, ZQ_PUSH_BLOB_LIMIT);
        m_pushHandler->onPush3(b, name, data, length, a);
        break;
    case 15:
        id(a), text(name), blob(data, &length, ZQ_PUSH_BLOB_LIMIT);
        m_pushHandler->onPush6(a, name, data, length, 0);
        break;
    case 16:
        id(a), text(name), id(b), text(other), blob(data, &length, ZQ_PUSH_BLOB_LIMIT);
        m_pushHandler->onPush6(a, name, data, length, b);
        break;
    case 17: {
        id(a), text(other);
        uint8_t session[8] = {};
        uint32_t announced = 8;
        uint32_t stored = 0;
        if (!ok || !m.readBlob(session, &announced, &stored))
        {
            ZQ_LOG_WARN(kChannel, "Failed to read sessionID for session invite.");
            break;
        }
        m_pushHandler->onPush8(a, session);
        break;
    }
    case 18: m_pushHandler->onPush12(); break;
    case 29:
        id(a);
        m_pushHandler->onPush13(a);
        break;
    default:
        break;
    }
}

bool zqLobbyService::isConnected(const char* text) const
{
    if (m_connection && m_connection->getStatus() == ZQ_LOBBY_CONNECTED)
        return true;
    ZQ_LOG_WARN(kChannel, "%s", text);
    return false;
}

zqKeyArchive* zqLobbyService::getKeyArchive()
{
    if (!isConnected("Not connected."))
        return nullptr;
    if (!m_keyArchive)
        m_keyArchive = zqMemory::create<zqKeyArchive>(m_taskManager);
    return m_keyArchive;
}

zqProfiles* zqLobbyService::getProfiles()
{
    if (!isConnected("Not connected."))
        return nullptr;
    if (!m_profiles)
        m_profiles = zqMemory::create<zqProfiles>(m_taskManager);
    return m_profiles;
}

template <typename T> T* zqLobbyService::serviceObject(T*& slot, const char* notConnected)
{
    if (!isConnected(notConnected))
        return nullptr;
    if (!slot)
        slot = zqMemory::create<T>(m_taskManager);
    return slot;
}

zqStats* zqLobbyService::getStats()
{
    return serviceObject(m_stats);
}

zqStorage* zqLobbyService::getStorage()
{
    return serviceObject(m_storage);
}

zqFileTagging* zqLobbyService::getTags()
{
    return serviceObject(m_tags);
}

zqContentStreaming* zqLobbyService::getContentStreaming()
{
    return serviceObject(m_content, "Not connected to LSG. Connection to Content Streaming aborted.");
}

zqMessaging* zqLobbyService::getMessaging()
{
    return serviceObject(m_messaging);
}

zqTeams* zqLobbyService::getTeams()
{
    return serviceObject(m_teams);
}

zqMatchMaking* zqLobbyService::getMatchMaking()
{
    return serviceObject(m_matchMaking);
}

zqFriends* zqLobbyService::getFriends()
{
    return serviceObject(m_friends);
}

zqCounter* zqLobbyService::getCounter()
{
    return serviceObject(m_counter);
}

zqVELT* zqLobbyService::getVELT()
{
    return serviceObject(m_velt);
}

zqDML* zqLobbyService::getDML()
{
    return serviceObject(m_dml);
}

zqFacebook* zqLobbyService::getFacebook()
{
    return serviceObject(m_facebook);
}

zqGroup* zqLobbyService::getGroup()
{
    return serviceObject(m_group);
}

zqLinkCode* zqLobbyService::getLinkCode()
{
    return serviceObject(m_linkCode);
}

zqTitleUtilities* zqLobbyService::getTitleUtilities()
{
    return serviceObject(m_titleUtilities);
}

zqTwitter* zqLobbyService::getTwitter()
{
    return serviceObject(m_twitter);
}

zqVoteRank* zqLobbyService::getVoteRank()
{
    return serviceObject(m_voteRank);
}

zqApplePushNotification* zqLobbyService::getApplePushNotification()
{
    return serviceObject(m_pushNotification);
}

void zqLobbyService::cleanUp()
{
    zqMemory::destroy(m_taskManager);
    m_taskManager = nullptr;
    zqMemory::destroy(m_keyArchive);
    m_keyArchive = nullptr;
    zqMemory::destroy(m_profiles);
    m_profiles = nullptr;
    zqMemory::destroy(m_stats);
    m_stats = nullptr;
    zqMemory::destroy(m_storage);
    m_storage = nullptr;
    zqMemory::destroy(m_tags);
    m_tags = nullptr;
    zqMemory::destroy(m_content);
    m_content = nullptr;
    zqMemory::destroy(m_messaging);
    m_messaging = nullptr;
    zqMemory::destroy(m_teams);
    m_teams = nullptr;
    zqMemory::destroy(m_matchMaking);
    m_matchMaking = nullptr;
    zqMemory::destroy(m_friends);
    m_friends = nullptr;
    zqMemory::destroy(m_counter);
    m_counter = nullptr;
    zqMemory::destroy(m_velt);
    m_velt = nullptr;
    zqMemory::destroy(m_dml);
    m_dml = nullptr;
    zqMemory::destroy(m_facebook);
    m_facebook = nullptr;
    zqMemory::destroy(m_group);
    m_group = nullptr;
    zqMemory::destroy(m_linkCode);
    m_linkCode = nullptr;
    zqMemory::destroy(m_titleUtilities);
    m_titleUtilities = nullptr;
    zqMemory::destroy(m_twitter);
    m_twitter = nullptr;
    zqMemory::destroy(m_voteRank);
    m_voteRank = nullptr;
    zqMemory::destroy(m_pushNotification);
    m_pushNotification = nullptr;
}

void zqLobbyService::disconnect()
{
    if (m_connection)
        m_connection->disconnect();
    cleanUp();
    m_connection = nullptr;
    zqMemory::zeroize(m_authInfo, sizeof m_authInfo);
}
