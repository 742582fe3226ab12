#pragma once
// The bandwidth test against a test server the lobby assigns (LSG service 18): a timed UDP
// stream to the server (upload), optionally one back (download), and the server's measure of
// the upload in the finalize reply. Pumped on the caller's thread; the socket never blocks.
#include <cstdint>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTask.h"

class zqLobbyService;

inline constexpr uint8_t ZQ_SERVICE_BANDWIDTH_TEST = 18;
inline constexpr uint32_t ZQ_BANDWIDTH_RESULTS_SIZE = 20;
// A test packet holds its sequence number and the test ID; a UDP datagram holds 65507 bytes.
inline constexpr uint32_t ZQ_BANDWIDTH_MIN_PACKET = 12;
inline constexpr uint32_t ZQ_BANDWIDTH_MAX_PACKET = 65507;
inline constexpr uint32_t ZQ_BANDWIDTH_ERROR_NOT_INITIALISED = 1813;
inline constexpr uint32_t ZQ_BANDWIDTH_ERROR_START = 5;
inline constexpr uint32_t ZQ_BANDWIDTH_ERROR_REPLY = 4;

enum zqBandwidthTestStatus : int32_t
{
    ZQ_BANDWIDTH_TEST_IDLE = 0,
    ZQ_BANDWIDTH_TEST_REQUESTING_TEST = 1,
    ZQ_BANDWIDTH_TEST_UPLOAD_WAIT = 2,
    ZQ_BANDWIDTH_TEST_UPLOADING = 3,
    ZQ_BANDWIDTH_TEST_DOWNLOAD_WAIT = 4,
    ZQ_BANDWIDTH_TEST_DOWNLOADING = 5,
    ZQ_BANDWIDTH_TEST_FINALIZING = 6,
    ZQ_BANDWIDTH_TEST_FINISHED = 7,
};

// Byte totals and sequence sums are 64-bit inside; the wire carries UInt32 (saturated).
struct zqBandwidthTestResults
{
    void reset() { *this = zqBandwidthTestResults(); }
    bool serialize(uint8_t* out, uint32_t size) const;
    bool deserialize(const uint8_t* in, uint32_t size);
    float getBandwidthKbps() const;

    uint64_t m_bytesReceived = 0;
    uint32_t m_receivePeriodMs = 1;
    uint32_t m_meanSequence = 0;
    uint32_t m_lowestSequence = 0;
    uint32_t m_highestSequence = 0;
};

class zqBandwidthTestClient : public zqSocket
{
public:
    ZQ_MEMORY_OPERATORS
    zqBandwidthTestClient() = default;
    ~zqBandwidthTestClient() override;

    bool init(zqLobbyService* lobby);
    // type 0: upload only; 1: upload then download.
    void start(uint32_t type);
    void pump();
    void stop();
    void quit();

    int32_t getState() const { return m_state; }
    uint32_t getTestType() const { return m_type; }
    uint32_t getLastError() const { return m_error; }
    const zqBandwidthTestResults& getUploadResults() const { return m_upload; }
    const zqBandwidthTestResults& getDownloadResults() const { return m_download; }
    zqReference<zqRemoteTask> getTask() const { return m_task; }
    uint32_t getPacketsSent() const { return m_sent; }

private:
    bool launch(const uint8_t* payload, uint32_t size);
    void pumpRequest();
    void handleStartReply(zqByteBuffer& reply);
    bool acceptParameters();
    void pumpUpload();
    void pumpDownload();
    void finalize();
    void pumpFinalize();

    uint32_t m_type = 0;
    bool m_initialised = false;
    int32_t m_state = ZQ_BANDWIDTH_TEST_IDLE;
    uint32_t m_error = 0;
    zqReference<zqRemoteTask> m_task;
    uint32_t m_packetSize = 0;
    uint32_t m_numPackets = 0;
    uint32_t m_senderInitialWait = 0;
    uint32_t m_sendDuration = 0;
    uint32_t m_receiverInitialWait = 0;
    uint32_t m_receiveDuration = 0;
    uint32_t m_lingerDuration = 0;
    uint16_t m_serverPort = 0;
    uint32_t m_serverAddress = 0;
    uint8_t m_testID[8] = {};
    zqElapsedTimer m_phase;
    zqElapsedTimer m_lastPacket;
    uint8_t* m_packet = nullptr;
    uint32_t m_nextSequence = 0;
    uint32_t m_sent = 0;
    uint64_t m_sequenceTotal = 0;
    zqBandwidthTestResults m_upload;
    zqBandwidthTestResults m_download;
    zqLobbyService* m_lobby = nullptr;
    // A rejected or refused reply was handled: the state stays until stop, keeping its code.
    bool m_replyHandled = false;
};
