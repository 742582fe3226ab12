// The lobby test server's handlers of the SDK services: stats (4, 19, 22), storage (10) and
// file tags (52), over in-memory state.
#include <algorithm>

#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestWireReader.h"

namespace zqtest {

namespace {
std::string entityName(uint64_t entity)
{
    return "player" + std::to_string(entity);
}

// Rows of a board by rating, highest first (ties by entity).
std::vector<std::pair<uint64_t, int64_t>> ordered(const std::map<uint64_t, LobbyServer::StatsRow>& board)
{
    std::vector<std::pair<uint64_t, int64_t>> rows;
    for (const auto& kv : board)
        rows.emplace_back(kv.first, kv.second.rating);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return rows;
}

void putRow(WireWriter& w, uint64_t entity, int64_t rating, uint64_t rank)
{
    w.u64(entity).i64(rating).u64(rank).text(entityName(entity)).u32(uint32_t(rank * 10));
}

void putInfo(WireWriter& w, const std::string& name, const LobbyServer::StoredFile& f)
{
    w.u32(7).u64(f.id).u32(1000).u32(2000).boolean(f.flag).u64(f.owner).text(name);
}

void putTags(WireWriter& w, uint64_t id, const std::vector<std::pair<uint32_t, uint32_t>>& tags)
{
    w.u64(id).put8(108).put8(8).le(uint32_t(tags.size() * 8), 4).le(uint32_t(tags.size() * 2), 4);
    for (const auto& t : tags)
        w.le(t.first, 4).le(t.second, 4);
}
} // namespace

bool LobbyServer::handleServiceRequest(uint8_t service, uint8_t task, WireReader& r)
{
    switch (service)
    {
    case 4:
    case 19:
    case 22:
        return handleStats(service, task, r);
    case 10:
        return handleStorage(task, r);
    case 52:
        return handleTags(task, r);
    default:
        return false;
    }
}

bool LobbyServer::handleStats(uint8_t service, uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    auto done = [&](const char* what) {
        if (!r.ok || r.more())
            fail(what);
        else
            reply(0, rec.bytes, n, n);
        return true;
    };
    if (service == 19)
    {
        if (task == 1)
        {
            r.blob();
            rec.u64(m_nextTransaction + 70000);
            n = 1;
            return done("arbitrated session");
        }
        // The items are the title's: only the fixed part is read.
        r.value(8, 4);
        r.blob();
        r.at = r.n - 1;
        return done("arbitrated write");
    }
    if (service == 22)
    {
        r.value(10, 8);
        if (task == 1)
            m_boards.erase(uint32_t(r.value(8, 4)));
        else
        {
            const uint32_t count = uint32_t(r.value(8, 4));
            for (uint32_t i = 0; r.ok && i < count; ++i)
                m_boards.erase(uint32_t(r.value(8, 4)));
        }
        return done("file stats");
    }
    switch (task)
    {
    case 1:
        while (r.more())
        {
            const uint32_t board = uint32_t(r.value(8, 4));
            const uint64_t entity = r.value(10, 8);
            const uint8_t type = uint8_t(r.value(3, 1));
            const int64_t rating = int64_t(r.value(9, 8));
            // A title's own fields after the four (an Int32, say) are passed over.
            while (r.ok && r.peekTag() != 8 && r.peekTag() != 0)
                r.at += r.peekTag() == 7 ? 5 : 1;
            if (r.ok)
                m_boards[board][entity] = StatsRow{rating, type};
        }
        return done("stats write");
    case 2:
        m_boards.erase(uint32_t(r.value(8, 4)));
        return done("stats delete");
    case 3: {
        const uint32_t board = uint32_t(r.value(8, 4));
        const auto rows = ordered(m_boards[board]);
        while (r.more())
        {
            const uint64_t entity = r.value(10, 8);
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].first == entity)
                {
                    putRow(rec, entity, rows[i].second, i + 1);
                    ++n;
                }
        }
        return done("stats by entity");
    }
    case 4:
    case 5:
    case 6: {
        const uint32_t board = uint32_t(r.value(8, 4));
        const uint64_t key = task == 6 ? r.value(9, 8) : r.value(10, 8);
        const uint32_t max = uint32_t(r.value(8, 4));
        const auto rows = ordered(m_boards[board]);
        size_t first = 0;
        if (task == 4)
            first = key ? size_t(key - 1) : 0;
        else if (task == 5)
        {
            size_t at = 0;
            while (at < rows.size() && rows[at].first != key)
                ++at;
            first = at >= rows.size() ? rows.size() : (at > max / 2 ? at - max / 2 : 0);
        }
        else
            while (first < rows.size() && rows[first].second > int64_t(key))
                ++first;
        for (size_t i = first; i < rows.size() && n < max; ++i, ++n)
            putRow(rec, rows[i].first, rows[i].second, i + 1);
        return done("stats read");
    }
    default:
        fail("stats task");
        return true;
    }
}

LobbyServer::StoredFile* LobbyServer::findFile(uint64_t id)
{
    for (auto& kv : m_publisherFiles)
        if (kv.second.id == id)
            return &kv.second;
    for (auto& owner : m_userFiles)
        for (auto& kv : owner.second)
            if (kv.second.id == id)
                return &kv.second;
    return nullptr;
}

bool LobbyServer::handleStorage(uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    uint32_t error = 0;
    auto done = [&](const char* what) {
        if (!r.ok || r.more())
            fail(what);
        else
            reply(error, rec.bytes, n, n);
        return true;
    };
    switch (task)
    {
    case 1: {
        const std::string name = r.text();
        const bool flag = r.value(1, 1) != 0;
        std::vector<uint8_t> data = r.blob();
        const uint64_t owner = r.more() ? r.value(10, 8) : m_account.userID;
        StoredFile& f = m_userFiles[owner][name];
        if (f.id == 0)
            f.id = m_nextFileID++;
        f.owner = owner;
        f.flag = flag;
        f.data = std::move(data);
        rec.u64(f.id);
        n = 1;
        return done("storage upload");
    }
    case 2: {
        const std::string name = r.text();
        const uint64_t owner = r.more() ? r.value(10, 8) : m_account.userID;
        if (!m_userFiles[owner].erase(name))
            error = 404;
        return done("storage remove");
    }
    case 3:
    case 7: {
        const std::string name = r.text();
        const StoredFile* f = nullptr;
        if (task == 3)
        {
            const uint64_t owner = r.value(10, 8);
            auto it = m_userFiles[owner].find(name);
            f = it == m_userFiles[owner].end() ? nullptr : &it->second;
        }
        else
        {
            auto it = m_publisherFiles.find(name);
            f = it == m_publisherFiles.end() ? nullptr : &it->second;
        }
        if (f)
        {
            rec.blob(f->data);
            n = 1;
        }
        else
            error = 404;
        return done("storage get");
    }
    case 4:
    case 8: {
        StoredFile* f = findFile(r.value(10, 8));
        if (!f)
            error = 404;
        else if (task == 8)
            f->data = r.blob();
        else
        {
            rec.blob(f->data);
            n = 1;
        }
        if (task == 8 && !f)
            r.blob();
        return done("storage by ID");
    }
    case 5:
    case 6: {
        const uint64_t owner = task == 5 ? r.value(10, 8) : 0;
        r.value(8, 4);
        const uint32_t max = uint32_t(r.value(6, 2));
        const uint32_t offset = uint32_t(r.value(6, 2));
        const std::string filter = r.more() ? r.text() : std::string();
        const auto& files = task == 5 ? m_userFiles[owner] : m_publisherFiles;
        uint32_t skipped = 0;
        for (const auto& kv : files)
        {
            if (!filter.empty() && kv.first != filter)
                continue;
            if (skipped++ < offset)
                continue;
            if (n == max)
                break;
            putInfo(rec, kv.first, kv.second);
            ++n;
        }
        return done("storage list");
    }
    case 9: {
        const auto ids = r.array(10, 8);
        for (uint64_t id : ids)
            if (const StoredFile* f = findFile(id))
            {
                rec.u64(id).blob(f->data);
                ++n;
            }
        return done("storage files by ID");
    }
    default:
        fail("storage task");
        return true;
    }
}

bool LobbyServer::handleTags(uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    auto done = [&](const char* what) {
        if (!r.ok || r.more())
            fail(what);
        else
            reply(0, rec.bytes, n, n);
        return true;
    };
    auto pairs = [&] {
        const auto v = r.array(8, 4);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        if (v.size() % 2)
            r.ok = false;
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            out.emplace_back(uint32_t(v[i]), uint32_t(v[i + 1]));
        return out;
    };
    switch (task)
    {
    case 1:
        for (uint64_t id : r.array(10, 8))
        {
            putTags(rec, id, m_fileTags[id]);
            ++n;
        }
        return done("get tags");
    case 2:
    case 3: {
        const uint64_t id = r.value(10, 8);
        auto& tags = m_fileTags[id];
        for (const auto& t : pairs())
        {
            if (task == 2)
                tags.push_back(t);
            else
                tags.erase(std::remove(tags.begin(), tags.end(), t), tags.end());
        }
        return done("change tags");
    }
    case 4:
        m_fileTags.erase(r.value(10, 8));
        return done("remove all tags");
    case 5: {
        r.value(8, 4);
        const uint32_t max = uint32_t(r.value(8, 4));
        const auto want = pairs();
        for (const auto& kv : m_fileTags)
        {
            if (n == max)
                break;
            bool all = true;
            for (const auto& t : want)
                all = all && std::find(kv.second.begin(), kv.second.end(), t) != kv.second.end();
            if (all && !kv.second.empty())
            {
                putTags(rec, kv.first, kv.second);
                ++n;
            }
        }
        return done("search tags");
    }
    default:
        fail("tags task");
        return true;
    }
}

} // namespace zqtest
