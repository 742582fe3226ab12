#pragma once
// The network kit's TCP socket and the device's addresses. Every connect and every wait
// for data ends after the kit's time-out; sends never raise a signal on a closed peer.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Utils
{

using Core::kqResult;

class kqSocket : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqSocket, Core::kqObject)
public:
    // Seconds a connect or a wait for data may take before it fails (all sockets).
    static void setTimeout(float seconds);
    static float getTimeout();

    kqResult connect(const char* host, int port);
    void close();
    // 0 when not connected or the length is 0; else the count sent, -1 on error.
    int32_t send(const void* bytes, int32_t length);
    // Sends all of it; failure on an error or a closed socket.
    kqResult sendAll(const void* bytes, int32_t length);
    int32_t receive(void* buffer, int32_t size);
    // Zero-time-out readiness polls; a failing poll closes the socket.
    bool isReadable();
    bool isWritable();
    // Waits up to the time-out for data (or the peer closing): false when none came.
    bool waitReadable();
    // The host name of the local address, its dotted form, or, when the socket is not open,
    // the address of the device's network interface ("en0" when there is one, else the
    // first interface with an IPv4 address that is no loopback; empty when none).
    Core::kqStringRef getLocalName();
    // The peer's IPv4 address in network byte order, 0 when not connected.
    uint32_t getPeerAddress() const;
    // Accepts one client at the port (a listening socket made on the first call, on the
    // loopback address unless "Network/@listenAddress" names another).
    kqResult pollListen(int port);

    void userRelease() override;

    int32_t _socket;
    bool _connected;

private:
    bool poll(short events, int milliseconds);
};

class kqNetworkInit : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqNetworkInit, Core::kqObject)
public:
    virtual kqResult getPublicAddresses(Core::kqUnsignedIntList* addresses) const;
};

class kqOsxNetworkInit : public kqNetworkInit
{
    KQ_DECLARE_CLASS(kqOsxNetworkInit, kqNetworkInit)
public:
    // The IPv4 address (network byte order) of every interface but loopback.
    kqResult getPublicAddresses(Core::kqUnsignedIntList* addresses) const override;
};

// True when the text holds a carriage return or a line feed: such text is never sent.
bool kqHasLineBreak(const char* text);

} // namespace Vyx::Utils
