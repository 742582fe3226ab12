// The request, reply and ticket layouts read and written bit by bit with a reader, a writer
// and the crypto library of this file only (not the client's buffers, not the test server's
// encoders), so a misreading shared by both sides cannot pass.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_fake_time.h"
#include "online/zqCore/zqCrypto/zqTomcrypt.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthCommon.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"
#include "online/zqLobby/zqLobbyService.h"
#include "online/zqtest/zqTestLog.h"
#include "online/zqtest/zqTestNet.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr uint32_t kTitle = 5310;
// Four different bytes, so a swapped byte order cannot go unnoticed.
constexpr uint32_t kSeed = 0xA1B2C3D4;

// Stream bit i is bit i%8 of byte i/8; a value's least significant bit comes first.
struct Reader
{
    // Held by reference: the vector must outlive the reader.
    const Bytes& bytes;
    uint64_t bit = 0;
    // Goes false at the first read past the end and stays so, which lets a test read several
    // fields and check once.
    bool ok = true;
    // Takes up to 64 bits from any bit position. A read that runs past the end returns 0 and drops
    // the bits it had gathered.
    uint64_t take(uint32_t n)
    {
        uint64_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++bit)
        {
            if (bit >= bytes.size() * 8)
                return ok = false, 0;
            v |= uint64_t((bytes[bit / 8] >> (bit % 8)) & 1) << i;
        }
        return v;
    }
    // Works at any bit offset. On a short stream the missing bytes come out as zeros, so the
    // result counts only while ok is true.
    Bytes takeBytes(uint32_t n)
    {
        Bytes out(n);
        for (uint8_t& b : out)
            b = uint8_t(take(8));
        return out;
    }
};

// The counterpart of Reader, used to make replies without the client's own buffer class.
struct Writer
{
    Bytes bytes;
    uint64_t bit = 0;
    // A zero byte is added whenever the position reaches a multiple of 8, so unused bits at the
    // end stay 0. For example put(1, 1) and then put(8, 5) set stream bits 0 and 4, which gives
    // the byte 0x11 with two bits still free.
    void put(uint64_t v, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i, ++bit)
        {
            if (bit % 8 == 0)
                bytes.push_back(0);
            bytes.back() = uint8_t(bytes.back() | (((v >> i) & 1) << (bit % 8)));
        }
    }
    void putBytes(const Bytes& b)
    {
        for (uint8_t x : b)
            put(x, 8);
    }
    // A typed value is the 5-bit tag 8 followed by 32 bits, 37 in all, just as readHead expects it
    // in a request.
    void putUInt32(uint32_t v)
    {
        put(8, 5);
        put(v, 32);
    }
};

// The 24-byte digest has the length of a three-key 3DES key, so the hash of a password serves
// directly as a cipher key. The same hash gives the IV, the user id and the ticket checksum.
Bytes tiger(const void* data, size_t n)
{
    Bytes digest(24);
    hash_state s;
    tiger_init(&s);
    tiger_process(&s, static_cast<const unsigned char*>(data), static_cast<unsigned long>(n));
    tiger_done(&s, digest.data());
    return digest;
}
Bytes tiger(const std::string& s)
{
    return tiger(s.data(), s.size());
}
// Lowest byte first: le(0x01020304, 4) gives 04 03 02 01. At most 8 bytes make sense, since a
// shift by 64 is undefined.
Bytes le(uint64_t v, int n)
{
    Bytes b(n);
    for (int i = 0; i < n; ++i)
        b[i] = uint8_t(v >> (8 * i));
    return b;
}
// The IV is the hash of the seed's four little-endian bytes, of which CBC uses the first 8, the
// block size of 3DES. There is no padding, so the input must be a multiple of 8 bytes long; the
// tests pass 8, 32, 96 and 128. The cipher must already be registered with the library, as
// find_cipher merely looks it up.
Bytes cbc(bool encrypt, const Bytes& key, uint32_t seed, const Bytes& in)
{
    const Bytes iv = tiger(le(seed, 4).data(), 4);
    symmetric_CBC state;
    Bytes out(in.size());
    EXPECT_EQ(cbc_start(find_cipher("3des"), iv.data(), key.data(), 24, 0, &state), CRYPT_OK);
    EXPECT_EQ((encrypt ? cbc_encrypt : cbc_decrypt)(in.data(), out.data(), in.size(), &state), CRYPT_OK);
    cbc_done(&state);
    return out;
}
// Does no range check: at + n must not exceed the size.
Bytes slice(const Bytes& b, size_t at, size_t n)
{
    return Bytes(b.begin() + long(at), b.begin() + long(at + n));
}
// Expects a name already in lower case and does not fold it. A match with a request for
// "PlayerOne" therefore shows that the client did the folding.
uint64_t userId(const std::string& lowerName)
{
    uint64_t id = 0;
    std::memcpy(&id, tiger(lowerName).data(), 8);
    return id;
}

// The request as it goes on the wire after the frame header: the type byte, then the stream.
struct Request
{
    Bytes bytes;
    uint32_t bits = 0;
};
// A null stream is recorded as a failure and gives an empty request, on which later reads clear ok
// instead of crashing. The bits field keeps the exact length while bytes is rounded up: a plain
// login has 8 + 139 = 147 bits in 19 bytes.
Request build(uint8_t type, zqBitBuffer* stream)
{
    const zqReference<zqBitBuffer> owner = stream;
    Request r;
    EXPECT_NE(stream, nullptr);
    if (!stream)
        return r;
    r.bytes.push_back(type);
    r.bytes.insert(r.bytes.end(), stream->getData(), stream->getData() + (stream->getBitLength() + 7) / 8);
    r.bits = 8 + stream->getBitLength();
    return r;
}

// Reads the common head: the raw type byte, the header bit 1, typed seed and typed title.
void readHead(Reader& r, uint8_t type)
{
    // The head takes 8 + 1 + 37 + 37 = 83 bits, so what follows starts at bit 3 of byte 10 and no
    // later field lies on a byte boundary.
    EXPECT_EQ(r.take(8), type);
    EXPECT_EQ(r.take(1), 1u);
    EXPECT_EQ(r.take(5), 8u);
    EXPECT_EQ(r.take(32), kSeed);
    EXPECT_EQ(r.take(5), 8u);
    EXPECT_EQ(r.take(32), kTitle);
}

// Fixes the seed for each test. The IV depends on it, so without a known seed the encrypted blocks
// could not be opened or two builds compared.
struct Layout : ::testing::Test
{
    zqtest::SdkScope sdk;
    zqSettings settings;
    void SetUp() override { zqAuthRequest::setTestSeed(kSeed); }
    void TearDown() override
    {
        // The seed outlives the fixture and would otherwise leak into later tests of the same
        // process.
        zqAuthRequest::setTestSeed(0);
        EXPECT_EQ(sdk.stop(), 0u);
    }
    Bytes requestKey() const { return Bytes(settings.requestKey, settings.requestKey + 24); }
};
} // namespace

TEST_F(Layout, CreateAccountCarriesZero64ThenTheRequestKeyBlockOfMagicNameKeyZero)
{
    // The short name shows the zero fill of the field, the 70-character one the cut at 63 that
    // leaves a closing zero.
    for (const std::string& name : {std::string("PlayerOne"), std::string(70, 'n')})
    {
        const Request q = build(0, zqAuthRequest::createAccount(settings, kTitle, name.c_str(), "pw"));
        // 768 bits are the 96 bytes of the block: 4 of magic, 64 of name, 24 of key and 4 zeros.
        EXPECT_EQ(q.bits, 8u + 1 + 37 + 37 + 64 + 768);
        Reader r{q.bytes};
        readHead(r, 0);
        EXPECT_EQ(r.take(64), 0u);
        // Encrypted with the shared request key, since the account has no key on the server yet.
        const Bytes block = cbc(false, requestKey(), kSeed, r.takeBytes(96));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(slice(block, 0, 4), le(settings.ticketMagic, 4));
        Bytes field(64, 0);
        const std::string kept = name.substr(0, 63);
        std::memcpy(field.data(), kept.data(), kept.size());
        EXPECT_EQ(slice(block, 4, 64), field) << name;
        EXPECT_EQ(slice(block, 68, 24), tiger("pw"));
        EXPECT_EQ(slice(block, 92, 4), Bytes(4, 0));
    }
}

TEST_F(Layout, ChangeAndDeleteCarryTheIdThenABlockUnderTheCurrentKey)
{
    const Request change = build(2, zqAuthRequest::changePassword(settings, kTitle, "PlayerOne", "old", "new"));
    // 256 bits are 32 bytes: 4 of magic, the 24-byte new key and 4 zeros, a multiple of the
    // cipher's block size.
    EXPECT_EQ(change.bits, 8u + 1 + 37 + 37 + 64 + 256);
    Reader r{change.bytes};
    readHead(r, 2);
    EXPECT_EQ(r.take(64), userId("playerone"));
    // Opened with the key of the old password. The new key travels inside the block.
    const Bytes block = cbc(false, tiger("old"), kSeed, r.takeBytes(32));
    EXPECT_EQ(slice(block, 0, 4), le(settings.ticketMagic, 4));
    EXPECT_EQ(slice(block, 4, 24), tiger("new"));
    EXPECT_EQ(slice(block, 28, 4), Bytes(4, 0));

    // Delete: Tiger of the password text, or the request key when there is none.
    struct Case
    {
        const char* password;
        Bytes key;
    };
    const Case cases[] = {{"pw", tiger("pw")}, {nullptr, requestKey()}};
    for (const Case& c : cases)
    {
        const Request del = build(6, zqAuthRequest::deleteAccount(settings, kTitle, "PlayerOne", c.password));
        EXPECT_EQ(del.bits, 8u + 1 + 37 + 37 + 64 + 64);
        Reader d{del.bytes};
        readHead(d, 6);
        EXPECT_EQ(d.take(64), userId("playerone"));
        // A single cipher block: the magic and four zero bytes.
        const Bytes plain = cbc(false, c.key, kSeed, d.takeBytes(8));
        EXPECT_EQ(plain, (Bytes{le(settings.ticketMagic, 4)[0], le(settings.ticketMagic, 4)[1],
                                le(settings.ticketMagic, 4)[2], le(settings.ticketMagic, 4)[3], 0, 0, 0, 0}));
        EXPECT_TRUE(d.ok);
    }
}

TEST_F(Layout, LoginRequestsCarryTheIdTheDataOrNothing)
{
    const Request login = build(10, zqAuthRequest::authenticate(kTitle, "PlayerOne"));
    EXPECT_EQ(login.bits, 8u + 1 + 37 + 37 + 64);
    Reader a{login.bytes};
    readHead(a, 10);
    EXPECT_EQ(a.take(64), userId("playerone"));

    const Request data = build(14, zqAuthRequest::authenticateWithData(kTitle, "PlayerOne", 0x11223344, 0x55667788));
    EXPECT_EQ(data.bits, 8u + 1 + 37 + 37 + 128);
    Reader d{data.bytes};
    readHead(d, 14);
    EXPECT_EQ(d.take(64), userId("playerone"));
    // The two data values follow the id as plain 32-bit numbers without the 5-bit tag, hence 64 +
    // 32 + 32 = 128 bits.
    EXPECT_EQ(d.take(32), 0x11223344u);
    EXPECT_EQ(d.take(32), 0x55667788u);

    const Request anonymous = build(16, zqAuthRequest::anonymousTicket(kTitle));
    EXPECT_EQ(anonymous.bits, 8u + 1 + 37 + 37);
    Reader n{anonymous.bytes};
    readHead(n, 16);
    EXPECT_TRUE(a.ok && d.ok && n.ok);
}

TEST_F(Layout, TheTicketPacksItsFieldsAtTheirOffsetsWithTheTigerChecksum)
{
    // A new ticket: zero but the reserved bytes.
    uint8_t fresh[ZQ_AUTH_TICKET_SIZE];
    ASSERT_TRUE(zqAuthTicket().serialize(fresh, sizeof fresh));
    Bytes expected(128, 0);
    expected[121] = 0x55, expected[122] = 0x33, expected[123] = 0x22;
    // The checksum is the first four digest bytes over bytes 0 to 120. The three reserved bytes at
    // 121 lie outside it.
    const Bytes sum = tiger(expected.data(), 121);
    std::memcpy(expected.data() + 124, sum.data(), 4);
    EXPECT_EQ(Bytes(fresh, fresh + 128), expected);

    zqAuthTicket t;
    // Every byte of the numeric fields differs, so a field that is shifted, swapped or written in
    // the wrong byte order changes the comparison.
    t.magic = 0x01020304;
    t.type = 0x05;
    t.value1 = 0x06070809;
    t.value2 = 0x0A0B0C0D;
    t.value3 = 0x0E0F1011;
    t.value64a = 0x1213141516171819ull;
    t.value64b = 0x1A1B1C1D1E1F2021ull;
    std::strcpy(t.userName, "PlayerOne");
    for (uint32_t i = 0; i < 24; ++i)
        t.lobbyKey[i] = uint8_t(0xC0 + i);
    uint8_t out[ZQ_AUTH_TICKET_SIZE];
    ASSERT_TRUE(t.serialize(out, sizeof out));
    const Bytes b(out, out + 128);
    // The fields are packed without alignment gaps: the one-byte type at 4 puts value1 at 5, the
    // name runs from 33 to 96, the key from 97 to 120, and the checksum ends at 128.
    EXPECT_EQ(slice(b, 0, 4), le(0x01020304, 4));
    EXPECT_EQ(b[4], 0x05);
    EXPECT_EQ(slice(b, 5, 4), le(0x06070809, 4));
    EXPECT_EQ(slice(b, 9, 4), le(0x0A0B0C0D, 4));
    EXPECT_EQ(slice(b, 13, 4), le(0x0E0F1011, 4));
    EXPECT_EQ(slice(b, 17, 8), le(0x1213141516171819ull, 8));
    EXPECT_EQ(slice(b, 25, 8), le(0x1A1B1C1D1E1F2021ull, 8));
    Bytes name(64, 0);
    std::memcpy(name.data(), "PlayerOne", 9);
    EXPECT_EQ(slice(b, 33, 64), name);
    EXPECT_EQ(slice(b, 97, 24), Bytes(t.lobbyKey, t.lobbyKey + 24));
    EXPECT_EQ(slice(b, 121, 3), (Bytes{0x55, 0x33, 0x22}));
    EXPECT_EQ(slice(b, 124, 4), slice(tiger(out, 121), 0, 4));

    // Reading does not check the checksum.
    out[124] ^= 0xFF;
    zqAuthTicket back;
    ASSERT_TRUE(back.deserialize(out, sizeof out));
    EXPECT_EQ(back.value64b, t.value64b);
    EXPECT_EQ(std::memcmp(back.lobbyKey, t.lobbyKey, 24), 0);
    // One byte short of a full ticket is refused.
    EXPECT_FALSE(back.deserialize(out, 127));
}

namespace {
// A reply stream written here: error 700, the seed, then the 1024-bit parts.
Bytes reply(uint32_t seed, const std::vector<Bytes>& parts)
{
    // The header bit and two typed values take 75 bits, so the encrypted parts start in the middle
    // of a byte, at bit 3 of byte 9.
    Writer w;
    w.put(1, 1);
    w.putUInt32(700);
    w.putUInt32(seed);
    for (const Bytes& p : parts)
        w.putBytes(p);
    return w.bytes;
}
// The type is passed beside the stream and is not part of it. The bit length is rounded up to
// whole bytes: two parts of 128 bytes make 75 + 2048 = 2123 bits, handed over as 2128 with five
// zero bits at the end.
uint32_t handle(zqAuthState& state, uint8_t type, const Bytes& stream, const zqSettings& settings)
{
    zqReference<zqBitBuffer> payload = new zqBitBuffer(stream.data(), uint32_t(stream.size() * 8), true);
    return state.handleReply(type, *payload, settings.ticketMagic);
}
// Sets the magic, value1 at offset 5 and the key at 97, and leaves the checksum zero. A reply
// accepted with this ticket shows again that the checksum is not verified. The key must have at
// least 24 bytes.
Bytes ticketBytes(uint32_t magic, uint32_t value1, const Bytes& key)
{
    Bytes t(128, 0);
    std::memcpy(t.data(), le(magic, 4).data(), 4);
    std::memcpy(t.data() + 5, le(value1, 4).data(), 4);
    std::memcpy(t.data() + 97, key.data(), 24);
    return t;
}
} // namespace

// The block: the ticket's first value (its offset 5), the seed, the lobby ticket, the key.
TEST_F(Layout, ReplyElevenFillsTheBlockFromTheTicketAndTheLobbyTicket)
{
    zqAuthState state;
    uint8_t key[24];
    ASSERT_TRUE(zqAuthCommon::getUserKey("pw", key));
    state.setUserKey(key);
    const Bytes session(24, 0x5C);
    Bytes lobbyTicket(128);
    // Gives 128 different bytes, so a shifted or partial copy of the lobby ticket is noticed.
    for (uint32_t i = 0; i < 128; ++i)
        lobbyTicket[i] = uint8_t(i * 7 + 1);
    // Sealed with the seed that the reply also carries, because the client derives the IV from it.
    // The lobby ticket goes in unencrypted here and must come out byte for byte.
    const Bytes sealed = cbc(true, tiger("pw"), 0x0BADF00D, ticketBytes(settings.ticketMagic, 0xCAFE1234, session));
    ASSERT_EQ(handle(state, 11, reply(0x0BADF00D, {sealed, lobbyTicket}), settings), ZQ_AUTH_SUCCESS);
    // 160 bytes: 4 for value1, 4 for the seed, 128 for the lobby ticket and 24 for the key.
    const Bytes block(state.getAuthInfo(), state.getAuthInfo() + 160);
    EXPECT_EQ(slice(block, 0, 4), le(0xCAFE1234, 4));
    EXPECT_EQ(slice(block, 4, 4), le(0x0BADF00D, 4));
    EXPECT_EQ(slice(block, 8, 128), lobbyTicket);
    EXPECT_EQ(slice(block, 136, 24), session);
    EXPECT_EQ(state.getTicket().value1, 0xCAFE1234u);
    EXPECT_EQ(sdk.log.count("Task completed successfully"), 1u);
}

// Reply 15 before any login keeps the zero lobby key; the lobby refuses to encrypt with it
// and the block is left for the login that follows.
TEST_F(Layout, ReplyFifteenKeepsAZeroKeyWhichTheLobbyRefuses)
{
    zqAuthState state;
    uint8_t key[24];
    ASSERT_TRUE(zqAuthCommon::getUserKey("pw", key));
    state.setUserKey(key);
    Bytes lobbyTicket(128);
    for (uint32_t i = 0; i < 128; ++i)
        lobbyTicket[i] = uint8_t(255 - i);
    // This reply has one part, the lobby ticket itself, sealed with the key of the password. The
    // client has to decrypt it before storing it, unlike the second part of reply 11.
    ASSERT_EQ(handle(state, 15, reply(77, {cbc(true, tiger("pw"), 77, lobbyTicket)}), settings), ZQ_AUTH_SUCCESS);
    const Bytes block(state.getAuthInfo(), state.getAuthInfo() + 160);
    EXPECT_EQ(slice(block, 0, 4), Bytes(4, 0));
    EXPECT_EQ(slice(block, 4, 4), le(77, 4));
    EXPECT_EQ(slice(block, 8, 128), lobbyTicket);
    EXPECT_EQ(slice(block, 136, 24), Bytes(24, 0));
    EXPECT_EQ(sdk.log.count("Task completed successfully"), 0u);

    zqLobbyService lobby;
    // Nothing needs to listen at this address: the logged line shows that the zero key is the
    // reason for the refusal.
    EXPECT_FALSE(lobby.connect(zqAddr(zqInetAddr::getLoopback(), 1), state.getAuthInfo(), true));
    EXPECT_EQ(sdk.log.count("the session key is zero"), 1u);
    EXPECT_EQ(lobby.getStatus(), 0);
    EXPECT_EQ(Bytes(state.getAuthInfo(), state.getAuthInfo() + 160), block);
}

// On the wire: an empty frame (four zero bytes), then one plain frame of size 1 + the
// message, the byte 0, the type byte and the stream.
TEST_F(Layout, TheRequestGoesOutAsAnEmptyFrameThenOnePlainFrame)
{
    uint16_t port = 0;
    const int listener = zqtest::listenOnLoopback(&port);
    ASSERT_GE(listener, 0);

    // Built under the same fixed seed as the service's own request, so both must be equal byte for
    // byte.
    const Request expected = build(10, zqAuthRequest::authenticate(kTitle, "PlayerOne"));
    // The request has 19 bytes, so 4 + 4 + 1 + 19 = 28 bytes are awaited.
    const size_t want = 4 + 4 + 1 + expected.bytes.size();
    Bytes wire;
    int peer = -1;
    {
        zqAuthService auth(kTitle, zqAddr(zqInetAddr::getLoopback(), port));
        ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (wire.size() < want && std::chrono::steady_clock::now() < end)
        {
            // Client and server share this thread. Each round pumps the client and then waits at
            // most 5 ms for the socket, so neither side can block the other.
            auth.pump();
            // Watches the listener until the client has connected, then the accepted socket.
            pollfd p{peer < 0 ? listener : peer, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            if (peer < 0)
            {
                peer = ::accept(listener, nullptr, nullptr);
                continue;
            }
            uint8_t chunk[512];
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            wire.insert(wire.end(), chunk, chunk + n);
        }
        EXPECT_EQ(auth.getStatus(), 2u);
        ::close(peer);
        // The peer has closed without answering, and pumping until it returns 0 lets the service
        // notice this and finish with the connection error.
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (auth.pump() != 0 && std::chrono::steady_clock::now() < stop)
            ::usleep(1000);
        EXPECT_EQ(auth.getErrorCode(), ZQ_AUTH_CONNECTION_LOST);
    }
    ::close(listener);

    Bytes frame = {0, 0, 0, 0};
    // The size counts the zero byte as well as the request: 1 + 19 = 20.
    const Bytes size = le(expected.bytes.size() + 1, 4);
    frame.insert(frame.end(), size.begin(), size.end());
    frame.push_back(0);
    frame.insert(frame.end(), expected.bytes.begin(), expected.bytes.end());
    EXPECT_EQ(wire, frame);
}

// A server that accepts and never answers: the connection's own 120 s time-out ends the
// request with 109 (the service has no time-out of its own).
TEST_F(Layout, ASilentServerEndsTheRequestWith109After120Seconds)
{
    FakeTime::Scope clock(1'000'000'000);
    uint16_t port = 0;
    const int listener = zqtest::listenOnLoopback(&port);
    ASSERT_GE(listener, 0);
    int peer = -1;
    {
        zqAuthService auth(kTitle, zqAddr(zqInetAddr::getLoopback(), port));
        ASSERT_TRUE(auth.authenticate("PlayerOne", "pw"));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (auth.getStatus() != 2 && std::chrono::steady_clock::now() < end)
        {
            auth.pump();
            ::usleep(1000);
        }
        // The clock is moved only once the request is waiting for its reply, so the time-out
        // measured is that of a silent, established connection.
        ASSERT_EQ(auth.getStatus(), 2u);
        peer = ::accept(listener, nullptr, nullptr);
        // 119 s is still below the limit and the request goes on. Two more seconds make 121 and
        // end it, though the peer's socket stays open throughout.
        FakeTime::gNanoseconds += 119'000'000'000ull;
        EXPECT_NE(auth.pump(), 0u);
        FakeTime::gNanoseconds += 2'000'000'000ull;
        EXPECT_EQ(auth.pump(), 0u);
        EXPECT_EQ(auth.getErrorCode(), ZQ_AUTH_CONNECTION_LOST);
        // A request that ended without a reply leaves the block all zero.
        EXPECT_EQ(Bytes(auth.getAuthInfo(), auth.getAuthInfo() + 160), Bytes(160, 0));
    }
    ::close(peer);
    ::close(listener);
}
