#pragma once
// The game's entry to the lobby server: owns the lobby connection, logs in over it with the
// ticket and session key of the authentication service, creates the remote-task manager
// once connected, dispatches incoming messages every pump and forwards pushes.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqLobby/zqLobbyConnection.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

class zqKeyArchive;
class zqProfiles;
class zqSessionInvite;
class zqStats;
class zqStorage;
class zqFileTagging;
class zqContentStreaming;
class zqMessaging;
class zqTeams;
class zqMatchMaking;
class zqFriends;
class zqCounter;
class zqVELT;
class zqDML;
class zqFacebook;
class zqGroup;
class zqLinkCode;
class zqTitleUtilities;
class zqTwitter;
class zqVoteRank;
class zqApplePushNotification;

enum zqLobbyMessageType : uint8_t
{
    ZQ_LOBBY_SERVICE_TASK_REPLY = 1,
    ZQ_LOBBY_SERVICE_PUSH_MESSAGE = 2,
    ZQ_LSG_ERROR = 3,
    ZQ_LSG_CONNECTION_ID = 4,
    ZQ_LSG_SERVICE_TASK_REPLY = 5,
};

inline constexpr uint32_t ZQ_PUSH_ASYNC_RESULT = 20;
inline constexpr uint32_t ZQ_PUSH_TEXT_LIMIT = 64;
inline constexpr uint32_t ZQ_PUSH_BLOB_LIMIT = 1024;
inline constexpr uint32_t ZQ_LOBBY_HELLO = 200;
inline constexpr uint32_t ZQ_LOBBY_LOGIN_BITS = 1107;

// The game's handlers of the lobby's pushes; all do nothing by default.
class zqLobbyPushHandler
{
public:
    virtual ~zqLobbyPushHandler() = default;
    virtual void onPush1(uint64_t, const char*, bool) {}
    virtual void onPush2(uint64_t, const char*, uint64_t, const char*, bool) {}
    virtual void onPush3(uint64_t, const char*, const uint8_t*, uint32_t, uint64_t) {}
    virtual void onPush4(uint64_t, uint64_t, const char*, bool) {}
    virtual void onPush5(uint64_t, uint64_t, const char*, const uint8_t*, uint32_t) {}
    virtual void onPush6(uint64_t, const char*, const uint8_t*, uint32_t, uint64_t) {}
    virtual void onPush7(const zqSessionInvite&) {}
    virtual void onPush8(uint64_t, const uint8_t*) {}
    virtual void onPush9() {}
    virtual void onPush10() {}
    virtual void onPush11() {}
    virtual void onPush12() {}
    virtual void onPush13(uint64_t) {}
};

// What a connect takes from the settings record (zqGetSettings), replaceable per service.
struct zqLobbyServiceOptions
{
    zqLobbyServiceOptions();
    zqLobbyConnectionOptions connection;
    // A plain (unencrypted) session must be allowed explicitly.
    bool allowPlain;
    uint32_t checkValue;
    uint32_t outgoingCapacity;
    uint32_t incomingCapacity;
    uint32_t keepAliveMs;
    uint32_t receiveTimeoutMs;
    uint32_t maxEarlyResults;
};

class zqLobbyService : public zqLobbyLinkListener
{
public:
    ZQ_MEMORY_OPERATORS
    zqLobbyService() = default;
    ~zqLobbyService() override;
    zqLobbyService(const zqLobbyService&) = delete;
    zqLobbyService& operator=(const zqLobbyService&) = delete;

    void setOptions(const zqLobbyServiceOptions& options) { m_options = options; }
    // authInfo: the 160-byte record of the authentication service. Refused: no record; an
    // encrypted session with a zero key or with a key this service has connected with
    // before (its counter would start again at 0 under the same key); plain without allowPlain.
    bool connect(const zqAddr& address, const uint8_t* authInfo, bool encrypt);
    bool connect(const zqAddr& address, const uint8_t* authInfo, bool encrypt, uint8_t* outgoing,
                 uint32_t outgoingSize, uint8_t* incoming, uint32_t incomingSize);
    void disconnect();
    void pump();
    int32_t getStatus() const { return m_connection ? m_connection->getStatus() : 0; }
    void setPushHandler(zqLobbyPushHandler* handler) { m_pushHandler = handler; }
    zqRemoteTaskManager* getTaskManager() const { return m_taskManager; }
    uint32_t getLastLSGError() const { return m_lastLSGError; }
    const zqReference<zqLobbyConnection>& getConnection() const { return m_connection; }

    zqKeyArchive* getKeyArchive();
    zqProfiles* getProfiles();
    // The services below are made on first request and destroyed with the connection.
    zqStats* getStats();
    zqStorage* getStorage();
    zqFileTagging* getTags();
    // The caller pumps it once per frame while a transfer runs.
    zqContentStreaming* getContentStreaming();
    zqMessaging* getMessaging();
    zqTeams* getTeams();
    zqMatchMaking* getMatchMaking();
    zqFriends* getFriends();
    zqCounter* getCounter();
    zqVELT* getVELT();
    zqDML* getDML();
    zqFacebook* getFacebook();
    zqGroup* getGroup();
    zqLinkCode* getLinkCode();
    zqTitleUtilities* getTitleUtilities();
    zqTwitter* getTwitter();
    zqVoteRank* getVoteRank();
    zqApplePushNotification* getApplePushNotification();

    void handlePushMessage(const zqReference<zqByteBuffer>& message);

    void onConnect(const zqReference<zqLobbyConnection>& connection) override;
    void onDisconnect(const zqReference<zqLobbyConnection>& connection) override;

private:
    bool checkConnect(const uint8_t* authInfo, bool encrypt);
    bool start(const zqAddr& address, const uint8_t* authInfo, uint8_t* outgoing, uint32_t outgoingSize,
               uint8_t* incoming, uint32_t incomingSize);
    bool isConnected(const char* text) const;
    void cleanUp();
    template <typename T> T* serviceObject(T*& slot, const char* notConnected = "Not connected.");
    void dispatch(uint8_t type, const zqReference<zqByteBuffer>& message);

    struct UsedKey
    {
        uint8_t digest[24];
    };

    zqRemoteTaskManager* m_taskManager = nullptr;
    zqKeyArchive* m_keyArchive = nullptr;
    zqProfiles* m_profiles = nullptr;
    zqStats* m_stats = nullptr;
    zqStorage* m_storage = nullptr;
    zqFileTagging* m_tags = nullptr;
    zqContentStreaming* m_content = nullptr;
    zqMessaging* m_messaging = nullptr;
    zqTeams* m_teams = nullptr;
    zqMatchMaking* m_matchMaking = nullptr;
    zqFriends* m_friends = nullptr;
    zqCounter* m_counter = nullptr;
    zqVELT* m_velt = nullptr;
    zqDML* m_dml = nullptr;
    zqFacebook* m_facebook = nullptr;
    zqGroup* m_group = nullptr;
    zqLinkCode* m_linkCode = nullptr;
    zqTitleUtilities* m_titleUtilities = nullptr;
    zqTwitter* m_twitter = nullptr;
    zqVoteRank* m_voteRank = nullptr;
    zqApplePushNotification* m_pushNotification = nullptr;
    zqLobbyPushHandler* m_pushHandler = nullptr;
    zqReference<zqLobbyConnection> m_connection;
    uint8_t m_authInfo[ZQ_AUTH_INFO_SIZE] = {};
    bool m_encrypt = false;
    uint32_t m_lastLSGError = 0;
    zqLobbyServiceOptions m_options;
    // Digests of the session keys connected with (never the keys).
    zqLinkedList<UsedKey> m_usedKeys;
};
