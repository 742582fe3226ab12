// The lobby connection's frames, against a raw peer socket that sends and checks bytes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqCore/zqCrypto/zqTomcrypt.h"
#include "online/zqLobby/zqLobbyConnection.h"
#include "online/zqtest/zqTestLog.h"
#include "online/zqtest/zqTestNet.h"

using zqtest::SdkScope;

namespace {
// A listening socket on loopback and the one connection it accepts.
struct Peer
{
    Peer() { listener = zqtest::listenOnLoopback(&port); }
    ~Peer()
    {
        // client stays -1 until accept() has run, so only a descriptor that was opened is closed.
        if (client >= 0)
            ::close(client);
        ::close(listener);
    }
    // Call it after the client's connect(), which leaves a connection in the backlog to take.
    void accept() { client = ::accept(listener, nullptr, nullptr); }
    std::vector<uint8_t> read(size_t n)
    {
        // The result is shorter than n when nothing comes for 2 seconds of real time, or when the
        // connection closes or fails, so callers check the size or compare the whole content. No
        // recv() asks for more than is still missing, which leaves the bytes of a following frame
        // in the socket.
        std::vector<uint8_t> out;
        while (out.size() < n)
        {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            uint8_t b[4096];
            const ssize_t k = ::recv(client, b, n - out.size() < sizeof b ? n - out.size() : sizeof b, 0);
            if (k <= 0)
                break;
            out.insert(out.end(), b, b + k);
        }
        return out;
    }
    // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
    // SIGPIPE, which would end the test program.
    void write(const std::vector<uint8_t>& bytes) { ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    int listener = -1;
    int client = -1;
    uint16_t port = 0;
};

// Counts the callbacks, so a test can check that a close was reported once and not twice.
struct Listener : zqLobbyLinkListener
{
    void onConnect(const zqReference<zqLobbyConnection>&) override { ++connects; }
    void onDisconnect(const zqReference<zqLobbyConnection>&) override { ++disconnects; }
    int connects = 0;
    int disconnects = 0;
};

// A connection to the peer, connected, with a known key.
struct Link
{
    explicit Link(uint32_t capacity = zqLobbyConnection::kDefaultBufferSize)
    {
        zqReference<zqCommonAddr> server(new zqCommonAddr(zqAddr(zqInetAddr::getLoopback(), peer.port)));
        connection = new zqLobbyConnection(server, nullptr, capacity, nullptr, capacity, &listener);
        // The key bytes run from 0x40 to 0x57, and the rest of the auth info stays zero. Tests
        // read the key back from info to encrypt and decrypt on the peer's side.
        for (int i = 0; i < 24; ++i)
            info[ZQ_AUTH_INFO_KEY_OFFSET + i] = uint8_t(0x40 + i);
        EXPECT_TRUE(connection->connect(info));
        peer.accept();
        uint8_t type = 0;
        zqReference<zqByteBuffer> message;
        // The status moves on only as the connection is polled, so this loop drives it to
        // connected, with 200 calls as the limit.
        for (int i = 0; i < 200 && connection->getStatus() != ZQ_LOBBY_CONNECTED; ++i)
            connection->getMessageToDispatch(&type, &message);
        EXPECT_EQ(connection->getStatus(), ZQ_LOBBY_CONNECTED);
    }
    // Messages returned within a bounded number of calls.
    std::vector<std::vector<uint8_t>> receive(size_t want)
    {
        std::vector<std::vector<uint8_t>> out;
        // Every call without a message sleeps 200 microseconds, so an empty result means at least
        // 80 ms in which no whole message came out. The split-frame tests rely on this to show
        // that a partial frame is held back.
        for (int i = 0; i < 400 && out.size() < want; ++i)
        {
            uint8_t type = 0;
            zqReference<zqByteBuffer> m;
            if (connection->getMessageToDispatch(&type, &m))
            {
                // An entry is the type byte followed by the message, with the buffer's capacity
                // taken as the message length: type 9 with the single byte 0x11 becomes {9, 0x11}.
                std::vector<uint8_t> bytes{type};
                bytes.insert(bytes.end(), m->getData(), m->getData() + m->getCapacity());
                out.push_back(bytes);
            }
            else
                usleep(200);
        }
        return out;
    }
    // The order matters: the peer's port and the listener must exist when the connection is made,
    // and on teardown the connection's reference goes first, while the listener it was given is
    // still there.
    FakeTime::Scope clock;
    Peer peer;
    Listener listener;
    uint8_t info[ZQ_AUTH_INFO_SIZE] = {};
    zqReference<zqLobbyConnection> connection;
};

// 3DES-CBC under the frame key, its IV the Tiger hash of the little-endian counter.
symmetric_CBC cbcForCounter(const uint8_t* key, uint32_t counter)
{
    // Written byte by byte, so the order is the same on any host: 0x01020304 gives 04 03 02 01.
    uint8_t seed[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
    uint8_t iv[24];
    unsigned long ivLength = sizeof iv;
    // Tiger yields 24 bytes, of which cbc_start() takes the first 8, the block size of 3DES. Both
    // lookups by name need the algorithms to be registered with LibTomCrypt beforehand.
    hash_memory(find_hash("tiger"), seed, 4, iv, &ivLength);
    symmetric_CBC cbc;
    cbc_start(find_cipher("3des"), iv, key, 24, 0, &cbc);
    return cbc;
}

// The peer's side of an encrypted client frame: the plaintext block.
std::vector<uint8_t> decryptBlock(const uint8_t* key, const std::vector<uint8_t>& frame)
{
    // Bytes 0 to 3 are the size, byte 4 the encrypted flag and bytes 5 to 8 the counter, so the
    // frame must hold at least 9 bytes. The top byte is widened to unsigned first, because
    // shifting it by 24 as an int could run into the sign bit.
    const uint32_t counter = frame[5] | frame[6] << 8 | frame[7] << 16 | uint32_t(frame[8]) << 24;
    symmetric_CBC cbc = cbcForCounter(key, counter);
    std::vector<uint8_t> block(frame.begin() + 9, frame.end());
    cbc_decrypt(block.data(), block.data(), block.size(), &cbc);
    cbc_done(&cbc);
    return block;
}
// A server frame: size, 1, counter, then 3DES-CBC of the check value, the type, the message
// and zero padding to whole blocks.
std::vector<uint8_t> serverFrame(const uint8_t* key, uint32_t counter, uint8_t type, const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> block(4 + 1 + message.size());
    const uint32_t check = zqGetSettings().checkValue;
    for (int i = 0; i < 4; ++i)
        block[i] = uint8_t(check >> (8 * i));
    block[4] = type;
    std::copy(message.begin(), message.end(), block.begin() + 5);
    // Rounds up to whole 8-byte blocks. A 3-byte message makes 4 + 1 + 3 = 8 and gets no padding;
    // a 4-byte one makes 9 and grows to 16.
    block.resize((block.size() + 7) & ~size_t(7), 0);
    symmetric_CBC cbc = cbcForCounter(key, counter);
    cbc_encrypt(block.data(), block.data(), block.size(), &cbc);
    cbc_done(&cbc);
    // The size counts the flag and the counter but not its own four bytes: an 8-byte block gives
    // size 13 and 17 bytes on the wire.
    const uint32_t size = uint32_t(block.size() + 5);
    std::vector<uint8_t> frame{uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), 1};
    const uint8_t seed[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
    frame.insert(frame.end(), seed, seed + 4);
    frame.insert(frame.end(), block.begin(), block.end());
    return frame;
}
} // namespace

// Checks client frames field by field from the bytes the peer reads. In this direction the first
// four bytes of the plaintext are the start of an HMAC-SHA1 under the frame key, where
// serverFrame() puts the fixed check value.
TEST(LobbyConnection, FramesOnTheWire)
{
    SdkScope sdk;
    {
        Link link;
        const uint8_t* key = link.info + ZQ_AUTH_INFO_KEY_OFFSET;
        std::vector<uint8_t> ten(10);
        for (int i = 0; i < 10; ++i)
            ten[i] = uint8_t(0xA0 + i);
        ASSERT_TRUE(link.connection->send(ten.data(), 10, false));
        // Size 11 is the flag byte plus ten payload bytes; with the four size bytes that makes the
        // 15 read below.
        std::vector<uint8_t> plain = {0x0B, 0, 0, 0, 0};
        plain.insert(plain.end(), ten.begin(), ten.end());
        EXPECT_EQ(link.peer.read(15), plain);

        // length -> cipher length: 1 -> 8 (3 padding), 4 -> 8 (none), 5 -> 16 (7).
        const struct
        {
            uint32_t length;
            uint32_t cipher;
        } sizes[] = {{1, 8}, {4, 8}, {5, 16}};
        // The plain frame before used up no counter value, so the first encrypted frame carries 0.
        uint32_t counter = 0;
        for (const auto& s : sizes)
        {
            SCOPED_TRACE(s.length);
            ASSERT_TRUE(link.connection->send(ten.data(), s.length, true));
            const std::vector<uint8_t> frame = link.peer.read(9 + s.cipher);
            ASSERT_EQ(frame.size(), 9 + s.cipher);
            EXPECT_EQ(frame[0], s.cipher + 5);
            EXPECT_EQ(frame[4], 1);
            EXPECT_EQ(frame[5], counter);
            const std::vector<uint8_t> block = decryptBlock(key, frame);
            EXPECT_TRUE(std::equal(ten.begin(), ten.begin() + s.length, block.begin() + 4));
            // The client pads with the low byte of the counter, not with zeros. For length 1 these
            // are block bytes 5 to 7.
            for (uint32_t i = 4 + s.length; i < s.cipher; ++i)
                EXPECT_EQ(block[i], uint8_t(counter));
            uint8_t mac[20];
            unsigned long macLength = sizeof mac;
            // The code covers the block from offset 5, which leaves out the code itself and the
            // first payload byte but takes in the padding. For length 1 it covers nothing but the
            // three padding bytes.
            hmac_memory(find_hash("sha1"), key, 24, block.data() + 5, block.size() - 5, mac, &macLength);
            EXPECT_TRUE(std::equal(mac, mac + 4, block.begin()));
            ++counter;
        }
        EXPECT_EQ(link.connection->getSendCounter(), 3u);

        // The first payload byte is outside the code.
        std::vector<uint8_t> other = ten;
        other[0] ^= 0xFF;
        ASSERT_TRUE(link.connection->send(ten.data(), 6, true));
        ASSERT_TRUE(link.connection->send(other.data(), 6, true));
        // 4 code bytes and 6 of payload round up to 16, and the 9 bytes in front make 25.
        const std::vector<uint8_t> a = decryptBlock(key, link.peer.read(25));
        const std::vector<uint8_t> b = decryptBlock(key, link.peer.read(25));
        // Different counters pad differently: compare over equal padding by recomputing.
        uint8_t macB[20];
        unsigned long macLength = sizeof macB;
        std::vector<uint8_t> aWithB = a;
        // Only the code of a is computed again. With the first payload byte of b in place, bytes 5
        // to 15 are still those of a, so the result must begin with the four bytes stored in a.
        aWithB[4] = b[4];
        hmac_memory(find_hash("sha1"), key, 24, aWithB.data() + 5, aWithB.size() - 5, macB, &macLength);
        EXPECT_TRUE(std::equal(macB, macB + 4, aWithB.begin()));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(LobbyConnection, SizeTestAcceptsCapacityMinus10AndRefusesMinus9)
{
    SdkScope sdk;
    {
        Link link(1000);
        std::vector<uint8_t> big(1000);
        // With a capacity of 1000, 991 bytes are refused and 990 accepted, which make 995 on the
        // wire with size and flag. The refusal leaves the connection usable, since the next send
        // succeeds.
        EXPECT_FALSE(link.connection->send(big.data(), 991, false));
        EXPECT_EQ(sdk.log.count("Message too big for outgoing buffer"), 1u);
        EXPECT_TRUE(link.connection->send(big.data(), 990, false));
        EXPECT_EQ(link.peer.read(995).size(), 995u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(LobbyConnection, IncomingFramesSplitJoinedAndKeepAlive)
{
    SdkScope sdk;
    {
        Link link;
        // Two plain frames in one write, with a keep-alive between them.
        link.peer.write({3, 0, 0, 0, 0, 9, 0x11, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0x22, 0x33});
        // The size counts flag and type: 3 stands for the flag, type 9 and one message byte, and 4
        // for one byte more. The size 0 between them yields no message, so two come out and not
        // three.
        auto got = link.receive(2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], (std::vector<uint8_t>{9, 0x11}));
        EXPECT_EQ(got[1], (std::vector<uint8_t>{8, 0x22, 0x33}));
        // One frame in three parts comes out once, whole.
        link.peer.write({5, 0});
        // The first cut falls inside the size field and the second right after the type byte, so a
        // partial size and a partial body both have to be kept between receives.
        EXPECT_EQ(link.receive(1).size(), 0u);
        link.peer.write({0, 0, 0, 7});
        EXPECT_EQ(link.receive(1).size(), 0u);
        link.peer.write({1, 2, 3});
        got = link.receive(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], (std::vector<uint8_t>{7, 1, 2, 3}));
        EXPECT_EQ(link.connection->getStatus(), ZQ_LOBBY_CONNECTED);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

namespace {
// Reaches the counter, which no test can run through 2^32 frames to get to.
struct SpentCounter : zqLobbyConnection
{
    using zqLobbyConnection::zqLobbyConnection;
    void setCounter(uint32_t c) { m_sendCounter = c; }
};
} // namespace

TEST(LobbyConnection, TheLastCounterValueIsUsedOnceThenTheConnectionCloses)
{
    SdkScope sdk;
    {
        FakeTime::Scope clock;
        Peer peer;
        Listener listener;
        zqReference<zqCommonAddr> server(new zqCommonAddr(zqAddr(zqInetAddr::getLoopback(), peer.port)));
        // The reference owns the object; raw is kept beside it because setCounter() exists only on
        // the derived type.
        SpentCounter* raw = new SpentCounter(server, &listener);
        zqReference<zqLobbyConnection> connection(raw);
        uint8_t info[ZQ_AUTH_INFO_SIZE] = {};
        info[ZQ_AUTH_INFO_KEY_OFFSET] = 1;
        ASSERT_TRUE(connection->connect(info));
        peer.accept();
        raw->setCounter(UINT32_MAX);
        const uint8_t byte = 5;
        ASSERT_TRUE(connection->send(&byte, 1, true));
        // One payload byte and the four code bytes pad to a single block: 9 + 8 = 17.
        const std::vector<uint8_t> frame = peer.read(17);
        ASSERT_EQ(frame.size(), 17u);
        // The AND is 0xFF only when all four counter bytes are 0xFF.
        EXPECT_EQ(frame[5] & frame[6] & frame[7] & frame[8], 0xFF);
        // The next frame would reuse the IV of counter 0.
        EXPECT_FALSE(connection->send(&byte, 1, true));
        EXPECT_EQ(sdk.log.count("Send counter exhausted. Closing connection."), 1u);
        EXPECT_EQ(connection->getStatus(), ZQ_LOBBY_CLOSED);
        EXPECT_EQ(listener.disconnects, 1);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Encrypted frames of size 13 (one block) and 21 (two), cut at every byte across two
// receives, then all of them back to back in one.
TEST(LobbyConnection, EncryptedFramesSplitAtEveryByteAndBackToBack)
{
    SdkScope sdk;
    {
        Link link;
        const uint8_t* key = link.info + ZQ_AUTH_INFO_KEY_OFFSET;
        // These two serve as patterns for length and content and are not sent. The frames on the
        // wire are rebuilt with fresh counters from 3 up.
        const std::vector<uint8_t> frames[2] = {serverFrame(key, 1, 6, {0x11, 0x22, 0x33}),
                                                serverFrame(key, 2, 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})};
        ASSERT_EQ(frames[0].size(), 13u + 4);
        ASSERT_EQ(frames[1].size(), 21u + 4);
        uint32_t counter = 3;
        std::vector<uint8_t> all;
        for (const auto& f : frames)
        {
            // Runs from 1 to size - 1, so neither part is empty: 16 cuts for the first frame and
            // 24 for the second.
            for (size_t cut = 1; cut < f.size(); ++cut)
            {
                SCOPED_TRACE(cut);
                const std::vector<uint8_t> g = serverFrame(key, counter++, f == frames[0] ? 6 : 7,
                                                           f == frames[0] ? std::vector<uint8_t>{0x11, 0x22, 0x33}
                                                                          : std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
                link.peer.write(std::vector<uint8_t>(g.begin(), g.begin() + cut));
                EXPECT_EQ(link.receive(1).size(), 0u);
                link.peer.write(std::vector<uint8_t>(g.begin() + cut, g.end()));
                // Of the 17 bytes of the first frame, 4 are the size and 10 the flag, counter,
                // check value and type. With the type put back in front, 4 bytes return. Both
                // messages fill their blocks exactly, so there is no padding here.
                const auto got = link.receive(1);
                ASSERT_EQ(got.size(), 1u);
                // The message is everything after the type byte, padding included.
                EXPECT_EQ(got[0].size(), g.size() - 4 - 10 + 1);
                EXPECT_EQ(got[0][0], f == frames[0] ? 6 : 7);
                EXPECT_EQ(got[0][1], f == frames[0] ? 0x11 : 1);
                all.insert(all.end(), g.begin(), g.end());
            }
        }
        link.peer.write(all);
        // Expects 16 + 24 = 40 messages but asks for 200, so the loop runs all its calls and a
        // surplus message would show. The frames repeat counters already received, and each
        // decrypts by the counter it carries.
        EXPECT_EQ(link.receive(200).size(), frames[0].size() - 1 + frames[1].size() - 1);
        EXPECT_EQ(link.connection->getStatus(), ZQ_LOBBY_CONNECTED);
        EXPECT_EQ(sdk.log.count("Decryption failed."), 0u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Incoming, a frame of size capacity - 10 is taken; capacity - 9 closes.
TEST(LobbyConnection, IncomingSizeCapacityMinus10IsTakenAndMinus9Closes)
{
    SdkScope sdk;
    {
        Link link(200);
        // Size 190 is the capacity of 200 minus 10, and the four size bytes bring the frame to
        // 194. What comes back is 189 bytes, as the flag is dropped and the type kept.
        std::vector<uint8_t> frame{190, 0, 0, 0, 0, 5};
        frame.resize(194, 0xEE);
        link.peer.write(frame);
        const auto got = link.receive(1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].size(), 189u);
        // Only the start of the frame is sent: the size alone must close the connection, without
        // waiting for a body.
        link.peer.write({191, 0, 0, 0, 0, 5});
        link.receive(1);
        EXPECT_EQ(link.connection->getStatus(), ZQ_LOBBY_CLOSED);
        EXPECT_EQ(sdk.log.count("Message received is too large to fit in the receive buffer."), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

// Before: with frames queued behind a peer that no longer reads, the receive time-out was never
// checked and the connection stayed open for ever.
TEST(LobbyConnection, APeerThatStopsReadingStillTimesOut)
{
    SdkScope sdk;
    {
        Link link;
        std::vector<uint8_t> big(60000, 0x33);
        int sent = 0;
        // The peer never reads, so data piles up until send() refuses. The limit of 2000 rounds,
        // 120 million bytes, keeps the loop finite, and the refusal itself must leave the
        // connection open.
        while (sent < 2000 && link.connection->send(big.data(), uint32_t(big.size()), false))
            ++sent;
        ASSERT_LT(sent, 2000);
        ASSERT_EQ(link.connection->getStatus(), ZQ_LOBBY_CONNECTED);
        // Moves the virtual clock 121 seconds in one step. The single pump() that follows must see
        // the time-out although frames are still waiting to go out.
        FakeTime::gNanoseconds += 121ull * 1000000000ull;
        link.connection->pump();
        EXPECT_EQ(link.connection->getStatus(), ZQ_LOBBY_CLOSED);
        EXPECT_EQ(sdk.log.count("Connection timed out"), 1u);
        EXPECT_EQ(link.listener.disconnects, 1);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
