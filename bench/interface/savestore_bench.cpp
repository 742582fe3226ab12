// The save store on a real file with 200 songs, each beside plain SQLite or plain FNV-1a doing
// the same work: the song-complete save against one prepared INSERT of the same rows in one
// transaction, the full load against one SELECT of the same rows, the integrity hash against
// FNV-1a over the same bytes from one buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "interface/shell/save/SaveDataManager.h"

using namespace Vyx::Shell::Save;

namespace {

// Measures saving, loading and hashing a populated save store, and pairs each with a bare loop
// doing comparable work. Bench makes a temporary folder, fills the game records, and loads and
// saves once, so a written file exists before timing starts. The store reads those records through
// a pointer, so a bench changes a record and then saves. The SQLite benches use a file in the same
// folder, and Bench's destructor removes it all, so their connections must be closed before the
// Bench goes out of scope.
constexpr int kSongs = 200;

// Must stay where it was built: the hooks hold the address of its game member, so a moved or
// copied Bench would leave the store pointing at the old one.
struct Bench
{
    Bench()
    {
        char name[] = "/tmp/vyx-save-bench-XXXXXX";
        // mkdtemp replaces the X's inside name and returns that same buffer, so name has to be a
        // writable array; dir keeps its own copy.
        dir = mkdtemp(name);
        documents = dir + "/Documents";
        mkdir(documents.c_str(), 0700);
        for (int i = 0; i < kSongs; ++i)
            game.songs.push_back(SongRecord{"Songs.Song" + std::to_string(i), {}, {}});
        // Rewards 0, 3, 6 up to 39 carry true, which makes 14 of the 40.
        for (int i = 0; i < 40; ++i)
            game.rewards.push_back({"Rewards.R" + std::to_string(i), i % 3 == 0});
        for (int i = 0; i < 30; ++i)
            game.challenges.push_back({"Challenges.C" + std::to_string(i), 16, std::vector<uint8_t>(16, uint8_t(i))});
        SaveHooks hooks;
        hooks.documents = documents;
        hooks.game = &game;
        hooks.log = [](const std::string&) {};
        store = std::make_unique<SaveDataManager>(hooks);
        store->load();
        // This first save puts the rows in place, so rows() and the load benches find a filled
        // store.
        store->saveGameDataOnSongComplete();
    }
    ~Bench()
    {
        // The store is released before its folder is deleted, so it is not still working on files
        // that are being removed.
        store.reset();
        // FTW_DEPTH visits a folder's contents before the folder, because remove fails on one that
        // is not empty; FTW_PHYS keeps the walk from following links out of the tree.
        nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    // The rows a song-complete save writes.
    int64_t rows()
    {
        // Counts through the store's current context, so it must not be called after removeContext
        // without a new load.
        SaveContext& c = *store->getManagedObjectContext();
        int64_t n = 0;
        for (const char* e : {"HighScoreData", "PersistentSongData", "SongCountData", "RewardData", "ChallengeData",
                              "AvatarPieceData", "GameInfo", "GameSettings", "PlayerStats", "PlayerStats2"})
            n += int64_t(c.fetch(e).size());
        return n;
    }
    std::string dir, documents;
    GameRecords game;
    std::unique_ptr<SaveDataManager> store;
};

void BM_SaveOnSongComplete_200Songs(benchmark::State& state)
{
    Bench b;
    int i = 0;
    for (auto _ : state)
    {
        ++i;
        // The score is the pass number, so each save has a changed value: pass 1 gives song 1 the
        // score 1, pass 200 gives song 0 the score 200, and pass 201 returns to song 1 with 201.
        b.game.songs[size_t(i % kSongs)].best[0].score = i;
        b.store->saveGameDataOnSongComplete();
    }
    state.counters["rows"] = double(b.rows());
}
BENCHMARK(BM_SaveOnSongComplete_200Songs)->Unit(benchmark::kMillisecond);

// The same number of rows of PersistentSongData's width, one prepared statement, one transaction.
void BM_SqliteInsert_SameRows(benchmark::State& state)
{
    Bench b;
    const int64_t rows = b.rows();
    const std::string file = b.documents + "/plain.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // With synchronous FULL and a rollback journal, each commit waits for the disk, and that wait
    // is part of the measured time.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; CREATE TABLE t (Z_PK INTEGER PRIMARY KEY, "
                 "Z_OWNER INTEGER, a TEXT, b INTEGER, c INTEGER, d INTEGER, e INTEGER, f INTEGER, g REAL, h INTEGER, "
                 "i INTEGER, j INTEGER, k INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // The keys 1 to rows come back on each pass, so the first pass inserts and later ones replace;
    // a plain INSERT would fail on the primary key from the second pass on.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (auto _ : state)
    {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int64_t r = 0; r < rows; ++r)
        {
            sqlite3_bind_int64(insert, 1, r + 1);
            sqlite3_bind_int64(insert, 2, 1);
            const std::string name = "Songs.Song" + std::to_string(r % kSongs);
            // SQLITE_TRANSIENT makes SQLite copy the text, since name dies at the end of this turn
            // while the binding outlives the reset.
            sqlite3_bind_text(insert, 3, name.data(), int(name.size()), SQLITE_TRANSIENT);
            // Parameter 9 is g, the table's one REAL column; the others from 4 to 13 are integers.
            for (int col = 4; col <= 13; ++col)
                col == 9 ? sqlite3_bind_double(insert, col, 1.5) : sqlite3_bind_int64(insert, col, r + col);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Finalized first, because sqlite3_close refuses to close a connection that still has a
    // statement.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_SqliteInsert_SameRows)->Unit(benchmark::kMillisecond);

void BM_FullLoad_200Songs(benchmark::State& state)
{
    Bench b;
    for (auto _ : state)
    {
        b.store->removeContext();
        b.store->load();
    }
}
BENCHMARK(BM_FullLoad_200Songs)->Unit(benchmark::kMillisecond);

// Every row of every table of the same file, through one connection opened per pass.
void BM_SqliteSelect_SameRows(benchmark::State& state)
{
    Bench b;
    b.store->removeContext();
    const std::string file = b.store->storePath();
    for (auto _ : state)
    {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a wrong path gives an error, not a new empty database.
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        int64_t sum = 0;
        for (const Entity& e : entities())
        {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, ("SELECT * FROM \"" + std::string(e.name) + "\"").c_str(), -1, &s, nullptr);
            // Reading each column makes SQLite decode it, and the sum keeps the reads in use. The
            // type is asked before the value, as a conversion may change it.
            while (sqlite3_step(s) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(s); ++c)
                    sum += sqlite3_column_type(s, c) == SQLITE_TEXT ? sqlite3_column_bytes(s, c)
                                                                    : sqlite3_column_int64(s, c);
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SqliteSelect_SameRows)->Unit(benchmark::kMillisecond);

void BM_ComputeHash_200Songs(benchmark::State& state)
{
    Bench b;
    SaveContext& c = *b.store->getManagedObjectContext();
    // The context and root are fetched once, outside the loop, so the timing covers the hash and
    // not the lookup.
    Object* root = b.store->getSingleElement("GameInfo");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.store->computeHashCode(c, *root, kHashSeed));
}
BENCHMARK(BM_ComputeHash_200Songs)->Unit(benchmark::kMicrosecond);

// The bytes the hash covers for the same store: seed, two experiences, 400 best scores of
// three words, 40 reward words.
void BM_Fnv1a_SameBytes(benchmark::State& state)
{
    // Besides the seed this is 8 + 400 * 12 + 160 = 4968 bytes. Their value does not matter to the
    // timing, as FNV-1a does the same two steps for any byte.
    std::vector<uint8_t> bytes(strlen(kHashSeed) + 8 + size_t(2 * kSongs) * 12 + 40 * 4, 0x5a);
    for (auto _ : state)
    {
        uint32_t h = 2166136261u;
        // The xor comes before the multiply, which is what sets FNV-1a apart from FNV-1; the
        // unsigned product wraps modulo 2^32 as the hash requires.
        for (uint8_t v : bytes)
            h = (h ^ v) * 16777619u;
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_Fnv1a_SameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
