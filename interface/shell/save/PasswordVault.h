#pragma once
// Where the account password blocks rest, never in the save store: the Secret Service when a
// session bus offers it, else a file of the user's only (DIR/Library/Keychain, mode 0600,
// written beside and renamed). Reads look in both.
#include <memory>
#include <string>
#include <vector>

namespace Vyx::Shell::Save {

class PasswordVault
{
public:
    virtual ~PasswordVault() = default;
    // One item per kind ("orbweave", "facebook", "twitter"); an empty block removes it.
    virtual bool put(const std::string& kind, const std::vector<uint8_t>& block, std::string& error) = 0;
    virtual bool get(const std::string& kind, std::vector<uint8_t>& block) = 0;
};

class KeychainFile : public PasswordVault
{
public:
    explicit KeychainFile(std::string path) : _path(std::move(path)) {}
    bool put(const std::string& kind, const std::vector<uint8_t>& block, std::string& error) override;
    bool get(const std::string& kind, std::vector<uint8_t>& block) override;

private:
    std::string _path;
};

// Null when no session bus or no secret service answers.
std::unique_ptr<PasswordVault> openSecretService(std::string& why);

// The secret service when there is one, else the keychain file; reads try both. `why` says
// once which was taken and why.
std::unique_ptr<PasswordVault> openPasswordVault(const std::string& libraryDir, std::string& why);

} // namespace Vyx::Shell::Save
