#pragma once
// The one record of what the online SDK leaves to its deployment: the constants shared with
// the servers (ticket magic, reply check value, request key), the servers' hosts and ports,
// whether plain lobby frames are allowed, and the limits of the lobby side.
//
// Every default is the value the in-process test servers (online/zqtest) use; they are public
// and protect nothing. A service given the test secrets for a host that is not loopback logs
// one warning per process (checkHost), so a build that forgot to set real values says so.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"

inline constexpr uint32_t ZQ_REQUEST_KEY_SIZE = 24;
inline constexpr uint32_t ZQ_SETTINGS_HOST_SIZE = 256;

// The test servers' values.
inline constexpr uint32_t ZQ_TEST_TICKET_MAGIC = 0x5A51544Bu;
inline constexpr uint32_t ZQ_TEST_CHECK_VALUE = 0x5A514356u;
inline constexpr uint8_t ZQ_TEST_REQUEST_KEY[ZQ_REQUEST_KEY_SIZE] = {
    0x7a, 0x71, 0x2d, 0x74, 0x65, 0x73, 0x74, 0x2d, 0x72, 0x65, 0x71, 0x75,
    0x65, 0x73, 0x74, 0x2d, 0x6b, 0x65, 0x79, 0x2d, 0x6f, 0x6e, 0x6c, 0x79};
inline constexpr const char* ZQ_TEST_HOST = "127.0.0.1";
inline constexpr uint16_t ZQ_DEFAULT_PORT = 3074;
inline constexpr uint32_t ZQ_IP_DISCOVERY_HOST_COUNT = 4;

struct zqSettings
{
    // Opens every ticket and every encrypted request block.
    uint32_t ticketMagic = ZQ_TEST_TICKET_MAGIC;
    // Opens every encrypted block the lobby server sends.
    uint32_t checkValue = ZQ_TEST_CHECK_VALUE;
    // Encrypts the create-account block; every client holds the same key.
    uint8_t requestKey[ZQ_REQUEST_KEY_SIZE] = {
        0x7a, 0x71, 0x2d, 0x74, 0x65, 0x73, 0x74, 0x2d, 0x72, 0x65, 0x71, 0x75,
        0x65, 0x73, 0x74, 0x2d, 0x6b, 0x65, 0x79, 0x2d, 0x6f, 0x6e, 0x6c, 0x79};

    char authHost[ZQ_SETTINGS_HOST_SIZE] = "127.0.0.1";
    uint16_t authPort = ZQ_DEFAULT_PORT;
    char lobbyHost[ZQ_SETTINGS_HOST_SIZE] = "127.0.0.1";
    uint16_t lobbyPort = ZQ_DEFAULT_PORT;
    // The public-address and NAT-type discovery servers the network stack asks, in order (one
    // per region: United States, Europe, Japan, Australia). The defaults are names under the
    // reserved .test domain, which no public resolver answers: a deployment sets its own.
    char ipDiscoveryHosts[ZQ_IP_DISCOVERY_HOST_COUNT][ZQ_SETTINGS_HOST_SIZE] = {
        "ipdiscovery-us.zq.test", "ipdiscovery-eu.zq.test", "ipdiscovery-jp.zq.test", "ipdiscovery-au.zq.test"};
    uint16_t ipDiscoveryPort = ZQ_DEFAULT_PORT;

    // Lobby connections without a session key (encrypt=false) are refused unless this is set.
    bool allowPlain = false;
    // Client-local checks the server does not promise; off by default, the hostile tests set them.
    bool rejectPlainAfterLogin = false;
    bool requireRisingCounter = false;

    // Limits.
    uint32_t outgoingCapacity = 65535;  // bytes of each lobby buffer
    uint32_t incomingCapacity = 65535;
    uint32_t keepAliveMs = 40000;       // an empty frame after this long without sending
    uint32_t receiveTimeoutMs = 120000; // close after this long without receiving
    uint32_t maxEarlyResults = 256;     // async results kept before their task; oldest dropped
    uint32_t maxBlobBytes = 1024;       // bytes a push handler is given of one blob
    // HTTP transfers: the connect time-out, and a transfer slower than httpLowSpeedBytes per
    // second for httpLowSpeedTimeS seconds is ended.
    uint32_t httpConnectTimeoutS = 60;
    uint32_t httpLowSpeedBytes = 1;
    uint32_t httpLowSpeedTimeS = 30;
    // Content transfers only over https URLs; off, the URLs the lobby hands out decide.
    bool requireHttps = false;
    // Bandwidth tests: what a lobby's parameters may ask at most, and whether the test server
    // may be a loopback address (tests only).
    uint32_t bandwidthMaxPackets = 100000;
    uint64_t bandwidthMaxBytes = 64ull * 1024 * 1024;
    uint32_t bandwidthMaxDurationMs = 60000;
    bool bandwidthAllowLoopback = false;

    // True while the ticket magic, check value or request key is a test server's value.
    bool usesTestSecrets() const;
    // Warns once per process when test secrets are used for a host that is not loopback.
    // Returns true when the pair is safe (real secrets, or a loopback host).
    bool checkHost(const zqInetAddr& host) const;
    // The host text form of checkHost; a name that is not a dotted quad counts as not loopback
    // except "localhost".
    bool checkHost(const char* host) const;
};

// The process's settings: the defaults until setSettings replaces them (before zqCore::init).
const zqSettings& zqGetSettings();
void zqSetSettings(const zqSettings& settings);
// Test support: lets the next checkHost warn again.
void zqResetSettingsWarning();
