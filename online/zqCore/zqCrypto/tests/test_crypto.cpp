/*
 * Checks the crypto wrappers against known answers, by round trips between two objects or two
 * calls, and by misuse that must fail with a particular log message. Each test opens an SdkScope
 * first, reads the messages through its log, and ends by requiring stop() to return 0. Lengths are
 * passed by pointer: the buffer size goes in and the size written comes out, so they are set again
 * before a call that needs a different size.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqUtilities/zqEncoding.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
// Two lower-case digits per byte, high half first: 0xb6 gives "b6".
std::string hex(const uint8_t* p, size_t n)
{
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += k[p[i] >> 4];
        s += k[p[i] & 15];
    }
    return s;
}
// Bytes the glibc heap has handed out and not got back. Only the difference between two readings
// means something, since the test framework allocates here too.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

TEST(Crypto, TigerDigestsAndTheIVOfSeedZero)
{
    SdkScope sdk;
    zqHashTiger192 tiger;
    uint8_t digest[32];
    uint32_t length = 24;
    ASSERT_TRUE(tiger.hash("", 0, digest, &length));
    // The first Tiger pads with 0x01 and Tiger2 with 0x80, so this digest of the empty text
    // already tells the two apart.
    EXPECT_EQ(hex(digest, 24), "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"); // original Tiger
    ASSERT_TRUE(tiger.hash("abc", 3, digest, &length));
    EXPECT_EQ(hex(digest, 24), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93");

    // A buffer that is too large is accepted with a message and the length corrected to 24; one
    // that is too small is refused and its length left alone.
    length = 32;
    EXPECT_TRUE(tiger.hash("abc", 3, digest, &length));
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(sdk.log.count("Tiger hash only requires result buffer of 24 bytes."), 1u);
    length = 16;
    EXPECT_FALSE(tiger.hash("abc", 3, digest, &length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(sdk.log.count("Unable to create tiger hash of less than 24 bytes in length!."), 1u);

    // The vector is the Tiger digest of the seed's four bytes. Seed 0 reads the same in either
    // byte order, so a second seed, 0x01020304, pins the order: lowest byte first, 4 3 2 1.
    uint8_t iv[24], again[24], zeros[4] = {};
    ASSERT_TRUE(zqCryptoUtils::calculateInitialVector(0, iv));
    ASSERT_TRUE(zqCryptoUtils::calculateInitialVector(0, again));
    length = 24;
    ASSERT_TRUE(tiger.hash(zeros, 4, digest, &length));
    EXPECT_EQ(hex(iv, 24), hex(digest, 24));
    EXPECT_EQ(hex(iv, 24), hex(again, 24));
    ASSERT_TRUE(zqCryptoUtils::calculateInitialVector(0x01020304u, again));
    const uint8_t littleEndian[4] = {4, 3, 2, 1};
    ASSERT_TRUE(tiger.hash(littleEndian, 4, digest, &length));
    EXPECT_EQ(hex(again, 24), hex(digest, 24));
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Crypto, TigerLeavesNoInputInFreedMemory)
{
    SdkScope sdk;
    // Debian's library is built without its stack cleaning: its one-call hash frees a state
    // that still holds the input's tail (a password, a shared secret). The C heap hands the
    // freed block straight back for the same size, so the text would be seen there. (Under
    // ASan the fresh block is filled and the check passes either way.)
    static const char kSecret[] = "zq-secret-password";
    // The text is 18 bytes, less than one 64-byte Tiger block, so all of it waits in the state's
    // buffer until the hash is finished.
    zqHashTiger192 tiger;
    uint8_t digest[24];
    uint32_t length = sizeof digest;
    ASSERT_TRUE(tiger.hash(kSecret, sizeof kSecret - 1, digest, &length));
    // Calling through a volatile pointer keeps the compiler from recognising malloc and assuming
    // that the new block holds nothing worth reading.
    void* (*volatile allocate)(size_t) = &malloc; // the old contents are read on purpose
    // The size must match the freed state, and nothing of that size may be allocated in between,
    // or another block comes back and the search proves nothing.
    void* reused = allocate(sizeof(hash_state));
    ASSERT_NE(reused, nullptr);
    // Searched before the free, since the block may not be read afterwards.
    const bool seen = memmem(reused, sizeof(hash_state), kSecret, sizeof kSecret - 1) != nullptr;
    free(reused);
    EXPECT_FALSE(seen);
    EXPECT_EQ(hex(digest, 24).size(), 48u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Crypto, TripleDesRoundTripsPerCallAndRefusesPartialBlocks)
{
    SdkScope sdk;
    uint8_t key[24];
    // Gives 24 different bytes from 1 to 162, so the three 8-byte DES keys differ and the cipher
    // does not collapse into single DES.
    for (int i = 0; i < 24; ++i)
        key[i] = uint8_t(i * 7 + 1);
    uint8_t iv[24];
    ASSERT_TRUE(zqCryptoUtils::calculateInitialVector(5, iv));
    // Sixteen characters are two whole 8-byte blocks; the 17th byte is the terminator and is not
    // encrypted.
    const char text[17] = "sixteen bytes!!!";
    uint8_t cipher[16], plain[16], second[16];
    ASSERT_TRUE(zqCryptoUtils::encrypt(key, iv, reinterpret_cast<const uint8_t*>(text), cipher, 16));
    EXPECT_NE(memcmp(cipher, text, 16), 0);
    // The object and the static helper must agree for the same key and vector.
    zqCypher3Des des;
    ASSERT_TRUE(des.init(key, 24));
    ASSERT_TRUE(des.encrypt(iv, reinterpret_cast<const uint8_t*>(text), second, 16));
    EXPECT_EQ(memcmp(cipher, second, 16), 0); // each call restarts from the IV
    ASSERT_TRUE(des.decrypt(iv, cipher, plain, 16));
    EXPECT_EQ(memcmp(plain, text, 16), 0);
    memcpy(plain, cipher, 16);
    ASSERT_TRUE(zqCryptoUtils::decrypt(key, iv, plain, plain, 16)); // in place
    EXPECT_EQ(memcmp(plain, text, 16), 0);

    // 12 bytes are one and a half blocks. Nothing is padded: both directions refuse and log once.
    EXPECT_FALSE(des.encrypt(iv, cipher, second, 12));
    EXPECT_EQ(sdk.log.count("Error encrypting "), 1u);
    EXPECT_FALSE(des.decrypt(iv, cipher, second, 12));
    EXPECT_EQ(sdk.log.count("Error decrypting."), 1u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Crypto, HmacSha1KnownCodeAndTruncation)
{
    SdkScope sdk;
    uint8_t key[20];
    memset(key, 0x0b, sizeof key);
    // The text is fed in two pieces here and in one piece below; the code must not depend on where
    // it is split.
    zqHMacSHA1 full(key, 20);
    ASSERT_TRUE(full.process("Hi ", 3));
    ASSERT_TRUE(full.process("There", 5));
    uint8_t code[32];
    uint32_t length = sizeof code;
    ASSERT_TRUE(full.getData(code, &length));
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(hex(code, 20), "b617318655057264e28bc0b6fb378c8ef146be00");
    // A shorter length asks for a truncated code, which is the leading bytes of the full one:
    // b6173186.
    zqHMacSHA1 cut(key, 20);
    cut.process("Hi There", 8);
    length = 4;
    ASSERT_TRUE(cut.getData(code, &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(hex(code, 4), "b6173186");
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Crypto, EccExportIsAlways100BytesAndSecretsAgree)
{
    SdkScope sdk;
    zqECCKey a, b;
    ASSERT_TRUE(a.init());
    ASSERT_TRUE(b.init());
    uint8_t exportA[100], exportB[100];
    // Filled with a non-zero pattern so that the zeros checked at the end must have been written
    // by the export.
    memset(exportA, 0xEE, sizeof exportA);
    uint32_t la = 100, lb = 100;
    ASSERT_TRUE(a.exportKey(exportA, &la));
    ASSERT_TRUE(b.exportKey(exportB, &lb));
    EXPECT_EQ(la, 100u);
    EXPECT_EQ(exportA[99], 0); // zero-filled tail
    EXPECT_EQ(exportA[98], 0);

    // The secret itself takes at most 28 of the 44 bytes and the remaining 16 must be zero. Both
    // sides therefore compare equal over the whole buffer, even though only secretA was
    // pre-filled.
    uint8_t secretA[44], secretB[44];
    memset(secretA, 0xEE, sizeof secretA);
    ASSERT_TRUE(a.generateSharedSecret(exportB, 100, secretA, 44)); // the padded form imports
    ASSERT_TRUE(b.generateSharedSecret(exportA, 100, secretB, 44));
    EXPECT_EQ(memcmp(secretA, secretB, 44), 0);
    EXPECT_EQ(std::vector<uint8_t>(secretA + 28, secretA + 44), std::vector<uint8_t>(16, 0));

    // A second init must fail without touching the pair; a new one would invalidate the public key
    // already handed out.
    EXPECT_FALSE(a.init());
    EXPECT_EQ(sdk.log.count("Cannot reinitialize key."), 1u);
    uint8_t again[100];
    uint32_t lagain = 100;
    ASSERT_TRUE(a.exportKey(again, &lagain));
    EXPECT_EQ(memcmp(again, exportA, 100), 0); // the first pair stays

    // A point moved off the curve is refused at import.
    uint8_t offCurve[100];
    memcpy(offCurve, exportB, 100);
    // One flipped bit leaves the length and the zero padding as they were in the good export, so
    // the refusal comes from the key data itself.
    offCurve[20] ^= 0x01;
    EXPECT_FALSE(a.generateSharedSecret(offCurve, 100, secretA, 44));
    EXPECT_EQ(sdk.log.count("Unable to import public key"), 1u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Crypto, SharedSecretWithAnUninitialisedKeyWritesNothingAndFreesTheImport)
{
    SdkScope sdk;
    zqECCKey peer;
    ASSERT_TRUE(peer.init());
    uint8_t exported[100];
    uint32_t length = 100;
    ASSERT_TRUE(peer.exportKey(exported, &length));
    zqECCKey fresh;
    uint8_t out[44];
    memset(out, 0xEE, sizeof out);
    // Warm the library's one-time allocations before measuring.
    EXPECT_FALSE(fresh.generateSharedSecret(exported, 100, out, 44));
    // Stored messages would grow the heap during the measurement. With keep off they are still
    // counted in total but no longer kept.
    sdk.log.keep = false;
    const size_t before = heapInUse();
    // At about a kilobyte a call, 200 leaked imports would add some 200 KB, far beyond the 4096
    // bytes allowed below.
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(fresh.generateSharedSecret(exported, 100, out, 44));
    // The imported key used to stay allocated on this early return (about a kilobyte a call);
    // what is left is the allocator's own caching.
    EXPECT_LT(heapInUse(), before + 4096);
    sdk.log.keep = true;
    // The pattern is intact, so the refused calls wrote nothing, not even zeros.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 44), std::vector<uint8_t>(44, 0xEE));
    // Only the warm-up call was logged with keep on, hence one stored message but 1 + 200 = 201 in
    // total.
    EXPECT_EQ(sdk.log.count("Cannot generate secret with uninitialized key."), 1u);
    EXPECT_EQ(sdk.log.total, 201u);
    uint8_t small[100];
    uint32_t smallLength = 100;
    EXPECT_FALSE(fresh.exportKey(small, &smallLength));
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Crypto, RsaOaepLimitsExportImportAndPssSignatures)
{
    SdkScope sdk;
    zqRSAKey key;
    ASSERT_TRUE(key.init());
    // OAEP with a 20-byte hash leaves 128 - 2 × 20 - 2 = 86 bytes for the message under this
    // 128-byte key, so 87 is the first size that must fail.
    uint8_t message[87];
    for (int i = 0; i < 87; ++i)
        message[i] = uint8_t(i);
    uint8_t cipher[256];
    uint32_t cipherLength = sizeof cipher;
    // Captures standard output until GetCapturedStdout below, so the failures in between are
    // covered as well.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(key.encrypt(message, 87, cipher, &cipherLength));
    // One refused call leaves two messages, the wrapper's own and one naming the library function.
    EXPECT_EQ(sdk.log.count("Size of data to encrypt is too large."), 1u);
    EXPECT_EQ(sdk.log.count("rsa_encrypt_key"), 1u);
    cipherLength = sizeof cipher;
    ASSERT_TRUE(key.encrypt(message, 86, cipher, &cipherLength));
    EXPECT_EQ(cipherLength, 128u);
    uint8_t plain[128];
    uint32_t plainLength = sizeof plain;
    ASSERT_TRUE(key.decrypt(cipher, cipherLength, plain, &plainLength));
    EXPECT_EQ(plainLength, 86u);
    EXPECT_EQ(memcmp(plain, message, 86), 0);

    uint8_t exported[512];
    uint32_t exportedLength = sizeof exported;
    ASSERT_TRUE(key.exportKey(exported, &exportedLength));
    char base64[1024];
    ASSERT_TRUE(zqBase64::encode(exported, base64, exportedLength, sizeof base64));
    zqRSAKey publicOnly;
    ASSERT_TRUE(publicOnly.importKeyFromBase64(base64));
    // An object takes one key only. The refused import must leave the first one working, as the
    // encryption that follows shows.
    EXPECT_FALSE(publicOnly.importKey(exported, exportedLength));
    EXPECT_EQ(sdk.log.count("Importing into initialized public key."), 1u);
    cipherLength = sizeof cipher;
    ASSERT_TRUE(publicOnly.encrypt(message, 20, cipher, &cipherLength));
    plainLength = sizeof plain;
    ASSERT_TRUE(key.decrypt(cipher, cipherLength, plain, &plainLength));
    EXPECT_EQ(plainLength, 20u);

    // A PSS signature over the Tiger digest, salt 0, as the servers make them.
    const char data[] = "signed ticket";
    uint8_t digest[24];
    uint32_t digestLength = 24;
    // sizeof includes the terminator, so 14 bytes are signed; verification has to be given the
    // same count.
    zqHashTiger192().hash(data, sizeof data, digest, &digestLength);
    prng_state prng;
    // The caller owns this state and hands it back with releasePRNG once the signature is made.
    ASSERT_TRUE(key.getStatePRNG(&prng));
    uint8_t signature[128];
    unsigned long signatureLength = sizeof signature;
    // find_prng and find_hash look up registered algorithms and give -1 for unknown names, so
    // signing depends on the registration done when the SDK starts.
    ASSERT_EQ(rsa_sign_hash_ex(digest, 24, signature, &signatureLength, LTC_PKCS_1_PSS, &prng, find_prng("yarrow"),
                               find_hash("tiger"), 0, key.getLibraryKey()),
              CRYPT_OK);
    zqCryptoUtils::releasePRNG(&prng);
    EXPECT_TRUE(publicOnly.verifySignature(signature, reinterpret_cast<const uint8_t*>(data), sizeof data));
    // One byte less changes the digest, so the same signature must no longer match.
    EXPECT_FALSE(publicOnly.verifySignature(signature, reinterpret_cast<const uint8_t*>(data), sizeof data - 1));

    // Library errors go to the log, never to standard output.
    zqRSAKey junk;
    const uint8_t garbage[16] = {1, 2, 3};
    EXPECT_FALSE(junk.importKey(garbage, sizeof garbage));
    // The asterisk is outside the Base64 alphabet. This failure is logged under rsa_import too,
    // which makes the two messages counted below.
    EXPECT_FALSE(junk.importKeyFromBase64("not*base64"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(sdk.log.count("rsa_import"), 2u);
    EXPECT_FALSE(junk.isInitialized());
    EXPECT_EQ(sdk.stop(), 0u);
}
