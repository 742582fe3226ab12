/*
 * Wraps the platform's datagram and stream sockets, and lets a background thread collect datagrams
 * for others to read. In zqReceiveThread, run calls receiveOnce until it is told to stop; that
 * fills a queue, and receiveFrom empties it from the reader's side. The queue, its byte count and
 * the last result are shared under m_mutex, and accountedSize has to give the same figure when a
 * record goes in and when it comes out.
 */
#include "online/zqCore/zqSocket/zqSocket.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

zqSocket::~zqSocket()
{
    zqPlatformSocket::close(m_handle);
}

bool zqSocket::create(bool blocking, bool broadcast)
{
    // A second create keeps the open socket and fails, whereas zqStreamSocket::create closes the
    // old one and goes on.
    if (m_handle != ZQ_INVALID_SOCKET_HANDLE)
    {
        ZQ_LOG_ERR("socket", "zqSocket::create(), already created.");
        return false;
    }
    const zqSocketHandle handle = zqPlatformSocket::create(blocking, broadcast);
    if (handle < 0)
    {
        ZQ_LOG_ERR("socket", "Failed to create socket. Err: %i", handle);
        return false;
    }
    m_handle = handle;
    return true;
}

int zqSocket::bind(uint16_t port)
{
    return zqPlatformSocket::bind(m_handle, zqInetAddr::getAny().getValue(), port);
}

int zqSocket::bind(const zqAddr& address)
{
    return zqPlatformSocket::bind(m_handle, address.getAddress().getValue(), address.getPort());
}

int zqSocket::sendTo(const zqAddr& address, const void* data, uint32_t length)
{
    return zqPlatformSocket::sendTo(m_handle, address.getAddress().getValue(), address.getPort(), data, length);
}

int zqSocket::receiveFrom(zqAddr& address, void* buffer, uint32_t size)
{
    uint32_t from = 0;
    uint16_t port = 0;
    const int result = zqPlatformSocket::receiveFrom(m_handle, &from, &port, buffer, size);
    // A connection reset is reported together with the address it came with; other errors leave
    // the caller's address unchanged.
    if (result >= 0 || result == ZQ_SOCKET_CONNECTION_RESET)
        address.set(zqInetAddr(from), port);
    return result;
}

bool zqSocket::close()
{
    return zqPlatformSocket::close(m_handle);
}

zqSocketHandle zqSocket::getHandle() const
{
    if (m_handle == ZQ_INVALID_SOCKET_HANDLE)
        ZQ_LOG_WARN("socket", "Socket not yet created.");
    return m_handle;
}

bool zqStreamSocket::create(bool blocking)
{
    if (!ZQ_ASSERT_TEXT(m_handle == ZQ_INVALID_SOCKET_HANDLE, "m_handle == ZQ_INVALID_SOCKET_HANDLE",
                        "zqStreamSocket::create(), already created."))
        zqPlatformStreamSocket::close(m_handle);
    const zqSocketHandle handle = zqPlatformStreamSocket::create(blocking);
    m_handle = handle < 0 ? ZQ_INVALID_SOCKET_HANDLE : handle;
    return m_handle != ZQ_INVALID_SOCKET_HANDLE;
}

int zqStreamSocket::listen(uint16_t port)
{
    return zqPlatformStreamSocket::bindAndListen(m_handle, zqInetAddr::getAny().getValue(), port);
}

int zqStreamSocket::listen(const zqAddr& address)
{
    return zqPlatformStreamSocket::bindAndListen(m_handle, address.getAddress().getValue(), address.getPort());
}

bool zqStreamSocket::accept(zqStreamSocket& accepted, zqAddr* peer)
{
    zqSocketHandle handle = ZQ_INVALID_SOCKET_HANDLE;
    uint32_t from = 0;
    uint16_t port = 0;
    if (!zqPlatformStreamSocket::accept(m_handle, &handle, &from, &port))
        return false;
    // Closed after the platform call has succeeded, so a failed accept leaves accepted as it was,
    // and before the handle is overwritten, which would lose the old socket.
    accepted.close();
    accepted.m_handle = handle;
    if (peer)
        peer->set(zqInetAddr(from), port);
    return true;
}

int zqStreamSocket::connect(const zqAddr& address)
{
    return zqPlatformStreamSocket::connect(m_handle, address.getAddress().getValue(), address.getPort());
}

int zqStreamSocket::send(const void* data, uint32_t length)
{
    return zqPlatformStreamSocket::send(m_handle, data, length);
}

int zqStreamSocket::receive(void* buffer, uint32_t size)
{
    return zqPlatformStreamSocket::receive(m_handle, buffer, size);
}

bool zqStreamSocket::close()
{
    return zqPlatformStreamSocket::close(m_handle);
}

zqReceiveThread::zqReceiveThread(zqSocketHandle handle, uint32_t byteLimit) : m_byteLimit(byteLimit), m_handle(handle)
{
}

zqReceiveThread::~zqReceiveThread()
{
    clear();
}

void zqReceiveThread::run(void*)
{
    // Each wait is bounded, so stop is seen within the poll time even while nothing arrives
    // (a blocking receive used to hold the thread until the next datagram).
    while (!isStopping())
        receiveOnce();
}

void zqReceiveThread::receiveOnce()
{
    const int ready = zqPlatformSocket::waitReadable(m_handle, kPollMilliseconds);
    if (ready == 0)
        return;
    uint8_t datagram[ZQ_MAX_DATAGRAM_SIZE];
    // Stays blank unless the platform call fills in a sender; the test below uses this to tell
    // errors that have a known peer.
    uint32_t from = ZQ_BLANK_ADDRESS;
    uint16_t port = 0;
    const int result = ready < 0 ? ZQ_SOCKET_ERROR
                                 : zqPlatformSocket::receiveFrom(m_handle, &from, &port, datagram, sizeof datagram);
    // Empty datagrams and errors with a known sender are queued too, so the reader gets them with
    // their address.
    if (result >= 0 || (result != ZQ_SOCKET_WOULD_BLOCK && from != ZQ_BLANK_ADDRESS))
    {
        const uint32_t size = accountedSize(result);
        zqMutexLock lock(m_mutex);
        // Reaching the limit already discards: with a limit of 1000 and 900 queued, a size of 99
        // goes in and 100 does not. The sum is taken on 64 bits so that it cannot wrap.
        if (uint64_t(m_queuedBytes) + size >= m_byteLimit)
        {
            ZQ_LOG_WARN("receivethread", "zqReceiveThread::run: buffer too small, packet discarded");
            return;
        }
        Record record{result, from, port, zqReference<zqByteBuffer>()};
        if (result > 0)
            record.data = new zqByteBuffer(datagram, uint32_t(result));
        if (m_queue.push(record))
        {
            m_queuedBytes += size;
            // Clears an earlier error, so a reader who later finds the queue empty is told that
            // nothing is waiting.
            m_lastResult = ZQ_SOCKET_WOULD_BLOCK;
        }
        return;
    }
    if (ready < 0)
        zqPlatformTime::sleep(kPollMilliseconds); // a bad handle: do not spin
    zqMutexLock lock(m_mutex);
    // Handed out by receiveFrom while the queue is empty.
    m_lastResult = result;
}

int zqReceiveThread::receiveFrom(zqAddr& address, void* buffer, uint32_t size)
{
    Record record{0, ZQ_BLANK_ADDRESS, 0, zqReference<zqByteBuffer>()};
    {
        // Held for the queue alone; the copy below runs without it, as the popped record keeps its
        // own reference to the data.
        zqMutexLock lock(m_mutex);
        if (m_queue.isEmpty())
            return m_lastResult;
        m_queue.pop(&record);
        m_queuedBytes -= accountedSize(record.result);
    }
    address.set(zqInetAddr(record.address), record.port);
    if (!record.data)
        return record.result;
    // The record has already left the queue, so a datagram too big for the buffer is not offered
    // again.
    if (record.data->getCapacity() > size || !buffer)
        return ZQ_SOCKET_MESSAGE_TOO_BIG;
    memcpy(buffer, record.data->getData(), record.data->getCapacity());
    return record.result;
}

void zqReceiveThread::clear()
{
    zqMutexLock lock(m_mutex);
    Record record{0, 0, 0, zqReference<zqByteBuffer>()};
    while (m_queue.pop(&record))
    {
        record.address = ZQ_DEAD_ADDRESS;
        record.data = nullptr;
    }
    m_queuedBytes = 0;
}

uint32_t zqReceiveThread::getQueuedBytes()
{
    // The receiving thread changes the count, so even this read takes the lock.
    zqMutexLock lock(m_mutex);
    return m_queuedBytes;
}
