#pragma once
// SDK sockets over the platform calls, taking zqAddr values: zqSocket (UDP), zqStreamSocket
// (TCP, under every lobby and authentication connection) and zqReceiveThread, a thread body
// that drains a UDP socket into a locked queue. Results are the platform's codes.
#include <cstdint>

#include "online/zqCore/zqContainers/zqByteBuffer.h"
#include "online/zqCore/zqContainers/zqLinkedList.h"
#include "online/zqCore/zqSocket/zqAddr.h"
#include "online/zqCore/zqUtilities/zqThreads.h"
#include "online/zqPlatform/zqPlatformSocket.h"

class zqSocket
{
public:
    ZQ_MEMORY_OPERATORS
    zqSocket() = default;
    virtual ~zqSocket();
    zqSocket(const zqSocket&) = delete;
    zqSocket& operator=(const zqSocket&) = delete;

    // Fails (logged, first handle kept) when already created.
    virtual bool create(bool blocking, bool broadcast);
    virtual int bind(uint16_t port);
    virtual int bind(const zqAddr& address);
    virtual int sendTo(const zqAddr& address, const void* data, uint32_t length);
    // The sender is set for a non-negative result and for -5 (the peer that reset).
    virtual int receiveFrom(zqAddr& address, void* buffer, uint32_t size);
    virtual bool close();
    zqSocketHandle getHandle() const;
    uint16_t getLocalPort() const { return zqPlatformSocket::getLocalPort(m_handle); }

protected:
    zqSocketHandle m_handle = ZQ_INVALID_SOCKET_HANDLE;
};

class zqStreamSocket
{
public:
    ZQ_MEMORY_OPERATORS
    zqStreamSocket() = default;
    // Does not close: owners close first.
    ~zqStreamSocket() = default;
    zqStreamSocket(const zqStreamSocket&) = delete;
    zqStreamSocket& operator=(const zqStreamSocket&) = delete;

    // A second create is reported and closes the handle it replaces (it used to leak).
    bool create(bool blocking);
    int listen(uint16_t port);
    int listen(const zqAddr& address);
    // Takes a pending connection into the given socket (test servers).
    bool accept(zqStreamSocket& accepted, zqAddr* peer);
    int connect(const zqAddr& address);
    bool isWritable() const { return zqPlatformStreamSocket::isWritable(m_handle); }
    int send(const void* data, uint32_t length);
    int receive(void* buffer, uint32_t size);
    bool close();
    zqSocketHandle getHandle() const { return m_handle; }
    bool isCreated() const { return m_handle != ZQ_INVALID_SOCKET_HANDLE; }
    uint16_t getLocalPort() const { return zqPlatformSocket::getLocalPort(m_handle); }
    // The address this end of a connection uses (blank when unknown).
    zqInetAddr getLocalAddr() const
    {
        uint32_t value = 0;
        return zqPlatformSocket::getLocalAddress(m_handle, &value) ? zqInetAddr(value) : zqInetAddr();
    }

private:
    zqSocketHandle m_handle = ZQ_INVALID_SOCKET_HANDLE;
};

class zqReceiveThread : public zqThreadBody
{
public:
    // How long one wait for a datagram lasts before the stop flag is looked at again.
    static constexpr int kPollMilliseconds = 100;

    zqReceiveThread(zqSocketHandle handle, uint32_t byteLimit);
    ~zqReceiveThread() override;

    void run(void* arguments) override;
    // The oldest queued datagram: its result (-6 when the buffer is too small: the datagram is
    // lost), or the last error, or -2 when nothing is pending.
    virtual int receiveFrom(zqAddr& address, void* buffer, uint32_t size);
    void clear();
    uint32_t getQueuedBytes();

    // One pass of the loop: waits up to the poll time and queues what arrived.
    void receiveOnce();

private:
    struct Record
    {
        int result;
        zqInAddr address;
        uint16_t port;
        zqReference<zqByteBuffer> data;
    };
    static uint32_t accountedSize(int result) { return result > 0 ? uint32_t(result) + 16 : 16; }

    zqMutex m_mutex;
    zqQueue<Record> m_queue;
    uint32_t m_queuedBytes = 0;
    uint32_t m_byteLimit;
    zqSocketHandle m_handle;
    int m_lastResult = ZQ_SOCKET_WOULD_BLOCK;
};
