#pragma once
// BSD socket calls behind the SDK's result codes: every call returns a non-negative count,
// handle or 1, or one of the small negative codes below; errno never escapes. Addresses are
// IPv4 words in network order, ports in host order. Sends never raise SIGPIPE.
#include <cstddef>
#include <cstdint>

struct addrinfo;

using zqSocketHandle = int;
inline constexpr zqSocketHandle ZQ_INVALID_SOCKET_HANDLE = -1;

enum zqSocketResult : int
{
    ZQ_SOCKET_ERROR = -1,
    ZQ_SOCKET_WOULD_BLOCK = -2,
    ZQ_SOCKET_ADDRESS_IN_USE = -4,
    ZQ_SOCKET_CONNECTION_RESET = -5,
    ZQ_SOCKET_MESSAGE_TOO_BIG = -6,
    ZQ_SOCKET_SEND_INVALID = -7,
    ZQ_SOCKET_INTERRUPTED = -8,
    ZQ_SOCKET_RECEIVE_INVALID = -9,
    ZQ_SOCKET_INVALID_HANDLE = -10,
    ZQ_SOCKET_NOT_CONNECTED = -11,
};

namespace zqPlatformSocket {
zqSocketHandle create(bool blocking, bool broadcast);
int bind(zqSocketHandle& handle, uint32_t address, uint16_t port);
int sendTo(zqSocketHandle handle, uint32_t address, uint16_t port, const void* data, size_t length);
int receiveFrom(zqSocketHandle handle, uint32_t* address, uint16_t* port, void* buffer, size_t size);
bool close(zqSocketHandle& handle);
// The port a bound socket got (0 when unknown); tests bind to port 0.
uint16_t getLocalPort(zqSocketHandle handle);
// The local IPv4 word (network order) a socket is bound or connected from; false when unknown.
bool getLocalAddress(zqSocketHandle handle, uint32_t* address);
// Blocking lookup of IPv4 addresses; returns how many were copied (at most capacity).
unsigned getHostByName(const char* hostName, uint32_t* addresses, unsigned capacity);
// Tests and hosts whose resolver must not be reached replace the lookup (null restores
// getaddrinfo). The replacement is called on the lookup's worker thread; it returns how many
// addresses it wrote (at most capacity, 0 for a failed lookup).
using ResolveFunction = unsigned (*)(const char* hostName, uint32_t* addresses, unsigned capacity);
ResolveFunction setResolveFunction(ResolveFunction resolve);
void cancelGetHostByName(void* lookup);
// Copies the IPv4 addresses of a result list in order, up to capacity.
unsigned copyAddresses(const addrinfo* list, uint32_t* addresses, unsigned capacity);
// Parses a dotted quad of four decimal parts (nothing else: no short or hex forms, no
// spaces) into a network-order word.
bool parseAddress(const char* text, uint32_t* address);
// The dotted quad of a network-order word; returns its length (the text is cut to size - 1).
uint32_t formatAddress(uint32_t address, char* text, uint32_t size);
// Waits up to the time-out for the handle to become readable: 1 readable, 0 not yet, -1 error.
int waitReadable(zqSocketHandle handle, int timeoutMilliseconds);
} // namespace zqPlatformSocket

namespace zqPlatformStreamSocket {
zqSocketHandle create(bool blocking);
int bindAndListen(zqSocketHandle& handle, uint32_t address, uint16_t port);
int connect(zqSocketHandle handle, uint32_t address, uint16_t port);
bool accept(zqSocketHandle listening, zqSocketHandle* accepted, uint32_t* address, uint16_t* port);
int send(zqSocketHandle handle, const void* data, size_t length);
int receive(zqSocketHandle handle, void* buffer, size_t size);
bool close(zqSocketHandle& handle);
// True once a non-blocking connect has completed (any descriptor number).
bool isWritable(zqSocketHandle handle);
} // namespace zqPlatformStreamSocket

// Process-wide traffic statistics.
namespace zqPlatformTraffic {
uint64_t getDatagramBytesSent();
uint64_t getDatagramBytesReceived();
uint64_t getDatagramsSent();
uint64_t getDatagramsReceived();
uint64_t getStreamBytesSent();
uint64_t getStreamBytesReceived();
} // namespace zqPlatformTraffic
