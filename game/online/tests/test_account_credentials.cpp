// The account record: setters' limits, the sealed password and its install key, the
// anonymous identity, auto-login and the save form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/online/AccountCredentials.h"
#include "game/online/tests/support_online.h"
#include "online/zqPlatform/zqPlatformRandom.h"

using namespace Vyx::Game;

namespace {

CredentialSettings inFolder(const std::string& folder)
{
    CredentialSettings s;
    s.keyFolder = folder;
    return s;
}

// Gives an empty string both when there is no password and when the sealed one does not open;
// tests that must tell these apart also ask hasPassword(). The 64 bytes hold the longest password,
// 63 characters, and its terminator.
std::string passwordOf(const AccountCredentials& c)
{
    char buffer[64];
    const char* p = c.getPassword(buffer, sizeof buffer);
    std::string out = p ? p : "";
    // Wiped after the copy, since p may point into buffer. A plain memset of a buffer that is not
    // read again could be optimised away.
    explicit_bzero(buffer, sizeof buffer);
    return out;
}

bool holds(const std::vector<uint8_t>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

} // namespace

// The shell keeps a record for the prompt states and names with no online account: the key
// file is made only when a password is first sealed or opened.
TEST(AccountCredentials, TheInstallKeyIsMadeAtTheFirstPasswordNotWithTheRecord)
{
    onlinetest::TempFolder folder;
    // A subfolder that does not exist yet, so its mere presence later shows that a key was made.
    const std::string keys = folder.path + "/keys";
    AccountCredentials c(inFolder(keys));
    ASSERT_TRUE(c.setAccountName("player01"));
    c.mPushNotificationPopupState = 1;
    const SavedAccount saved = c.toSaved();
    // The round trip through the save form must not touch the key either, so a second record takes
    // part before the folder is checked.
    AccountCredentials back(inFolder(keys));
    back.fromSaved(saved);
    EXPECT_EQ(back.mPushNotificationPopupState, 1);
    EXPECT_FALSE(std::filesystem::exists(keys)) << "a key folder was made without a password";
    ASSERT_TRUE(c.setPassword("a-good-password"));
    EXPECT_TRUE(std::filesystem::exists(keys + "/install.key"));
    EXPECT_EQ(passwordOf(c), "a-good-password");
}

TEST(AccountCredentials, SettersKeepTheirLimits)
{
    onlinetest::TempFolder folder;
    AccountCredentials c(inFolder(folder.path));
    ASSERT_TRUE(c.hasInstallKey()) << c.installKeyError();
    struct Case
    {
        size_t length;
        bool name;
        bool password;
    };
    // The rows sit on both sides of each limit: 5 is too short for either, 6 and 7 do for a name
    // but not a password, 8 and 63 do for both, and 64 is too long for both.
    const Case cases[] = {{5, false, false}, {6, true, false}, {7, true, false}, {8, true, true},
                          {63, true, true},  {64, false, false}, {200, false, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.length);
        const std::string text(k.length, 'q');
        // Each length gets a new record, so a refused value must leave the field empty and can't
        // be hidden by one accepted earlier.
        AccountCredentials fresh(inFolder(folder.path));
        EXPECT_EQ(fresh.setAccountName(text.c_str()), k.name);
        EXPECT_EQ(std::string(fresh.getAccountName()), k.name ? text : "");
        EXPECT_EQ(fresh.setPassword(text.c_str()), k.password);
        EXPECT_EQ(passwordOf(fresh), k.password ? text : "");
    }
    EXPECT_FALSE(c.setEmailAddress(""));
    // An address may have 255 characters but not 256. The social names stop at 1023, with the
    // accepted length tried on one setter and the refused length on the other.
    EXPECT_TRUE(c.setEmailAddress(std::string(255, 'e').c_str()));
    EXPECT_FALSE(c.setEmailAddress(std::string(256, 'e').c_str()));
    EXPECT_TRUE(c.setFacebookAccountName(std::string(1023, 'f').c_str()));
    EXPECT_FALSE(c.setTwitterAccountName(std::string(1024, 't').c_str()));
    EXPECT_FALSE(c.setAccountName(nullptr));
    EXPECT_FALSE(c.setPassword(nullptr));
}

TEST(AccountCredentials, NoBuiltInAccountNamesOrPasswords)
{
    onlinetest::TempFolder folder;
    AccountCredentials c(inFolder(folder.path));
    // EXPECT_STREQ tells a null pointer from an empty string, so these also require that the
    // getters of a new record never return null.
    EXPECT_STREQ(c.getAccountName(), "");
    EXPECT_STREQ(c.getEmailAddress(), "");
    EXPECT_STREQ(c.getFacebookAccountName(), "");
    EXPECT_STREQ(c.getTwitterAccountName(), "");
    EXPECT_FALSE(c.hasPassword());
    EXPECT_FALSE(c.mValidAccount);
}

TEST(AccountCredentials, AutoLoginActsOnlyOnANameAndPasswordFromTheSettings)
{
    onlinetest::TempFolder folder;
    struct Case
    {
        const char* what;
        const char* name;
        const char* password;
        bool valid;
    };
    // Each row but the last lacks one thing or more; "short" has 5 characters where a password
    // needs 8.
    const Case cases[] = {
        {"nothing given", "", "", false},
        {"no password", "playerone", "", false},
        {"short password", "playerone", "short", false},
        {"no name", "", "a good password", false},
        {"both", "playerone", "a good password", true},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        CredentialSettings s = inFolder(folder.path);
        s.autoLogin = true;
        s.autoLoginName = k.name;
        s.autoLoginPassword = k.password;
        AccountCredentials c(s);
        EXPECT_EQ(c.mValidAccount, k.valid);
        if (k.valid)
        {
            EXPECT_EQ(passwordOf(c), k.password);
        }
    }
    // The name and password are the ones that worked above, but autoLogin is left at its default,
    // so they must have no effect.
    CredentialSettings off = inFolder(folder.path);
    off.autoLoginName = "playerone";
    off.autoLoginPassword = "a good password";
    EXPECT_FALSE(AccountCredentials(off).mValidAccount);
}

TEST(AccountCredentials, TheInstallKeyIsMadeOnceWithMode0600)
{
    onlinetest::TempFolder folder;
    // Neither level of this path exists, so opening the key has to make the folders too.
    const std::string nested = folder.path + "/config/tunelark";
    uint8_t first[kInstallKeySize];
    uint8_t second[kInstallKeySize];
    std::string error;
    ASSERT_TRUE(openInstallKey(nested, first, &error)) << error;
    struct stat st;
    ASSERT_EQ(::stat((nested + "/install.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, off_t(kInstallKeySize));
    // The second call must read the file that the first one made. A new key would make every
    // password sealed before it unreadable.
    ASSERT_TRUE(openInstallKey(nested, second, &error)) << error;
    EXPECT_EQ(std::memcmp(first, second, kInstallKeySize), 0);
    EXPECT_FALSE(std::all_of(first, first + kInstallKeySize, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(openInstallKey("relative/folder", first, &error));
}

// A run that dies while it fills a new key file leaves no part of a key behind: the next
// run makes a whole one, where a short file would refuse every password for good.
TEST(AccountCredentials, AKeyCreationCutShortLeavesNoHalfKey)
{
    onlinetest::TempFolder folder;
    // The replaced write function is process-wide, so it is set in a child and the parent keeps
    // the real one. The exit code tells what happened: 0 after 10 bytes were written, 2 if that
    // write failed, 1 if openInstallKey returned without dying in the write. _exit runs no
    // destructors, so the child leaves the parent's temporary folder alone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        setInstallKeyWrite([](int fd, const void* bytes, size_t) -> ssize_t {
            if (::write(fd, bytes, 10) == 10)
                ::_exit(0);
            ::_exit(2);
        });
        uint8_t key[kInstallKeySize];
        openInstallKey(folder.path, key, nullptr);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only 0 proves that the child died with the key partly written; with another code the checks
    // below would show nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    uint8_t key[kInstallKeySize];
    std::string error;
    EXPECT_TRUE(openInstallKey(folder.path, key, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(folder.path + "/install.key"), kInstallKeySize);
}

TEST(AccountCredentials, AKeyFileOthersCanReadIsRefused)
{
    onlinetest::TempFolder folder;
    uint8_t key[kInstallKeySize];
    std::string error;
    ASSERT_TRUE(openInstallKey(folder.path, key, &error));
    // One mode for each kind of access: 0644 lets group and others read, 0640 only the group, and
    // 0602 lets others write without reading.
    for (mode_t mode : {0644, 0640, 0602})
    {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod((folder.path + "/install.key").c_str(), mode), 0);
        EXPECT_FALSE(openInstallKey(folder.path, key, &error));
        EXPECT_NE(error.find("others"), std::string::npos) << error;
        // On the first pass key still holds the real key from the successful open, so this shows
        // that a refusal clears the caller's buffer.
        EXPECT_TRUE(std::all_of(key, key + kInstallKeySize, [](uint8_t b) { return b == 0; }));
        AccountCredentials c(inFolder(folder.path));
        EXPECT_FALSE(c.hasInstallKey());
        EXPECT_FALSE(c.setPassword("a good password"));
        EXPECT_FALSE(c.hasPassword());
    }
    // A key file of the wrong size is refused as well.
    ASSERT_EQ(::chmod((folder.path + "/install.key").c_str(), 0600), 0);
    // The mode is back at 0600, which leaves the length as the only reason to refuse.
    ASSERT_EQ(::truncate((folder.path + "/install.key").c_str(), 16), 0);
    EXPECT_FALSE(openInstallKey(folder.path, key, &error));
}

TEST(AccountCredentials, TheSealedRecordOpensOnlyUnderItsKeyAndUnchanged)
{
    onlinetest::TempFolder mine;
    onlinetest::TempFolder other;
    AccountCredentials c(inFolder(mine.path));
    const std::string password = "correct horse battery";
    ASSERT_TRUE(c.setPassword(password.c_str()));
    EXPECT_EQ(passwordOf(c), password);
    const uint8_t* sealed = c.getSealedPassword();
    ASSERT_TRUE(sealed);
    // A copy of its own, which the cases below can load into other records and alter.
    const std::vector<uint8_t> record(sealed, sealed + AccountCredentials::kSealedPasswordSize);
    EXPECT_FALSE(holds(record, password));
    // The password has only 21 characters, yet 63 bytes are refused: the buffer must have room for
    // the longest password and its terminator, whatever is stored.
    char small[63];
    EXPECT_EQ(c.getPassword(small, sizeof small), nullptr);

    // Sealing twice gives different records (a fresh nonce) that both open.
    AccountCredentials again(inFolder(mine.path));
    ASSERT_TRUE(again.setPassword(password.c_str()));
    EXPECT_NE(std::memcmp(again.getSealedPassword(), sealed, record.size()), 0);

    AccountCredentials elsewhere(inFolder(other.path));
    // Loading checks the size of a record but not its seal. Under another install key it is
    // accepted and hasPassword() is true, but opening it gives nothing.
    ASSERT_TRUE(elsewhere.setSealedPassword(record.data(), record.size()));
    EXPECT_EQ(passwordOf(elsewhere), "");
    EXPECT_TRUE(elsewhere.hasPassword());

    // One bit is flipped in the first byte, in a byte past the nonce's length and in the last
    // byte, so that a change at either end or in between is noticed.
    for (size_t at : {size_t(0), AccountCredentials::kNonceSize + 3, record.size() - 1})
    {
        SCOPED_TRACE(at);
        std::vector<uint8_t> flipped = record;
        flipped[at] ^= 0x01;
        AccountCredentials same(inFolder(mine.path));
        ASSERT_TRUE(same.setSealedPassword(flipped.data(), flipped.size()));
        EXPECT_EQ(passwordOf(same), "");
    }
    AccountCredentials same(inFolder(mine.path));
    EXPECT_FALSE(same.setSealedPassword(record.data(), 64)); // an old scrambled record
    // The refusal just before must not keep the same object from taking a good record.
    ASSERT_TRUE(same.setSealedPassword(record.data(), record.size()));
    EXPECT_EQ(passwordOf(same), password);
}

TEST(AccountCredentials, AnAnonymousIdentityIsRandomDigitsAndFortyHexDigits)
{
    onlinetest::TempFolder folder;
    AccountCredentials c(inFolder(folder.path));
    std::string error;
    ASSERT_TRUE(c.makeAnonymousIdentity(&error)) << error;
    const std::string name = c.getAccountName();
    // Six is the least that setAccountName takes, and 20 digits is the longest that an unsigned
    // 64-bit number can print.
    EXPECT_GE(name.size(), 6u);
    EXPECT_LE(name.size(), 20u);
    // The cast matters: isdigit and isxdigit are undefined for negative values, which a plain char
    // can have.
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char ch) { return std::isdigit(uint8_t(ch)); })) << name;
    const std::string password = passwordOf(c);
    ASSERT_EQ(password.size(), 40u);
    EXPECT_TRUE(std::all_of(password.begin(), password.end(), [](char ch) { return std::isxdigit(uint8_t(ch)); }));
    EXPECT_NE(password, "headless-device");
    EXPECT_TRUE(c.mAnonymousAccount);
    EXPECT_FALSE(c.mValidAccount);
    // This record shares the folder and so the install key, which shows that the password is drawn
    // afresh and not derived from the key.
    AccountCredentials d(inFolder(folder.path));
    ASSERT_TRUE(d.makeAnonymousIdentity());
    EXPECT_NE(passwordOf(d), password);
}

namespace {
// Counts calls to the random source, not bytes; the loop sets it to 0 before each source.
int gReads = 0;
// Every read succeeds but gives the same bytes, so no round can do better than the one before.
long zeroSource(void* buffer, size_t count)
{
    ++gReads;
    std::memset(buffer, 0, count);
    return long(count);
}
// Fails as read() does, with -1 and errno set.
long failingSource(void*, size_t)
{
    ++gReads;
    errno = EIO;
    return -1;
}
} // namespace

// With the zero source the password draw succeeds and every name is turned down, which makes 1 +
// 16 = 17 reads; the failing source ends at read 1. In both cases the record must be left as it
// was, so a name is set beforehand to show that it survives.
TEST(AccountCredentials, AnAnonymousIdentityStopsAfterSixteenRoundsWithAnError)
{
    onlinetest::TempFolder folder;
    AccountCredentials c(inFolder(folder.path));
    ASSERT_TRUE(c.setAccountName("kept name"));
    for (auto source : {zeroSource, failingSource})
    {
        gReads = 0;
        const auto previous = zqPlatformRandom::setReadFunction(source);
        std::string error;
        const bool made = c.makeAnonymousIdentity(&error);
        // Put back before any check, since the source is process-wide and would otherwise reach
        // the tests that follow.
        zqPlatformRandom::setReadFunction(previous);
        EXPECT_FALSE(made);
        EXPECT_FALSE(error.empty());
        EXPECT_STREQ(c.getAccountName(), "kept name");
        EXPECT_FALSE(c.mAnonymousAccount);
        EXPECT_FALSE(c.hasPassword());
        // The password draw, then at most 16 name rounds (a failed password draw stops at once).
        EXPECT_EQ(gReads, source == zeroSource ? 17 : 1);
    }
}

TEST(AccountCredentials, TheSaveFormHoldsTheSealedRecordAndNoPassword)
{
    onlinetest::TempFolder folder;
    AccountCredentials c(inFolder(folder.path));
    const std::string password = "saved but never seen";
    ASSERT_TRUE(c.setAccountName("playerone"));
    ASSERT_TRUE(c.setPassword(password.c_str()));
    ASSERT_TRUE(c.setEmailAddress("one@example.test"));
    c.mValidAccount = true;
    c.mIpodCollectionPopupState = 3;
    const SavedAccount saved = c.toSaved();
    // Fields without a value are saved as well, as entries with no bytes, so the count does not
    // depend on what was set.
    ASSERT_EQ(saved.size(), 13u);
    for (const auto& [key, bytes] : saved)
    {
        SCOPED_TRACE(key);
        // Every entry is searched, not just the password's own, so a plain copy under some other
        // key would be found.
        EXPECT_FALSE(holds(bytes, password));
        if (key == "orbweavePassword")
        {
            EXPECT_EQ(bytes.size(), AccountCredentials::kSealedPasswordSize);
        }
        if (key == "facebookPassword" || key == "twitterPassword")
        {
            EXPECT_TRUE(bytes.empty());
        }
    }
    AccountCredentials loaded(inFolder(folder.path));
    SavedAccount withOldSocial = saved;
    // Adds a second entry under a key that is already there, this time with 64 bytes in it.
    // Loading must pass over it, and the last comparison would fail if any of it were kept.
    withOldSocial.emplace_back("facebookPassword", std::vector<uint8_t>(64, 'x'));
    loaded.fromSaved(withOldSocial);
    EXPECT_STREQ(loaded.getAccountName(), "playerone");
    EXPECT_EQ(passwordOf(loaded), password);
    EXPECT_STREQ(loaded.getEmailAddress(), "one@example.test");
    EXPECT_TRUE(loaded.mValidAccount);
    EXPECT_EQ(loaded.mIpodCollectionPopupState, 3);
    // This covers the sealed password byte for byte: loading has to keep the record as it is,
    // because sealing the password again would use a new nonce and give other bytes.
    EXPECT_EQ(loaded.toSaved(), saved);
}
