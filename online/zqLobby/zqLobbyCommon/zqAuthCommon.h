#pragma once
// What the authentication exchange derives and builds: the user key of a password, the user
// ID of a name, the request streams, and the login state a reply is read into. Kept apart
// from the connection so the same code serves the service, its tests and the fuzzer.
#include <cstdint>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthTicket.h"

inline constexpr uint32_t ZQ_AUTH_USER_KEY_SIZE = 24;
// The record handed to the lobby connection: first value, IV seed, lobby ticket, lobby key.
inline constexpr uint32_t ZQ_AUTH_BLOCK_SIZE = 160;
inline constexpr uint32_t ZQ_AUTH_BLOCK_SEED_OFFSET = 4;
inline constexpr uint32_t ZQ_AUTH_BLOCK_TICKET_OFFSET = 8;
inline constexpr uint32_t ZQ_AUTH_BLOCK_KEY_OFFSET = 136;
inline constexpr uint32_t ZQ_AUTH_LOBBY_TICKET_BITS = 1024;

inline constexpr uint32_t ZQ_AUTH_SUCCESS = 700;
inline constexpr uint32_t ZQ_AUTH_MALFORMED_REPLY = 715;
inline constexpr uint32_t ZQ_AUTH_BAD_TICKET = 716;
inline constexpr uint32_t ZQ_AUTH_CONNECT_FAILED = 5;
inline constexpr uint32_t ZQ_AUTH_CONNECTION_LOST = 109;

enum zqAuthRequestType : uint8_t
{
    ZQ_AUTH_CREATE_ACCOUNT = 0,
    ZQ_AUTH_CHANGE_PASSWORD = 2,
    ZQ_AUTH_DELETE_ACCOUNT = 6,
    ZQ_AUTH_AUTHENTICATE = 10,
    ZQ_AUTH_AUTHENTICATE_WITH_DATA = 14,
    ZQ_AUTH_ANONYMOUS_TICKET = 16,
};

namespace zqAuthCommon {
// Tiger-192 of the password's bytes; false (asserted, key zeroed) when hashing fails.
bool getUserKey(const char* password, uint8_t* key);
} // namespace zqAuthCommon

namespace zqAuthUtility {
// Tiger-192 of the lower-cased name (at most 64 characters), first 8 bytes; 0 on failure.
uint64_t getUserID(const char* name);
} // namespace zqAuthUtility

namespace zqAuthRequest {
// The type-checked stream sent after the request-type byte: IV seed, title ID, then the
// type's raw part. Plaintext blocks and derived keys are wiped before returning. Null when a
// key cannot be derived or a write fails.
zqBitBuffer* createAccount(const zqSettings& settings, uint32_t titleId, const char* name, const char* password);
zqBitBuffer* changePassword(const zqSettings& settings, uint32_t titleId, const char* name, const char* password,
                            const char* newPassword);
zqBitBuffer* deleteAccount(const zqSettings& settings, uint32_t titleId, const char* name, const char* password);
zqBitBuffer* authenticate(uint32_t titleId, const char* name);
zqBitBuffer* authenticateWithData(uint32_t titleId, const char* name, uint32_t first, uint32_t second);
zqBitBuffer* anonymousTicket(uint32_t titleId);
// With a seed of 0 a fresh one is drawn; tests pass their own.
void setTestSeed(uint32_t seed);
} // namespace zqAuthRequest

// The result of the last login: the block the lobby is given, the decoded ticket and the
// user key replies are decrypted with. A reply changes the block and ticket only when it is
// read whole and succeeds; everything is wiped when the state ends.
class zqAuthState
{
public:
    zqAuthState();
    ~zqAuthState();
    zqAuthState(const zqAuthState&) = delete;
    zqAuthState& operator=(const zqAuthState&) = delete;

    void setUserKey(const uint8_t* key);
    // The error code of the reply (see the service's table).
    uint32_t handleReply(uint8_t replyType, zqBitBuffer& payload, uint32_t ticketMagic);

    const uint8_t* getAuthInfo() const { return m_authInfo; }
    const zqAuthTicket& getTicket() const { return m_ticket; }
    const uint8_t* getUserKey() const { return m_userKey; }

private:
    uint8_t m_authInfo[ZQ_AUTH_BLOCK_SIZE] = {};
    zqAuthTicket m_ticket;
    uint8_t m_userKey[ZQ_AUTH_USER_KEY_SIZE] = {};
};
