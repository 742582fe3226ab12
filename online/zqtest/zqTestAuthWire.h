#pragma once
// The authentication exchange as the test server sees it, written from the exchange's tables
// with the crypto library called directly: a bit stream writer and reader (bit i is bit i%8
// of byte i/8, values least significant bit first), the ticket layout with its checksum, and
// 3DES-CBC under the seed-derived IV. Nothing here uses the client's buffers or packers.
#include <cstdint>
#include <string>
#include <vector>

namespace zqtest::authwire {

constexpr uint32_t kTicketSize = 128;
constexpr uint32_t kKeySize = 24;
constexpr uint32_t kTagUInt32 = 8;

class BitWriter
{
public:
    explicit BitWriter(bool typeChecked = true) { put(typeChecked ? 1 : 0, 1); }
    void put(uint64_t value, uint32_t bits);
    void putBytes(const uint8_t* bytes, uint32_t count);
    void putTypedUInt32(uint32_t value)
    {
        put(kTagUInt32, 5);
        put(value, 32);
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    uint32_t bitCount() const { return m_bits; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_bits = 0;
};

class BitReader
{
public:
    BitReader(const uint8_t* bytes, size_t count) : m_bytes(bytes), m_bitCount(count * 8) {}
    bool get(uint32_t bits, uint64_t* value);
    bool getBytes(uint8_t* out, uint32_t count);
    bool getTypedUInt32(uint32_t* value);
    uint64_t position() const { return m_position; }

private:
    const uint8_t* m_bytes;
    uint64_t m_bitCount;
    uint64_t m_position = 0;
};

struct Ticket
{
    uint32_t magic = 0;
    uint8_t type = 0;
    uint32_t value1 = 0, value2 = 0, value3 = 0;
    uint64_t value64a = 0, value64b = 0;
    std::string userName;
    uint8_t lobbyKey[kKeySize] = {};
    uint8_t reserved[3] = {0x55, 0x33, 0x22};
};

// 128 bytes with the checksum at 124.
void encodeTicket(const Ticket& ticket, uint8_t* out);
// False when the checksum does not match.
bool decodeTicket(const uint8_t* in, Ticket* ticket);

void tiger(const void* data, size_t length, uint8_t* digest24);
void ivFromSeed(uint32_t seed, uint8_t* iv24);
bool encrypt3Des(const uint8_t* key, uint32_t seed, const uint8_t* in, uint8_t* out, uint32_t length);
bool decrypt3Des(const uint8_t* key, uint32_t seed, const uint8_t* in, uint8_t* out, uint32_t length);
// The user ID of a name: Tiger of its first 64 characters lower-cased, first 8 bytes.
uint64_t userId(const std::string& name);
void userKey(const std::string& password, uint8_t* key24);

// One reply as the server frames it: size, encrypted byte 0, reply type, the stream.
std::vector<uint8_t> plainFrame(uint8_t type, const std::vector<uint8_t>& message);

} // namespace zqtest::authwire
