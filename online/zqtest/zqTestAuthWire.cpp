/*
 * Turns tickets, user names and reply messages into the bytes the test login exchange carries, and
 * back. BitWriter and BitReader pack values with no alignment, so a reader must ask for the same
 * widths in the same order as the writer put them. Ticket encoding and both key derivations rest
 * on the Tiger hash, and the two 3DES entry points share one CBC helper whose IV comes from the
 * seed. Hash and cipher are looked up by name in libtomcrypt's tables, so both must be registered
 * before these functions are called.
 */
#include "online/zqtest/zqTestAuthWire.h"

#include <cstring>

#include "online/zqCore/zqCrypto/zqTomcrypt.h"

namespace zqtest::authwire {

// A zero byte is appended whenever the bit count reaches a multiple of 8, then set bits are ORed
// in. After a constructor flag of 1, the tag 8 in 5 bits sets only bit 4, which makes the first
// byte 0x11. bits may be at most 64, the width of value.
void BitWriter::put(uint64_t value, uint32_t bits)
{
    for (uint32_t i = 0; i < bits; ++i, ++m_bits)
    {
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        if ((value >> i) & 1)
            m_bytes.back() = uint8_t(m_bytes.back() | (1u << (m_bits % 8)));
    }
}

void BitWriter::putBytes(const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        put(bytes[i], 8);
}

bool BitReader::get(uint32_t bits, uint64_t* value)
{
    // The check comes before any bit is read, so a failed get leaves both the position and *value
    // as they were.
    if (m_position + bits > m_bitCount)
        return false;
    uint64_t v = 0;
    for (uint32_t i = 0; i < bits; ++i, ++m_position)
        v |= uint64_t((m_bytes[m_position / 8] >> (m_position % 8)) & 1) << i;
    *value = v;
    return true;
}

bool BitReader::getBytes(uint8_t* out, uint32_t count)
{
    // A stream that ends early fails part way: the bytes read so far stay in out and the position
    // stays behind them.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t v = 0;
        if (!get(8, &v))
            return false;
        out[i] = uint8_t(v);
    }
    return true;
}

bool BitReader::getTypedUInt32(uint32_t* value)
{
    uint64_t tag = 0, v = 0;
    // A wrong tag still uses up its 5 bits; the reader does not go back to try another type.
    if (!get(5, &tag) || tag != kTagUInt32 || !get(32, &v))
        return false;
    *value = uint32_t(v);
    return true;
}

namespace {
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p)
{
    return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
}
bool cbc(bool forward, const uint8_t* key, uint32_t seed, const uint8_t* in, uint8_t* out, uint32_t length)
{
    uint8_t iv[24];
    // 3DES has 8-byte blocks, so CBC takes the first 8 of these 24 bytes. For the same reason
    // length must be a multiple of 8.
    ivFromSeed(seed, iv);
    symmetric_CBC state;
    bool ok = cbc_start(find_cipher("3des"), iv, key, int(kKeySize), 0, &state) == CRYPT_OK;
    if (ok)
        ok = (forward ? cbc_encrypt(in, out, length, &state) : cbc_decrypt(in, out, length, &state)) == CRYPT_OK;
    cbc_done(&state);
    // The state holds the expanded key, so it is wiped from the stack before returning.
    zeromem(&state, sizeof state);
    return ok;
}
} // namespace

void encodeTicket(const Ticket& t, uint8_t* out)
{
    // Zeroing first pads a short name with zeros, and that padding is part of the checksummed
    // bytes.
    std::memset(out, 0, kTicketSize);
    put32(out + 0, t.magic);
    out[4] = t.type;
    put32(out + 5, t.value1);
    put32(out + 9, t.value2);
    put32(out + 13, t.value3);
    put64(out + 17, t.value64a);
    put64(out + 25, t.value64b);
    // A name of 64 or more characters fills the field with no terminator, which is why
    // decodeTicket reads it with strnlen.
    std::memcpy(out + 33, t.userName.data(), t.userName.size() < 64 ? t.userName.size() : 64);
    std::memcpy(out + 97, t.lobbyKey, kKeySize);
    std::memcpy(out + 121, t.reserved, 3);
    uint8_t digest[24];
    // The checksum is the first 4 digest bytes over bytes 0 to 120, the end of the lobby key; the
    // 3 reserved bytes at 121 are not covered.
    tiger(out, 121, digest);
    std::memcpy(out + 124, digest, 4);
}

bool decodeTicket(const uint8_t* in, Ticket* t)
{
    uint8_t digest[24];
    tiger(in, 121, digest);
    // Nothing is written to the ticket before this test, so a mismatch leaves the caller's ticket
    // unchanged.
    if (std::memcmp(digest, in + 124, 4) != 0)
        return false;
    t->magic = get32(in);
    t->type = in[4];
    t->value1 = get32(in + 5);
    t->value2 = get32(in + 9);
    t->value3 = get32(in + 13);
    t->value64a = get64(in + 17);
    t->value64b = get64(in + 25);
    t->userName.assign(reinterpret_cast<const char*>(in + 33), strnlen(reinterpret_cast<const char*>(in + 33), 64));
    std::memcpy(t->lobbyKey, in + 97, kKeySize);
    std::memcpy(t->reserved, in + 121, 3);
    return true;
}

void tiger(const void* data, size_t length, uint8_t* digest24)
{
    unsigned long outLength = 24;
    hash_memory(find_hash("tiger"), static_cast<const unsigned char*>(data), length, digest24, &outLength);
}

void ivFromSeed(uint32_t seed, uint8_t* iv24)
{
    uint8_t bytes[4];
    put32(bytes, seed);
    tiger(bytes, 4, iv24);
}

bool encrypt3Des(const uint8_t* key, uint32_t seed, const uint8_t* in, uint8_t* out, uint32_t length)
{
    return cbc(true, key, seed, in, out, length);
}

bool decrypt3Des(const uint8_t* key, uint32_t seed, const uint8_t* in, uint8_t* out, uint32_t length)
{
    return cbc(false, key, seed, in, out, length);
}

uint64_t userId(const std::string& name)
{
    std::string lower = name.substr(0, 64);
    // Cuts at an embedded zero, so the ID covers the same characters that decodeTicket would give
    // back. Only A to Z are folded below, so "Bob" and "bob" share an ID.
    lower = lower.substr(0, strnlen(lower.c_str(), lower.size()));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    uint8_t digest[24];
    tiger(lower.data(), lower.size(), digest);
    return get64(digest);
}

void userKey(const std::string& password, uint8_t* key24)
{
    // The password is hashed as given, case included, and the whole digest serves as the 24-byte
    // key.
    tiger(password.data(), password.size(), key24);
}

std::vector<uint8_t> plainFrame(uint8_t type, const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> frame;
    frame.reserve(message.size() + 6);
    // The size counts the encrypted byte and the type but not itself: a 10-byte message gives size
    // 12 in a 16-byte frame.
    const uint32_t size = uint32_t(message.size() + 2);
    for (int i = 0; i < 4; ++i)
        frame.push_back(uint8_t(size >> (8 * i)));
    frame.push_back(0);
    frame.push_back(type);
    for (uint8_t b : message)
        frame.push_back(b);
    return frame;
}

} // namespace zqtest::authwire
