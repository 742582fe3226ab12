// The account password blocks: never in the store; back from the Secret Service (gnome-keyring
// on a private session bus) and from the 0600 keychain file without a bus.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/online/AccountCredentials.h"
#include "support_save_fixture.h"

using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;

namespace {

// An empty needle counts as not found; std::search alone would report a match at the start.
bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return !needle.empty() && std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Saves an account through the store with the given vault, then loads it into a fresh record.
void roundTrip(SaveFixture& f, PasswordVault& vault)
{
    Vyx::Game::CredentialSettings settings;
    // Both credential objects use this folder, so the second can open a password sealed under the
    // first one's install key.
    settings.keyFolder = f.dir + "/keys";
    Vyx::Game::AccountCredentials saved(settings);
    ASSERT_TRUE(saved.hasInstallKey()) << saved.installKeyError();
    ASSERT_TRUE(saved.setAccountName("player01"));
    ASSERT_TRUE(saved.setPassword("a-secret-password"));
    saved.mValidAccount = true;
    // Copied as sealed bytes, because that is the form to look for in the store's file.
    const std::vector<uint8_t> sealed(saved.getSealedPassword(),
                                      saved.getSealedPassword() + Vyx::Game::AccountCredentials::kSealedPasswordSize);

    SaveHooks hooks;
    hooks.documents = f.documents;
    hooks.game = &f.game;
    hooks.account = &saved;
    hooks.vault = &vault;
    hooks.log = [](const std::string&) {};
    {
        // The inner scope destroys the first store before its file is read and a second store
        // opens it.
        SaveDataManager store(hooks);
        store.load();
        store.saveAccountInfo();
    }
    const std::vector<uint8_t> file = readBytes(f.documents + "/VQZorva.sqlite");
    ASSERT_FALSE(file.empty());
    EXPECT_FALSE(contains(file, sealed));
    // Also looks for 16 bytes from the middle of the block, so a store holding only part of it is
    // caught too.
    EXPECT_FALSE(contains(file, std::vector<uint8_t>(sealed.begin() + 20, sealed.begin() + 36)));

    Vyx::Game::AccountCredentials loaded(settings);
    // Only the account changes; the vault is the same object. As the file was just shown not to
    // hold the block, the password read below must have come through the vault.
    hooks.account = &loaded;
    SaveDataManager store(hooks);
    store.load();
    EXPECT_STREQ(loaded.getAccountName(), "player01");
    EXPECT_TRUE(loaded.mValidAccount);
    char buffer[Vyx::Game::AccountCredentials::kPasswordCapacity] = {};
    ASSERT_NE(loaded.getPassword(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "a-secret-password");
}

} // namespace

TEST(SaveKeyring, FileWithoutABus)
{
    SaveFixture f;
    KeychainFile vault(f.library + "/Keychain");
    roundTrip(f, vault);
    struct stat st;
    ASSERT_EQ(stat((f.library + "/Keychain").c_str(), &st), 0);
    // Only the owner may read or write the file, and no Keychain.new may be left beside it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(access((f.library + "/Keychain.new").c_str(), F_OK), 0);
}

// Puts a sealed password straight into the store's row, checks that a load picks it up, then that
// the next account save puts it in the vault.
TEST(SaveKeyring, OldStoreAttributeIsStillRead)
{
    SaveFixture f;
    Vyx::Game::CredentialSettings settings;
    settings.keyFolder = f.dir + "/keys";
    Vyx::Game::AccountCredentials old(settings);
    ASSERT_TRUE(old.setPassword("another-password"));
    f.store->load();
    // Lets go of the file before it is changed from outside.
    f.store->removeContext();
    std::string hex;
    for (size_t i = 0; i < Vyx::Game::AccountCredentials::kSealedPasswordSize; ++i)
    {
        char two[3];
        // Always two digits, so byte 10 becomes 0a; an SQLite blob literal needs an even number of
        // them. The third char of the buffer is for the terminator.
        snprintf(two, sizeof two, "%02x", old.getSealedPassword()[i]);
        hex += two;
    }
    sql(f.store->storePath(), "UPDATE AccountInfo SET orbweavePassword=x'" + hex + "'");
    Vyx::Game::AccountCredentials loaded(settings);
    // The test puts nothing in this vault before the load, so the password can only come from the
    // row.
    KeychainFile vault(f.library + "/Keychain");
    SaveHooks hooks;
    hooks.documents = f.documents;
    hooks.account = &loaded;
    hooks.vault = &vault;
    hooks.log = [](const std::string&) {};
    SaveDataManager store(hooks);
    store.load();
    char buffer[Vyx::Game::AccountCredentials::kPasswordCapacity] = {};
    ASSERT_NE(loaded.getPassword(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "another-password");
    store.saveAccountInfo(); // now emptied, the block in the vault
    store.removeContext();
    EXPECT_EQ(count(f.store->storePath(), "AccountInfo"), 1);
    std::vector<uint8_t> block;
    EXPECT_TRUE(vault.get("orbweave", block));
}

// Runs in a private session: dbus-run-session with gnome-keyring's secret service unlocked by
// a test password fed on stdin.
TEST(SaveKeyring, SecretServiceOnASessionBus)
{
    // The test runs twice. The outer run, without this variable, starts its own binary again
    // inside a private session and judges it by its exit status; the inner run skips this block
    // and does the real check.
    if (!getenv("VYX_KEYRING_SESSION"))
    {
        if (system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
            GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon missing";
        // readlink adds no terminator, so the zeroed buffer and the size less one supply it.
        char self[PATH_MAX] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string home = makeTempDir();
        mkdir((home + "/run").c_str(), 0700);
        // Home, data and runtime folders all point into the temporary one, which keeps the user's
        // own keyring out of it. printf sends the password without a newline, timeout ends a
        // session that hangs, and exec makes the inner test's exit status the shell's own.
        const std::string command = "HOME=" + home + " XDG_DATA_HOME=" + home + "/data XDG_RUNTIME_DIR=" + home +
                                    "/run timeout 60 dbus-run-session -- sh -c 'printf vyx-test-pass | "
                                    "gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
                                    "VYX_KEYRING_SESSION=1 exec \"" +
                                    std::string(self) +
                                    "\" --gtest_filter=SaveKeyring.SecretServiceOnASessionBus' >" + home +
                                    "/out.txt 2>&1";
        const int rc = system(command.c_str());
        // Read before the folder goes, since the output lies inside it; it is shown only if the
        // inner run failed.
        const std::vector<uint8_t> out = readBytes(home + "/out.txt");
        removeTree(home);
        EXPECT_EQ(rc, 0) << std::string(out.begin(), out.end());
        return;
    }
    SaveFixture f;
    std::string why;
    std::unique_ptr<PasswordVault> vault = openSecretService(why);
    ASSERT_NE(vault, nullptr) << why;
    roundTrip(f, *vault);
    EXPECT_NE(access((f.library + "/Keychain").c_str(), F_OK), 0); // nothing in the file
}
