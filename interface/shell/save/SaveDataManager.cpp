/*
 * Moves the player's records between the running game and the SQLite store. load opens the store,
 * checks its hash and copies it into the game's records, or has the file copied aside and a fresh
 * one built. The save methods set values on the store's objects and commit them. Loading and
 * saving share one context, opened on first need, and dropping it ends each Object pointer taken
 * from it. While _refuse is set, load and the save methods leave the store alone. Password blocks
 * go to the vault, outfits through the avatar hook.
 */
#include "interface/shell/save/SaveDataManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "game/online/AccountCredentials.h"

namespace Vyx::Shell::Save {

namespace {

// Each pair is the kind name used with the vault and the AccountInfo attribute for the same block.
const char* const kPasswordKinds[3][2] = {
    {"orbweave", "orbweavePassword"}, {"facebook", "facebookPassword"}, {"twitter", "twitterPassword"}};

bool inRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// The stretch of an entity's scalar fields from one name through another, in declared order.
std::vector<const char*> stretch(const char* entity, const char* first, const char* last)
{
    // The range is inclusive and follows the model's declared order, so a scalar field declared
    // between the two names joins the list without a change here. Links are left out. An unknown
    // first or last name gives an empty list; the entity itself must exist.
    std::vector<const char*> out;
    const Entity* e = findEntity(entity);
    const int a = e->index(first), b = e->index(last);
    for (int i = a; a >= 0 && i <= b; ++i)
        if (e->fields[i].kind != FieldKind::ToMany && e->fields[i].kind != FieldKind::ToOne)
            out.push_back(e->fields[i].name);
    return out;
}

const std::vector<const char*>& noteCounters()
{
    static const auto v = stretch("PlayerStats", "totalNotesHit", "totalStarPowerMetersUsedBass");
    return v;
}

const std::vector<const char*>& quitStats()
{
    // The list is put together on the first call and kept. writeQuitData overwrites each field
    // named here, so a name belongs in it only if the game supplies the value.
    static const auto v = [] {
        std::vector<const char*> out{"numSongsStartedFromQuickplay", "numSongsStartedFromChallengeViewer"};
        for (const char* n : stretch("PlayerStats", "totalBragCount", "deviceIdFive"))
            out.push_back(n);
        for (const char* n : {"totalTimesVisitedPhotobooth", "viewedTutorialFromPrompt", "pushNotificationsEnabled"})
            out.push_back(n);
        return out;
    }();
    return v;
}

const std::vector<const char*>& quitStats2()
{
    static const auto v = [] {
        auto out = stretch("PlayerStats2", "hasValidFacebookAccount", "facebookMessageCount");
        out.push_back("featuredArtistTimeStamp");
        out.push_back("popularArtistTimeStamp");
        return out;
    }();
    return v;
}

const std::vector<const char*>& instrumentCounters()
{
    static const auto v = stretch("PlayerStats2", "totalNotesHitGuitar", "totalHoldNotesWhammiedBass");
    return v;
}

int64_t valueOf(const std::map<std::string, int64_t>& m, const char* name)
{
    // A counter missing from the map reads as 0, and the saves write that 0 over what the store
    // held. That is why gather runs before the maps are written out.
    auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
}

bool copyFile(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The bytes go to a .part file that is renamed over the target only once it is complete and
    // synced, so the target name never shows half a copy. Mode 0600 keeps a new file to the user.
    const std::string part = to + ".part";
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok)
    {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a success; a negative result other than EINTR fails the
        // copy.
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        // write may take fewer bytes than asked: of 65536, one call may take 40000 and the next
        // turn offers the remaining 25536. A result of 0 counts as a failure, so the loop cannot
        // spin.
        for (ssize_t done = 0; ok && done < n;)
        {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    ::close(in);
    if (out >= 0)
    {
        ok = ok && fsync(out) == 0;
        // close stands first in the expression so that it runs even when ok is already false; its
        // own failure spoils the copy too.
        ok = ::close(out) == 0 && ok;
    }
    if (!ok || rename(part.c_str(), to.c_str()) != 0)
    {
        unlink(part.c_str());
        return false;
    }
    return true;
}

void syncFolder(const std::string& folder)
{
    // Syncing the folder makes the renames and removals in it last through a power loss. It is
    // best effort: a folder that cannot be opened is passed over.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        ::close(fd);
    }
}

} // namespace

SaveDataManager::SaveDataManager(SaveHooks hooks) : _hooks(std::move(hooks))
{
    // error() calls the log hook without a check, so an empty one is replaced here.
    if (!_hooks.log)
        _hooks.log = [](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); };
}

SaveDataManager::~SaveDataManager() = default;

void SaveDataManager::error(const std::string& what) { _hooks.log("ERROR:(SaveDataManager) " + what); }

Game::AccountCredentials* SaveDataManager::account() const
{
    return _hooks.account ? _hooks.account : Game::AccountCredentials::getInstance();
}

std::string SaveDataManager::stamp() const
{
    if (_hooks.stamp)
        return _hooks.stamp();
    // UTC in fixed-width fields, year first, so names sorted as text are sorted by time; backup
    // relies on that to find the oldest. A stamp hook has to keep the same property.
    const time_t now = time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    char text[32];
    strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &t);
    return text;
}

SaveContext* SaveDataManager::getManagedObjectContext()
{
    if (_context)
        return _context.get();
    std::string why;
    struct stat st;
    if (!_hooks.documents.empty() && stat(_hooks.documents.c_str(), &st) != 0)
        mkdir(_hooks.documents.c_str(), 0700); // a first run has no Documents folder yet
    // Looked up before the open, because the open creates a missing file. load uses the answer to
    // tell a fresh store from one whose bytes must be copied before clearing.
    _openedNewFile = lstat(storePath().c_str(), &st) != 0;
    _context = SaveContext::open(storePath(), why);
    if (!_context)
    {
        // Each failed attempt counts, whichever method asked for the store; load compares the
        // count with kOpenTries. A successful open sets it back to 0.
        ++_failCount;
        error(storePath() + ": " + why);
        return nullptr;
    }
    _failCount = 0;
    return _context.get();
}

Object* SaveDataManager::getSingleElement(const std::string& entity)
{
    SaveContext* c = getManagedObjectContext();
    if (!c)
        return nullptr;
    // No row and several rows give the same null. load takes that as a store without a usable root
    // and starts a new one.
    std::vector<Object*> all = c->fetch(entity);
    return all.size() == 1 ? all[0] : nullptr;
}

Object* SaveDataManager::insertItem(const std::string& entity)
{
    SaveContext* c = getManagedObjectContext();
    return c ? c->insert(entity) : nullptr;
}

void SaveDataManager::removeAllData(const std::string& entity)
{
    // This only flags the objects: the rows leave the file at the next commit, and inserts made
    // before then take them up again.
    if (SaveContext* c = getManagedObjectContext())
        for (Object* o : c->fetch(entity))
            c->remove(o);
}

bool SaveDataManager::commitSave()
{
    // True also when there was nothing to write. False means the store is not open or the commit
    // failed; after a failed commit the changes stay pending in the context.
    SaveContext* c = getManagedObjectContext();
    if (!c || !c->hasChanges())
        return c != nullptr;
    std::string why;
    if (c->commit(why))
        return true;
    error("save: " + why);
    return false;
}

// Changes not yet committed are lost. The next getManagedObjectContext call opens the file again
// and reads every row anew.
void SaveDataManager::removeContext() { _context.reset(); }

Object* SaveDataManager::child(Object& owner, const char* field)
{
    // Needs an open context and the name of a to-one field, as the index below is used unchecked.
    // A missing target is inserted and linked at once, so a save can fill a store that lacks the
    // record.
    Object* o = _context->linked(owner, field);
    if (!o)
    {
        const Entity& e = *owner.entity;
        o = _context->insert(e.fields[e.index(field)].target);
        _context->link(owner, field, o);
    }
    return o;
}

namespace {

struct Fnv
{
    // FNV-1a in 32 bits: each byte is xored in before the multiply, and the product wraps. Hashes
    // already stored depend on both constants and on that order.
    uint32_t h = 2166136261u;
    void bytes(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ uint8_t(p[i])) * 16777619u;
    }
    void word(int64_t v)
    {
        // Only the low 32 bits count, lowest byte first: 258 goes in as 2, 1, 0, 0. Shifting
        // instead of reading memory gives the same result on any byte order.
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            h = (h ^ uint8_t(u >> (8 * i))) * 16777619u;
    }
};

// Converts as Object::integer does, but by position, so the hash loops look up no name per row. A
// negative position reads as 0.
int64_t intAt(const Object& o, int i)
{
    if (i < 0)
        return 0;
    const Value& v = o.values[size_t(i)];
    if (const int64_t* n = std::get_if<int64_t>(&v))
        return *n;
    if (const double* d = std::get_if<double>(&v))
        return int64_t(*d);
    return 0;
}

// Names sorted by plain character order; the prefix all of them share is skipped (reference
// names mostly share their namespace) and the rest compared in place.
struct NameOrder
{
    size_t skip = 0;
    int operator()(std::string_view a, std::string_view b) const
    {
        // For "pack.a" and "pack.b" skip is 5, and only the last letter is compared. Bytes compare
        // as unsigned, which matches the std::string order the saves sort by. The skip holds only
        // for names in the list it was computed from.
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = skip; i < n; ++i)
            if (a[i] != b[i])
                return uint8_t(a[i]) < uint8_t(b[i]) ? -1 : 1;
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    template <typename T> static NameOrder of(const std::vector<T>& keyed)
    {
        NameOrder order;
        if (keyed.empty())
            return order;
        std::string_view first = keyed[0].name;
        size_t common = first.size();
        for (const T& k : keyed)
        {
            size_t i = 0;
            // The shared length can only shrink from name to name. A single name leaves it at that
            // name's full length, which does no harm as there is nothing to compare it with.
            while (i < common && i < k.name.size() && k.name[i] == first[i])
                ++i;
            common = i;
        }
        order.skip = common;
        return order;
    }
};

std::string_view textAt(const Object& o, int i)
{
    // The view points into the object's own string: it ends when that field is set or the object
    // is freed.
    const std::string* s = i < 0 ? nullptr : std::get_if<std::string>(&o.values[size_t(i)]);
    return s ? std::string_view(*s) : std::string_view();
}

} // namespace

uint32_t SaveDataManager::computeHashCode(SaveContext& c, const Object& root, const std::string& seed)
{
    Fnv fnv;
    fnv.bytes(seed.data(), seed.size());
    // The order in which values enter is part of the stored format: seed, two skills, score rows
    // by name and instrument, then reward rows by name. Names decide the order but are not hashed
    // themselves. Without stats the hash covers the seed alone.
    Object* stats = c.linked(root, "playerStats");
    if (!stats)
        return fnv.h;
    fnv.word(stats->integer("guitarSkill"));
    fnv.word(stats->integer("bassSkill"));
    // Field positions looked up once, names compared in place.
    static const Entity* scores = findEntity("HighScoreData");
    static const int name = scores->index("songRefName"), inst = scores->index("instrument"),
                     score = scores->index("score"), difficulty = scores->index("difficulty"),
                     star = scores->index("starRank");
    struct Keyed
    {
        std::string_view name;
        int64_t instrument;
        const Object* o;
    };
    std::vector<Keyed> keyed;
    c.eachChild(*stats, "highScoreData", [&](const Object& o) { keyed.push_back({textAt(o, name), intAt(o, inst), &o}); });
    // The saves write the rows in this order already: the check is linear then.
    const NameOrder scoreOrder = NameOrder::of(keyed);
    // Rows for song A on instruments 0 and 1 and song B on 0 come out as A0, A1, B0, whatever
    // their keys are.
    const auto byScoreKey = [&](const Keyed& a, const Keyed& b) {
        const int order = scoreOrder(a.name, b.name);
        return order != 0 ? order < 0 : a.instrument < b.instrument;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byScoreKey))
        std::sort(keyed.begin(), keyed.end(), byScoreKey);
    for (const Keyed& k : keyed)
    {
        fnv.word(intAt(*k.o, score));
        fnv.word(intAt(*k.o, difficulty));
        fnv.word(intAt(*k.o, star));
    }
    static const Entity* rewards = findEntity("RewardData");
    static const int rewardName = rewards->index("rewardRefName"), unlocked = rewards->index("unlocked");
    keyed.clear();
    c.eachChild(*stats, "rewardData", [&](const Object& o) { keyed.push_back({textAt(o, rewardName), 0, &o}); });
    const NameOrder rewardOrder = NameOrder::of(keyed);
    const auto byName = [&](const Keyed& a, const Keyed& b) { return rewardOrder(a.name, b.name) < 0; };
    if (!std::is_sorted(keyed.begin(), keyed.end(), byName))
        std::sort(keyed.begin(), keyed.end(), byName);
    // Any nonzero value enters as 1, so 1 and 5 hash alike.
    for (const Keyed& k : keyed)
        fnv.word(intAt(*k.o, unlocked) ? 1 : 0);
    return fnv.h;
}

// ---- loading ----

void SaveDataManager::load()
{
    // Stays true while a prompt or a scheduled retry is pending; the answer or the later attempt
    // ends it.
    _loading = true;
    if (_asking)
        return; // the prompt's answer ends this load
    if (_refuse)
    {
        // Kept after the prompt (or not copied aside): nothing of it is read again this run,
        // and no second copy of the same bytes pushes an older backup out.
        _loading = false;
        return;
    }
    SaveContext* c = getManagedObjectContext();
    if (!c)
    {
        if (_failCount < 1)
            _loading = false;
        else if (_failCount < kOpenTries)
        {
            // Until the count reaches kOpenTries a later attempt is scheduled; the failure that
            // reaches it ends in giveUp. Without a schedule hook this load simply ends. The
            // callback holds this, so the manager has to outlive it.
            if (_hooks.schedule)
                _hooks.schedule(kRetrySeconds, [this] { load(); });
            else
                _loading = false;
        }
        else
            giveUp("cannot be opened");
        return;
    }
    // The records must be filled before the check and the copy: the hash may need game->deviceId,
    // and stored rows are matched by name to the songs, rewards and pieces listed there.
    gather(true);
    Object* root = getSingleElement("GameInfo");
    GameRecords* game = _hooks.game;
    // clearGameData drops the context, and so does backup when it copies, so c and root must not
    // be used once either has run. If the copy fails, the old file stays in place and saves are
    // refused.
    if (!root || (game && game->clearSavedData))
    {
        // Cleared unasked, but a file that was there before is copied first.
        if (_openedNewFile || backup())
            clearGameData();
        else
            _refuse = true;
        _loading = false;
        return;
    }
    // The hash is kept as a signed 32-bit number: 4294967295 is stored as -1 and turns back into
    // 4294967295 here.
    const uint32_t stored = uint32_t(root->integer("hashCode"));
    // Two seeds are accepted: kHashSeed, which the saves here use, and the device id. The second
    // hash is computed only when the first differs.
    if (computeHashCode(*c, *root, kHashSeed) != stored &&
        (!game || computeHashCode(*c, *root, game->deviceId) != stored))
    {
        giveUp("integrity hash differs");
        return;
    }
    copyIntoGame(*c, *root);
    apply();
    _loading = false;
}

void SaveDataManager::gather(bool forLoad)
{
    if (_hooks.game && _hooks.gather)
        _hooks.gather(*_hooks.game, forLoad);
}

void SaveDataManager::apply()
{
    if (_hooks.game && _hooks.apply)
        _hooks.apply(*_hooks.game);
}

// The store is given up: its bytes are copied aside before the player is asked; a copy that
// fails clears nothing (saves are refused for the run instead).
void SaveDataManager::giveUp(const std::string& why)
{
    error(storePath() + ": " + why);
    if (!backup())
    {
        error("the store could not be copied aside: nothing cleared, saves refused for this run");
        removeContext();
        _refuse = true;
        _loading = false;
        return;
    }
    // backup returns early without closing when there are no bytes to copy, so the context is
    // closed here as well.
    removeContext();
    _refuse = true; // until answered
    if (!_hooks.askClear)
    {
        clearGameData();
        _loading = false;
        return;
    }
    _asking = true;
    // A yes rebuilds the store, and clearGameData lifts _refuse. A no leaves both the file and
    // _refuse as they are, so for the rest of the run load and the saves stay off. While _asking
    // is set, another load returns at once.
    _hooks.askClear("ClearDataPrompt", [this](bool clear) {
        _asking = false;
        if (clear)
            clearGameData();
        _loading = false;
    });
}

bool SaveDataManager::backup()
{
    const std::string path = storePath();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return true; // no file bytes to keep (a folder is moved aside whole when cleared)
    removeContext(); // no connection writes while the bytes are copied
    const std::string name = path + ".bak-" + stamp();
    if (!copyFile(path, name))
    {
        error(name + ": " + strerror(errno));
        return false;
    }
    // SQLite finds a rollback journal by the database's name, so its copy takes the backup's name
    // with the same suffix. If it cannot be copied the main copy goes too, since without its
    // journal it might hold half a transaction.
    const std::string journal = path + "-journal";
    if (access(journal.c_str(), F_OK) == 0 && !copyFile(journal, name + "-journal"))
    {
        error(name + "-journal: " + strerror(errno));
        unlink(name.c_str());
        return false;
    }
    // Three kept: the oldest names go (the stamps sort by time).
    std::vector<std::string> backups;
    if (DIR* d = opendir(_hooks.documents.c_str()))
    {
        // Only finished main copies count toward the limit: journals and .part files are passed
        // over, and so are folders moved aside under the same prefix.
        const std::string prefix = std::string(kStoreName) + ".bak-";
        while (dirent* entry = readdir(d))
        {
            const std::string n = entry->d_name;
            struct stat bs;
            const std::string full = _hooks.documents + "/" + n;
            if (n.rfind(prefix, 0) == 0 && n.find("-journal") == std::string::npos &&
                n.find(".part") == std::string::npos && lstat(full.c_str(), &bs) == 0 && S_ISREG(bs.st_mode))
                backups.push_back(n);
        }
        closedir(d);
    }
    std::sort(backups.begin(), backups.end());
    // With five backups and three kept, i runs over 0 and 1. Adding on the left avoids an unsigned
    // wrap when there are fewer names than kBackupsKept.
    for (size_t i = 0; i + kBackupsKept < backups.size(); ++i)
    {
        const std::string full = _hooks.documents + "/" + backups[i];
        unlink(full.c_str());
        unlink((full + "-journal").c_str());
    }
    syncFolder(_hooks.documents);
    return true;
}

void SaveDataManager::clearGameData()
{
    // The connection is closed before its file is removed or renamed; the getManagedObjectContext
    // call below then opens the path afresh instead of returning the old objects.
    removeContext();
    const std::string path = storePath();
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
    {
        if (S_ISDIR(st.st_mode))
        {
            // Not ours to delete: moved aside whole.
            const std::string aside = path + ".bak-" + stamp();
            if (rename(path.c_str(), aside.c_str()) != 0)
                error(path + ": " + strerror(errno));
        }
        else if (unlink(path.c_str()) != 0)
            error(path + ": " + strerror(errno));
    }
    // A journal left beside would be applied to the new file.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        unlink((path + suffix).c_str());
    _refuse = false;
    if (SaveContext* c = getManagedObjectContext())
    {
        Object* settings = c->insert("GameSettings");
        settings->set("difficulty", int64_t(1));
        settings->set("instrument", int64_t(0));
        settings->set("focusMode", int64_t(0));
        Object* stats = c->insert("PlayerStats");
        Object* stats2 = c->insert("PlayerStats2");
        for (Object* o : {stats, stats2})
            for (size_t i = 0; i < o->entity->count; ++i)
            {
                // Written straight into values, as new objects are already marked changed. Without
                // the zeros these fields would be NULL, and readProgress, which lists only values
                // that hold an integer, would leave them out.
                const FieldKind k = o->entity->fields[i].kind;
                if (k == FieldKind::Int32 || k == FieldKind::Int64 || k == FieldKind::Bool)
                    o->values[i] = int64_t(0);
            }
        Object* accountInfo = c->insert("AccountInfo");
        for (const char* n : {"orbweaveUserName", "orbweaveEmailAddress", "facebookAccountName", "twitterAccountName"})
            accountInfo->set(n, std::string());
        Object* avatar = c->insert("AvatarSettings");
        avatar->set("gender", int64_t(1));
        for (const char* n : {"photoboothHeadshotX", "photoboothHeadshotY", "photoboothPoseNo", "photoboothCameraNo",
                              "photoboothBGNo"})
            avatar->set(n, int64_t(0));
        Object* root = c->insert("GameInfo");
        c->link(*root, "gameSettings", settings);
        c->link(*root, "playerStats", stats);
        c->link(*root, "playerStats2", stats2);
        c->link(*root, "accountInfo", accountInfo);
        c->link(*root, "avatarSettings", avatar);
        // Comes last because the hash follows the playerStats link set above. The cast to int32_t
        // gives the signed form that load turns back.
        root->set("hashCode", int64_t(int32_t(computeHashCode(*c, *root, kHashSeed))));
    }
    if (_hooks.avatar)
        _hooks.avatar->postSetGender(1);
    commitSave();
}

void SaveDataManager::copyIntoGame(SaveContext& c, Object& root)
{
    GameRecords* g = _hooks.game;
    Object* stats = c.linked(root, "playerStats");
    Object* stats2 = c.linked(root, "playerStats2");
    if (g)
    {
        if (Object* s = c.linked(root, "gameSettings"))
        {
            g->difficulty = int32_t(s->integer("difficulty"));
            g->instrument = int32_t(s->integer("instrument"));
            g->focusMode = s->integer("focusMode") != 0;
        }
        if (stats)
        {
            restoreProgressCore(c, *stats, stats2);
            for (size_t i = 0; i < stats->entity->count; ++i)
            {
                const Field& f = stats->entity->fields[i];
                const std::string n = f.name;
                // The four names left out have places of their own in the records: the skills go
                // to experience in restoreProgressCore, the other two to playTime and runCount
                // below. Text and real fields are not copied.
                if ((f.kind == FieldKind::Int32 || f.kind == FieldKind::Int64 || f.kind == FieldKind::Bool) &&
                    n != "guitarSkill" && n != "bassSkill" && n != "gamePlayTime" && n != "gameRunCount")
                    g->playerStats[n] = stats->integer(f.name);
            }
            // instrument and difficulty index songsCompleted directly, so rows outside 0 to 1 and
            // 0 to 3 are skipped.
            for (Object* o : c.children(*stats, "songCountData"))
                if (inRange(o->integer("instrument"), 0, 1) && inRange(o->integer("difficulty"), 0, 3))
                    g->songsCompleted[o->integer("instrument")][o->integer("difficulty")] = int32_t(o->integer("count"));
        }
        if (stats2)
            for (size_t i = 0; i < stats2->entity->count; ++i)
            {
                const Field& f = stats2->entity->fields[i];
                if (f.kind == FieldKind::Int32 || f.kind == FieldKind::Int64 || f.kind == FieldKind::Bool)
                    g->playerStats2[f.name] = stats2->integer(f.name);
            }
        if (stats)
        {
            // The map points into g->songs, so that list must not change size while it is in use.
            // Rows for songs the game does not list are passed over here and stay in the store.
            std::map<std::string, SongRecord*> songs;
            for (SongRecord& s : g->songs)
                songs[s.refName] = &s;
            for (Object* o : c.children(*stats, "highScoreData"))
            {
                auto it = songs.find(o->text("songRefName"));
                const int64_t inst = o->integer("instrument");
                if (it == songs.end() || !inRange(inst, 0, 1))
                    continue;
                it->second->best[inst] = {int32_t(o->integer("difficulty")), int32_t(o->integer("score")),
                                          int32_t(o->integer("starRank"))};
            }
            for (Object* o : c.children(*stats, "persistentSongData"))
            {
                auto it = songs.find(o->text("songRefName"));
                const int64_t inst = o->integer("instrument"), diff = o->integer("difficulty");
                if (it == songs.end() || !inRange(inst, 0, 1) || !inRange(diff, 0, 3))
                    continue;
                SongRecord::Result& r = it->second->results[inst][diff];
                r.timesCompleted = int32_t(o->integer("timesCompleted"));
                r.timesPlayed = int32_t(o->integer("timesPlayed"));
                r.timesQuit = int32_t(o->integer("timesQuit"));
                r.totalAverageMultiplierValue = float(o->real("totalAverageMultiplierValue"));
                r.score = int32_t(o->integer("score"));
                r.starRank = int8_t(o->integer("starRank"));
                r.noteStreak = int16_t(o->integer("noteStreak"));
                r.accuracy = int8_t(o->integer("accuracy"));
            }
            for (Object* o : c.children(*stats, "avatarPieceData"))
                for (PieceRecord& p : g->pieces)
                    if (p.refName == o->text("refName"))
                        p.timesWorn = int32_t(o->integer("timesWorn"));
            g->runCount = int32_t(stats->integer("gameRunCount"));
            g->playTime = stats->integer("gamePlayTime");
            for (Object* o : c.children(*stats, "inMenuTime"))
                if (inRange(o->integer("menuID"), 0, 40))
                    g->menuTime[o->integer("menuID")] = o->integer("time");
        }
        // The full load runs again after content packs change: a link already listed is not added twice.
        for (Object* o : c.children(root, "promoURLs"))
        {
            const std::string url = o->text("url");
            if (std::find(g->declinedPromos.begin(), g->declinedPromos.end(), url) == g->declinedPromos.end())
                g->declinedPromos.push_back(url);
        }
    }
    Object* avatar = c.linked(root, "avatarSettings");
    // Without an avatarSettings row the gender falls back to 1, the value clearGameData stores.
    if (_hooks.avatar)
        _hooks.avatar->postSetGender(avatar ? int(avatar->integer("gender")) : 1);
    if (g && avatar)
    {
        g->shotHeadX = int32_t(avatar->integer("photoboothHeadshotX"));
        g->shotHeadY = int32_t(avatar->integer("photoboothHeadshotY"));
        g->shotPose = int32_t(avatar->integer("photoboothPoseNo"));
        g->shotCamera = int32_t(avatar->integer("photoboothCameraNo"));
        g->shotBackground = int32_t(avatar->integer("photoboothBGNo"));
    }
    loadMailData();
    Game::AccountCredentials* a = account();
    Object* info = c.linked(root, "accountInfo");
    if (a && info)
    {
        a->setAccountName(info->text("orbweaveUserName").c_str());
        std::vector<uint8_t> block;
        // The vault is asked first; a block in the store is used only when there is no vault or it
        // has none. If both come up empty, setSealedPassword is not called and the account keeps
        // what it had.
        if ((_hooks.vault && _hooks.vault->get("orbweave", block)) || !(block = info->bytes("orbweavePassword")).empty())
            a->setSealedPassword(block.data(), block.size());
        a->setEmailAddress(info->text("orbweaveEmailAddress").c_str());
        a->setFacebookAccountName(info->text("facebookAccountName").c_str());
        a->setTwitterAccountName(info->text("twitterAccountName").c_str());
        a->mValidAccount = info->integer("validOrbweaveAccount") != 0;
        a->mValidFacebookAccount = info->integer("validFacebookAccount") != 0;
        a->mValidTwitterAccount = info->integer("validTwitterAccount") != 0;
        a->mPushNotificationPopupState = int32_t(info->integer("pushNotificationPopupState"));
        a->mIpodCollectionPopupState = int32_t(info->integer("ipodCollectionPopupState"));
        a->mAnonymousAccount = info->integer("anonymousOrbweaveAccount") != 0;
    }
}

// Experience, rewards, challenge states and the note counters: what the partial reload restores too.
void SaveDataManager::restoreProgressCore(SaveContext& c, Object& stats, Object* stats2)
{
    // Used without a check, so callers must have made sure there is a game. Rows are matched by
    // refName, and those that match nothing are skipped.
    GameRecords* g = _hooks.game;
    g->experience[0] = int32_t(stats.integer("guitarSkill"));
    g->experience[1] = int32_t(stats.integer("bassSkill"));
    for (Object* o : c.children(stats, "rewardData"))
        for (RewardRecord& r : g->rewards)
            if (r.refName == o->text("rewardRefName"))
                r.unlocked = o->integer("unlocked") != 0;
    g->completionsRecorded = 0;
    for (Object* o : c.children(stats, "challengeData"))
        for (ChallengeRecord& ch : g->challenges)
            if (ch.refName == o->text("challengeRefName"))
            {
                std::vector<uint8_t> data = o->bytes("data");
                // A state is taken only at the exact size the challenge expects: 12 stored bytes
                // for a stateSize of 16 are skipped and not counted in completionsRecorded.
                if (data.size() != ch.stateSize)
                    continue; // keeps its fresh state
                ch.state = std::move(data);
                ++g->completionsRecorded;
            }
    for (const char* n : noteCounters())
        g->playerStats[n] = stats.integer(n);
    if (stats2)
        for (const char* n : instrumentCounters())
            g->playerStats2[n] = stats2->integer(n);
}

void SaveDataManager::loadGameData()
{
    // A store that failed its check and was kept gives the game nothing back.
    Object* root = _refuse ? nullptr : getSingleElement("GameInfo");
    // Only the progress core comes back here, not settings, account or avatar. gather runs first
    // so there are records to match, apply last so the game gets the restored values. The notice
    // below goes out even when nothing was restored, so a listener is not left waiting.
    if (root && _hooks.game)
        if (Object* stats = _context->linked(*root, "playerStats"))
        {
            gather(false);
            restoreProgressCore(*_context, *stats, _context->linked(*root, "playerStats2"));
            apply();
        }
    if (_hooks.notify)
        _hooks.notify("gameLoadComplete");
}

void SaveDataManager::loadMailData()
{
    SaveContext* c = getManagedObjectContext();
    if (!c || !_hooks.inbox)
        return;
    for (Object* o : c->fetch("MailData"))
        _hooks.inbox->addMailData(uint64_t(o->integer("mailID")), o->integer("wasRead") != 0,
                                  int32_t(o->integer("linkClickCount")));
}

// ---- writing ----

void SaveDataManager::replaceNamed(SaveContext& c, Object& owner, const char* relation, const char* nameField,
                                   const std::function<bool(const std::string&)>& resolves,
                                   const std::function<void(SaveContext&, Object&)>& make)
{
    // Rows whose name the game does not know stay: with rows for songs A and B and only B listed,
    // B is replaced and A is kept. Removal comes before make, so that make's inserts take the
    // removed rows up again in the same order.
    for (Object* o : c.children(owner, relation))
        if (resolves(o->text(nameField)))
            c.remove(o);
    make(c, owner);
}

void SaveDataManager::replaceAll(SaveContext& c, Object& owner, const char* relation,
                                 const std::function<void(SaveContext&, Object&)>& make)
{
    // Clears every row of the target entity, whichever owner it names, before make inserts the new
    // set. This suits lists the records hold in full; content that may be absent needs
    // replaceNamed.
    const Entity& e = *owner.entity;
    for (Object* o : c.fetch(e.fields[e.index(relation)].target))
        c.remove(o);
    make(c, owner);
}

void SaveDataManager::writeQuitData(SaveContext& c, Object& root)
{
    // Both callers have checked the game and gathered its records. Nothing is committed here.
    GameRecords& g = *_hooks.game;
    Object* settings = child(root, "gameSettings");
    settings->set("difficulty", int64_t(g.difficulty));
    settings->set("instrument", int64_t(g.instrument));
    settings->set("focusMode", int64_t(g.focusMode ? 1 : 0));
    Object* stats = child(root, "playerStats");
    for (const char* n : quitStats())
        stats->set(n, valueOf(g.playerStats, n));
    Object* stats2 = child(root, "playerStats2");
    for (const char* n : quitStats2())
        stats2->set(n, valueOf(g.playerStats2, n));
    std::set<std::string> songs;
    for (const SongRecord& s : g.songs)
        songs.insert(s.refName);
    replaceNamed(
        c, *stats, "persistentSongData", "songRefName", [&](const std::string& n) { return songs.count(n) > 0; },
        [&](SaveContext& cx, Object& owner) {
            // Eight rows per song in a fixed nesting: three songs make 24. Removed rows are reused
            // in key order, so keeping the same order lets unchanged results land on their old
            // rows, which are then not written. Another order would shift values between rows and
            // rewrite them.
            for (int inst = 0; inst < 2; ++inst)
                for (int diff = 0; diff < 4; ++diff)
                    for (const SongRecord& s : g.songs)
                    {
                        const SongRecord::Result& r = s.results[inst][diff];
                        Object* o = cx.insert("PersistentSongData");
                        o->set("songRefName", s.refName);
                        o->set("instrument", int64_t(inst));
                        o->set("difficulty", int64_t(diff));
                        o->set("timesCompleted", int64_t(r.timesCompleted));
                        o->set("timesPlayed", int64_t(r.timesPlayed));
                        o->set("timesQuit", int64_t(r.timesQuit));
                        o->set("totalAverageMultiplierValue", double(r.totalAverageMultiplierValue));
                        o->set("score", int64_t(r.score));
                        o->set("starRank", int64_t(r.starRank));
                        o->set("noteStreak", int64_t(r.noteStreak));
                        o->set("accuracy", int64_t(r.accuracy));
                        cx.adopt(owner, *o);
                    }
        });
    std::set<std::string> pieces;
    for (const PieceRecord& p : g.pieces)
        pieces.insert(p.refName);
    replaceNamed(
        c, *stats, "avatarPieceData", "refName", [&](const std::string& n) { return pieces.count(n) > 0; },
        [&](SaveContext& cx, Object& owner) {
            for (const PieceRecord& p : g.pieces)
            {
                Object* o = cx.insert("AvatarPieceData");
                o->set("refName", p.refName);
                o->set("timesWorn", int64_t(p.timesWorn));
                cx.adopt(owner, *o);
            }
        });
}

void SaveDataManager::saveGameDataOnQuit()
{
    if (_refuse || !_hooks.game)
        return;
    Object* root = getSingleElement("GameInfo");
    if (!root)
        return;
    gather(false);
    // No new hash is stored after this, so nothing writeQuitData sets may feed computeHashCode;
    // otherwise the next load would reject the store.
    writeQuitData(*_context, *root);
    commitSave();
}

void SaveDataManager::saveGameDataOnSongComplete()
{
    // With saving refused, no game or no root, nothing is written, yet gameSaveComplete is still
    // sent below.
    Object* root = _refuse || !_hooks.game ? nullptr : getSingleElement("GameInfo");
    if (root)
    {
        gather(false);
        SaveContext& c = *_context;
        GameRecords& g = *_hooks.game;
        // The fields of the quit save go in too, so one commit carries both sets or neither.
        writeQuitData(c, *root);
        Object* stats = child(*root, "playerStats");
        Object* stats2 = child(*root, "playerStats2");
        for (const char* n : noteCounters())
            stats->set(n, valueOf(g.playerStats, n));
        for (const char* n : instrumentCounters())
            stats2->set(n, valueOf(g.playerStats2, n));
        stats->set("guitarSkill", int64_t(g.experience[0]));
        stats->set("bassSkill", int64_t(g.experience[1]));
        replaceAll(c, *stats, "songCountData", [&](SaveContext& cx, Object& owner) {
            for (int inst = 0; inst < 2; ++inst)
                for (int diff = 0; diff < 4; ++diff)
                {
                    Object* o = cx.insert("SongCountData");
                    o->set("count", int64_t(g.songsCompleted[inst][diff]));
                    o->set("instrument", int64_t(inst));
                    o->set("difficulty", int64_t(diff));
                    cx.adopt(owner, *o);
                }
        });
        std::set<std::string> songs, rewards, challenges;
        for (const SongRecord& s : g.songs)
            songs.insert(s.refName);
        for (const RewardRecord& r : g.rewards)
            rewards.insert(r.refName);
        for (const ChallengeRecord& ch : g.challenges)
            challenges.insert(ch.refName);
        replaceNamed(
            c, *stats, "highScoreData", "songRefName", [&](const std::string& n) { return songs.count(n) > 0; },
            [&](SaveContext& cx, Object& owner) {
                // Written in the hash's order (name, then instrument), so it need not sort.
                std::vector<const SongRecord*> byName;
                for (const SongRecord& s : g.songs)
                    byName.push_back(&s);
                std::sort(byName.begin(), byName.end(),
                          [](const SongRecord* a, const SongRecord* b) { return a->refName < b->refName; });
                for (const SongRecord* song : byName)
                    for (int inst = 0; inst < 2; ++inst)
                    {
                        const SongRecord& s = *song;
                        Object* o = cx.insert("HighScoreData");
                        o->set("songRefName", s.refName);
                        o->set("instrument", int64_t(inst));
                        o->set("difficulty", int64_t(s.best[inst].difficulty));
                        o->set("score", int64_t(s.best[inst].score));
                        o->set("starRank", int64_t(s.best[inst].starRank));
                        cx.adopt(owner, *o);
                    }
            });
        replaceNamed(
            c, *stats, "rewardData", "rewardRefName", [&](const std::string& n) { return rewards.count(n) > 0; },
            [&](SaveContext& cx, Object& owner) {
                // Sorted for the same reason as the scores: the hash takes rewards in name order.
                std::vector<const RewardRecord*> byName;
                for (const RewardRecord& r : g.rewards)
                    byName.push_back(&r);
                std::sort(byName.begin(), byName.end(),
                          [](const RewardRecord* a, const RewardRecord* b) { return a->refName < b->refName; });
                for (const RewardRecord* reward : byName)
                {
                    const RewardRecord& r = *reward;
                    Object* o = cx.insert("RewardData");
                    o->set("rewardRefName", r.refName);
                    o->set("unlocked", int64_t(r.unlocked ? 1 : 0));
                    cx.adopt(owner, *o);
                }
            });
        replaceNamed(
            c, *stats, "challengeData", "challengeRefName",
            [&](const std::string& n) { return challenges.count(n) > 0; },
            [&](SaveContext& cx, Object& owner) {
                for (const ChallengeRecord& ch : g.challenges)
                {
                    Object* o = cx.insert("ChallengeData");
                    o->set("challengeRefName", ch.refName);
                    // Filled up with zeros or cut to stateSize, because the load accepts only a
                    // blob of exactly that size. The copy leaves the game's own state as it was.
                    std::vector<uint8_t> data = ch.state;
                    data.resize(ch.stateSize);
                    o->set("data", std::move(data));
                    cx.adopt(owner, *o);
                }
            });
        // Computed after the skills, scores and rewards are set and before the commit, so the hash
        // and the rows it covers reach the file together.
        root->set("hashCode", int64_t(int32_t(computeHashCode(c, *root, kHashSeed))));
        commitSave();
    }
    if (_hooks.notify)
        _hooks.notify("gameSaveComplete");
}

void SaveDataManager::saveUserSpentTime()
{
    if (_refuse || !_hooks.game)
        return;
    Object* root = getSingleElement("GameInfo");
    if (!root)
        return;
    gather(false);
    SaveContext& c = *_context;
    GameRecords& g = *_hooks.game;
    Object* stats = child(*root, "playerStats");
    // None of the values set in this method feeds the hash, so hashCode needs no update.
    stats->set("gameRunCount", int64_t(g.runCount));
    stats->set("gamePlayTime", g.playTime);
    replaceAll(c, *stats, "inMenuTime", [&](SaveContext& cx, Object& owner) {
        // 41 rows, ids 0 to 40, the same range the load accepts. The fixed order lets a menu whose
        // time did not change keep its row unwritten.
        for (int id = 0; id <= 40; ++id)
        {
            Object* o = cx.insert("InMenuTime");
            o->set("menuID", int64_t(id));
            o->set("time", g.menuTime[id]);
            cx.adopt(owner, *o);
        }
    });
    replaceAll(c, *root, "promoURLs", [&](SaveContext& cx, Object& owner) {
        for (const std::string& url : g.declinedPromos)
        {
            Object* o = cx.insert("PromoURL");
            o->set("url", url);
            cx.adopt(owner, *o);
        }
    });
    commitSave();
}

void SaveDataManager::saveMailData()
{
    if (_refuse || !_hooks.inbox || !getManagedObjectContext())
        return;
    // Old rows are flagged first so the inserts below can reuse them. Mail rows get no owner:
    // loadMailData fetches the whole entity instead of following a link.
    removeAllData("MailData");
    for (int i = 0; i < _hooks.inbox->getNumEntries(); ++i)
        if (const Inbox::Entry* e = _hooks.inbox->getEntryAt(i))
        {
            Object* o = _context->insert("MailData");
            o->set("mailID", int64_t(e->mailID));
            o->set("wasRead", int64_t(e->wasRead ? 1 : 0));
            o->set("linkClickCount", int64_t(e->linkClickCount));
        }
    commitSave();
}

void SaveDataManager::saveAccountInfo()
{
    Game::AccountCredentials* a = account();
    if (_refuse || !a)
        return;
    Object* root = getSingleElement("GameInfo");
    if (!root)
        return;
    Object* info = child(*root, "accountInfo");
    info->set("orbweaveUserName", std::string(a->getAccountName()));
    info->set("orbweaveEmailAddress", std::string(a->getEmailAddress()));
    info->set("facebookAccountName", std::string(a->getFacebookAccountName()));
    info->set("twitterAccountName", std::string(a->getTwitterAccountName()));
    info->set("validOrbweaveAccount", int64_t(a->mValidAccount));
    info->set("validFacebookAccount", int64_t(a->mValidFacebookAccount));
    info->set("validTwitterAccount", int64_t(a->mValidTwitterAccount));
    info->set("anonymousOrbweaveAccount", int64_t(a->mAnonymousAccount));
    info->set("ipodCollectionPopupState", int64_t(a->mIpodCollectionPopupState));
    info->set("pushNotificationPopupState", int64_t(a->mPushNotificationPopupState));
    // The blocks go to the vault, never into the store. The record keeps only the online
    // account's (sealed); the social ones stay empty.
    for (const auto& kind : kPasswordKinds)
    {
        // Only the orbweave kind can have a block here; the other two are put empty, which removes
        // their item from the vault.
        std::vector<uint8_t> block;
        if (std::string(kind[0]) == "orbweave" && a->getSealedPassword())
            block.assign(a->getSealedPassword(), a->getSealedPassword() + Game::AccountCredentials::kSealedPasswordSize);
        std::string why;
        if (!_hooks.vault)
        {
            if (!block.empty())
                error("no password vault: the " + std::string(kind[0]) + " block is not kept");
        }
        else if (!_hooks.vault->put(kind[0], block, why))
        {
            // Skipping the clear below leaves an earlier block in the store, where copyIntoGame
            // can still find it. The attribute is emptied only once the vault has taken the block,
            // or when there is no vault.
            error(std::string(kind[0]) + " password block: " + why);
            continue; // the attribute stays as it was
        }
        info->set(kind[1], std::vector<uint8_t>());
    }
    commitSave();
}

// ---- avatar ----

void SaveDataManager::gameMessage(const std::string& name)
{
    if (name == "UpdateDisableCreateDefaultAvatar")
        updateDisableCreateDefaultAvatar();
    else if (name == "GenderSelected")
        loadActiveAvatarData();
}

void SaveDataManager::updateDisableCreateDefaultAvatar()
{
    // One stored piece of this gender is enough to hold back the default outfit, even if that
    // piece no longer resolves.
    if (_hooks.avatar)
        _hooks.avatar->setSuppressDefaultOutfit(hasGenderAvatarPieces(_hooks.avatar->gender()));
}

bool SaveDataManager::hasGenderAvatarPieces(int gender)
{
    Object* root = _refuse ? nullptr : getSingleElement("GameInfo");
    Object* settings = root ? _context->linked(*root, "avatarSettings") : nullptr;
    if (!settings)
        return false;
    for (Object* o : _context->children(*settings, "avatarPieces"))
        if (o->integer("gender") == gender)
            return true;
    return false;
}

bool SaveDataManager::hasWearableOutfit(int gender)
{
    Object* root = _refuse ? nullptr : getSingleElement("GameInfo");
    Object* settings = root ? _context->linked(*root, "avatarSettings") : nullptr;
    if (!settings || !_hooks.avatar)
        return false;
    // Stricter than hasGenderAvatarPieces: a stored outfit in which no piece resolves gives true
    // there and false here.
    for (Object* o : _context->children(*settings, "avatarPieces"))
        if (o->integer("gender") == gender && _hooks.avatar->resolves(o->text("name")))
            return true;
    return false;
}

void SaveDataManager::wearGenderOutfit(int gender)
{
    if (!_hooks.avatar || (gender != 0 && gender != 1))
        return;
    // The stand-in reads and writes the outfit of its own gender: it was still the old one.
    _hooks.avatar->mirror(gender, {});
    // Has to follow mirror: loadActiveAvatarData takes the gender from the avatar system, so run
    // earlier it would load the other outfit. With nothing wearable stored, no load is started.
    if (hasWearableOutfit(gender))
        loadActiveAvatarData();
}

void SaveDataManager::loadActiveAvatarData()
{
    Object* root = _refuse ? nullptr : getSingleElement("GameInfo");
    Object* settings = root ? _context->linked(*root, "avatarSettings") : nullptr;
    if (!_hooks.avatar)
        return;
    if (!settings)
    {
        // No stored settings hold no stored piece: saving was left blocked for the run.
        if (_hooks.setSavingBlocked)
            _hooks.setSavingBlocked(false);
        // No piece will be worn on this path, so no count-down can report the end; the message is
        // sent directly.
        if (_hooks.postGameMessage)
            _hooks.postGameMessage("AvatarCompletelyLoaded");
        return;
    }
    loadOptionalColorSettings(*settings);
    if (loadActiveAvatarPieces(*settings))
        _hooks.avatar->postReset();
}

void SaveDataManager::loadOptionalColorSettings(Object& settings)
{
    NullAvatarSystem& avatar = *_hooks.avatar;
    const int g = avatar.gender();
    int32_t* table = _hooks.game ? _hooks.game->optionalColors : nullptr;
    if (!table)
        return;
    for (Object* o : _context->children(settings, "optionalColorSettings"))
    {
        const int64_t gender = o->integer("gender"), type = o->integer("type");
        // The slot is gender * 2 + type, so gender 1 with type 0 is slot 2. Type 0 is the eye
        // color and type 1 the skin color, as the posts below show. Slots without a row keep their
        // value.
        if (inRange(gender, 0, 1) && inRange(type, 0, 1))
            table[gender * 2 + type] = int32_t(o->integer("colorIndex"));
    }
    // The table is filled for both genders, but only the current one's colors are posted.
    if (g == 0 || g == 1)
    {
        avatar.postEyeColor(table[g * 2]);
        avatar.postSkinColor(table[g * 2 + 1]);
    }
}

bool SaveDataManager::loadActiveAvatarPieces(Object& settings)
{
    NullAvatarSystem& avatar = *_hooks.avatar;
    const int g = avatar.gender();
    bool missing = false;
    std::vector<Object*> found;
    for (Object* o : _context->children(settings, "avatarPieces"))
    {
        if (o->integer("gender") != g)
            continue;
        if (avatar.resolves(o->text("name")))
            found.push_back(o);
        else
            missing = true;
    }
    if (!found.empty())
    {
        // The count is set before the first wear, so the count-down cannot end early.
        avatar.setPendingPieceCount(int(found.size()));
        for (Object* o : found)
        {
            avatar.postPieceColor(o->text("name"), 0, int32_t(o->integer("firstPaletteIndex")));
            avatar.postPieceColor(o->text("name"), 1, int32_t(o->integer("secondPaletteIndex")));
            avatar.postWear(o->text("name"));
        }
    }
    else
    {
        // With no piece to wear there is no count-down, so saving is unblocked and the message
        // sent here. This also happens when every stored piece fails to resolve; missing is true
        // then, and the caller posts a reset.
        if (_hooks.setSavingBlocked)
            _hooks.setSavingBlocked(false);
        if (_hooks.postGameMessage)
            _hooks.postGameMessage("AvatarCompletelyLoaded");
    }
    return missing;
}

void SaveDataManager::saveAvatarData()
{
    if (_refuse || !_hooks.avatar)
        return;
    Object* root = getSingleElement("GameInfo");
    if (!root)
        return;
    Object* settings = child(*root, "avatarSettings");
    settings->set("gender", int64_t(_hooks.avatar->gender()));
    // Without game records the photo booth values already in the store stay as they are.
    if (GameRecords* g = _hooks.game)
    {
        settings->set("photoboothHeadshotX", int64_t(g->shotHeadX));
        settings->set("photoboothHeadshotY", int64_t(g->shotHeadY));
        settings->set("photoboothPoseNo", int64_t(g->shotPose));
        settings->set("photoboothCameraNo", int64_t(g->shotCamera));
        settings->set("photoboothBGNo", int64_t(g->shotBackground));
    }
    saveActiveAvatarPieces(*settings);
    saveOptionalColorSettings(*settings);
    commitSave();
}

void SaveDataManager::removeActiveAvatarPieces(int gender)
{
    if (!getManagedObjectContext())
        return;
    // Rows are picked by gender alone, whatever owner they name, and stay open for reuse until the
    // commit.
    for (Object* o : _context->fetch("ActiveAvatarPiece"))
        if (o->integer("gender") == gender)
            _context->remove(o);
}

void SaveDataManager::saveActiveAvatarPieces(Object& settings)
{
    const int g = _hooks.avatar->gender();
    removeActiveAvatarPieces(g); // the other gender's outfit stays
    // The inserts reuse the rows just removed, so an unchanged outfit in the same order costs no
    // write. Every field is set because a reused row still holds the values of its old piece.
    for (const NullAvatarSystem::Worn& w : _hooks.avatar->worn())
    {
        Object* o = _context->insert("ActiveAvatarPiece");
        o->set("name", w.refName);
        o->set("gender", int64_t(g));
        o->set("firstPaletteIndex", int64_t(w.firstPalette));
        o->set("secondPaletteIndex", int64_t(w.secondPalette));
        _context->adopt(settings, *o);
    }
}

void SaveDataManager::saveOptionalColorSettings(Object& settings)
{
    // Both genders are replaced together, four rows in a fixed order. Without game records each
    // color index is written as 0.
    removeAllData("OptionalColorSetting");
    const int32_t* table = _hooks.game ? _hooks.game->optionalColors : nullptr;
    for (int gender = 0; gender < 2; ++gender)
        for (int type = 0; type < 2; ++type)
        {
            Object* o = _context->insert("OptionalColorSetting");
            o->set("colorIndex", int64_t(table ? table[gender * 2 + type] : 0));
            o->set("gender", int64_t(gender));
            o->set("type", int64_t(type));
            _context->adopt(settings, *o);
        }
}

// ---- the profile's mirror (the game's own route) ----

void SaveDataManager::writeProgress(const Game::SavedProgress& progress)
{
    if (_refuse)
        return;
    Object* root = getSingleElement("GameInfo");
    if (!root)
        return;
    Object* stats = child(*root, "playerStats");
    Object* stats2 = child(*root, "playerStats2");
    for (const auto& a : progress.attributes)
    {
        // Attributes of other entities are dropped, and Object::set ignores a name the entity
        // lacks, so an unknown attribute is no error.
        Object* o = a.entity == "PlayerStats" ? stats : a.entity == "PlayerStats2" ? stats2 : nullptr;
        if (o)
            o->set(a.name.c_str(), a.value);
    }
    commitSave();
}

bool SaveDataManager::readProgress(Game::SavedProgress& progress)
{
    Object* root = _refuse ? nullptr : getSingleElement("GameInfo");
    if (!root)
        return false;
    // These are link names; each attribute is reported under its entity's name, which is what
    // writeProgress compares. To-one links also hold an integer, the target's key, which is no
    // progress value, so they are skipped. Reals, text and absent values are left out too.
    for (const char* entity : {"playerStats", "playerStats2"})
        if (Object* o = _context->linked(*root, entity))
            for (size_t i = 0; i < o->entity->count; ++i)
                if (const int64_t* v = std::get_if<int64_t>(&o->values[i]);
                    v && o->entity->fields[i].kind != FieldKind::ToOne)
                    progress.attributes.push_back({o->entity->name, o->entity->fields[i].name, *v});
    // True means a root was found, even if no attribute was listed.
    return true;
}

} // namespace Vyx::Shell::Save
