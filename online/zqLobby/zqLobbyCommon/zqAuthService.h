#pragma once
// The login exchange with the authentication server: one request over a fresh connection,
// one reply, then the connection is closed. On success the 160-byte block (first value, IV
// seed, lobby ticket, lobby key) is what the lobby service connects with. Game thread only.
#include <cstdint>

#include "online/zqCore/zqSettings.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyConnection.h"

static_assert(ZQ_AUTH_INFO_SIZE == ZQ_AUTH_BLOCK_SIZE && ZQ_AUTH_INFO_KEY_OFFSET == ZQ_AUTH_BLOCK_KEY_OFFSET);

class zqAuthService : public zqLobbyLinkListener
{
public:
    ZQ_MEMORY_OPERATORS
    // The settings are those of zqGetSettings at construction.
    zqAuthService(uint32_t titleId, const zqAddr& server);
    zqAuthService(uint32_t titleId, const zqAddr& server, uint8_t* outgoing, uint32_t outgoingSize, uint8_t* incoming,
                  uint32_t incomingSize);
    ~zqAuthService() override;
    zqAuthService(const zqAuthService&) = delete;
    zqAuthService& operator=(const zqAuthService&) = delete;

    // Each returns false and changes nothing while a request is outstanding; otherwise true,
    // even when the connection cannot open (the error code says so).
    bool createAccount(const char* name, const char* password);
    bool changePassword(const char* name, const char* password, const char* newPassword);
    bool deleteAccount(const char* name, const char* password);
    // The user key of the password replaces the last one only once the request is accepted.
    bool authenticate(const char* name, const char* password);
    bool authenticateWithData(const char* name, uint32_t first, uint32_t second, const char* password);
    bool getAnonymousTicket();

    // Non-zero while a request is outstanding.
    uint32_t pump();
    uint32_t getStatus() const { return m_status; }
    uint32_t getErrorCode() const { return m_errorCode; }
    const uint8_t* getAuthInfo() const { return m_state.getAuthInfo(); }
    const zqAuthTicket* getAuthTicket() const { return &m_state.getTicket(); }

    void onConnect(const zqReference<zqLobbyConnection>& connection) override;
    void onConnectFailed(const zqReference<zqLobbyConnection>& connection) override;
    void onDisconnect(const zqReference<zqLobbyConnection>& connection) override;

private:
    bool start(uint8_t type, zqBitBuffer* message);
    bool startLogin(uint8_t type, zqBitBuffer* message, const char* password);
    void closeConnection();

    zqReference<zqLobbyConnection> m_connection;
    uint32_t m_titleId;
    zqReference<zqCommonAddr> m_server;
    uint32_t m_status = 0;
    uint8_t m_requestType = 0;
    zqReference<zqBitBuffer> m_request;
    zqAuthState m_state;
    uint32_t m_errorCode = 0;
    uint8_t* m_outgoing = nullptr;
    uint32_t m_outgoingSize = 0;
    uint8_t* m_incoming = nullptr;
    uint32_t m_incomingSize = 0;
    zqSettings m_settings;
};
