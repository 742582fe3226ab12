#pragma once
// Small wrappers that fix the algorithm, key size and error reporting of each use of the
// crypto library: Tiger-192 digests, three-key Triple-DES in CBC mode, HMAC-SHA1, ECC-224 key
// pairs with ECDH, RSA-1024 with OAEP and PSS, and IVs derived from a seed. No wrapper stops
// the program or logs key material; cipher, HMAC and generator states are zeroed after use.
// The algorithms are registered once by zqCore::init.
#include <cstdint>

#include "online/zqCore/zqCrypto/zqTomcrypt.h"
#include "online/zqCore/zqMemory/zqMemory.h"

inline constexpr uint32_t ZQ_TIGER_DIGEST_SIZE = 24;
inline constexpr uint32_t ZQ_3DES_KEY_SIZE = 24;
inline constexpr uint32_t ZQ_3DES_BLOCK_SIZE = 8;
inline constexpr uint32_t ZQ_IV_BUFFER_SIZE = 24;
inline constexpr uint32_t ZQ_HMAC_SHA1_SIZE = 20;
inline constexpr uint32_t ZQ_ECC_KEY_SIZE = 28;
inline constexpr uint32_t ZQ_ECC_EXPORT_SIZE = 100;
inline constexpr uint32_t ZQ_RSA_KEY_BYTES = 128;
inline constexpr uint32_t ZQ_RSA_OAEP_LIMIT = 86;

class zqHashTiger192
{
public:
    ZQ_MEMORY_OPERATORS
    zqHashTiger192();
    virtual ~zqHashTiger192() = default;
    // outputLength: the capacity on entry, 24 on success (unchanged on failure).
    virtual bool hash(const void* data, uint32_t length, uint8_t* output, uint32_t* outputLength);

private:
    int m_index = -1;
};

class zqCypher3Des
{
public:
    ZQ_MEMORY_OPERATORS
    zqCypher3Des();
    virtual ~zqCypher3Des();
    zqCypher3Des(const zqCypher3Des&) = delete;
    zqCypher3Des& operator=(const zqCypher3Des&) = delete;
    bool init(const uint8_t* key, uint32_t keyLength);
    // Each call is its own CBC run from the first 8 bytes of iv; length is a multiple of 8.
    virtual bool encrypt(const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length);
    virtual bool decrypt(const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length);

private:
    symmetric_CBC m_cbc;
    int m_index = -1;
    bool m_started = false;
};

class zqHMacSHA1
{
public:
    ZQ_MEMORY_OPERATORS
    zqHMacSHA1(const uint8_t* key, uint32_t keyLength);
    virtual ~zqHMacSHA1();
    zqHMacSHA1(const zqHMacSHA1&) = delete;
    zqHMacSHA1& operator=(const zqHMacSHA1&) = delete;
    virtual bool process(const void* data, uint32_t length);
    // Writes the first min(length, 20) bytes of the code and sets length to that.
    virtual bool getData(uint8_t* output, uint32_t* length);

private:
    hmac_state m_state;
    bool m_started = false;
    bool m_cleared = false; // the state holds nothing since getData
};

class zqECCKey
{
public:
    ZQ_MEMORY_OPERATORS
    zqECCKey();
    ~zqECCKey();
    zqECCKey(const zqECCKey&) = delete;
    zqECCKey& operator=(const zqECCKey&) = delete;
    bool init();
    bool isInitialized() const { return m_state == 1; }
    // The public key, zero-padded to exactly 100 bytes.
    bool exportKey(uint8_t* output, uint32_t* length);
    // ECDH with the peer's exported key: 28 secret bytes, then zeros up to outputLength.
    bool generateSharedSecret(const uint8_t* peerKey, uint32_t peerLength, uint8_t* output, uint32_t outputLength);

private:
    uint32_t m_state = 0;
    ecc_key m_key;
};

class zqRSAKey
{
public:
    ZQ_MEMORY_OPERATORS
    zqRSAKey();
    ~zqRSAKey();
    zqRSAKey(const zqRSAKey&) = delete;
    zqRSAKey& operator=(const zqRSAKey&) = delete;
    bool init();
    bool isInitialized() const { return m_state == 1; }
    bool getStatePRNG(prng_state* prng);
    bool exportKey(uint8_t* output, uint32_t* length);
    bool importKey(const uint8_t* data, uint32_t length);
    // At most 4096 characters of Base64, decoded into at most 1024 bytes.
    bool importKeyFromBase64(const char* text);
    bool encrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength);
    bool decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength);
    // A 128-byte PSS signature (Tiger, salt 0) over the Tiger digest of the data.
    bool verifySignature(const uint8_t* signature, const uint8_t* data, uint32_t dataLength);
    // The library key, for the test servers that sign with it.
    rsa_key* getLibraryKey() { return &m_key; }

private:
    uint32_t m_state = 0;
    rsa_key m_key;
};

// The library's indexes of the SDK's algorithms (-1 before zqCore::init registered them).
namespace zqCryptoIndex {
int tiger();
int sha1();
int des3();
int yarrow();
} // namespace zqCryptoIndex

namespace zqCryptoUtils {
// A fresh 32-bit seed from the system's random source.
uint32_t getNewIVSeed();
// Tiger-192 of the seed's four little-endian bytes into a 24-byte IV buffer.
bool calculateInitialVector(uint32_t seed, uint8_t* iv);
// One-shot Triple-DES-CBC with a 24-byte key.
bool encrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length);
bool decrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length);
// Fills a fresh Yarrow generator from 128 bytes of the system source; the caller ends it
// with releasePRNG.
bool preparePRNG(prng_state* prng, const char* channel, const char* function);
void releasePRNG(prng_state* prng);
} // namespace zqCryptoUtils
