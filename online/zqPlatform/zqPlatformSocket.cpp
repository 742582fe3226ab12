/*
 * Wraps IPv4 UDP and TCP socket calls and turns errno into result codes, so that callers branch on
 * a small set of cases. A handle is a plain descriptor owned by the caller; functions that take it
 * by reference set it to invalid when they close it. Datagram and stream calls share the address
 * builder and the non-blocking switch, and successful transfers add to process-wide atomic
 * counters that the traffic getters read. Host lookup goes to an installed replacement first and
 * otherwise to getaddrinfo.
 */
#include "online/zqPlatform/zqPlatformSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "online/zqPlatform/zqPlatformLog.h"

namespace {
// Sends and receives may come from more than one thread (the receive thread).
std::atomic<uint64_t> gDatagramBytesSent{0};
std::atomic<uint64_t> gDatagramBytesReceived{0};
// Bytes and datagrams are separate atomics, so a reader may see one raised before the other. An
// empty datagram adds 1 here and 0 bytes.
std::atomic<uint64_t> gDatagramsSent{0};
std::atomic<uint64_t> gDatagramsReceived{0};
std::atomic<uint64_t> gStreamBytesSent{0};
std::atomic<uint64_t> gStreamBytesReceived{0};

// The address is stored as given, already in network order, while the port is converted: 8080
// (0x1f90) is stored as the bytes 1f 90.
sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(port);
    return sa;
}

bool setNonBlocking(int fd)
{
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Unreachable networks, refused peers and time-outs become one result for sendTo and receiveFrom,
// which both leave the handle open.
bool isDatagramReset(int e)
{
    return e == ENETDOWN || e == ENETUNREACH || e == ECONNABORTED || e == ECONNRESET || e == ETIMEDOUT ||
           e == EHOSTUNREACH || e == ECONNREFUSED;
}
} // namespace

namespace zqPlatformSocket {

zqSocketHandle create(bool blocking, bool broadcast)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0)
    {
        zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", "platform/socket", __FILE__, "create", __LINE__,
                     "Failed to create socket . Error: %i", errno);
        return ZQ_INVALID_SOCKET_HANDLE;
    }
    if (broadcast)
    {
        zqLogMessage(ZQ_LOG_LEVEL_INFO, "info/", "platform/socket", __FILE__, "create", __LINE__,
                     "Setting broadcast for handle %i. ", fd);
        const int on = 1;
        if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", "platform/socket", __FILE__, "create", __LINE__,
                         "Failed to set socket option for broadcast. Error: %i", errno);
    }
    // A caller that asked for non-blocking must not get a socket that can stall it, so the
    // descriptor is closed and creation fails.
    if (!blocking && !setNonBlocking(fd))
    {
        ::close(fd);
        return ZQ_INVALID_SOCKET_HANDLE;
    }
    return fd;
}

// On a busy or forbidden port the handle stays open, so the caller can try another port. Other
// bind errors close it and set the caller's handle to invalid.
int bind(zqSocketHandle& handle, uint32_t address, uint16_t port)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    const sockaddr_in sa = makeAddress(address, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return 1;
    if (errno == EACCES || errno == EADDRINUSE)
        return ZQ_SOCKET_ADDRESS_IN_USE;
    ::close(handle);
    handle = ZQ_INVALID_SOCKET_HANDLE;
    return ZQ_SOCKET_ERROR;
}

int sendTo(zqSocketHandle handle, uint32_t address, uint16_t port, const void* data, size_t length)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    const sockaddr_in sa = makeAddress(address, port);
    const ssize_t sent =
        ::sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (sent >= 0)
    {
        gDatagramBytesSent += uint64_t(sent);
        ++gDatagramsSent;
        return int(sent);
    }
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK)
        return ZQ_SOCKET_WOULD_BLOCK;
    if (isDatagramReset(e))
        return ZQ_SOCKET_CONNECTION_RESET;
    if (e == EMSGSIZE)
        return ZQ_SOCKET_MESSAGE_TOO_BIG;
    if (e == EINVAL)
        return ZQ_SOCKET_SEND_INVALID;
    return ZQ_SOCKET_ERROR;
}

// A result of 0 is an empty datagram, not the end of a connection. The buffer must hold the
// largest datagram expected, as recvfrom drops the part that does not fit.
int receiveFrom(zqSocketHandle handle, uint32_t* address, uint16_t* port, void* buffer, size_t size)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    sockaddr_in sa{};
    socklen_t saLength = sizeof sa;
    const ssize_t got = ::recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr*>(&sa), &saLength);
    const int e = errno;
    auto report = [&] {
        if (address)
            *address = sa.sin_addr.s_addr;
        if (port)
            *port = ntohs(sa.sin_port);
    };
    if (got >= 0)
    {
        report();
        gDatagramBytesReceived += uint64_t(got);
        ++gDatagramsReceived;
        return int(got);
    }
    if (e == EAGAIN || e == EWOULDBLOCK)
        return ZQ_SOCKET_WOULD_BLOCK;
    if (isDatagramReset(e))
    {
        // sa starts zeroed, so when the system names no sender the caller gets address 0 and port
        // 0. Other failures leave both outputs untouched.
        report();
        return ZQ_SOCKET_CONNECTION_RESET;
    }
    if (e == EMSGSIZE)
        return ZQ_SOCKET_MESSAGE_TOO_BIG;
    if (e == EINTR)
        return ZQ_SOCKET_INTERRUPTED;
    if (e == EINVAL)
        return ZQ_SOCKET_RECEIVE_INVALID;
    return ZQ_SOCKET_ERROR;
}

bool close(zqSocketHandle& handle)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return true;
    // The handle becomes invalid even when close fails: the number may soon belong to a new
    // descriptor, and a second close would hit that one.
    const int result = ::close(handle);
    handle = ZQ_INVALID_SOCKET_HANDLE;
    return result == 0;
}

uint16_t getLocalPort(zqSocketHandle handle)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (handle < 0 || getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &length) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

bool getLocalAddress(zqSocketHandle handle, uint32_t* address)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (!address || handle < 0 || getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &length) != 0 ||
        sa.sin_family != AF_INET)
        return false;
    *address = sa.sin_addr.s_addr;
    return true;
}

unsigned copyAddresses(const addrinfo* list, uint32_t* addresses, unsigned capacity)
{
    unsigned count = 0;
    for (const addrinfo* ai = list; ai && count < capacity; ai = ai->ai_next)
    {
        // Skipped entries use no capacity: a list of IPv4, IPv6, IPv4 with capacity 2 gives both
        // IPv4 addresses.
        if (ai->ai_family != AF_INET || !ai->ai_addr)
            continue;
        addresses[count++] = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
    }
    return count;
}

namespace {
std::atomic<ResolveFunction> gResolve{nullptr};
} // namespace

ResolveFunction setResolveFunction(ResolveFunction resolve)
{
    return gResolve.exchange(resolve);
}

unsigned getHostByName(const char* hostName, uint32_t* addresses, unsigned capacity)
{
    if (!hostName || !addresses)
        return 0;
    if (const ResolveFunction resolve = gResolve.load())
    {
        const unsigned found = resolve(hostName, addresses, capacity);
        // Limits a replacement that reports more than it had room for: 9 with capacity 4 returns
        // 4.
        return found < capacity ? found : capacity;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address rather than one per socket type
    addrinfo* list = nullptr;
    const int result = getaddrinfo(hostName, nullptr, &hints, &list);
    if (result != 0)
    {
        ZQ_LOG_WARN("platform/socket", "zqPlatformSocket::getHostByName failed: error=%i", result);
        return 0;
    }
    const unsigned count = copyAddresses(list, addresses, capacity);
    freeaddrinfo(list);
    return count;
}

void cancelGetHostByName(void*) {}

// On failure the output keeps its old value; a null output makes this a mere syntax check.
bool parseAddress(const char* text, uint32_t* address)
{
    in_addr parsed{};
    if (!text || inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    if (address)
        *address = parsed.s_addr;
    return true;
}

uint32_t formatAddress(uint32_t address, char* text, uint32_t size)
{
    char full[INET_ADDRSTRLEN];
    in_addr a{};
    a.s_addr = address;
    if (!inet_ntop(AF_INET, &a, full, sizeof full))
        full[0] = 0;
    const uint32_t length = uint32_t(strlen(full));
    // Must come before size - 1, which would wrap to a huge value for size 0.
    if (!text || size == 0)
        return 0;
    const uint32_t kept = length < size - 1 ? length : size - 1;
    memcpy(text, full, kept);
    text[kept] = 0;
    return kept;
}

// A signal ends the wait early and counts as not yet readable. An error or hang-up on the socket
// also returns 1 and is left for the next receive to report. A negative time-out waits without
// limit.
int waitReadable(zqSocketHandle handle, int timeoutMilliseconds)
{
    if (handle < 0)
        return -1;
    pollfd p{handle, POLLIN, 0};
    const int result = ::poll(&p, 1, timeoutMilliseconds);
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    return result > 0 ? 1 : 0;
}

} // namespace zqPlatformSocket

namespace zqPlatformStreamSocket {

zqSocketHandle create(bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // ZQ_SOCKET_ERROR equals ZQ_INVALID_SOCKET_HANDLE (both -1), so the usual handle test also
    // catches this failure.
    if (fd < 0)
        return ZQ_SOCKET_ERROR;
    if (!blocking)
        setNonBlocking(fd); // a failure here is ignored, as the connect path polls anyway
    return fd;
}

int bindAndListen(zqSocketHandle& handle, uint32_t address, uint16_t port)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    const int on = 1;
    // Lets a server bind its port again while connections of an earlier run are still in
    // TIME_WAIT.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in sa = makeAddress(address, port);
    if (::bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
    {
        ::close(handle);
        handle = ZQ_INVALID_SOCKET_HANDLE;
        return ZQ_SOCKET_ERROR;
    }
    // After a failed listen the handle is still open and stays with the caller to close, unlike
    // after a failed bind.
    if (::listen(handle, 5) != 0)
        return ZQ_SOCKET_ERROR;
    return 1;
}

// Can be repeated on a non-blocking socket until it settles: the first call usually meets
// EINPROGRESS, later ones EALREADY, both returned as would-block, and an established connection
// gives 1.
int connect(zqSocketHandle handle, uint32_t address, uint16_t port)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    const sockaddr_in sa = makeAddress(address, port);
    if (::connect(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0)
        return 1;
    const int e = errno;
    if (e == EISCONN)
        return 1;
    if (e == EINPROGRESS || e == EALREADY || e == EAGAIN)
        return ZQ_SOCKET_WOULD_BLOCK;
    if (e == EADDRINUSE)
        return ZQ_SOCKET_ADDRESS_IN_USE;
    if (e == ENETUNREACH || e == ETIMEDOUT || e == ECONNREFUSED)
        return ZQ_SOCKET_CONNECTION_RESET;
    return ZQ_SOCKET_ERROR;
}

// False covers both no waiting connection and an error, and leaves the outputs untouched. The
// caller owns the accepted descriptor, which on Linux does not inherit non-blocking mode from the
// listening one.
bool accept(zqSocketHandle listening, zqSocketHandle* accepted, uint32_t* address, uint16_t* port)
{
    if (listening == ZQ_INVALID_SOCKET_HANDLE || !accepted)
        return false;
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    const int fd = ::accept(listening, reinterpret_cast<sockaddr*>(&sa), &length);
    if (fd < 0)
        return false;
    *accepted = fd;
    if (address)
        *address = sa.sin_addr.s_addr;
    if (port)
        *port = ntohs(sa.sin_port);
    return true;
}

// May send only part of the data; the caller must go on from the returned count.
int send(zqSocketHandle handle, const void* data, size_t length)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    const ssize_t sent = ::send(handle, data, length, MSG_NOSIGNAL);
    if (sent >= 0)
    {
        gStreamBytesSent += uint64_t(sent);
        return int(sent);
    }
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK)
        return ZQ_SOCKET_WOULD_BLOCK;
    if (e == ECONNRESET || e == EPIPE)
        return ZQ_SOCKET_CONNECTION_RESET;
    if (e == EINTR)
        return ZQ_SOCKET_INTERRUPTED;
    return ZQ_SOCKET_ERROR;
}

// For a non-zero size, 0 means that the peer has closed its sending side, unlike the empty
// datagram of receiveFrom.
int receive(zqSocketHandle handle, void* buffer, size_t size)
{
    if (handle == ZQ_INVALID_SOCKET_HANDLE)
        return ZQ_SOCKET_INVALID_HANDLE;
    const ssize_t got = ::recv(handle, buffer, size, 0);
    if (got >= 0)
    {
        gStreamBytesReceived += uint64_t(got);
        return int(got);
    }
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK)
        return ZQ_SOCKET_WOULD_BLOCK;
    if (e == ECONNREFUSED || e == ECONNRESET)
        return ZQ_SOCKET_CONNECTION_RESET;
    if (e == EINTR)
        return ZQ_SOCKET_INTERRUPTED;
    if (e == ENOTCONN)
        return ZQ_SOCKET_NOT_CONNECTED;
    return ZQ_SOCKET_ERROR;
}

bool close(zqSocketHandle& handle)
{
    if (handle != ZQ_INVALID_SOCKET_HANDLE)
        ::close(handle);
    handle = ZQ_INVALID_SOCKET_HANDLE;
    return true;
}

bool isWritable(zqSocketHandle handle)
{
    if (handle < 0)
        return false;
    pollfd p{handle, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    // A failed connect can also raise POLLOUT, together with POLLERR, so the error bits must be
    // clear before the connection counts as made.
    return (p.revents & POLLOUT) != 0 && (p.revents & (POLLERR | POLLNVAL)) == 0;
}

} // namespace zqPlatformStreamSocket

namespace zqPlatformTraffic {
// The totals start at 0 with the process and are never reset; only successful calls add to them.
uint64_t getDatagramBytesSent()
{
    return gDatagramBytesSent.load();
}
uint64_t getDatagramBytesReceived()
{
    return gDatagramBytesReceived.load();
}
uint64_t getDatagramsSent()
{
    return gDatagramsSent.load();
}
uint64_t getDatagramsReceived()
{
    return gDatagramsReceived.load();
}
uint64_t getStreamBytesSent()
{
    return gStreamBytesSent.load();
}
uint64_t getStreamBytesReceived()
{
    return gStreamBytesReceived.load();
}
} // namespace zqPlatformTraffic
