/*
 * Runs two associations against each other in memory, with no real network. Each host owns the
 * socket, key map and address map its association points to, and Pair wires them up with a shared
 * key. exchange moves the queued datagrams across until both sides fall silent, while deliver
 * hands over a single one, which lets a test replay, alter or hold back packets.
 */
#pragma once
// Two hosts with one association each, joined by sockets that keep what is sent; the test
// hands datagrams over itself.
#include <string>
#include <vector>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqSocket/zqDTLS/zqDTLSAssociation.h"

namespace dtlstest {
// Keeps what is sent; the test hands it to the other side.
class MemorySocket : public zqSocket
{
public:
    int sendTo(const zqAddr& to, const void* data, uint32_t length) override
    {
        // The bytes are copied because the association sends from buffers on its stack. exchange
        // empties sent, while all keeps the history that lastOfType searches.
        sent.push_back({to, std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                                 static_cast<const uint8_t*>(data) + length)});
        all.push_back(sent.back());
        return int(length);
    }
    struct Datagram
    {
        zqAddr to;
        std::vector<uint8_t> bytes;
    };
    std::vector<Datagram> sent;
    std::vector<Datagram> all; // everything ever sent
};

inline zqSecurityID sharedID()
{
    const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return zqSecurityID(b);
}

struct Host
{
    Host(const char* address) : addr(address)
    {
        zqArray<zqAddr> locals;
        locals.pushBack(addr);
        self = new zqCommonAddr(locals, addr, ZQ_NAT_OPEN);
        // Both hosts register the same 16 bytes, 0x55 to 0x64, under sharedID(), so both derive
        // the same session key.
        zqSecurityKey key;
        for (uint32_t i = 0; i < 16; ++i)
            key.getBytes()[i] = uint8_t(0x55 + i);
        keys.registerKey(sharedID(), key);
    }
    zqAddr addr;
    zqReference<zqCommonAddr> self;
    zqSecurityKeyMap keys;
    zqAddressMap map;
    MemorySocket socket;
};

struct Pair
{
    Pair() : a("198.51.100.1:1000"), b("198.51.100.2:2000")
    {
        // The initiator starts with a handle naming its peer. The responder starts without one and
        // gets it from its address map when a valid cookie echo arrives.
        zqReference<zqAddrHandle> toB;
        const zqReference<zqCommonAddr> bSeen(new zqCommonAddr(a.self, zqArray<zqAddr>(), b.addr, ZQ_NAT_OPEN));
        a.map.getAddrHandle(bSeen, sharedID(), toB);
        toB->setRealAddr(b.addr);
        initiator = new zqDTLSAssociation(&a.socket, &a.keys, b.addr, toB, a.self, &a.map, 30.0f);
        responder = new zqDTLSAssociation(&b.socket, &b.keys, a.addr, zqReference<zqAddrHandle>(), b.self, &b.map, 30.0f);
    }
    ~Pair()
    {
        // The associations hold plain pointers into the hosts, so they go first; the members a and
        // b are destroyed after this body.
        delete initiator;
        delete responder;
    }
    // Delivers everything sent so far, both ways, until nothing moves; returns the data payloads
    // that came out on each side.
    void exchange(int rounds = 8)
    {
        for (int i = 0; i < rounds; ++i)
        {
            // Both queues are taken before anything is delivered, so replies wait for the next
            // round. A plain handshake needs four rounds (init, init ack, cookie echo, cookie ack)
            // and a fifth finds nothing and returns.
            std::vector<MemorySocket::Datagram> fromA, fromB;
            fromA.swap(a.socket.sent);
            fromB.swap(b.socket.sent);
            for (auto& d : fromA)
                deliver(*responder, a.addr, d.bytes, toResponder);
            for (auto& d : fromB)
                deliver(*initiator, b.addr, d.bytes, toInitiator);
            if (fromA.empty() && fromB.empty())
                return;
        }
    }
    // Hands one datagram over in a datagram-sized buffer, opened in place as the router does.
    static int deliver(zqDTLSAssociation& to, const zqAddr& from, const std::vector<uint8_t>& bytes,
                       std::vector<std::vector<uint8_t>>& payloads)
    {
        // receiveFrom may overwrite the sender, so it works on a copy. The buffer has full
        // datagram size even for an empty datagram, which gives receiveFrom a pointer together
        // with length 0.
        zqAddr sender = from;
        zqReference<zqAddrHandle> handle;
        std::vector<uint8_t> buffer(bytes.size() > ZQ_MAX_DATAGRAM_SIZE ? bytes.size() : ZQ_MAX_DATAGRAM_SIZE);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        const int n = to.receiveFrom(sender, buffer.data(), uint32_t(bytes.size()), handle, buffer.data(),
                                     uint32_t(buffer.size()));
        // Handshake packets and refused data return -2, so payloads collects just the data that
        // was accepted.
        if (n >= 0)
            payloads.emplace_back(buffer.begin(), buffer.begin() + n);
        return n;
    }
    Host a, b;
    zqDTLSAssociation* initiator;
    zqDTLSAssociation* responder;
    std::vector<std::vector<uint8_t>> toResponder, toInitiator;
};

inline std::vector<uint8_t> payload(uint16_t l, uint32_t clear, uint8_t seed = 1)
{
    // The first two bytes hold l, low byte first, followed by l + clear filler bytes: payload(20,
    // 5) is 27 bytes long and begins 20, 0.
    std::vector<uint8_t> p(2 + l + clear);
    p[0] = uint8_t(l);
    p[1] = uint8_t(l >> 8);
    for (size_t i = 2; i < p.size(); ++i)
        p[i] = uint8_t(seed + i);
    return p;
}

inline std::vector<uint8_t> lastOfType(const MemorySocket& s, uint8_t type)
{
    // Searches from the newest packet back by the type in byte 0; an empty result means that the
    // type was never sent.
    for (size_t i = s.all.size(); i-- > 0;)
        if (!s.all[i].bytes.empty() && s.all[i].bytes[0] == type)
            return s.all[i].bytes;
    return {};
}
} // namespace dtlstest
