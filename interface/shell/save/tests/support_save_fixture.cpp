/*
 * Builds the throwaway world the save tests run in: a temporary folder, a small game record, and a
 * store whose hooks record into the fixture's own members. The constructor makes folders, record,
 * avatar and vault before the store, because the store's hooks hold raw pointers to them.
 * Scheduled retries and the clear prompt are held until a test runs or answers them, so no test
 * waits on a clock.
 */
#include "support_save_fixture.h"

#include <fstream>
#include <ftw.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vyx::Shell::Save::Testing {

std::string makeTempDir()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // literal.
    char name[] = "/tmp/vyx-save-XXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

void removeTree(const std::string& path)
{
    // FTW_DEPTH visits a folder's contents before the folder, which remove() needs to find empty;
    // FTW_PHYS keeps the walk from following links out of the tree.
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::vector<uint8_t> readBytes(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void sql(const std::string& file, const std::string& statement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << statement << ": " << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

int64_t count(const std::string& file, const std::string& table)
{
    sqlite3* db = nullptr;
    // Stays -1 when the file cannot be opened or the table is missing, which tells those apart
    // from an empty table's 0.
    int64_t n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM \"" + table + "\"").c_str(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

SaveFixture::SaveFixture(int songs)
{
    dir = makeTempDir();
    documents = dir + "/Documents";
    library = dir + "/Library";
    mkdir(documents.c_str(), 0700);
    mkdir(library.c_str(), 0700);
    fillGame(songs);
    std::vector<std::string> defaults[2] = {{"Avatar.MaleShirt"}, {"Avatar.FemaleShirt"}};
    avatar = std::make_unique<NullAvatarSystem>(
        std::vector<std::string>{"Avatar.MaleShirt", "Avatar.FemaleShirt", "Avatar.Hat", "Avatar.Boots", "Avatar.Wig"},
        defaults);
    avatar->setSavingBlocked = [this](bool on) { savingBlocked = on; };
    avatar->gameMessage = [this](const std::string& m) {
        gameMessages.push_back(m);
        if (store)
            store->gameMessage(m);
    };
    vault = std::make_unique<KeychainFile>(library + "/Keychain");
    makeStore();
}

SaveFixture::~SaveFixture()
{
    // Members outlive this body, so the store is dropped by hand before its folder is deleted.
    store.reset();
    removeTree(dir);
}

void SaveFixture::fillGame(int songs)
{
    game = GameRecords();
    for (int i = 0; i < songs; ++i)
        game.songs.push_back(SongRecord{"Songs.Song" + std::to_string(i), {}, {}});
    game.rewards = {{"Rewards.First", false}, {"Rewards.Second", false}};
    game.pieces = {{"Avatar.Hat", 0}, {"Avatar.Boots", 0}};
    game.challenges = {{"Challenges.One", 4, {1, 2, 3, 4}}, {"Challenges.Two", 2, {9, 9}}};
    game.deviceId = "device-0001";
}

void SaveFixture::makeStore()
{
    SaveHooks hooks;
    hooks.documents = documents;
    hooks.game = &game;
    hooks.avatar = avatar.get();
    hooks.inbox = &inbox;
    hooks.vault = vault.get();
    hooks.askClear = [this](const std::string& key, std::function<void(bool)> a) {
        prompts.push_back(key);
        answer = std::move(a);
    };
    hooks.schedule = [this](double seconds, std::function<void()> again) {
        EXPECT_DOUBLE_EQ(seconds, 0.5);
        retries.push_back(std::move(again));
    };
    hooks.notify = [this](const std::string& n) { notifications.push_back(n); };
    hooks.postGameMessage = [this](const std::string& m) { gameMessages.push_back(m); };
    hooks.setSavingBlocked = [this](bool on) { savingBlocked = on; };
    hooks.log = [this](const std::string& line) { logs.push_back(line); };
    // Counting from 10 keeps two digits, so stamps sort in the order made: 20260101T000010Z, then
    // 20260101T000011Z.
    hooks.stamp = [this] { return "20260101T0000" + std::to_string(10 + stampCount++) + "Z"; };
    // Runs last, so it can replace any hook above. The constructor has already made one store by
    // the time a test can set it; the test must call makeStore again.
    if (adjustHooks)
        adjustHooks(hooks);
    store = std::make_unique<SaveDataManager>(std::move(hooks));
}

void SaveFixture::runRetries()
{
    while (!retries.empty())
    {
        // Taken out of the list before the call, since the retry may schedule another and so grow
        // the vector it came from.
        auto next = std::move(retries.front());
        retries.erase(retries.begin());
        next();
    }
}

} // namespace Vyx::Shell::Save::Testing
