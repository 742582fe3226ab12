#include "online/zqLobby/zqLobbyConnection.h"

#include <cstring>
#include <string.h>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqLobby/zqLobbyConnection";
const uint8_t kKeepAliveFrame[4] = {0, 0, 0, 0};

uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void writeLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
} // namespace

zqLobbyConnection::zqLobbyConnection(const zqReference<zqCommonAddr>& server, zqLobbyLinkListener* listener)
    : zqLobbyConnection(server, nullptr, kDefaultBufferSize, nullptr, kDefaultBufferSize, listener)
{
}

zqLobbyConnection::zqLobbyConnection(const zqReference<zqCommonAddr>& server, uint8_t* outgoing,
                                     uint32_t outgoingCapacity, uint8_t* incoming, uint32_t incomingCapacity,
                                     zqLobbyLinkListener* listener)
    : m_server(server), m_incoming(incomingCapacity, incoming), m_outgoing(outgoingCapacity, outgoing),
      m_listener(listener)
{
    ZQ_ASSERT_TEXT(m_outgoing.isValid(), "m_outgoingBuffer != 0", "Failed to allocate buffer");
    ZQ_ASSERT_TEXT(m_incoming.isValid(), "m_incomingBuffer != 0", "Failed to allocate buffer");
}

zqLobbyConnection::~zqLobbyConnection()
{
    m_socket.close();
    zqMemory::zeroize(m_sessionKey, sizeof m_sessionKey);
    // Caller-supplied blocks too: they held frames in the clear.
    m_incoming.wipe();
    m_outgoing.wipe();
}

bool zqLobbyConnection::connect(const uint8_t* authInfo)
{
    if (!authInfo)
        return false;
    m_status = ZQ_LOBBY_CONNECTING;
    setSessionKey(authInfo + ZQ_AUTH_INFO_KEY_OFFSET);
    m_sessionKeySet = false; // the key of the record, not one set after a login
    if (!m_socket.create(false))
    {
        close(nullptr);
        return false;
    }
    const int result = m_socket.connect(m_server->getPublicAddr());
    if (result == 1)
    {
        m_status = ZQ_LOBBY_CONNECTED;
        onConnected();
        return true;
    }
    if (result == ZQ_SOCKET_WOULD_BLOCK)
        return true;
    close(nullptr);
    return false;
}

void zqLobbyConnection::setSessionKey(const uint8_t* key)
{
    memcpy(m_sessionKey, key, ZQ_SESSION_KEY_SIZE);
    m_cipher.init(m_sessionKey, ZQ_SESSION_KEY_SIZE);
    m_sessionKeySet = true;
}

bool zqLobbyConnection::appendRaw(const void* bytes, uint32_t length)
{
    if (m_status != ZQ_LOBBY_CONNECTING && m_status != ZQ_LOBBY_CONNECTED)
        return false;
    if (m_outgoing.getTotalFreeSize() < length)
        return false;
    if (m_outgoing.getFreeBlockSize() < length)
        m_outgoing.alignUsedBlock();
    return m_outgoing.appendBuffer(static_cast<const uint8_t*>(bytes), length);
}

bool zqLobbyConnection::send(const void* bytes, uint32_t length, bool encrypt)
{
    if (uint64_t(length) + kFrameReserve > m_outgoing.getCapacity())
    {
        ZQ_LOG_ERR(kChannel, "Message too big for outgoing buffer");
        return false;
    }
    if (m_status != ZQ_LOBBY_CONNECTING && m_status != ZQ_LOBBY_CONNECTED)
        return false;
    if (length && !bytes)
        return false;
    if (encrypt)
    {
        if (!sendEncrypted(bytes, length))
            return false;
        return pumpAfterQueueing();
    }
    const uint32_t frameSize = length + kPlainHeaderSize;
    if (!reserveFrame(frameSize, "m_outgoingBuffer->getFreeBlockSize() >= messageSize + headerSize"))
        return false;
    uint8_t* p = m_outgoing.getWritePointer();
    writeLE32(p, length + 1);
    p[4] = 0;
    if (length)
        memcpy(p + kPlainHeaderSize, bytes, length);
    if (!ZQ_ASSERT_TEXT(m_outgoing.protectBlock(frameSize), "status", "Failed to prepare the header."))
        return false;
    return pumpAfterQueueing();
}

bool zqLobbyConnection::reserveFrame(uint32_t frameSize, const char* alignCondition)
{
    if (m_outgoing.getTotalFreeSize() < frameSize)
        pump();
    if (m_status != ZQ_LOBBY_CONNECTING && m_status != ZQ_LOBBY_CONNECTED)
        return false;
    if (m_outgoing.getTotalFreeSize() < frameSize)
    {
        ZQ_LOG_INFO(kChannel, "Not enough buffer space for the message.");
        return false;
    }
    if (m_outgoing.getFreeBlockSize() < frameSize)
    {
        m_outgoing.alignUsedBlock();
        if (!ZQ_ASSERT_TEXT(m_outgoing.getFreeBlockSize() >= frameSize, alignCondition,
                            "Outgoing buffer align failed."))
            return false;
    }
    return true;
}

bool zqLobbyConnection::pumpAfterQueueing()
{
    // A pump that closed the connection (a time-out included) means the frame will never go:
    // the caller must not wait for its answer.
    return pump() && (m_status == ZQ_LOBBY_CONNECTING || m_status == ZQ_LOBBY_CONNECTED);
}

bool zqLobbyConnection::sendEncrypted(const void* bytes, uint32_t length)
{
    if (m_counterSpent)
    {
        ZQ_LOG_ERR(kChannel, "Send counter exhausted. Closing connection.");
        close(nullptr);
        return false;
    }
    zqHMacSHA1 hmac(m_sessionKey, ZQ_SESSION_KEY_SIZE);
    const uint32_t cipherSize = (length + 11u) & ~7u;
    const uint32_t frameSize = cipherSize + kEncryptedHeaderSize;
    // Sending first makes room; with room enough already the pump after queueing sends it all.
    if (!reserveFrame(frameSize, "m_outgoingBuffer->getFreeBlockSize() >= cypherSize + headerSize"))
        return false;
    uint8_t iv[ZQ_IV_BUFFER_SIZE];
    if (!zqCryptoUtils::calculateInitialVector(m_sendCounter, iv))
        return false;
    // The frame is built in place behind the committed data and only committed whole, so a
    // failure leaves nothing of it queued.
    uint8_t* frame = m_outgoing.getWritePointer();
    writeLE32(frame, cipherSize + 5);
    frame[4] = 1;
    writeLE32(frame + 5, m_sendCounter);
    uint8_t* block = frame + kEncryptedHeaderSize;
    memset(block, 0, 4);
    if (length)
        memcpy(block + 4, bytes, length);
    memset(block + 4 + length, uint8_t(m_sendCounter), cipherSize - 4 - length);
    uint8_t code[ZQ_HMAC_SHA1_SIZE];
    uint32_t codeLength = 4;
    const bool signedOk = hmac.process(block + 5, cipherSize - 5) && hmac.getData(code, &codeLength);
    if (!signedOk || codeLength != 4)
    {
        ZQ_ASSERT_TEXT(false, "status", "Failed to prepare the packet.");
        zqMemory::zeroize(block, cipherSize);
        return false;
    }
    memcpy(block, code, 4);
    zqMemory::zeroize(code, sizeof code);
    if (!m_cipher.encrypt(iv, block, block, cipherSize))
    {
        ZQ_ASSERT_TEXT(false, "status", "Encryption failed.");
        zqMemory::zeroize(block, cipherSize);
        return false;
    }
    m_outgoing.protectBlock(frameSize);
    if (m_sendCounter == UINT32_MAX)
        m_counterSpent = true;
    else
        ++m_sendCounter;
    return true;
}

bool zqLobbyConnection::pump()
{
    // The keep-alive goes through the queue like any frame: written straight to the socket, a
    // partial write lost its rest and the server read every later frame from the wrong byte.
    if (m_status == ZQ_LOBBY_CONNECTED && m_outgoing.getUsedBlockSize() == 0 &&
        m_keepAliveTimer.getElapsedMicroseconds() > m_keepAliveUs)
    {
        appendRaw(kKeepAliveFrame, sizeof kKeepAliveFrame);
        m_keepAliveTimer.start();
    }
    while (m_outgoing.getUsedBlockSize() > 0 &&
           (m_status == ZQ_LOBBY_CONNECTING || m_status == ZQ_LOBBY_CONNECTED))
    {
        const int n = m_socket.send(m_outgoing.getReadPointer(), m_outgoing.getUsedBlockSize());
        if (n > 0)
        {
            m_keepAliveTimer.start();
            // Sent bytes are wiped (the plain login carries the ticket), and dropped before the
            // listener runs: it may queue (and pump) again.
            explicit_bzero(m_outgoing.getReadPointer(), size_t(n)); // a whole flush at memset speed
            m_outgoing.freeBlock(uint32_t(n));
            if (m_status == ZQ_LOBBY_CONNECTING)
            {
                m_status = ZQ_LOBBY_CONNECTED;
                onConnected();
            }
            continue;
        }
        switch (n)
        {
        case ZQ_SOCKET_WOULD_BLOCK:
        case ZQ_SOCKET_ADDRESS_IN_USE:
        case ZQ_SOCKET_NOT_CONNECTED:
            // A peer that stops reading (and sending) still times out: with frames queued the
            // check below would never run.
            checkReceiveTimeout();
            return true;
        case ZQ_SOCKET_CONNECTION_RESET:
        case ZQ_SOCKET_MESSAGE_TOO_BIG:
            close(nullptr);
            break;
        case ZQ_SOCKET_SEND_INVALID:
            ZQ_LOG_INFO(kChannel, "Invalid address. Closing connection.");
            close(nullptr);
            break;
        case -3:
            ZQ_LOG_WARN(kChannel, "net subsystem error!");
            close(nullptr);
            break;
        case ZQ_SOCKET_INVALID_HANDLE:
            ZQ_LOG_WARN(kChannel, "invalid handle.");
            close(nullptr);
            break;
        default:
            ZQ_LOG_WARN(kChannel, "unknown error.");
            close(nullptr);
            break;
        }
        return false;
    }
    if (m_status == ZQ_LOBBY_CONNECTED)
        checkReceiveTimeout();
    return true;
}

void zqLobbyConnection::checkReceiveTimeout()
{
    if (m_status == ZQ_LOBBY_CONNECTED && m_receiveTimer.getElapsedMicroseconds() > m_receiveTimeoutUs)
    {
        ZQ_LOG_WARN(kChannel, "Connection timed out\n");
        close(nullptr);
    }
}

void zqLobbyConnection::onConnected()
{
    m_keepAliveTimer.start();
    m_receiveTimer.start();
    if (m_listener)
        m_listener->onConnect(zqReference<zqLobbyConnection>(this));
}

void zqLobbyConnection::close(const char* reason)
{
    if (reason)
        ZQ_LOG_WARN(kChannel, "%s", reason);
    disconnect();
}

void zqLobbyConnection::disconnect()
{
    if (m_status != ZQ_LOBBY_CLOSED)
    {
        const int32_t was = m_status;
        m_status = ZQ_LOBBY_CLOSED;
        m_socket.close();
        if (m_listener)
        {
            // The listener may let go of its reference: this one keeps the connection alive.
            zqReference<zqLobbyConnection> self(this);
            if (was == ZQ_LOBBY_CONNECTING)
                m_listener->onConnectFailed(self);
            else
                m_listener->onDisconnect(self);
        }
    }
    m_socket.close();
    m_keepAliveTimer.reset();
    m_receiveTimer.reset();
}

bool zqLobbyConnection::checkFrameHeader()
{
    // Checked on 64 bits before any arithmetic on the size: a plain frame holds at least its
    // flag and type byte, an encrypted one the counter and one whole cipher block with the
    // check value and type inside, in whole blocks.
    const uint64_t size = m_currentSize;
    const uint8_t* p = m_incoming.getReadPointer();
    const bool encrypted = p[4] != 0;
    const bool ok = encrypted ? size >= 13 && (size - 5) % 8 == 0 : size >= 2;
    if (!ok)
    {
        ZQ_LOG_WARN(kChannel, "Malformed frame received (size %u, %s). Closing connection.", m_currentSize,
                    encrypted ? "encrypted" : "plain");
        close(nullptr);
    }
    return ok;
}

bool zqLobbyConnection::isMessageComplete()
{
    const uint32_t used = m_incoming.getUsedBlockSize();
    if (!m_haveSize && used >= 4)
    {
        m_currentSize = readLE32(m_incoming.getReadPointer());
        if (m_currentSize == 0)
        {
            m_incoming.freeBlock(4);
            return false;
        }
        m_haveSize = true;
    }
    if (m_haveSize && uint64_t(used) >= uint64_t(m_currentSize) + 4)
        return true;
    const uint64_t want = m_haveSize ? uint64_t(m_currentSize) + 4 : 4;
    if (want <= m_incoming.getCapacity() && uint64_t(m_incoming.getFreeBlockSize()) < want - used)
        m_incoming.alignUsedBlock();
    return false;
}

bool zqLobbyConnection::receiveMessage(uint8_t* type, const uint8_t** payload, uint32_t* length)
{
    if (m_status == ZQ_LOBBY_CLOSED)
        return false;
    pump();
    if (m_status != ZQ_LOBBY_CONNECTING && m_status != ZQ_LOBBY_CONNECTED)
        return false;
    bool complete = isMessageComplete();
    bool tried = false;
    int received = 0;
    if (!complete && m_incoming.getFreeBlockSize() > 0 &&
        !(m_haveSize && uint64_t(m_currentSize) + kFrameReserve > m_incoming.getCapacity()))
    {
        tried = true;
        received = m_socket.receive(m_incoming.getWritePointer(), m_incoming.getFreeBlockSize());
        if (received > 0)
        {
            m_incoming.protectBlock(uint32_t(received));
            m_receiveTimer.start();
            complete = isMessageComplete();
        }
    }
    if (m_haveSize && uint64_t(m_currentSize) + kFrameReserve > m_incoming.getCapacity())
    {
        ZQ_LOG_WARN(kChannel, "Message received is too large to fit in the receive buffer.");
        close(nullptr);
        return false;
    }
    if (!complete)
    {
        if (!tried || received > 0)
            return false;
        switch (received)
        {
        case 0:
            m_status = ZQ_LOBBY_CLOSING;
            if (m_listener)
            {
                zqReference<zqLobbyConnection> self(this);
                m_listener->onDisconnect(self);
            }
            m_status = ZQ_LOBBY_CLOSED;
            m_socket.close();
            break;
        case ZQ_SOCKET_WOULD_BLOCK:
            if (m_status == ZQ_LOBBY_CONNECTING && m_socket.isWritable())
            {
                m_status = ZQ_LOBBY_CONNECTED;
                onConnected();
            }
            break;
        case ZQ_SOCKET_CONNECTION_RESET:
            ZQ_LOG_INFO(kChannel, "Received 'connection reset'. Closing connection.");
            close(nullptr);
            break;
        case ZQ_SOCKET_MESSAGE_TOO_BIG:
            ZQ_LOG_WARN(kChannel, "Couldn't receive message. Buffer too small?");
            break;
        case ZQ_SOCKET_INTERRUPTED:
        case ZQ_SOCKET_RECEIVE_INVALID:
        case ZQ_SOCKET_NOT_CONNECTED:
            break;
        default:
            ZQ_LOG_WARN(kChannel, "net error. status : %i", received);
            break;
        }
        return false;
    }
    if (m_status == ZQ_LOBBY_CONNECTING)
    {
        m_status = ZQ_LOBBY_CONNECTED;
        onConnected();
        if (m_status != ZQ_LOBBY_CONNECTED)
            return false;
    }
    if (!checkFrameHeader())
        return false;
    const uint32_t size = m_currentSize;
    m_frameStart = m_incoming.getReadPointer();
    m_frameSize = size;
    uint8_t header[kPlainHeaderSize] = {};
    m_incoming.removeBuffer(header, kPlainHeaderSize);
    if (header[4] == 0)
    {
        if (m_options.rejectPlainAfterLogin && m_sessionKeySet)
        {
            ZQ_LOG_WARN(kChannel, "Plain frame received after login. Closing connection.");
            close(nullptr);
            return false;
        }
        m_incoming.removeBuffer(type, 1);
        *payload = m_incoming.getReadPointer();
        *length = size - 2;
        m_haveSize = false;
        return true;
    }
    uint8_t counterBytes[4] = {};
    m_incoming.removeBuffer(counterBytes, 4);
    const uint32_t counter = readLE32(counterBytes);
    if (m_options.requireRisingCounter && m_haveServerCounter && counter <= m_lastServerCounter)
    {
        ZQ_LOG_WARN(kChannel, "Server counter %u did not rise. Closing connection.", counter);
        close(nullptr);
        return false;
    }
    m_lastServerCounter = counter;
    m_haveServerCounter = true;
    const uint32_t plainSize = size - 5;
    uint8_t iv[ZQ_IV_BUFFER_SIZE];
    uint8_t* block = m_incoming.getReadPointer();
    const bool decrypted =
        ZQ_ASSERT_TEXT(plainSize <= m_incoming.getUsedBlockSize(), "plainTextSize <= m_incomingBuffer->getUsedBlockSize()",
                       "Lost buffer alignment.") &&
        zqCryptoUtils::calculateInitialVector(counter, iv) &&
        ZQ_ASSERT_TEXT(m_cipher.decrypt(iv, block, block, plainSize), "status", "Decryption failed.");
    if (!decrypted || readLE32(block) != m_checkValue)
    {
        // What is left of the frame cannot be parsed as a stream: the connection closes.
        ZQ_LOG_WARN(kChannel, "Decryption failed.");
        close(nullptr);
        return false;
    }
    m_incoming.freeBlock(4);
    m_incoming.removeBuffer(type, 1);
    *payload = m_incoming.getReadPointer();
    *length = size - 10;
    m_haveSize = false;
    return true;
}

bool zqLobbyConnection::getMessageToDispatch(uint8_t* type, zqReference<zqByteBuffer>* message)
{
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    uint8_t t = 0;
    if (!receiveMessage(&t, &payload, &length))
        return false;
    *type = t;
    *message = new zqByteBuffer(payload, length);
    dropFrame(length);
    return true;
}

bool zqLobbyConnection::getMessageToDispatch(uint8_t* type, zqReference<zqBitBuffer>* message)
{
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    uint8_t t = 0;
    if (!receiveMessage(&t, &payload, &length))
        return false;
    *type = t;
    *message = new zqBitBuffer(payload, length * 8, true);
    dropFrame(length);
    return true;
}

void zqLobbyConnection::dropFrame(uint32_t length)
{
    // The frame is wiped as it is dropped: decrypted replies (an authentication reply holds the
    // session key) must not stay readable in the buffer. Nothing moved it since its header.
    zqMemory::zeroize(m_frameStart, size_t(m_frameSize) + 4);
    m_incoming.freeBlock(length);
    m_frameStart = nullptr;
}
