#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "auth service";
constexpr uint32_t kMaxRequestBytes = 1 + 1024 / 8;
} // namespace

zqAuthService::zqAuthService(uint32_t titleId, const zqAddr& server)
    : zqAuthService(titleId, server, nullptr, 0, nullptr, 0)
{
}

zqAuthService::zqAuthService(uint32_t titleId, const zqAddr& server, uint8_t* outgoing, uint32_t outgoingSize,
                             uint8_t* incoming, uint32_t incomingSize)
    : m_titleId(titleId), m_server(new zqCommonAddr(server)), m_outgoing(outgoing), m_outgoingSize(outgoingSize),
      m_incoming(incoming), m_incomingSize(incomingSize), m_settings(zqGetSettings())
{
    m_settings.checkHost(server.getAddress());
}

zqAuthService::~zqAuthService()
{
    closeConnection();
    zeromem(m_settings.requestKey, sizeof m_settings.requestKey);
}

void zqAuthService::closeConnection()
{
    if (!m_connection)
        return;
    const zqReference<zqLobbyConnection> connection = m_connection;
    m_connection = nullptr;
    connection->disconnect();
}

bool zqAuthService::start(uint8_t type, zqBitBuffer* message)
{
    const zqReference<zqBitBuffer> owner = message;
    if (m_status != 0)
        return false;
    m_requestType = type;
    m_request = message;
    closeConnection();
    if (!message)
    {
        // A key could not be derived or the stream not written: nothing to send.
        m_errorCode = ZQ_AUTH_CONNECT_FAILED;
        return true;
    }
    if (m_outgoingSize)
        m_connection = new zqLobbyConnection(m_server, m_outgoing, m_outgoingSize, m_incoming, m_incomingSize, this);
    else
        m_connection = new zqLobbyConnection(m_server, this);
    if (!m_connection->connect(m_state.getAuthInfo()))
    {
        m_errorCode = ZQ_AUTH_CONNECT_FAILED;
        m_connection = nullptr;
        return true;
    }
    // connect may already have reported the connection (and sent the request).
    if (m_status == 0 && m_connection && m_connection->getStatus() == ZQ_LOBBY_CONNECTING)
        m_status = 1;
    return true;
}

bool zqAuthService::startLogin(uint8_t type, zqBitBuffer* message, const char* password)
{
    const zqReference<zqBitBuffer> owner = message;
    if (m_status != 0)
        return false;
    uint8_t key[ZQ_AUTH_USER_KEY_SIZE];
    if (zqAuthCommon::getUserKey(password, key))
        m_state.setUserKey(key);
    zeromem(key, sizeof key);
    return start(type, message);
}

bool zqAuthService::createAccount(const char* name, const char* password)
{
    if (m_status != 0)
        return false;
    return start(ZQ_AUTH_CREATE_ACCOUNT, zqAuthRequest::createAccount(m_settings, m_titleId, name, password));
}

bool zqAuthService::changePassword(const char* name, const char* password, const char* newPassword)
{
    if (m_status != 0)
        return false;
    return start(ZQ_AUTH_CHANGE_PASSWORD,
                 zqAuthRequest::changePassword(m_settings, m_titleId, name, password, newPassword));
}

bool zqAuthService::deleteAccount(const char* name, const char* password)
{
    if (m_status != 0)
        return false;
    return start(ZQ_AUTH_DELETE_ACCOUNT, zqAuthRequest::deleteAccount(m_settings, m_titleId, name, password));
}

bool zqAuthService::authenticate(const char* name, const char* password)
{
    if (m_status != 0)
        return false;
    return startLogin(ZQ_AUTH_AUTHENTICATE, zqAuthRequest::authenticate(m_titleId, name), password);
}

bool zqAuthService::authenticateWithData(const char* name, uint32_t first, uint32_t second, const char* password)
{
    if (m_status != 0)
        return false;
    return startLogin(ZQ_AUTH_AUTHENTICATE_WITH_DATA,
                      zqAuthRequest::authenticateWithData(m_titleId, name, first, second), password);
}

bool zqAuthService::getAnonymousTicket()
{
    if (m_status != 0)
        return false;
    return start(ZQ_AUTH_ANONYMOUS_TICKET, zqAuthRequest::anonymousTicket(m_titleId));
}

uint32_t zqAuthService::pump()
{
    if (!m_connection)
        return m_status;
    uint8_t type = 0;
    zqReference<zqBitBuffer> reply;
    const zqReference<zqLobbyConnection> connection = m_connection;
    if (!connection->getMessageToDispatch(&type, &reply))
        return m_status;
    // A reply of another kind (an anonymous ticket for a login, a bare 700 of an account
    // request) would skip the check of what was asked: it is malformed.
    if (type != uint8_t(m_requestType + 1))
    {
        ZQ_LOG_WARN(kChannel, "Reply type %u does not answer request type %u.", unsigned(type),
                    unsigned(m_requestType));
        m_errorCode = ZQ_AUTH_MALFORMED_REPLY;
    }
    else
        m_errorCode = m_state.handleReply(type, *reply, m_settings.ticketMagic);
    m_status = 0;
    closeConnection();
    return m_status;
}

void zqAuthService::onConnect(const zqReference<zqLobbyConnection>& connection)
{
    if (!connection)
    {
        ZQ_LOG_WARN(kChannel, "Received onConnect callback for NULL connection");
        m_status = 0;
        m_errorCode = m_request ? ZQ_AUTH_CONNECTION_LOST : ZQ_AUTH_CONNECT_FAILED;
        return;
    }
    if (!m_request)
    {
        m_status = 0;
        m_errorCode = ZQ_AUTH_CONNECT_FAILED;
        return;
    }
    uint8_t bytes[kMaxRequestBytes];
    const uint32_t streamBytes = (m_request->getBitLength() + 7) / 8;
    if (streamBytes + 1 > sizeof bytes)
    {
        m_status = 0;
        m_errorCode = ZQ_AUTH_CONNECT_FAILED;
        return;
    }
    bytes[0] = m_requestType;
    std::memcpy(bytes + 1, m_request->getData(), streamBytes);
    const uint32_t empty = 0;
    connection->appendRaw(&empty, sizeof empty);
    connection->pump();
    connection->send(bytes, streamBytes + 1, false);
    m_status = 2;
}

void zqAuthService::onConnectFailed(const zqReference<zqLobbyConnection>&)
{
    if (m_status == 1)
    {
        m_status = 0;
        m_errorCode = ZQ_AUTH_CONNECTION_LOST;
        ZQ_LOG_INFO(kChannel, "Received onConnectFailed callback for connection");
    }
    else
        ZQ_LOG_ERR(kChannel, "Unexpected value for m_status : %u ", m_status);
}

void zqAuthService::onDisconnect(const zqReference<zqLobbyConnection>&)
{
    if (m_status != 0)
    {
        m_status = 0;
        m_errorCode = ZQ_AUTH_CONNECTION_LOST;
        ZQ_LOG_INFO(kChannel, "Received onDisconnect callback  for connection");
    }
}
