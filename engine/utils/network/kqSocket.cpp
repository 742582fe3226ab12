/*
 * Wraps one IPv4 TCP descriptor that is either a client's connection, made by connect, or a
 * server's, made by calling pollListen until a peer arrives. _socket and _connected go together:
 * between calls, a descriptor without _connected is a listening one, and close resets both.
 * Waiting goes through poll with a time-out shared by the whole process, so callers test for
 * readiness before receive, which would otherwise block. At the end, kqOsxNetworkInit lists the
 * machine's own IPv4 addresses.
 */
#include "engine/utils/network/kqSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{
std::atomic<float> gTimeout{10.0f};

// 2.5 seconds give 2500. Zero or less gives 0, with which poll looks once and does not wait, never
// a negative number, which would wait without end.
int timeoutMilliseconds()
{
    float seconds = gTimeout.load();
    return seconds <= 0.0f ? 0 : int(seconds * 1000.0f);
}

void registerNetworkInit()
{
    kqNetworkInit::getClassMetaSafe();
}

// A listening socket takes connections from this machine only, unless the setting names
// the address to listen on ("0.0.0.0" for every interface).
bool listenAddress(in_addr& address)
{
    kqStringRef text;
    if (kqRegistry* registry = kqCoreGetRegistry())
        registry->getString("Network/@listenAddress", text);
    const char* chosen = text.c_str() && *text.c_str() ? text.c_str() : "127.0.0.1";
    if (inet_pton(AF_INET, chosen, &address) == 1)
        return true;
    kqReportHandler::reportError("Network/@listenAddress: \"%s\" is not an IPv4 address", chosen);
    return false;
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqSocket, &registerNetworkInit)
KQ_FIELDS(kqSocket)
{
    // A descriptor is the running process's: never read from a file or written to one.
    KQ_FIELD(_socket).setDefault(int32_t(-1)).persistent(false);
    KQ_FIELD(_connected).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqNetworkInit)
KQ_FIELDS(kqNetworkInit)
{
    r.abstractProxy(&kqOsxNetworkInit::getClassMetaSafe);
}

KQ_IMPLEMENT_CLASS(kqOsxNetworkInit)
KQ_FIELDS(kqOsxNetworkInit)
{
    r.writeProxy(&kqNetworkInit::getClassMetaSafe);
}

bool kqHasLineBreak(const char* text)
{
    return text && strpbrk(text, "\r\n") != nullptr;
}

void kqSocket::setTimeout(float seconds)
{
    gTimeout.store(seconds);
}

float kqSocket::getTimeout()
{
    return gTimeout.load();
}

void kqSocket::userRelease()
{
    close();
}

// May be called repeatedly: the -1 keeps a second call from closing a number the system has since
// given to something else. 0 is a valid descriptor, hence the test for >= 0.
void kqSocket::close()
{
    if (_socket >= 0)
        ::close(_socket);
    _socket = -1;
    _connected = false;
}

kqResult kqSocket::connect(const char* host, int port)
{
    if (_connected || !host || !*host || port <= 0 || port > 65535)
        return kFailure;
    // Not connected, yet _socket may still be a listening one from pollListen; it is closed rather
    // than lost.
    close();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host, &address.sin_addr) != 1)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
            return kFailure;
        address.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (_socket < 0)
    {
        _socket = -1;
        return kFailure;
    }
    // Non-blocking while connecting, so the time-out holds.
    int rc = ::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno != EINPROGRESS)
    {
        close();
        return kFailure;
    }
    if (rc != 0)
    {
        pollfd p{_socket, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection ends the wait too, so poll alone proves nothing: SO_ERROR has to be
        // 0 as well.
        if (::poll(&p, 1, timeoutMilliseconds()) != 1 ||
            getsockopt(_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        {
            close();
            return kFailure;
        }
    }
    int flags = fcntl(_socket, F_GETFL, 0);
    // Back to blocking: send and receive take -1 from the system as a failure, and on a
    // non-blocking socket "nothing yet" would come back as -1 too.
    fcntl(_socket, F_SETFL, flags & ~O_NONBLOCK);
    _connected = true;
    return kSuccess;
}

int32_t kqSocket::send(const void* bytes, int32_t length)
{
    if (!_connected || length <= 0 || !bytes)
        return 0;
    // A send that cannot go out within the time-out fails instead of blocking for ever.
    if (!poll(POLLOUT, timeoutMilliseconds()))
        return -1;
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends the
    // process by default. Fewer bytes than asked may go out; sendAll sends the rest.
    ssize_t sent = ::send(_socket, bytes, size_t(length), MSG_NOSIGNAL);
    return sent < 0 ? -1 : int32_t(sent);
}

kqResult kqSocket::sendAll(const void* bytes, int32_t length)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (length > 0)
    {
        int32_t sent = send(at, length);
        // 0 counts as failure too, or the loop would never end on a socket that is not connected.
        if (sent <= 0)
            return kFailure;
        at += sent;
        length -= sent;
    }
    return kSuccess;
}

// 0 is the peer's orderly end, but also the answer to a call that could not be tried (not
// connected, no room); -1 is an error.
int32_t kqSocket::receive(void* buffer, int32_t size)
{
    if (!_connected || size <= 0 || !buffer)
        return 0;
    ssize_t got = ::recv(_socket, buffer, size_t(size), 0);
    return got < 0 ? -1 : int32_t(got);
}

bool kqSocket::poll(short events, int milliseconds)
{
    if (_socket < 0)
        return false;
    pollfd p{_socket, events, 0};
    int rc = ::poll(&p, 1, milliseconds);
    if (rc < 0 || (rc == 1 && (p.revents & POLLNVAL)))
    {
        close();
        return false;
    }
    // A hang-up or an error counts as ready, so that the caller goes on to receive or send and
    // learns of it there. A time-out gives false and leaves the socket open.
    return rc == 1 && (p.revents & (events | POLLHUP | POLLERR));
}

bool kqSocket::isReadable()
{
    return poll(POLLIN, 0);
}

bool kqSocket::isWritable()
{
    return poll(POLLOUT, 0);
}

bool kqSocket::waitReadable()
{
    return poll(POLLIN, timeoutMilliseconds());
}

uint32_t kqSocket::getPeerAddress() const
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (!_connected || getpeername(_socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return 0;
    return peer.sin_addr.s_addr;
}

kqStringRef kqSocket::getLocalName()
{
    char text[NI_MAXHOST] = "";
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (_socket >= 0 && getsockname(_socket, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != 0)
    {
        if (getnameinfo(reinterpret_cast<sockaddr*>(&local), length, text, sizeof text, nullptr, 0, NI_NAMEREQD) != 0)
            inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        return kqStringRef(text);
    }
    // The device's network interface: "en0" where the device names it so, else the first
    // interface with an IPv4 address that is no loopback.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0)
    {
        const ifaddrs* chosen = nullptr;
        for (const ifaddrs* i = list; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK))
            {
                if (i->ifa_name && strcmp(i->ifa_name, "en0") == 0)
                {
                    chosen = i;
                    break;
                }
                // Keeps the first candidate while the search goes on: with eth0 before en0 in the
                // list, en0 still wins.
                if (!chosen)
                    chosen = i;
            }
        if (chosen)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(chosen->ifa_addr)->sin_addr, text, sizeof text);
        freeifaddrs(list);
    }
    return kqStringRef(text);
}

// Made to be called again and again: the first call opens the listening socket, and kFailure can
// also mean that nobody has connected yet. Port 0 passes the range check and lets the system pick
// one.
kqResult kqSocket::pollListen(int port)
{
    if (_socket < 0)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (port < 0 || port > 65535 || !listenAddress(address.sin_addr))
            return kFailure;
        _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_socket < 0)
        {
            _socket = -1;
            return kFailure;
        }
        int on = 1;
        setsockopt(_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(_socket, 1) != 0)
        {
            close();
            return kFailure;
        }
    }
    if (_connected)
        return kSuccess;
    pollfd p{_socket, POLLIN, 0};
    int rc = ::poll(&p, 1, 0);
    if (rc < 0)
    {
        close();
        return kFailure;
    }
    if (rc == 0)
        return kFailure;
    int client = accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(_socket);
    // The client's descriptor takes the listening one's place, so one peer is served at a time;
    // after close, the next call listens anew. A failed accept leaves -1, with the same effect.
    _socket = client < 0 ? -1 : client;
    _connected = client >= 0;
    return _connected ? kSuccess : kFailure;
}

kqResult kqNetworkInit::getPublicAddresses(kqUnsignedIntList*) const
{
    return kFailure;
}

// Appends to the list, so success is judged by the count: 2 entries before and 2 after is a
// failure. Private addresses are listed too; of the IPv4 interfaces only "lo" is left out.
kqResult kqOsxNetworkInit::getPublicAddresses(kqUnsignedIntList* addresses) const
{
    if (!addresses)
        return kFailure;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return kFailure;
    int32_t before = addresses->getCount();
    for (ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && i->ifa_name && strcmp(i->ifa_name, "lo") != 0)
            addresses->append(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    freeifaddrs(list);
    return addresses->getCount() > before ? kSuccess : kFailure;
}

} // namespace Vyx::Utils
