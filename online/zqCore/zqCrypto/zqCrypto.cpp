/*
 * Turns libtomcrypt calls into bool results, with library error codes written to the log.
 * Algorithm indexes come from zqCryptoIndex, so registration must run before a hash or cipher
 * object is constructed, because those keep the index they read then. Stateful wrappers carry a
 * flag (m_started or m_state) that says whether the library state is live; it gates their work and
 * decides what the destructor must release. Key generation and RSA encryption build a short-lived
 * Yarrow generator through preparePRNG and end it with releasePRNG. The helpers at the end combine
 * these parts: a seed is hashed into an IV, and a temporary cipher handles one message.
 */
#include "online/zqCore/zqCrypto/zqCrypto.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqCore/zqUtilities/zqEncoding.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
// A fixed text, or a format with one library text for its "%s".
void logError(const char* channel, const char* function, int line, const char* format, const char* text = nullptr)
{
    // Without a library text the message itself is passed as the argument of "%s", so a percent
    // sign in it is printed and not read as a conversion.
    if (text)
        zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", channel, __FILE__, function, line, format, text);
    else
        zqLogMessage(ZQ_LOG_LEVEL_ERROR, "err/", channel, __FILE__, function, line, "%s", format);
}
void logWarning(const char* channel, const char* function, int line, const char* text)
{
    zqLogMessage(ZQ_LOG_LEVEL_WARNING, "warn/", channel, __FILE__, function, line, "%s", text);
}
// OAEP binds the label into the padding, so zqRSAKey::encrypt and decrypt must pass the same ten
// bytes. Dropping the zero on one side would make decryption reject every message from the other.
const char kOaepLabel[] = "BN-IJCVCO"; // sent with its terminating zero: 10 bytes
static_assert(sizeof kOaepLabel == 10, "the label is nine characters and a zero");
} // namespace

// ---- Tiger-192

zqHashTiger192::zqHashTiger192() : m_index(zqCryptoIndex::tiger())
{
    // A constructor cannot return failure, so a missing index is only logged here; hash() then
    // returns false on its own check.
    if (m_index < 0)
        logError("hashtiger192", "zqHashTiger192", __LINE__, "Unable to register hash.");
}

bool zqHashTiger192::hash(const void* data, uint32_t length, uint8_t* output, uint32_t* outputLength)
{
    // Null data is accepted when length is 0, which gives the digest of the empty message.
    if (!outputLength || !output || (!data && length))
        return false;
    // A larger buffer is still served: with a capacity of 32, bytes 0 to 23 receive the digest and
    // the last 8 keep their old contents.
    if (*outputLength > ZQ_TIGER_DIGEST_SIZE)
        logWarning("hashtiger192", "hash", __LINE__,
                   "Tiger hash only requires result buffer of 24 bytes. Remaineder of buffer will not be used");
    if (*outputLength < ZQ_TIGER_DIGEST_SIZE)
    {
        logError("hashtiger192", "hash", __LINE__, "Unable to create tiger hash of less than 24 bytes in length!.");
        return false;
    }
    // The state lives on the stack and is zeroed here: the library's one-call hash frees a
    // heap state that still holds the input's tail (Debian builds it without stack cleaning),
    // and the input is often a password or a shared secret.
    static const unsigned char kNothing = 0;
    bool ok = m_index >= 0;
    if (ok)
    {
        // The three library steps run in order and the chain stops at the first failure. kNothing
        // stands in for null data because the library's process call wants a real pointer even for
        // zero bytes.
        const ltc_hash_descriptor& tiger = hash_descriptor[m_index];
        hash_state state;
        ok = tiger.init(&state) == CRYPT_OK &&
             tiger.process(&state, data ? static_cast<const unsigned char*>(data) : &kNothing, length) == CRYPT_OK &&
             tiger.done(&state, output) == CRYPT_OK;
        // Runs whether or not the chain succeeded, since a failed step may already have taken in
        // part of the input.
        zeromem(&state, sizeof state);
    }
    // Both a missing index and a failed library step end here, with outputLength left as the
    // caller set it.
    if (!ok)
    {
        logError("hashtiger192", "hash", __LINE__, "Unable to create hash.");
        return false;
    }
    *outputLength = ZQ_TIGER_DIGEST_SIZE;
    return true;
}

// ---- Triple-DES

zqCypher3Des::zqCypher3Des() : m_index(zqCryptoIndex::des3())
{
    memset(&m_cbc, 0, sizeof m_cbc);
    if (m_index < 0)
        logError("cypher3DES", "zqCypher3Des", __LINE__, "Error registering cipher.");
}

zqCypher3Des::~zqCypher3Des()
{
    // cbc_done may only be given a state that cbc_start set up; an object whose init never
    // succeeded skips it.
    if (m_started)
        cbc_done(&m_cbc);
    zeromem(&m_cbc, sizeof m_cbc); // the key schedule
}

// May be called again to change the key. The old schedule is ended and wiped first, so if the new
// key is refused the object is left unstarted and encrypt and decrypt fail instead of carrying on
// with the old key.
bool zqCypher3Des::init(const uint8_t* key, uint32_t keyLength)
{
    // Only a placeholder that cbc_start requires: encrypt and decrypt set the caller's IV before
    // they touch any data.
    static const uint8_t kZeroIV[ZQ_3DES_BLOCK_SIZE] = {};
    if (m_started)
    {
        cbc_done(&m_cbc);
        zeromem(&m_cbc, sizeof m_cbc);
        m_started = false;
    }
    // The key length is judged by the library, not here. The 0 asks for the cipher's default
    // number of rounds.
    if (m_index < 0 || !key || cbc_start(m_index, kZeroIV, key, int(keyLength), 0, &m_cbc) != CRYPT_OK)
    {
        logError("cypher3DES", "init", __LINE__, "Error starting cipher.");
        return false;
    }
    m_started = true;
    return true;
}

// Nothing chains from one call to the next. Sending 16 bytes as two calls of 8 with the same iv
// restarts the chain at the second call, so its result differs from the second block of a single
// 16-byte call.
bool zqCypher3Des::encrypt(const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length)
{
    if (!m_started || !iv)
    {
        logError("cypher3DES", "encrypt", __LINE__, "Failed to set IV seed");
        return false;
    }
    // Must come before each run, because the previous run left its last ciphertext block in the
    // state as the next chaining value.
    int err = cbc_setiv(iv, ZQ_3DES_BLOCK_SIZE, &m_cbc);
    if (err != CRYPT_OK)
    {
        logError("cypher3DES", "encrypt", __LINE__, "Failed to set IV seed");
        logError("cypher3DES", "encrypt", __LINE__, "> %s", error_to_string(err));
        return false;
    }
    // Null buffers become an error code so that they share the failure path below. The library
    // refuses a partial block, so a length of 20 fails; padding is the caller's job.
    err = (source && destination) ? cbc_encrypt(source, destination, length, &m_cbc) : CRYPT_INVALID_ARG;
    if (err != CRYPT_OK)
    {
        logError("cypher3DES", "encrypt", __LINE__, "Error encrypting ");
        logError("cypher3DES", "encrypt", __LINE__, "> %s", error_to_string(err));
        return false;
    }
    return true;
}

// True means that the blocks were processed, not that the content is genuine: CBC has no integrity
// check, so a wrong key also returns true, with meaningless output. A wrong iv garbles just the
// first 8 bytes.
bool zqCypher3Des::decrypt(const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length)
{
    if (!m_started || !iv)
    {
        logError("cypher3DES", "decrypt", __LINE__, "Failed to set IV seed");
        return false;
    }
    // Decryption too leaves a chaining value behind, so the IV is set again for each call.
    int err = cbc_setiv(iv, ZQ_3DES_BLOCK_SIZE, &m_cbc);
    if (err != CRYPT_OK)
    {
        logError("cypher3DES", "decrypt", __LINE__, "Failed to set IV seed");
        logError("cypher3DES", "decrypt", __LINE__, "> %s", error_to_string(err));
        return false;
    }
    err = (source && destination) ? cbc_decrypt(source, destination, length, &m_cbc) : CRYPT_INVALID_ARG;
    if (err != CRYPT_OK)
    {
        logError("cypher3DES", "decrypt", __LINE__, "Error decrypting.");
        return false;
    }
    return true;
}

// ---- HMAC-SHA1

zqHMacSHA1::zqHMacSHA1(const uint8_t* key, uint32_t keyLength)
{
    // Not cleared first: whatever the init leaves, the destructor clears.
    const int index = zqCryptoIndex::sha1();
    if (index < 0)
    {
        logError("hmacsha1", "zqHMacSHA1", __LINE__, "Error registering SHA1");
        return;
    }
    // A null key is turned into an error here, and an empty one is refused by the library. The
    // caller notices through process and getData, which return false while m_started is unset.
    const int err = key ? hmac_init(&m_state, index, key, keyLength) : CRYPT_INVALID_ARG;
    if (err != CRYPT_OK)
    {
        logError("hmacsha1", "zqHMacSHA1", __LINE__, "Error setting up hmac: %s", error_to_string(err));
        return;
    }
    m_started = true;
}

zqHMacSHA1::~zqHMacSHA1()
{
    // False after a failed init or after getData, when there is no live state left to finish.
    if (m_started)
    {
        // An unfinished state still holds the padded key: finish it into scratch first.
        unsigned char scratch[ZQ_HMAC_SHA1_SIZE];
        unsigned long n = sizeof scratch;
        hmac_done(&m_state, scratch, &n);
        explicit_bzero(scratch, sizeof scratch);
    }
    // Once, at memset speed (the library's zeromem goes a byte at a time); getData's clear
    // already did it for a finished code.
    if (!m_cleared)
        explicit_bzero(&m_state, sizeof m_state);
}

// Can be called repeatedly; the pieces are joined, so "ab" then "c" gives the same code as "abc".
bool zqHMacSHA1::process(const void* data, uint32_t length)
{
    if (!m_started)
        return false;
    // An empty piece adds nothing and succeeds even with null data, so callers need not filter it
    // out.
    if (length == 0)
        return true;
    const int err = data ? hmac_process(&m_state, static_cast<const unsigned char*>(data), length) : CRYPT_INVALID_ARG;
    if (err != CRYPT_OK)
    {
        logError("hmacsha1", "process", __LINE__, "Error processing hmac: %s", error_to_string(err));
        return false;
    }
    return true;
}

// Ends the object's work: afterwards process and a second getData return false, and a new message
// needs a new object.
bool zqHMacSHA1::getData(uint8_t* output, uint32_t* length)
{
    if (!m_started || !output || !length)
        return false;
    // The code goes to a local buffer first because the caller's may be shorter than 20 bytes.
    unsigned char code[ZQ_HMAC_SHA1_SIZE];
    unsigned long n = sizeof code;
    const int err = hmac_done(&m_state, code, &n);
    // Cleared before the error is looked at, since the state is spent either way and the
    // destructor must not finish it a second time.
    m_started = false;
    explicit_bzero(&m_state, sizeof m_state);
    m_cleared = true;
    if (err != CRYPT_OK)
    {
        logError("hmacsha1", "getData", __LINE__, "Error getting hmac done data : %s", error_to_string(err));
        return false;
    }
    // A capacity of 12 yields the first 12 bytes and a capacity of 64 yields 20. Truncation still
    // returns true, so a caller that needs the full code must check the length it gets back.
    const uint32_t written = *length < n ? *length : uint32_t(n);
    memcpy(output, code, written);
    explicit_bzero(code, sizeof code);
    *length = written;
    return true;
}

// ---- generator

namespace zqCryptoUtils {
// On true the caller owns a running generator and must pass it to releasePRNG. On false everything
// has been undone here and the caller must not release it.
bool preparePRNG(prng_state* prng, const char* channel, const char* function)
{
    const int index = zqCryptoIndex::yarrow();
    if (index < 0)
        logError(channel, function, __LINE__, "Register PRNG failed.");
    unsigned char entropy[128];
    const bool gotEntropy = zqSingleton<zqTrulyRandomImpl>::getInstance()->getRandomBytes(entropy, sizeof entropy);
    // The random bytes were read before this check, so this exit has to wipe them as well.
    if (index < 0)
    {
        zeromem(entropy, sizeof entropy);
        return false;
    }
    if (!gotEntropy)
    {
        // Never seed a generator from a buffer the system source did not fill.
        zeromem(entropy, sizeof entropy);
        logError(channel, function, __LINE__, "Add_entropy error %s.", "no random bytes");
        return false;
    }
    // If the start itself fails there is no generator to end, so this exit wipes the entropy and
    // skips releasePRNG, unlike the later ones.
    int err = yarrow_start(prng);
    if (err != CRYPT_OK)
    {
        zeromem(entropy, sizeof entropy);
        logError(channel, function, __LINE__, "Start error %s.", error_to_string(err));
        return false;
    }
    err = yarrow_add_entropy(entropy, sizeof entropy, prng);
    // Wiped before the result is examined, so success and failure are both covered by the one
    // call.
    zeromem(entropy, sizeof entropy);
    if (err != CRYPT_OK)
    {
        logError(channel, function, __LINE__, "Add_entropy error %s.", error_to_string(err));
        releasePRNG(prng);
        return false;
    }
    // Yarrow must be made ready before it is read: this step keys its cipher from the entropy
    // pooled above.
    err = yarrow_ready(prng);
    if (err != CRYPT_OK)
    {
        logError(channel, function, __LINE__, "Ready error %s.", error_to_string(err));
        releasePRNG(prng);
        return false;
    }
    return true;
}

void releasePRNG(prng_state* prng)
{
    // The library ends the generator first, as it needs the state intact; zeroing comes second.
    // Use it once for each successful preparePRNG.
    yarrow_done(prng);
    zeromem(prng, sizeof *prng);
}
} // namespace zqCryptoUtils

// ---- ECC

zqECCKey::zqECCKey()
{
    memset(&m_key, 0, sizeof m_key);
}

zqECCKey::~zqECCKey()
{
    // m_state is 1 exactly when m_key holds numbers allocated by the library, so this is the sole
    // case with something to free.
    if (m_state == 1)
        ecc_free(&m_key);
    m_state = 0;
}

bool zqECCKey::init()
{
    // Making a key over a live one would lose the old key's allocations, so the call is refused
    // and the existing key stays usable.
    if (m_state == 1)
    {
        logWarning("ecckey", "init", __LINE__, "Cannot reinitialize key.");
        return false;
    }
    prng_state prng;
    if (!zqCryptoUtils::preparePRNG(&prng, "ecckey", "init"))
        return false;
    // The size is in bytes: 28 * 8 = 224 bits. The yarrow index needs no check, since preparePRNG
    // has already failed if it is negative.
    const int err = ecc_make_key(&prng, zqCryptoIndex::yarrow(), int(ZQ_ECC_KEY_SIZE), &m_key);
    // Released before the error check so that both outcomes end the generator.
    zqCryptoUtils::releasePRNG(&prng);
    if (err != CRYPT_OK)
    {
        logError("ecckey", "init", __LINE__, "Unable to create private key %s.", error_to_string(err));
        return false;
    }
    m_state = 1;
    return true;
}

bool zqECCKey::exportKey(uint8_t* output, uint32_t* length)
{
    if (m_state != 1)
    {
        logWarning("ecckey", "exportKey", __LINE__, "Cannot only export initialized private key.");
        return false;
    }
    // The full 100 bytes are demanded even though the encoding may be shorter, because the padding
    // below always fills up to that size.
    if (!output || !length || *length < ZQ_ECC_EXPORT_SIZE)
    {
        logError("ecckey", "exportKey", __LINE__, "Unable to export public key. Error: %s", "buffer below 100 bytes");
        return false;
    }
    // In: the caller's capacity. Out: the bytes the library wrote.
    unsigned long n = *length;
    const int err = ecc_export(output, &n, PK_PUBLIC, &m_key);
    if (err != CRYPT_OK || n > ZQ_ECC_EXPORT_SIZE)
    {
        logError("ecckey", "exportKey", __LINE__, "Unable to export public key. Error: %s",
                 err != CRYPT_OK ? error_to_string(err) : "longer than 100 bytes");
        return false;
    }
    // If the encoding took 80 bytes, for example, the other 20 are set to zero, so no old buffer
    // contents travel with the key.
    memset(output + n, 0, ZQ_ECC_EXPORT_SIZE - n);
    *length = ZQ_ECC_EXPORT_SIZE;
    return true;
}

// The peer key is imported before this object's own state is checked, so each return after the
// import has to free it.
bool zqECCKey::generateSharedSecret(const uint8_t* peerKey, uint32_t peerLength, uint8_t* output,
                                    uint32_t outputLength)
{
    ecc_key peer;
    int err = peerKey ? ecc_import(peerKey, peerLength, &peer) : CRYPT_INVALID_ARG;
    if (err != CRYPT_OK)
    {
        logError("ecckey", "generateSharedSecret", __LINE__, "Unable to import public key: %s.", error_to_string(err));
        return false;
    }
    if (m_state != 1)
    {
        // The imported key used to be left allocated on this return.
        ecc_free(&peer);
        logWarning("ecckey", "generateSharedSecret", __LINE__, "Cannot generate secret with uninitialized key.");
        return false;
    }
    unsigned long n = outputLength;
    // The library fails if outputLength cannot hold the whole secret; it is not truncated.
    err = output ? ecc_shared_secret(&m_key, &peer, output, &n) : CRYPT_INVALID_ARG;
    ecc_free(&peer);
    if (err != CRYPT_OK)
    {
        logError("ecckey", "generateSharedSecret", __LINE__, "Unable to generate secret key. Error: %s",
                 error_to_string(err));
        return false;
    }
    // n now holds the secret's length: with an outputLength of 32, the 28 secret bytes are
    // followed by 4 zeros.
    memset(output + n, 0, outputLength - n);
    return true;
}

// ---- RSA

zqRSAKey::zqRSAKey()
{
    memset(&m_key, 0, sizeof m_key);
}

zqRSAKey::~zqRSAKey()
{
    if (m_state == 1)
        rsa_free(&m_key);
    m_state = 0;
}

// Adds a null check and the log names for RSA. As with preparePRNG, a true result obliges the
// caller to call releasePRNG.
bool zqRSAKey::getStatePRNG(prng_state* prng)
{
    return prng && zqCryptoUtils::preparePRNG(prng, "rsakey", "getStatePRNG");
}

bool zqRSAKey::init()
{
    if (m_state == 1)
    {
        logWarning("rsakey", "init", __LINE__, "Cannot reinitialize key.");
        return false;
    }
    prng_state prng;
    if (!getStatePRNG(&prng))
        return false;
    // The size is in bytes, 128 * 8 = 1024 bits, and 65537 is the public exponent.
    const int err = rsa_make_key(&prng, zqCryptoIndex::yarrow(), int(ZQ_RSA_KEY_BYTES), 65537, &m_key);
    zqCryptoUtils::releasePRNG(&prng);
    if (err != CRYPT_OK)
    {
        logError("rsakey", "init", __LINE__, "Unable to create private key %s.", error_to_string(err));
        return false;
    }
    m_state = 1;
    return true;
}

// Library errors of the RSA calls go to the log (they used to be printed to standard output).
bool zqRSAKey::exportKey(uint8_t* output, uint32_t* length)
{
    if (m_state != 1)
    {
        logWarning("rsakey", "exportKey", __LINE__, "Exporting uninitialized private key.");
        return false;
    }
    if (!output || !length)
        return false;
    unsigned long n = *length;
    // PK_PUBLIC keeps the private half out of the output, even when this object holds it.
    const int err = rsa_export(output, &n, PK_PUBLIC, &m_key);
    if (err != CRYPT_OK)
    {
        logError("rsakey", "exportKey", __LINE__, "rsa_export %s", error_to_string(err));
        return false;
    }
    *length = uint32_t(n);
    return true;
}

// Fills an empty object once; a failed import leaves m_state at 0, so another attempt is allowed.
// The data may hold a public or a private key, and decrypt works just with the latter.
bool zqRSAKey::importKey(const uint8_t* data, uint32_t length)
{
    if (m_state == 1)
    {
        logWarning("rsakey", "importKey", __LINE__, "Importing into initialized public key.");
        return false;
    }
    const int err = data ? rsa_import(data, length, &m_key) : CRYPT_INVALID_ARG;
    if (err != CRYPT_OK)
    {
        logError("rsakey", "importKey", __LINE__, "rsa_import %s", error_to_string(err));
        return false;
    }
    m_state = 1;
    return true;
}

bool zqRSAKey::importKeyFromBase64(const char* text)
{
    if (!text)
        return false;
    // Bounds the scan for the terminating zero. The tighter limit is the decoded buffer: 1024
    // bytes correspond to 1368 Base64 characters with padding.
    const uint32_t length = uint32_t(strnlen(text, 4096));
    uint8_t decoded[1024];
    const int64_t n = zqBase64::decode(text, decoded, length, sizeof decoded);
    if (n < 0)
    {
        logError("rsakey", "importKeyFromBase64", __LINE__, "rsa_import %s", "Base64 text refused");
        return false;
    }
    const bool ok = importKey(decoded, uint32_t(n));
    // Wiped whether or not the import worked, since the text may have carried a private key.
    zeromem(decoded, sizeof decoded);
    return ok;
}

bool zqRSAKey::encrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength)
{
    // OAEP with SHA-1 leaves 128 - 2 * 20 - 2 = 86 bytes for data under a 128-byte modulus. This
    // is only a warning; the refusal comes from rsa_encrypt_key, which measures against the key's
    // real size.
    if (inputLength > ZQ_RSA_OAEP_LIMIT)
        logWarning("rsakey", "encrypt", __LINE__, "Size of data to encrypt is too large.");
    if (m_state != 1)
    {
        logWarning("rsakey", "encrypt", __LINE__, "Can't encrypt uninitialized public key.");
        return false;
    }
    const int hash = zqCryptoIndex::sha1();
    if (hash < 0)
    {
        logError("rsakey", "encrypt", __LINE__, "Error registering sha1");
        return false;
    }
    if (!input || !output || !outputLength)
        return false;
    // OAEP mixes in fresh random bytes, so a generator is needed for every call and the same input
    // encrypts differently each time.
    prng_state prng;
    if (!getStatePRNG(&prng))
        return false;
    // The capacity must hold a whole modulus, 128 bytes for keys made by init, however short the
    // input is.
    unsigned long n = *outputLength;
    const int err = rsa_encrypt_key(input, inputLength, output, &n, reinterpret_cast<const unsigned char*>(kOaepLabel),
                                    sizeof kOaepLabel, &prng, zqCryptoIndex::yarrow(), hash, &m_key);
    zqCryptoUtils::releasePRNG(&prng);
    if (err != CRYPT_OK)
    {
        logError("rsakey", "encrypt", __LINE__, "rsa_encrypt_key %s", error_to_string(err));
        return false;
    }
    *outputLength = uint32_t(n);
    return true;
}

bool zqRSAKey::decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength)
{
    const int hash = zqCryptoIndex::sha1();
    if (hash < 0)
    {
        logError("rsakey", "decrypt", __LINE__, "Error registering sha1");
        return false;
    }
    if (m_state != 1 || !input || !output || !outputLength)
        return false;
    unsigned long n = *outputLength;
    // Separate from err: the library can return CRYPT_OK and still report through valid that the
    // padding did not match.
    int valid = 0;
    const int err = rsa_decrypt_key(input, inputLength, output, &n, reinterpret_cast<const unsigned char*>(kOaepLabel),
                                    sizeof kOaepLabel, hash, &valid, &m_key);
    if (err != CRYPT_OK)
    {
        logError("rsakey", "decrypt", __LINE__, "rsa_decrypt_key %s", error_to_string(err));
        return false;
    }
    // A padding or label mismatch fails without a log line, and outputLength keeps its old value.
    if (valid != 1)
        return false;
    *outputLength = uint32_t(n);
    return true;
}

// Hashes the data with Tiger, then lets the library check the PSS signature against that digest.
// The signature has no length parameter: the caller must supply 128 readable bytes.
bool zqRSAKey::verifySignature(const uint8_t* signature, const uint8_t* data, uint32_t dataLength)
{
    if (m_state != 1 || !signature)
        return false;
    uint8_t digest[ZQ_TIGER_DIGEST_SIZE];
    uint32_t digestLength = sizeof digest;
    zqHashTiger192 tiger;
    if (!tiger.hash(data, dataLength, digest, &digestLength))
        return false;
    int valid = 0;
    // The Tiger index and the salt length of 0 have to match what the signer used, or genuine
    // signatures are rejected. A key whose modulus is not 128 bytes fails here too.
    const int err = rsa_verify_hash(signature, ZQ_RSA_KEY_BYTES, digest, digestLength, zqCryptoIndex::tiger(), 0, &valid,
                                    &m_key);
    if (err != CRYPT_OK)
    {
        logError("rsakey", "verifySignature", __LINE__, "rsa_verify_hash %s", error_to_string(err));
        return false;
    }
    // CRYPT_OK says just that the check could be carried out; the verdict is in valid.
    return valid == 1;
}

// ---- one-shot helpers

namespace zqCryptoUtils {
uint32_t getNewIVSeed()
{
    return zqSingleton<zqTrulyRandomImpl>::getInstance()->getRandomUInt();
}

// The same seed gives the same IV, so two sides need to share just the four-byte seed. iv must
// have room for 24 bytes, although the Triple-DES calls read the first 8.
bool calculateInitialVector(uint32_t seed, uint8_t* iv)
{
    uint8_t bytes[4];
    uint32_t offset = 0;
    if (!ZQ_ASSERT_TEXT(zqBytePacker::appendBuffer(bytes, sizeof bytes, 0, &offset, &seed, 4), "status",
                        "Failed to serialize ivseed."))
        return false;
    zqHashTiger192 tiger;
    // Equal to the Tiger digest size, so hash neither warns about a larger buffer nor refuses a
    // smaller one.
    uint32_t length = ZQ_IV_BUFFER_SIZE;
    return ZQ_ASSERT_TEXT(iv && tiger.hash(bytes, 4, iv, &length), "status", "Hash function failed.");
}

// The key must be 24 bytes long and length a multiple of 8. The cipher is a local object, so its
// destructor wipes the key schedule on return.
bool encrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length)
{
    zqCypher3Des cipher;
    // The && keeps encrypt from running after a failed init; both failures reach the same
    // assertion and return false.
    const bool ok = cipher.init(key, ZQ_3DES_KEY_SIZE) && cipher.encrypt(iv, source, destination, length);
    return ZQ_ASSERT_TEXT(ok, "status", "encryption failed");
}

// Sets up the key schedule anew on each call; for many messages under one key, a zqCypher3Des that
// is kept does it once.
bool decrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* source, uint8_t* destination, uint32_t length)
{
    zqCypher3Des cipher;
    const bool ok = cipher.init(key, ZQ_3DES_KEY_SIZE) && cipher.decrypt(iv, source, destination, length);
    return ZQ_ASSERT_TEXT(ok, "status", "decryption failed");
}
} // namespace zqCryptoUtils
