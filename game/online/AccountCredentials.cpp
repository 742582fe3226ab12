/*
 * Keeps one player's account record in fixed-size fields and holds its password only as a
 * ChaCha20-Poly1305 record sealed under a key file private to this install. Text setters check
 * length first and leave the field as it was on refusal. Sealing and opening a password both go
 * through openKey, which reads or makes the key file once per object and remembers the outcome.
 * The anonymous identity is built in local buffers and stored only once sealing has worked.
 * toSaved and fromSaved turn the record into named byte strings and back, so their key names and
 * byte layouts must stay in step.
 */
#include "game/online/AccountCredentials.h"

#include <tomcrypt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/core/GameLog.h"
#include "online/zqPlatform/zqPlatformRandom.h"

namespace Vyx::Game {

namespace {

// Set by create and cleared by destroy; objects built directly through the public constructor are
// never seen here.
AccountCredentials* gInstance = nullptr;

// Binds a sealed record to its use: the same key seals nothing else.
constexpr char kSealLabel[] = "tunelark account password";
// Renaming this makes existing installs generate a fresh key, and passwords sealed under the old
// one then no longer open.
constexpr const char* kKeyFileName = "install.key";

// strnlen stops at high + 1, so an overlong text is never scanned to its end: with high 63, a
// 500-character text measures 64 and is refused. A null text is refused without touching length.
bool lengthWithin(const char* text, size_t low, size_t high, size_t* length = nullptr)
{
    if (!text)
        return false;
    const size_t n = strnlen(text, high + 1);
    if (length)
        *length = n;
    return n >= low && n <= high;
}

// The length test comes before the field is cleared, so a refused text leaves the old value
// standing. Zeroing the whole field supplies the terminator and removes the tail of a longer
// earlier value. The text must not point into field itself, because it would be wiped before the
// copy.
bool copyWithin(char* field, size_t capacity, const char* text, size_t low)
{
    size_t n = 0;
    if (!lengthWithin(text, low, capacity - 1, &n))
        return false;
    std::memset(field, 0, capacity);
    std::memcpy(field, text, n);
    return true;
}

// Every missing folder of the path, each private to the user.
bool makeFolders(const std::string& folder, std::string* error)
{
    // Starts at 1 to skip the root slash and runs to size() so the last part is made too: "/a/b"
    // makes "/a", then "/a/b". EEXIST counts as success, and a folder already there keeps its own
    // mode.
    for (size_t at = 1; at <= folder.size(); ++at)
    {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            *error = "cannot make the key folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// The whole key through read or write, over interruptions and short counts.
template <class Io>
bool transferAll(int fd, uint8_t* key, Io io)
{
    size_t done = 0;
    while (done < kInstallKeySize)
    {
        const ssize_t n = io(fd, key + done, kInstallKeySize - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is a failure as well: for read it means the file ended early, and for write, going
        // on could loop without progress.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The checks use fstat on the open descriptor rather than the path, so they describe the very file
// that is then read, even if the name is replaced meanwhile.
bool readKeyFile(int fd, const std::string& path, uint8_t* key, std::string* error)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        *error = path + " is not a regular file";
        return false;
    }
    if (st.st_uid != ::geteuid())
    {
        *error = path + " belongs to another user";
        return false;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO))
    {
        *error = path + " may be read or written by others (its mode must be 0600)";
        return false;
    }
    if (st.st_size != off_t(kInstallKeySize))
    {
        *error = path + " does not hold a key of 32 bytes";
        return false;
    }
    if (!transferAll(fd, key, [](int f, uint8_t* p, size_t n) { return ::read(f, p, n); }))
    {
        *error = path + " cannot be read";
        return false;
    }
    return true;
}

InstallKeyWrite gKeyWrite = nullptr;

bool writeKeyFile(int fd, uint8_t* key)
{
    // The fsync is part of success: the caller links the file into place only after it, so
    // install.key does not name contents that have not reached the disk.
    const InstallKeyWrite write = gKeyWrite ? gKeyWrite : &::write;
    return transferAll(fd, key, [write](int f, uint8_t* p, size_t n) { return write(f, p, n); }) && ::fsync(fd) == 0;
}

// do-while rather than while, so that 0 still yields one digit. 120 is appended as "021".
void appendDigitsReversed(std::string& out, uint32_t value)
{
    do
    {
        out.push_back(char('0' + value % 10));
        value /= 10;
    } while (value);
}

} // namespace

// A relative value is passed over as if it were unset. The empty result is refused later by
// openInstallKey, since it does not start with a slash.
std::string CredentialSettings::defaultKeyFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/tunelark";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/tunelark";
    return std::string();
}

void setInstallKeyWrite(InstallKeyWrite write) { gKeyWrite = write; }

bool openInstallKey(const std::string& folder, uint8_t key[kInstallKeySize], std::string* error)
{
    std::string scratch;
    if (!error)
        error = &scratch;
    // Cleared up front so that the early failure returns also hand back a zero key.
    explicit_bzero(key, kInstallKeySize);
    if (folder.empty() || folder[0] != '/')
    {
        *error = "the key folder must be an absolute path";
        return false;
    }
    if (!makeFolders(folder, error))
        return false;
    const std::string path = folder + "/" + kKeyFileName;
    // Two tries: a key another process made between our open and create is read the second time.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // O_NOFOLLOW makes a symbolic link at install.key an open error other than ENOENT, so it
        // is reported and not followed or replaced.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
        {
            const bool ok = readKeyFile(fd, path, key, error);
            ::close(fd);
            if (!ok)
                explicit_bzero(key, kInstallKeySize);
            // A key file that exists but fails its checks ends the call here. It is never replaced
            // by a new key, which could not open the records sealed under the old one.
            return ok;
        }
        // Only a missing file leads on to making a key; any other open error, such as a permission
        // one, is reported.
        if (errno != ENOENT)
        {
            *error = path + " cannot be opened: " + std::strerror(errno);
            return false;
        }
        // Filled in a private file and linked into place whole: a run that dies part way
        // leaves no short install.key to refuse every later password (decision 1384).
        std::string temp = folder + "/install.key.XXXXXX";
        // mkostemp creates the file with mode 0600, which the linked name keeps and readKeyFile
        // later demands. It sits in the same folder because a hard link cannot cross file systems.
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0)
        {
            *error = path + " cannot be created: " + std::strerror(errno);
            return false;
        }
        const bool made = zqPlatformRandom::getRandomBytes(key, kInstallKeySize) == long(kInstallKeySize) &&
                          writeKeyFile(fd, key);
        ::close(fd);
        // link fails with EEXIST when the name is taken, where rename would overwrite another
        // process's key. Passwords that process had already sealed would then be lost.
        const int linked = made ? ::link(temp.c_str(), path.c_str()) : -1;
        // Saved before unlink, which may change errno.
        const int linkError = errno;
        ::unlink(temp.c_str());
        if (linked == 0)
            return true;
        // This key did not become the install's key, so it must not reach the caller or linger
        // into the next try.
        explicit_bzero(key, kInstallKeySize);
        if (made && linkError == EEXIST)
            continue; // another run's key came first: that one is read
        *error = path + (made ? std::string(" cannot be created: ") + std::strerror(linkError)
                              : std::string(" could not be filled with a new key"));
        return false;
    }
    *error = path + " keeps changing";
    return false;
}

// Once an instance exists the settings argument is ignored; new settings take effect only after
// destroy. Pointers handed out earlier dangle after destroy.
AccountCredentials* AccountCredentials::create(const CredentialSettings& settings)
{
    if (!gInstance)
        gInstance = new AccountCredentials(settings);
    return gInstance;
}

void AccountCredentials::destroy()
{
    delete gInstance;
    gInstance = nullptr;
}

AccountCredentials* AccountCredentials::getInstance() { return gInstance; }

// The name is set before the password, and the account is marked valid only if both are accepted.
// If the password is refused, the name stays but mValidAccount remains false. With autoLogin off,
// no key file is touched here.
AccountCredentials::AccountCredentials(const CredentialSettings& settings) : _keyFolder(settings.keyFolder)
{
    // Auto-login needs an account of its own from the settings: there is no built-in one.
    if (settings.autoLogin && setAccountName(settings.autoLoginName.c_str()) &&
        setPassword(settings.autoLoginPassword.c_str()))
        mValidAccount = true;
}

// explicit_bzero is used because a compiler may drop a plain memset on memory that is about to be
// freed.
AccountCredentials::~AccountCredentials()
{
    explicit_bzero(_key, sizeof _key);
    explicit_bzero(mSealedPassword, sizeof mSealedPassword);
    explicit_bzero(mVELTPassword, sizeof mVELTPassword);
}

bool AccountCredentials::setAccountName(const char* name) { return copyWithin(mAccountName, sizeof mAccountName, name, 6); }

bool AccountCredentials::openKey() const
{
    // Threads arriving together wait for one opening and then share its result. A failure is kept
    // as well: later calls return false without trying the folder again, so a repaired folder is
    // noticed only by a new object.
    std::call_once(_keyOnce, [this] {
        _hasKey = openInstallKey(_keyFolder, _key, &_keyError);
        if (!_hasKey)
            VQ_ERROR("online", "no install key, so no account password is kept: %s", _keyError.c_str());
    });
    return _hasKey;
}

// The output is 92 bytes: nonce at 0 to 11, ciphertext at 12 to 75, tag at 76 to 91. The password
// must be under 64 bytes, as the copy is not checked here; setPassword enforces that and the
// anonymous one has 40. A fresh random nonce is drawn for each record because repeating one under
// the same key breaks the cipher's secrecy.
bool AccountCredentials::seal(const char* password, uint8_t out[kSealedPasswordSize]) const
{
    if (!openKey() || zqPlatformRandom::getRandomBytes(out, kNonceSize) != long(kNonceSize))
        return false;
    // The full zero-padded 64 bytes are encrypted, so the record's size does not reveal the
    // password's length.
    uint8_t plain[kPasswordCapacity] = {};
    std::memcpy(plain, password, std::strlen(password));
    unsigned long tagLength = kTagSize;
    const int rc = chacha20poly1305_memory(_key, kInstallKeySize, out, kNonceSize,
                                           reinterpret_cast<const unsigned char*>(kSealLabel), sizeof kSealLabel - 1,
                                           plain, kPasswordCapacity, out + kNonceSize,
                                           out + kNonceSize + kPasswordCapacity, &tagLength, CHACHA20POLY1305_ENCRYPT);
    explicit_bzero(plain, sizeof plain);
    return rc == CRYPT_OK && tagLength == kTagSize;
}

bool AccountCredentials::setPassword(const char* password)
{
    if (!lengthWithin(password, 8, kPasswordCapacity - 1))
        return false;
    // Sealed into a local first, so a failure leaves the previously held record usable.
    uint8_t sealed[kSealedPasswordSize];
    if (!seal(password, sealed))
    {
        explicit_bzero(sealed, sizeof sealed);
        return false;
    }
    std::memcpy(mSealedPassword, sealed, sizeof sealed);
    explicit_bzero(sealed, sizeof sealed);
    _hasSealedPassword = true;
    return true;
}

const char* AccountCredentials::getPassword(char* buffer, size_t size) const
{
    if (!buffer || size < kPasswordCapacity || !_hasSealedPassword || !openKey())
        return nullptr;
    uint8_t plain[kPasswordCapacity];
    uint8_t tag[kTagSize];
    unsigned long tagLength = kTagSize;
    chacha20poly1305_state state;
    const uint8_t* nonce = mSealedPassword;
    const uint8_t* cipher = mSealedPassword + kNonceSize;
    const uint8_t* storedTag = cipher + kPasswordCapacity;
    // Must mirror seal: same label without its terminator, same offsets, label added before any
    // decryption. Decryption happens before the tag is known to match, so plain stays unverified
    // until mem_neq has compared the tags. That is why the caller's buffer is written only after
    // the whole chain holds, and stays untouched on failure.
    bool ok = chacha20poly1305_init(&state, _key, kInstallKeySize) == CRYPT_OK &&
              chacha20poly1305_setiv(&state, nonce, kNonceSize) == CRYPT_OK &&
              chacha20poly1305_add_aad(&state, reinterpret_cast<const unsigned char*>(kSealLabel),
                                       sizeof kSealLabel - 1) == CRYPT_OK &&
              chacha20poly1305_decrypt(&state, cipher, kPasswordCapacity, plain) == CRYPT_OK &&
              chacha20poly1305_done(&state, tag, &tagLength) == CRYPT_OK && tagLength == kTagSize &&
              mem_neq(tag, storedTag, kTagSize) == 0;
    // A record that opened holds its terminator inside the 64 bytes.
    ok = ok && std::memchr(plain, 0, kPasswordCapacity) != nullptr;
    if (ok)
        std::memcpy(buffer, plain, kPasswordCapacity);
    explicit_bzero(plain, sizeof plain);
    explicit_bzero(&state, sizeof state);
    return ok ? buffer : nullptr;
}

bool AccountCredentials::setSealedPassword(const uint8_t* bytes, size_t length)
{
    // An empty saved entry is refused by this test, so it does not erase a record already held.
    if (!bytes || length != kSealedPasswordSize)
        return false;
    std::memcpy(mSealedPassword, bytes, kSealedPasswordSize);
    _hasSealedPassword = true;
    return true;
}

bool AccountCredentials::setEmailAddress(const char* address)
{
    // The lower bound of 1 refuses an empty string, so this setter cannot clear an address; the
    // two social name setters behave the same.
    return copyWithin(mEmailAddress, sizeof mEmailAddress, address, 1);
}

bool AccountCredentials::setFacebookAccountName(const char* name)
{
    return copyWithin(mFacebookAccountName, sizeof mFacebookAccountName, name, 1);
}

bool AccountCredentials::setTwitterAccountName(const char* name)
{
    return copyWithin(mTwitterAccountName, sizeof mTwitterAccountName, name, 1);
}

bool AccountCredentials::makeAnonymousIdentity(std::string* error)
{
    std::string scratch;
    if (!error)
        error = &scratch;
    uint8_t secret[20];
    char password[2 * sizeof secret + 1];
    if (zqPlatformRandom::getRandomBytes(secret, sizeof secret) != long(sizeof secret))
    {
        *error = "the random source gave no anonymous password";
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < sizeof secret; ++i)
    {
        // High half first, so byte 0x3f becomes "3f".
        password[2 * i] = kHex[secret[i] >> 4];
        password[2 * i + 1] = kHex[secret[i] & 15];
    }
    password[sizeof password - 1] = '\0';
    explicit_bzero(secret, sizeof secret);

    std::string name;
    // Each value gives 1 to 5 digits, so a round yields 4 to 20. Values 7, 120, 0 and 65534 give
    // "7021043556", which is accepted; 0, 0, 0 and 7 give "0007", too short, and a new round is
    // drawn. A failed draw leaves the name empty and uses up a round.
    for (int round = 0; round < kAnonymousNameRounds && name.size() < 6; ++round)
    {
        name.clear();
        uint32_t values[4];
        if (zqPlatformRandom::getRandomBytes(values, sizeof values) != long(sizeof values))
            continue;
        // Four values below 65535, each written least significant digit first.
        for (uint32_t v : values)
            appendDigitsReversed(name, v % 65535u);
    }
    if (name.size() < 6)
    {
        explicit_bzero(password, sizeof password);
        *error = "the random source gave no anonymous name of 6 digits in 16 rounds";
        return false;
    }
    // Four values of at most five digits already fit in 20; the cap keeps the bound explicit if
    // the draw is changed.
    name.resize(std::min<size_t>(name.size(), 20));
    uint8_t sealed[kSealedPasswordSize];
    // The last step that can fail, done before any member is changed, so an error leaves the old
    // identity whole.
    const bool sealedOk = seal(password, sealed);
    explicit_bzero(password, sizeof password);
    if (!sealedOk)
    {
        *error = "the anonymous password could not be sealed (no install key)";
        return false;
    }
    std::memcpy(mSealedPassword, sealed, sizeof sealed);
    explicit_bzero(sealed, sizeof sealed);
    _hasSealedPassword = true;
    // The result needs no check: the name has 6 to 20 digits here, within what setAccountName
    // accepts.
    setAccountName(name.c_str());
    mAnonymousAccount = true;
    return true;
}

namespace {

std::vector<uint8_t> textBytes(const char* text) { return std::vector<uint8_t>(text, text + std::strlen(text)); }
std::vector<uint8_t> flagBytes(bool flag) { return {uint8_t(flag ? 1 : 0)}; }
std::vector<uint8_t> numberBytes(int32_t value)
{
    // Lowest byte first, on every machine. Going through unsigned keeps negative values exact: -2
    // is stored as FE FF FF FF.
    const uint32_t u = uint32_t(value);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
std::string bytesText(const std::vector<uint8_t>& bytes)
{
    // A stored text stops at its first zero, like the field it came from.
    std::string text(bytes.begin(), bytes.end());
    // Without a zero byte, find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\0'));
}

} // namespace

// Texts are stored without their terminator, so an unset field becomes an empty entry. The key
// names are matched literally by fromSaved; changing one here alone drops that field on the next
// load.
SavedAccount AccountCredentials::toSaved() const
{
    SavedAccount saved;
    saved.emplace_back("orbweaveUserName", textBytes(mAccountName));
    saved.emplace_back("orbweavePassword", _hasSealedPassword
                                               ? std::vector<uint8_t>(mSealedPassword, mSealedPassword + kSealedPasswordSize)
                                               : std::vector<uint8_t>());
    saved.emplace_back("orbweaveEmailAddress", textBytes(mEmailAddress));
    saved.emplace_back("facebookAccountName", textBytes(mFacebookAccountName));
    saved.emplace_back("facebookPassword", std::vector<uint8_t>());
    saved.emplace_back("twitterAccountName", textBytes(mTwitterAccountName));
    saved.emplace_back("twitterPassword", std::vector<uint8_t>());
    saved.emplace_back("validOrbweaveAccount", flagBytes(mValidAccount));
    saved.emplace_back("validFacebookAccount", flagBytes(mValidFacebookAccount));
    saved.emplace_back("validTwitterAccount", flagBytes(mValidTwitterAccount));
    saved.emplace_back("anonymousOrbweaveAccount", flagBytes(mAnonymousAccount));
    saved.emplace_back("pushNotificationPopupState", numberBytes(mPushNotificationPopupState));
    saved.emplace_back("ipodCollectionPopupState", numberBytes(mIpodCollectionPopupState));
    return saved;
}

void AccountCredentials::fromSaved(const SavedAccount& saved)
{
    // Works as an overlay: a field whose entry is absent or refused keeps its present value, and
    // if a key appears twice the last accepted one wins.
    for (const auto& entry : saved)
    {
        const std::string& key = entry.first;
        const std::vector<uint8_t>& bytes = entry.second;
        const auto flag = [&](bool& field) {
            if (bytes.size() == 1)
                field = bytes[0] != 0;
        };
        const auto number = [&](int32_t& field) {
            // Each byte is widened to unsigned before the shift, since a top byte of 128 or more
            // shifted by 24 would not fit a signed int.
            if (bytes.size() == 4)
                field = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24);
        };
        if (key == "orbweaveUserName")
            setAccountName(bytesText(bytes).c_str());
        else if (key == "orbweavePassword")
            setSealedPassword(bytes.data(), bytes.size());
        else if (key == "orbweaveEmailAddress")
            setEmailAddress(bytesText(bytes).c_str());
        else if (key == "facebookAccountName")
            setFacebookAccountName(bytesText(bytes).c_str());
        else if (key == "twitterAccountName")
            setTwitterAccountName(bytesText(bytes).c_str());
        else if (key == "validOrbweaveAccount")
            flag(mValidAccount);
        else if (key == "validFacebookAccount")
            flag(mValidFacebookAccount);
        else if (key == "validTwitterAccount")
            flag(mValidTwitterAccount);
        else if (key == "anonymousOrbweaveAccount")
            flag(mAnonymousAccount);
        else if (key == "pushNotificationPopupState")
            number(mPushNotificationPopupState);
        else if (key == "ipodCollectionPopupState")
            number(mIpodCollectionPopupState);
    }
}

} // namespace Vyx::Game
