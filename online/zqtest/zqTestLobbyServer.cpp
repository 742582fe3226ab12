/*
 * Plays the server side of a lobby connection for one client at a time, without a thread of its
 * own: nothing is accepted, read or answered until pump is called. Bytes gather in m_in, and
 * handleInput takes them through three stages: an 8-byte hello, one login frame, then session
 * frames. handleFrame checks and decrypts a session frame, and handleRequest picks the answer, or
 * a queued fault. Answers pass through frame, which draws on a server counter shared by replies,
 * pushes and faults, into m_out and out by flush. The first broken rule is kept in m_error and
 * closes the client.
 */
#include "online/zqtest/zqTestLobbyServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "online/zqCore/zqCrypto/zqTomcrypt.h"
#include "online/zqLobby/zqLobbyConnection.h"
#include "online/zqtest/zqTestWireReader.h"

namespace zqtest {

namespace {
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putLe32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Bits least significant first within each byte, as the bit buffer's stream order.
struct BitWriter
{
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    // Appends the low n bits of value, lowest first, so a field may start in the middle of a byte.
    // For example put(7, 8), put(1, 1), put(8, 5) gives 07 11: the 1 lands on bit 8, and the set
    // bit of the 8 on bit 12.
    void put(uint64_t value, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i, ++bits)
        {
            if (bits / 8 >= bytes.size())
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes[bits / 8] |= uint8_t(1u << (bits % 8));
        }
    }
};

} // namespace

// Packs the account into 160 bytes: word at 0, seed at 4, ticket at 8, session key at 136. The
// caller provides room for all of them. The two integers are copied in the host's byte order.
void LobbyAccount::toAuthInfo(uint8_t* info) const
{
    memcpy(info, &word, 4);
    memcpy(info + 4, &ivSeed, 4);
    memcpy(info + 8, ticket, 128);
    memcpy(info + 136, sessionKey, 24);
}

// Holds one CBC state for both directions. That works because run sets a fresh IV for each block,
// so no chaining carries over from one frame to the next.
struct LobbyServer::Crypto
{
    symmetric_CBC cbc;
    bool started = false;
    // The indices are looked up once, at construction, so the hashes and the cipher must be
    // registered with LibTomCrypt before a LobbyServer is made. An unregistered name gives -1, and
    // the calls that use it then fail.
    int tiger = find_hash("tiger");
    int sha1 = find_hash("sha1");
    int des3 = find_cipher("3des");

    // Derives a frame's IV from its counter: the Tiger hash of the four little-endian counter
    // bytes, cut to the 8 bytes of a 3DES block. Both ends can compute it, so only the counter
    // travels.
    bool iv(uint32_t counter, uint8_t* out)
    {
        uint8_t seed[4] = {uint8_t(counter), uint8_t(counter >> 8), uint8_t(counter >> 16), uint8_t(counter >> 24)};
        uint8_t digest[24];
        unsigned long len = sizeof digest;
        if (hash_memory(tiger, seed, 4, digest, &len) != CRYPT_OK)
            return false;
        memcpy(out, digest, 8);
        return true;
    }
    // Starts the cipher with a 24-byte key. It may be called again for a later login, so an
    // earlier state is released first.
    bool begin(const uint8_t* key)
    {
        if (started)
            cbc_done(&cbc);
        // Only a placeholder that cbc_start requires; run replaces it before any data is
        // processed.
        const uint8_t zero[8] = {};
        started = cbc_start(des3, zero, key, 24, 0, &cbc) == CRYPT_OK;
        return started;
    }
    // Works in place, and length must be a multiple of 8. It returns false when begin has not
    // succeeded yet.
    bool run(bool encrypt, uint32_t counter, uint8_t* block, uint32_t length)
    {
        uint8_t v[8];
        if (!started || !iv(counter, v) || cbc_setiv(v, 8, &cbc) != CRYPT_OK)
            return false;
        return (encrypt ? cbc_encrypt(block, block, length, &cbc) : cbc_decrypt(block, block, length, &cbc)) ==
               CRYPT_OK;
    }
    ~Crypto()
    {
        if (started)
            cbc_done(&cbc);
        // Wipes the key schedule from memory, whether or not the cipher was started.
        zeromem(&cbc, sizeof cbc);
    }
};

LobbyServer::LobbyServer() : m_checkValue(ZQ_TEST_CHECK_VALUE), m_crypto(new Crypto) {}

LobbyServer::~LobbyServer()
{
    closeClient();
    if (m_listener >= 0)
        ::close(m_listener);
    delete m_crypto;
}

// Binds to loopback only. Port 0 lets the system choose, and m_port then holds the real number. On
// failure no listener is left open and errno tells the cause.
bool LobbyServer::start(uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    const int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listener, 4) != 0)
    {
        // close may overwrite errno, so the value from bind or listen is saved across it.
        const int error = errno; // the caller says why
        ::close(m_listener);
        m_listener = -1;
        errno = error;
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    // pump calls accept even when nobody is waiting, so the listener must not block.
    fcntl(m_listener, F_SETFL, fcntl(m_listener, F_GETFL) | O_NONBLOCK);
    return true;
}

void LobbyServer::stop()
{
    closeClient();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

// Keeps only the first error, since later ones tend to follow from it. Callers must stop using the
// connection after this, which is why they return at once or test m_client.
void LobbyServer::fail(const std::string& what)
{
    if (m_error.empty())
        m_error = what;
    closeClient();
}

void LobbyServer::closeClient()
{
    if (m_client >= 0)
        ::close(m_client);
    m_client = -1;
}

// Does one round of work: accepts a client if there is none, reads all that has arrived, handles
// it and sends the answers. waitMs limits the wait for a connection or for input; 0 only polls.
// While a client is connected, further ones wait in the listen backlog.
void LobbyServer::pump(int waitMs)
{
    if (m_client < 0)
    {
        pollfd p{m_listener, POLLIN, 0};
        if (waitMs > 0)
            ::poll(&p, 1, waitMs);
        const int c = ::accept(m_listener, nullptr, nullptr);
        if (c < 0)
            return;
        fcntl(c, F_SETFL, fcntl(c, F_GETFL) | O_NONBLOCK);
        const int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_client = c;
        // A new connection starts again at the hello with the client counter at 0, and bytes left
        // over from the previous client are dropped.
        m_stage = Stage::Hello;
        m_in.clear();
        m_out.clear();
        m_clientCounter = 0;
        // The wait was spent on the connection, so this round does not wait a second time for
        // data.
        waitMs = 0;
    }
    if (waitMs > 0)
    {
        pollfd p{m_client, POLLIN, 0};
        ::poll(&p, 1, waitMs);
    }
    uint8_t chunk[65536];
    for (;;)
    {
        const ssize_t n = ::recv(m_client, chunk, sizeof chunk, 0);
        if (n > 0)
        {
            m_in.insert(m_in.end(), chunk, chunk + n);
            continue;
        }
        // The peer has closed its side. Requests that came in just before are still handled, so
        // they are counted and logged, and then the socket is closed.
        if (n == 0)
        {
            handleInput();
            closeClient();
            return;
        }
        break;
    }
    handleInput();
    flush();
}

// Sends all of m_out before returning. When the socket buffer is full it waits in steps of 10 ms
// and tries again until the client reads or the connection breaks. MSG_NOSIGNAL turns a write to a
// closed peer into an error instead of a SIGPIPE.
void LobbyServer::flush()
{
    size_t sent = 0;
    while (m_client >= 0 && sent < m_out.size())
    {
        const ssize_t n = ::send(m_client, m_out.data() + sent, m_out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
        {
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                pollfd p{m_client, POLLOUT, 0};
                ::poll(&p, 1, 10);
                continue;
            }
            closeClient();
            break;
        }
        sent += size_t(n);
    }
    // Also reached with no client or after a failed send, so unsent bytes never go to the next
    // client.
    m_out.clear();
}

void LobbyServer::queue(const std::vector<uint8_t>& bytes)
{
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

// Builds the one login message that the account allows, for a bitwise comparison. The fields take
// 8+1+5+32+5+32+1024 = 1107 bits, which fill 139 bytes; with the frame's type byte that is the
// size of 140 that handleInput demands.
std::vector<uint8_t> LobbyServer::expectedLogin() const
{
    BitWriter w;
    w.put(7, 8);
    w.put(1, 1);
    w.put(8, 5);
    w.put(m_account.word, 32);
    w.put(8, 5);
    // An unencrypted session must announce a seed of 0, whatever the account holds.
    w.put(m_encrypted ? m_account.ivSeed : 0, 32);
    for (uint8_t b : m_account.ticket)
        w.put(b, 8);
    return w.bytes;
}

// Consumes as many whole messages as m_in holds and leaves a partial one for the next pump. Each
// turn depends on m_stage, so a hello, a login and the first requests may arrive in a single read.
void LobbyServer::handleInput()
{
    size_t at = 0;
    while (m_client >= 0)
    {
        const size_t left = m_in.size() - at;
        if (m_stage == Stage::Hello)
        {
            // The hello has no length prefix: it is two little-endian words, 200 and the client's
            // receive capacity, which must equal m_clientCapacity.
            if (left < 8)
                break;
            m_hello.assign(m_in.begin() + long(at), m_in.begin() + long(at) + 8);
            at += 8;
            if (le32(m_hello.data()) != 200 || le32(m_hello.data() + 4) != m_clientCapacity)
                return fail("hello");
            m_stage = Stage::Login;
            continue;
        }
        if (left < 4)
            break;
        const uint32_t size = le32(m_in.data() + at);
        // A bare length of zero is a keep-alive. It is accepted before the login as well, and uses
        // no counter.
        if (size == 0)
        {
            ++m_keepAlives;
            at += 4;
            continue;
        }
        // Checked before waiting for the body, so an absurd length fails at once instead of
        // collecting input without end.
        if (size > (1u << 20))
            return fail("frame size");
        if (left < uint64_t(size) + 4)
            break;
        const uint8_t* f = m_in.data() + at + 4;
        at += 4 + size_t(size);
        if (m_stage == Stage::Login)
        {
            m_loginFrame.assign(f - 4, f + size);
            if (size != 140 || f[0] != 0)
                return fail("login frame");
            // With an opener the account is not known beforehand: word, seed and ticket are taken
            // from the message itself, and the opener supplies the session key and the user ID
            // from the ticket. The comparison below then still checks the tags, the constant
            // fields and the unused last bits.
            if (m_opener)
            {
                // Bits 14-45 and 51-82 of the message are the word and the seed; 83-1106 the ticket.
                auto bits = [&](uint32_t from, uint32_t n) {
                    // Counts from f[1], as f[0] is the frame type. Bit 83, the ticket's first, is
                    // bit 3 of message byte 10, so each ticket byte straddles two message bytes.
                    uint64_t v = 0;
                    for (uint32_t i = 0; i < n; ++i)
                        v |= uint64_t((f[1 + (from + i) / 8] >> ((from + i) % 8)) & 1) << i;
                    return v;
                };
                m_account.word = uint32_t(bits(14, 32));
                m_account.ivSeed = uint32_t(bits(51, 32));
                for (uint32_t i = 0; i < 128; ++i)
                    m_account.ticket[i] = uint8_t(bits(83 + 8 * i, 8));
                if (!m_opener(m_account.ticket, m_account.sessionKey, &m_account.userID))
                    return fail("login ticket");
            }
            const std::vector<uint8_t> want = expectedLogin();
            if (size != want.size() + 1)
                return fail("login size");
            // Compares bit by bit so that the error names the field: "login bit 14" is the first
            // bit of the word, for instance. The five bits after the ticket must be zero.
            for (size_t bit = 0; bit < want.size() * 8; ++bit)
                if (((f[1 + bit / 8] ^ want[bit / 8]) >> (bit % 8)) & 1)
                    return fail("login bit " + std::to_string(bit));
            if (!m_crypto->begin(m_account.sessionKey))
                return fail("cipher");
            m_stage = Stage::Session;
            continue;
        }
        // handleFrame decrypts in place, so it gets a copy and m_in stays as received.
        std::vector<uint8_t> copy(f, f + size);
        if (!handleFrame(copy.data(), size))
            return;
    }
    m_in.erase(m_in.begin(), m_in.begin() + long(at < m_in.size() ? at : m_in.size()));
}

// Checks one session frame and passes its request on without padding. f is overwritten by the
// decryption. Returns false once the client is gone, which tells handleInput to stop.
bool LobbyServer::handleFrame(uint8_t* f, uint32_t size)
{
    if (f[0] == 0)
    {
        ++m_plainFrames;
        if (m_encrypted)
        {
            fail("plain frame in an encrypted session");
            return false;
        }
        handleRequest(f + 1, size - 1);
        return m_client >= 0;
    }
    // The smallest encrypted frame is 13 bytes: type, 4 bytes of counter and one cipher block of
    // 8. What follows the first 5 bytes must be whole blocks.
    if (f[0] != 1 || size < 13 || (size - 5) % 8 != 0)
    {
        fail("encrypted frame size");
        return false;
    }
    const uint32_t counter = le32(f + 1);
    // Counters must run 0, 1, 2 and so on within a connection, so a repeated, skipped or reordered
    // frame is refused before anything is decrypted.
    if (counter != m_clientCounter)
    {
        fail("client counter " + std::to_string(counter) + ", expected " + std::to_string(m_clientCounter));
        return false;
    }
    ++m_clientCounter;
    uint8_t* block = f + 5;
    const uint32_t c = size - 5;
    if (!m_crypto->run(false, counter, block, c))
    {
        fail("decrypt");
        return false;
    }
    // The HMAC covers the block from its sixth byte: the payload without its first byte, and
    // the padding.
    uint8_t mac[20];
    // The block opens with the first 4 of the 20 HMAC bytes, and only those are compared. The key
    // is the session key.
    unsigned long macLength = sizeof mac;
    if (hmac_memory(m_crypto->sha1, m_account.sessionKey, 24, block + 5, c - 5, mac, &macLength) != CRYPT_OK ||
        memcmp(mac, block, 4) != 0)
    {
        fail("hmac");
        return false;
    }
    ++m_encryptedFrames;
    // The payload ends at the request's terminator; the rest must be padding of the counter's
    // low byte.
    WireReader r{block + 4, c - 4};
    // Steps over the service byte, which carries no tag; the typed values start behind it.
    r.at = 1;
    // An untyped LSG request (service 18) has its own fixed sizes and no terminator.
    if (c - 4 >= 3 && block[4] == 18)
    {
        // The third payload byte tells the two forms apart: 0 means 18 bytes in all, anything else
        // 23.
        const uint32_t lsg = block[6] == 0 ? 18u : 23u;
        if (c - 4 < lsg)
        {
            fail("short LSG request");
            return false;
        }
        handleRequest(block + 4, lsg);
        return m_client >= 0;
    }
    // Walks over the typed values without reading them, only to find the zero tag that ends the
    // request. A zero inside a value must not be taken for the end, so each type's length has to
    // be known here.
    while (r.ok && r.peekTag() != 0)
    {
        const uint8_t t = r.peekTag();
        // Bytes that follow each tag, by tag number. A 0 marks a tag that has a branch of its own
        // or is refused.
        static const uint8_t sizes[21] = {0, 1, 1, 1, 2, 2, 2, 4, 4, 8, 8, 4, 4, 4, 8, 4, 0, 0, 0, 0, 0};
        if (t == 16)
        {
            r.at += 1;
            while (r.need(1) && block[4 + r.at] != 0)
                ++r.at;
            r.at += 1;
        }
        else if (t == 19)
        {
            if (!r.need(6))
                break;
            // Tag 19 has a 6-byte header with the data length in its last four bytes: a length of
            // 5 moves on by 11.
            r.at += 6 + le32(block + 4 + r.at + 2);
        }
        else if (t < 21 && sizes[t])
            r.at += 1 + sizes[t];
        else if (t == 20)
            r.at += 1;
        else if (t > 100 && t < 121)
        {
            // An array: header, tag 8 and the total bytes, the count, then the raw elements.
            if (!r.need(10))
                break;
            r.at += 10 + le32(block + 4 + r.at + 2);
        }
        else
            r.ok = false;
    }
    if (!r.ok || !r.need(1))
    {
        fail("request without terminator");
        return false;
    }
    // The terminator belongs to the request. With a 16-byte block, 12 bytes follow the HMAC; if
    // the terminator is at index 8, length is 9 and bytes 9 to 11 must each equal the low byte of
    // the counter.
    const uint32_t length = r.at + 1;
    for (uint32_t i = length; i < c - 4; ++i)
        if (block[4 + i] != uint8_t(counter))
        {
            fail("padding");
            return false;
        }
    handleRequest(block + 4, length);
    return m_client >= 0;
}

// Wraps a message for the client in the session's current form. Plain frames carry neither counter
// nor check value, so both arguments are ignored there. Callers pass the counter and advance it
// themselves, which lets sendFault use one twice.
std::vector<uint8_t> LobbyServer::frame(uint8_t type, const std::vector<uint8_t>& body, uint32_t counter,
                                        uint32_t check)
{
    std::vector<uint8_t> out;
    if (!m_encrypted)
    {
        putLe32(out, uint32_t(body.size() + 2));
        out.push_back(0);
        out.push_back(type);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // The server's block starts with a check value, where the client's has an HMAC, and is padded
    // with zeros. A 9-byte body gives 4+1+9 = 14 bytes, padded to 16, and a length field of 16+5 =
    // 21.
    std::vector<uint8_t> block;
    putLe32(block, check);
    block.push_back(type);
    block.insert(block.end(), body.begin(), body.end());
    while (block.size() % 8)
        block.push_back(0);
    m_crypto->run(true, counter, block.data(), uint32_t(block.size()));
    putLe32(out, uint32_t(block.size() + 5));
    out.push_back(1);
    putLe32(out, counter);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

void LobbyServer::sendMessage(uint8_t type, const std::vector<uint8_t>& body)
{
    queue(frame(type, body, m_serverCounter++, m_checkValue));
    flush();
}

void LobbyServer::sendPush(uint32_t kind, const std::vector<uint8_t>& fields)
{
    WireWriter w;
    w.u32(kind).raw(fields.data(), fields.size());
    sendMessage(2, w.bytes);
}

// Answers with a chosen transaction ID. A nonzero error ends the message after the code. A success
// goes on with a zero byte and the count, then the total and the records only if the count is
// above zero.
void LobbyServer::replyWithId(uint64_t id, uint32_t error, const std::vector<uint8_t>& records, uint32_t count,
                              uint32_t total)
{
    WireWriter w;
    w.u64(id).u32(error);
    // Taken and cleared here, so an inflated count affects a single reply. The count and the total
    // grow by it, and that many zero u8 values follow the records where the client expects more of
    // them.
    const uint32_t past = m_countPast;
    m_countPast = 0;
    if (error == 0)
    {
        w.u8(0).u32(count + past);
        if (count + past > 0)
            w.u32(total + past).raw(records.data(), records.size());
        for (uint32_t i = 0; i < past; ++i)
            w.u8(0);
    }
    sendMessage(1, w.bytes);
}

// Uses up the next transaction ID, so IDs follow the order of the answers.
void LobbyServer::reply(uint32_t error, const std::vector<uint8_t>& records, uint32_t count, uint32_t total)
{
    replyWithId(m_nextTransaction++, error, records, count, total);
}

// Sends the replies that kTaskHold set aside. They were framed with older counters, so they arrive
// after replies with higher ones.
void LobbyServer::releaseHeld()
{
    for (const auto& bytes : m_held)
        queue(bytes);
    m_held.clear();
    flush();
}

// Sends a malformed or unexpected message right away. Faults that need a request to answer are
// handed to setNextReplyFault instead.
void LobbyServer::sendFault(LobbyFault fault)
{
    std::vector<uint8_t> out;
    switch (fault)
    {
    case LobbyFault::SizeMax:
        putLe32(out, 0xFFFFFFFFu);
        out.push_back(1);
        break;
    case LobbyFault::SizeOne:
        putLe32(out, 1);
        out.push_back(0);
        break;
    case LobbyFault::SizeTwelve:
        putLe32(out, 12);
        // Four length bytes and twelve of value 1: a complete frame of the encrypted type whose
        // block would be 12-5 = 7 bytes, not a multiple of 8.
        out.resize(16, 1);
        break;
    case LobbyFault::SizeCapacityMinus9:
        putLe32(out, m_clientCapacity - 9);
        out.push_back(1);
        break;
    case LobbyFault::BadCheckValue:
        // Differs from the right value in one bit. It shows only in an encrypted session, since
        // plain frames carry no check value.
        out = frame(1, WireWriter().u64(1).u32(0).bytes, m_serverCounter++, m_checkValue ^ 0x01000000u);
        break;
    case LobbyFault::RepeatedCounter: {
        const std::vector<uint8_t> body = WireWriter().u32(0).bytes;
        // Two complete frames share one counter, which then advances once, so later messages are
        // numbered normally.
        out = frame(3, body, m_serverCounter, m_checkValue);
        const std::vector<uint8_t> again = frame(3, body, m_serverCounter, m_checkValue);
        out.insert(out.end(), again.begin(), again.end());
        ++m_serverCounter;
        break;
    }
    case LobbyFault::PlainAfterLogin: {
        const std::vector<uint8_t> body = WireWriter().u32(7).bytes;
        // Written by hand because frame would encrypt it in an encrypted session. It uses no
        // server counter.
        putLe32(out, uint32_t(body.size() + 2));
        out.push_back(0);
        out.push_back(3);
        out.insert(out.end(), body.begin(), body.end());
        break;
    }
    case LobbyFault::UnsolicitedReply:
        reply(0, {}, 0, 0);
        return;
    default:
        setNextReplyFault(fault);
        return;
    }
    queue(out);
    flush();
}

// Answers one request: log it, check the header, apply a queued fault, then go by service and
// task. Requests are logged before the checks, so refused ones can be inspected too.
void LobbyServer::handleRequest(const uint8_t* payload, uint32_t length)
{
    ++m_requests;
    m_lastRequest.assign(payload, payload + length);
    m_requestLog.push_back(m_lastRequest);
    WireReader r{payload, length};
    if (!r.need(1))
        return fail("empty request");
    // Service 18 is untyped, so it must leave before the task is read as a typed value. It
    // therefore never uses up a queued fault.
    if (payload[0] == 18)
        return handleBandwidth(payload, length);
    const uint8_t service = payload[0];
    r.at = 1;
    const uint8_t task = uint8_t(r.value(3, 1));
    if (!r.ok || payload[length - 1] != 0)
        return fail("request header");

    LobbyFault fault{};
    bool faulted = false;
    // One fault is used per request, oldest first. Those without a case of their own below leave
    // the normal answer in place.
    if (!m_nextFaults.empty())
    {
        fault = m_nextFaults.front();
        m_nextFaults.erase(m_nextFaults.begin());
        faulted = true;
    }
    if (faulted)
    {
        switch (fault)
        {
        case LobbyFault::DuplicateAsync:
            // Gives two requests in a row the same transaction ID. The first takes an ID, sets the
            // count to 2 and puts the fault back at the front; the second finds 1 left, answers
            // with the same ID and ends at 0.
            if (m_duplicateLeft == 0)
            {
                m_duplicateId = m_nextTransaction++;
                m_duplicateLeft = 2;
                m_nextFaults.insert(m_nextFaults.begin(), LobbyFault::DuplicateAsync);
            }
            --m_duplicateLeft;
            replyWithId(m_duplicateId, 200, {}, 0, 0);
            return;
        case LobbyFault::EarlyFlood:
            // Queues 10000 pushes, with IDs 900000 to 909999, ahead of the reply, so the client
            // meets them while still waiting for its answer.
            for (uint32_t i = 0; i < 10000; ++i)
                queue(frame(2, WireWriter().u32(20).u64(900000 + i).u32(0).u32(0).bytes, m_serverCounter++,
                            m_checkValue));
            flush();
            reply(0, {}, 0, 0);
            return;
        case LobbyFault::CountMax: {
            // Two values stand behind a claimed count of 4294967295 records.
            WireWriter rec;
            rec.u32(1).u32(2);
            reply(0, rec.bytes, 0xFFFFFFFFu, 0xFFFFFFFFu);
            return;
        }
        case LobbyFault::ArrayBeyond: {
            // The array header claims 1000 elements in 4000 bytes, but a single 4-byte element
            // follows.
            WireWriter rec;
            rec.put8(100 + 8).put8(8).le(4000, 4).le(1000, 4).le(1, 4);
            reply(0, rec.bytes, 1, 1);
            return;
        }
        case LobbyFault::CountPastRecords:
            m_countPast = 1000;
            break;
        default:
            break;
        }
    }

    if (service == kTestService)
    {
        switch (task)
        {
        case kTaskOk: {
            // The request chooses the number of records: 3 brings back 0, 1, 2 with a count and a
            // total of 3.
            const uint32_t n = uint32_t(r.value(8, 4));
            WireWriter rec;
            for (uint32_t i = 0; i < n; ++i)
                rec.u32(i);
            reply(0, rec.bytes, n, n);
            return;
        }
        case kTaskAsync: {
            // The reply only hands out the ID, with code 200; the result follows as a push of kind
            // 20 that carries the same ID.
            const uint64_t id = m_nextTransaction++;
            replyWithId(id, 200, {}, 0, 0);
            sendPush(20, WireWriter().u64(id).u32(0).u32(1).u32(1).u32(42).bytes);
            return;
        }
        case kTaskLsg: {
            WireWriter w;
            w.le(m_nextTransaction++, 8).u32(0xC0FFEE);
            sendMessage(5, w.bytes);
            return;
        }
        case kTaskError:
            reply(uint32_t(r.value(8, 4)), {}, 0, 0);
            return;
        case kTaskHold: {
            WireWriter w;
            w.u64(m_nextTransaction++).u32(0).u8(0).u32(0);
            // Framed now but sent by releaseHeld, so its transaction ID and server counter are
            // taken in request order.
            m_held.push_back(frame(1, w.bytes, m_serverCounter++, m_checkValue));
            return;
        }
        default:
            return fail("unknown test task");
        }
    }
    if (service == 15)
    {
        const uint64_t entity = r.value(10, 8);
        if (task == 1)
        {
            r.value(1, 1);
            while (r.ok && r.peekTag() != 0)
            {
                const uint16_t key = uint16_t(r.value(6, 2));
                const int64_t value = int64_t(r.value(9, 8));
                r.value(3, 1);
                // Stores pairs as they are read, so those ahead of a malformed one stay. A key
                // sent twice keeps its last value.
                if (r.ok)
                    m_archive[entity][key] = value;
            }
            return r.ok ? reply(0, {}, 0, 0) : fail("key archive write");
        }
        r.value(1, 1);
        r.value(1, 1);
        WireWriter rec;
        uint32_t n = 0;
        if (task == 2)
        {
            while (r.ok && r.peekTag() != 0)
            {
                const uint16_t key = uint16_t(r.value(6, 2));
                // A key never written reads as 0. The lookup also creates it, so a later task 3
                // lists it.
                rec.u16(key).i64(m_archive[entity][key]);
                ++n;
            }
        }
        else if (task == 3)
        {
            for (const auto& kv : m_archive[entity])
            {
                rec.u16(kv.first).i64(kv.second);
                ++n;
            }
        }
        else
            return fail("key archive task");
        return r.ok ? reply(0, rec.bytes, n, n) : fail("key archive read");
    }
    if (service == 8)
    {
        WireWriter rec;
        uint32_t n = 0;
        switch (task)
        {
        case 1:
            // Gives each requested ID back as a record of its own, in the order asked, without
            // looking in m_profiles.
            while (r.ok && r.peekTag() != 0)
            {
                rec.u64(r.value(10, 8));
                ++n;
            }
            break;
        case 2:
            rec.u64(m_account.userID);
            n = 1;
            break;
        case 3:
        case 4:
            m_profiles[m_account.userID] = true;
            break;
        case 5:
            m_profiles.erase(m_account.userID);
            break;
        default:
            return fail("profiles task");
        }
        return r.ok ? reply(0, rec.bytes, n, n) : fail("profiles request");
    }
    // Services not handled above get the reader with service and task already consumed. A false
    // result means nobody knows the service, which ends the connection.
    if (handleServiceRequest(service, task, r))
        return;
    fail("unknown service " + std::to_string(service));
}

} // namespace zqtest
