#pragma once
// A temporary DIR with Documents and Library, a game record of N songs, and a store over it
// whose retries, prompt and notifications the test drives.
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/save/SaveDataManager.h"

namespace Vyx::Shell::Save::Testing {

std::string makeTempDir();
void removeTree(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// One SQL statement on the file, outside the store.
void sql(const std::string& file, const std::string& statement);
int64_t count(const std::string& file, const std::string& table);

struct SaveFixture
{
    explicit SaveFixture(int songs = 3);
    ~SaveFixture();
    void makeStore();
    void fillGame(int songs);

    std::string dir, documents, library;
    GameRecords game;
    Inbox inbox;
    std::unique_ptr<NullAvatarSystem> avatar;
    std::unique_ptr<KeychainFile> vault;
    std::unique_ptr<SaveDataManager> store;
    std::vector<std::function<void()>> retries; // scheduled loads, run by the test
    std::vector<std::string> notifications, gameMessages, prompts, logs;
    std::function<void(bool)> answer;           // the pending prompt's answer
    bool savingBlocked = true;
    int stampCount = 0;
    // Given the hooks before each store is made (the game's own services, for one).
    std::function<void(SaveHooks&)> adjustHooks;
    // Runs scheduled retries until none is left (each 0.5 s wait is skipped).
    void runRetries();
};

} // namespace Vyx::Shell::Save::Testing
