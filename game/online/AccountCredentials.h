#pragma once
// The one record of the player's online account: name, e-mail, the account password sealed
// under this install's key, the flags the interface keeps beside them and the VELT details.
// The password never rests in the clear: it is sealed with ChaCha20-Poly1305 under a 32-byte
// key made once per install (install.key, mode 0600, in a folder outside Documents), so a
// copied save opens nowhere else. No social-network password is kept at all: linking uses the
// sign-in provider's token, which is never stored.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "game/core/GameplayServices.h"

namespace Vyx::Game {

inline constexpr size_t kInstallKeySize = 32;

// What the record is made from. No built-in account: without both a name and a password
// here, auto-login does nothing.
struct CredentialSettings
{
    // Where install.key lives; never the Documents folder (its files travel with backups).
    std::string keyFolder = defaultKeyFolder();
    // The system data's _orbweaveAutoLogin, with the account it logs in with.
    bool autoLogin = false;
    std::string autoLoginName;
    std::string autoLoginPassword;

    // $XDG_CONFIG_HOME/tunelark, else $HOME/.config/tunelark; empty when neither is set.
    static std::string defaultKeyFolder();
};

// The install key of that folder: read when install.key exists (a regular file of 32 bytes,
// the user's, that no group or other user may read or write), made with getrandom otherwise
// (filled in a private temporary file, then linked into place whole, never over another's
// key). False with the reason in error; the key is then zero.
bool openInstallKey(const std::string& folder, uint8_t key[kInstallKeySize], std::string* error);
// The write a new key file is filled through (tests cut it short); null: ::write.
using InstallKeyWrite = ssize_t (*)(int fd, const void* bytes, size_t count);
void setInstallKeyWrite(InstallKeyWrite write);

class AccountCredentials
{
public:
    static constexpr size_t kNonceSize = 12;
    static constexpr size_t kTagSize = 16;
    static constexpr size_t kPasswordCapacity = 64; // the password, its terminator, zero padding
    static constexpr size_t kSealedPasswordSize = kNonceSize + kPasswordCapacity + kTagSize;
    static constexpr int kAnonymousNameRounds = 16;

    // The record of the run (the key opened from the settings' folder); a second create
    // answers the one there is.
    static AccountCredentials* create(const CredentialSettings& settings = CredentialSettings());
    static void destroy();
    static AccountCredentials* getInstance();

    explicit AccountCredentials(const CredentialSettings& settings = CredentialSettings());
    ~AccountCredentials();
    AccountCredentials(const AccountCredentials&) = delete;
    AccountCredentials& operator=(const AccountCredentials&) = delete;

    // Whether the install key opened; without it no password is taken or given. The key is
    // opened (made when missing) at the first use of a password, not with the record, so a
    // record that never holds one makes no key file.
    bool hasInstallKey() const { return openKey(); }
    const std::string& installKeyError() const
    {
        openKey();
        return _keyError;
    }

    // 6 to 63 characters, else ignored (false).
    bool setAccountName(const char* name);
    const char* getAccountName() const { return mAccountName; }
    // 8 to 63 characters, else ignored (false); sealed at once, the clear text not kept.
    bool setPassword(const char* password);
    // The opened password into buffer (at least kPasswordCapacity bytes); null when the
    // buffer is short, no password is held or the record does not open (another install's
    // key, a changed byte). The caller zeroes the buffer after use.
    const char* getPassword(char* buffer, size_t size) const;
    bool hasPassword() const { return _hasSealedPassword; }
    // The stored record as the save store keeps it, and back (exactly kSealedPasswordSize
    // bytes, else ignored). Whether it opens is only known when it is used.
    const uint8_t* getSealedPassword() const { return _hasSealedPassword ? mSealedPassword : nullptr; }
    bool setSealedPassword(const uint8_t* bytes, size_t length);

    // 1 to 255 characters; the social account names 1 to 1023; else ignored (false).
    bool setEmailAddress(const char* address);
    const char* getEmailAddress() const { return mEmailAddress; }
    bool setFacebookAccountName(const char* name);
    bool setTwitterAccountName(const char* name);
    const char* getFacebookAccountName() const { return mFacebookAccountName; }
    const char* getTwitterAccountName() const { return mTwitterAccountName; }

    // A new anonymous identity from the SDK's random source: a password of 20 random bytes as
    // 40 hex digits and a name of 6 to 20 decimal digits. False, with nothing changed and the
    // reason in error, when the source failed or gave no 6-digit name in kAnonymousNameRounds.
    bool makeAnonymousIdentity(std::string* error = nullptr);

    // The save store's keys. The password key holds the sealed record (empty without one);
    // the social password keys are kept for the store's layout and always empty.
    SavedAccount toSaved() const;
    // What a save held; unknown keys, wrong sizes and social passwords are dropped.
    void fromSaved(const SavedAccount& saved);

    bool mValidAccount = false;
    bool mValidFacebookAccount = false;
    bool mValidTwitterAccount = false;
    bool mAnonymousAccount = false;
    bool mPublishToFacebook = true;
    bool mPublishToTwitter = false;
    int32_t mPushNotificationPopupState = 0;
    int32_t mIpodCollectionPopupState = 0;
    // Written directly by the VELT account screen (at most 32 characters); not saved.
    char mVELTEmailAddress[33] = {};
    char mVELTDateOfBirth[33] = {};
    char mVELTPassword[33] = {};
    char mVELTAccountName[33] = {};
    bool mVELTRegistered = false;

private:
    bool seal(const char* password, uint8_t out[kSealedPasswordSize]) const;
    bool openKey() const;

    char mAccountName[64] = {};
    uint8_t mSealedPassword[kSealedPasswordSize] = {};
    char mEmailAddress[256] = {};
    char mFacebookAccountName[1024] = {};
    char mTwitterAccountName[1024] = {};
    bool _hasSealedPassword = false;
    std::string _keyFolder;
    mutable std::once_flag _keyOnce;
    mutable uint8_t _key[kInstallKeySize] = {};
    mutable bool _hasKey = false;
    mutable std::string _keyError;
};

} // namespace Vyx::Game
