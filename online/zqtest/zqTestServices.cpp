// The lobby test server's handlers of the SDK services: stats (4, 19, 22), storage (10) and
// file tags (52), over in-memory state.
#include <algorithm>

#include <tomcrypt.h>

#include "online/zqtest/zqTestLobbyServer.h"
#include "online/zqtest/zqTestBandwidthServer.h"
#include "online/zqtest/zqTestHTTPServer.h"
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
    // The map yields rows by ascending entity, and the stable sort keeps that order among equal
    // ratings. An unstable sort could shuffle ties and so change ranks between two reads of the
    // same board.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return rows;
}

// Writes one board row. The name comes from the namer when one is set and it returns something,
// otherwise from entityName. The last field is made up from the rank, so rank 3 carries 30.
void putRow(WireWriter& w, uint64_t entity, int64_t rating, uint64_t rank, const LobbyServer::AccountNamer& namer)
{
    std::string name = namer ? namer(entity) : std::string();
    w.u64(entity).i64(rating).u64(rank).text(name.empty() ? entityName(entity) : name).u32(uint32_t(rank * 10));
}

// Writes a file's listing record, without its data or size. The constants are placeholders; the
// ID, flag, owner and name come from the stored file.
void putInfo(WireWriter& w, const std::string& name, const LobbyServer::StoredFile& f)
{
    w.u32(7).u64(f.id).u32(1000).u32(2000).boolean(f.flag).u64(f.owner).text(name);
}

// The pairs go out as one flat array of 32-bit values: array tag 108 (100 plus element tag 8), the
// element tag, the length in bytes, the element count, then the values. Two pairs give 16 bytes
// and 4 elements. An empty list still writes the ten-byte header.
void putTags(WireWriter& w, uint64_t id, const std::vector<std::pair<uint32_t, uint32_t>>& tags)
{
    w.u64(id).put8(108).put8(8).le(uint32_t(tags.size() * 8), 4).le(uint32_t(tags.size() * 2), 4);
    for (const auto& t : tags)
        w.le(t.first, 4).le(t.second, 4);
}
} // namespace

// Routes a request by service number. False means that no handler claims the number; the handlers
// themselves return true even after calling fail, so the result says nothing about success.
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
    case 50:
    case 53:
        return handleContent(service, task, r);
    case 6:
    case 11:
        return handleMessaging(service, task, r);
    case 9:
    case 12:
    case 23:
    case 27:
    case 28:
    case 35:
    case 36:
    case 37:
    case 39:
    case 55:
    case 57:
        return handleSmallServices(service, task, r);
    case 3:
    case 21:
        return handleTeamsAndSessions(service, task, r);
    default:
        return false;
    }
}

// Serves the three stats services over m_boards, which maps board to entity to row. Ranks are not
// stored: each read sorts the board again and takes the position plus one. Writes take effect row
// by row while the request is still being parsed.
bool LobbyServer::handleStats(uint8_t service, uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    // The lambda captures rec and n by reference, so it sends whatever they hold at the moment of
    // the call. Handlers fill both first and end with it.
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what); };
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
        // The cursor is moved by position because the items are not parsed, and replyRecords fails
        // a request that still has parameters to read.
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
            // A count precedes the board IDs here, while task 1 carries a single ID. Testing r.ok
            // in the loop ends it at the first bad value, however large the announced count is.
            const uint32_t count = uint32_t(r.value(8, 4));
            for (uint32_t i = 0; r.ok && i < count; ++i)
                m_boards.erase(uint32_t(r.value(8, 4)));
        }
        return done("file stats");
    }
    switch (task)
    {
    case 1:
        // Rows follow each other without a count: board, entity, write type, rating, then the
        // title's own fields. A later row for the same board and entity replaces the earlier one
        // whatever its write type, which is stored but not applied.
        while (r.more())
        {
            const uint32_t board = uint32_t(r.value(8, 4));
            const uint64_t entity = r.value(10, 8);
            const uint8_t type = uint8_t(r.value(3, 1));
            const int64_t rating = int64_t(r.value(9, 8));
            // A title's own fields after the four are passed over; a first Int32 is kept.
            int32_t titleValue = 0;
            // The tag is peeked at first because the field is optional; a row without a leading
            // Int32 keeps 0.
            if (r.ok && r.peekTag() == 7)
                titleValue = int32_t(r.value(7, 4));
            // Tag 8 opens the next row's board ID, so it marks the end of this row's extra fields,
            // as does a 0. An Int32 is stepped over whole, one tag byte and four of value, so that
            // its value bytes are not taken for tags; other fields are passed byte by byte.
            while (r.ok && r.peekTag() != 8 && r.peekTag() != 0)
                r.at += r.peekTag() == 7 ? 5 : 1;
            // A row cut short is not stored, but the complete rows before it in the same request
            // stay on the board.
            if (r.ok)
                m_boards[board][entity] = StatsRow{rating, type, titleValue};
        }
        return done("stats write");
    case 2:
        m_boards.erase(uint32_t(r.value(8, 4)));
        return done("stats delete");
    case 3: {
        const uint32_t board = uint32_t(r.value(8, 4));
        // Indexing creates an empty board for an unknown ID, so such a read answers with no rows
        // and no error.
        const auto rows = ordered(m_boards[board]);
        while (r.more())
        {
            const uint64_t entity = r.value(10, 8);
            // The whole sorted board is searched because the rank is the row's index plus one. An
            // entity without a row adds nothing to the reply, so the caller can get fewer records
            // than it asked for.
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].first == entity)
                {
                    putRow(rec, entity, rows[i].second, i + 1, m_namer);
                    if (m_titleRowValues)
                        rec.i32(m_boards[board][entity].titleValue);
                    ++n;
                }
        }
        return done("stats by entity");
    }
    case 4:
    case 5:
    case 6: {
        const uint32_t board = uint32_t(r.value(8, 4));
        // The key's meaning depends on the task: a rank from 1 for task 4, an entity for task 5, a
        // rating for task 6. The rating travels under the signed tag 9, the other two under tag
        // 10, so the wrong tag would not match the request.
        const uint64_t key = task == 6 ? r.value(9, 8) : r.value(10, 8);
        const uint32_t max = uint32_t(r.value(8, 4));
        const auto rows = ordered(m_boards[board]);
        size_t first = 0;
        // Rank 3 starts at index 2; rank 0 is treated like rank 1, which also keeps the
        // subtraction from wrapping.
        if (task == 4)
            first = key ? size_t(key - 1) : 0;
        else if (task == 5)
        {
            size_t at = 0;
            while (at < rows.size() && rows[at].first != key)
                ++at;
            // Puts the entity near the middle of the page. With max 5 and the entity at index 10,
            // the page starts at index 8 and covers ranks 9 to 13. Near the top it starts at 0
            // instead of going below it, and an unknown entity starts past the end, giving an
            // empty reply.
            first = at >= rows.size() ? rows.size() : (at > max / 2 ? at - max / 2 : 0);
        }
        else
            while (first < rows.size() && rows[first].second > int64_t(key))
                ++first;
        // The rank sent is the place on the whole board, not on the page, hence i + 1 and not n +
        // 1.
        for (size_t i = first; i < rows.size() && n < max; ++i, ++n)
        {
            putRow(rec, rows[i].first, rows[i].second, i + 1, m_namer);
            if (m_titleRowValues)
                rec.i32(m_boards[board][rows[i].first].titleValue);
        }
        return done("stats read");
    }
    default:
        fail("stats task");
        return true;
    }
}

// Looks through the publisher's files first and then each user's, comparing IDs one by one because
// the maps are keyed by name. The result points into the stored entry, so a write through it
// changes the file in place; null means that no file has the ID.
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

// Serves storage from two name-keyed maps, m_userFiles by owner and m_publisherFiles. A missing
// file is a well-formed request with error 404 and no records, which differs from the fail taken
// for requests that do not parse.
bool LobbyServer::handleStorage(uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    uint32_t error = 0;
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what, error); };
    switch (task)
    {
    case 1: {
        const std::string name = r.text();
        const bool flag = r.value(1, 1) != 0;
        std::vector<uint8_t> data = r.blob();
        // The owner is an optional last parameter; without it the file belongs to the signed-in
        // account.
        const uint64_t owner = r.more() ? r.value(10, 8) : m_account.userID;
        StoredFile& f = m_userFiles[owner][name];
        // ID 0 marks an entry that the indexing just created. Uploading again under the same name
        // keeps the old ID, so IDs handed out earlier now lead to the new data.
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
        // erase returns how many entries it removed, so 0 means that the owner had no file of that
        // name.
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
        // The new data follows the ID even when no file has that ID. It must still be read, or
        // replyRecords would see it left over and fail the request instead of answering 404.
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
            // The filter has run by now, so the offset counts matching files and not all files.
            // With offset 2 the first two matches are passed over and the third is the first one
            // sent.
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
        // Unknown IDs are left out without an error. Each record therefore starts with its ID, so
        // the caller can tell which files came back.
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
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what); };
    // Reads a flat array and groups it two by two: 1, 5, 2, 9 becomes (1, 5) and (2, 9). It
    // consumes a parameter, so it has to be called at that parameter's place in the request.
    auto pairs = [&] {
        const auto v = r.array(8, 4);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // A key without a value marks the reader bad, which makes replyRecords fail the request at
        // the end.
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
            // An ID without tags still gets a record, with an empty array. The indexing also
            // leaves an empty entry behind in m_fileTags, which the search below has to ignore.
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
            // Adding does not look for duplicates. Removal takes out all copies of a pair, but key
            // and value must both match: removing (1, 5) leaves (1, 6).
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
            // A file must carry each wanted pair. With no wanted pairs the test holds for all
            // entries, so the second condition keeps out files whose tag list is empty.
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

// Registers a file in m_content, which the content service reads; the storage service looks in
// m_publisherFiles and does not see it. The entry keeps size, path and tags but not the bytes, so
// these can be downloaded only if an HTTP server is set when this is called.
uint64_t LobbyServer::addPublisherFile(const std::string& name, uint16_t category, const std::vector<uint8_t>& bytes)
{
    ContentFile f;
    f.id = m_nextFileID++;
    f.name = name;
    f.category = category;
    f.size = uint32_t(bytes.size());
    f.publisher = true;
    f.path = "/files/" + std::to_string(f.id);
    if (m_digestTags != DigestTags::Omitted)
    {
        std::vector<uint8_t> hashed = bytes;
        // One extra zero byte changes the hash, so the tags no longer match the file, while the
        // size and the served bytes stay right.
        if (m_digestTags == DigestTags::Falsified)
            hashed.push_back(0);
        hash_state state;
        uint8_t digest[32];
        sha256_init(&state);
        sha256_process(&state, hashed.data(), static_cast<unsigned long>(hashed.size()));
        sha256_done(&state, digest);
        // The 32 digest bytes become eight tags under consecutive keys, four bytes each with the
        // first one highest: 01 02 03 04 gives 0x01020304. Whoever checks the digest has to put
        // the words together in the same order.
        for (uint32_t i = 0; i < 8; ++i)
            f.tags.emplace_back(kDigestTagKey + i, uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                                                       uint32_t(digest[4 * i + 2]) << 8 | digest[4 * i + 3]);
    }
    if (m_http)
        m_http->putFile(f.path, bytes);
    m_content[f.id] = f;
    return f.id;
}

// Writes one file's metadata record. A nonzero transaction also announces the coming download to
// the HTTP server; listings pass 0, since they describe files without starting a transfer.
void LobbyServer::putMetaData(WireWriter& w, const ContentFile& f, uint64_t transaction)
{
    const std::string url = m_http ? m_http->url(f.path) + "?sig=secret" : std::string("http://127.0.0.1:1/x");
    if (m_http && transaction)
        m_http->expectTransaction(f.path, transaction);
    // A nonzero m_announcedSize replaces the real size in the record alone, so a test can make the
    // announced size differ from what the HTTP server delivers.
    w.u64(f.id).u32(11).u32(1700000000).u32(m_announcedSize ? m_announcedSize : f.size).u64(f.owner);
    w.text(f.publisher ? "publisher" : entityName(f.owner)).u16(f.slot).text(f.name).text(url).u16(f.category);
    w.u64(f.id + 1).u32(3);
    // Same array layout as in putTags, but the file's ID is not repeated in front of it.
    w.put8(108).put8(8).le(uint32_t(f.tags.size() * 8), 4).le(uint32_t(f.tags.size() * 2), 4);
    for (const auto& t : f.tags)
        w.le(t.first, 4).le(t.second, 4);
}

// Serves the content service's metadata; the bytes themselves travel over the HTTP server. An
// upload takes two requests: task 5 hands out the URLs, the client puts the file there, and task 6
// registers it under the path that it rebuilds from slot and URL ID.
bool LobbyServer::handleContent(uint8_t service, uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    uint32_t error = 0;
    // The reply about to go out carries this transaction ID.
    const uint64_t transaction = m_nextTransaction;
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what, error); };
    if (service == 53)
    {
        r.value(10, 8);
        return done("file ID");
    }
    switch (task)
    {
    case 1: {
        const uint32_t count = uint32_t(r.value(8, 4));
        for (uint32_t i = 0; r.ok && i < count; ++i)
        {
            const auto it = m_content.find(r.value(10, 8));
            if (it != m_content.end())
            {
                putMetaData(rec, it->second, 0);
                ++n;
            }
        }
        return done("metadata");
    }
    case 2:
    case 3:
    case 14: {
        std::vector<uint64_t> owners;
        // Task 2 names one owner and task 14 a list. Task 3 sends none, so the list stays empty
        // and the publisher flag selects the files instead.
        if (task == 2)
            owners.push_back(r.value(10, 8));
        else if (task == 14)
            owners = r.array(10, 8);
        r.value(8, 4);
        const uint32_t max = uint32_t(r.value(6, 2));
        const uint32_t offset = uint32_t(r.value(6, 2));
        const uint16_t category = uint16_t(r.value(6, 2));
        const std::string filter = r.more() ? r.text() : std::string();
        uint32_t skipped = 0;
        for (const auto& kv : m_content)
        {
            const ContentFile& f = kv.second;
            const bool owned = task == 3 ? f.publisher
                                         : !f.publisher && std::find(owners.begin(), owners.end(), f.owner) != owners.end();
            // The category must match exactly, with no value standing for all of them; an empty
            // filter, however, lets all names through. Both tests come before the offset, which
            // thus counts matches.
            if (!owned || f.category != category || (!filter.empty() && f.name != filter))
                continue;
            if (skipped++ < offset)
                continue;
            if (n == max)
                break;
            putMetaData(rec, f, 0);
            ++n;
        }
        return done("content list");
    }
    case 7:
    case 9:
    case 10: {
        const ContentFile* found = nullptr;
        if (task == 7)
        {
            const uint64_t owner = r.value(10, 8);
            const uint16_t slot = uint16_t(r.value(6, 2));
            for (const auto& kv : m_content)
                if (!kv.second.publisher && kv.second.owner == owner && kv.second.slot == slot)
                    found = &kv.second;
        }
        else
        {
            const auto it = m_content.find(r.value(10, 8));
            // Task 10 accepts publisher files and task 9 user files, so an ID of the other kind is
            // answered 404 just like an unknown one.
            if (it != m_content.end() && it->second.publisher == (task == 10))
                found = &it->second;
        }
        // The limit sent by the client is recorded and not applied to the reply.
        m_lastMaxSize = uint32_t(r.value(8, 4));
        if (found)
        {
            putMetaData(rec, *found, transaction);
            n = 1;
        }
        else
            error = 404;
        return done("content metadata");
    }
    case 5: {
        const std::string name = r.text();
        const uint16_t slot = uint16_t(r.value(6, 2));
        r.value(8, 4);
        r.value(6, 2);
        for (uint32_t i = 0; i < m_uploadURLs; ++i)
        {
            // The path holds slot and index, and the URL's ID is 100 plus the index: slot 3, index
            // 1 gives "/put/3/1" with ID 101. Task 6 turns the ID back into this path, so both
            // places must change together.
            const std::string path = "/put/" + std::to_string(slot) + "/" + std::to_string(i);
            if (m_http)
                m_http->expectTransaction(path, transaction);
            rec.text(m_http ? m_http->url(path) : std::string("http://127.0.0.1:1/x")).u16(uint16_t(100 + i));
            rec.text("server-" + name + "-" + std::to_string(i));
            ++n;
        }
        return done("upload URLs");
    }
    case 6: {
        ContentFile f;
        f.name = r.text();
        f.slot = uint16_t(r.value(6, 2));
        const uint16_t urlID = uint16_t(r.value(6, 2));
        r.text();
        f.size = uint32_t(r.value(8, 4));
        f.category = uint16_t(r.value(6, 2));
        f.thumbnail = r.blob();
        const auto pairs = r.array(8, 4);
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            f.tags.emplace_back(uint32_t(pairs[i]), uint32_t(pairs[i + 1]));
        f.owner = m_account.userID;
        f.path = "/put/" + std::to_string(f.slot) + "/" + std::to_string(urlID - 100);
        // The client must have put its file on the HTTP server before it reports the upload as
        // done. Otherwise the answer is 409 and an older file in the slot stays as it was.
        if (!m_http || !m_http->hasFile(f.path))
            error = 409;
        else
        {
            // A user's slot holds one file, so the previous one is removed before the new one goes
            // in. The new file gets a fresh ID, and the old ID finds nothing from then on. erase
            // returns the next iterator, which keeps the loop valid.
            for (auto it = m_content.begin(); it != m_content.end();)
                it = !it->second.publisher && it->second.owner == f.owner && it->second.slot == f.slot
                         ? m_content.erase(it)
                         : std::next(it);
            f.id = m_nextFileID++;
            m_content[f.id] = f;
            rec.u64(f.id);
            n = 1;
        }
        return done("upload done");
    }
    case 8: {
        const uint16_t slot = uint16_t(r.value(6, 2));
        const ContentFile* found = nullptr;
        for (const auto& kv : m_content)
            if (!kv.second.publisher && kv.second.owner == m_account.userID && kv.second.slot == slot)
                found = &kv.second;
        // This step hands out a URL and tells the HTTP server which transaction to expect; the
        // entry in m_content is left in place. Without an HTTP server there is no URL to give, so
        // the answer is 404 as for an empty slot.
        if (found && m_http)
        {
            m_http->expectTransaction(found->path, transaction);
            rec.text(m_http->url(found->path)).u16(1).text(found->name);
            n = 1;
        }
        else
            error = 404;
        return done("delete URL");
    }
    case 11:
        // Eight numbers form a single record: the first four are the count of all content entries,
        // the last four are 100. With three files it reads 3, 3, 3, 3, 100, 100, 100, 100.
        for (uint32_t i = 0; i < 8; ++i)
            rec.u32(i < 4 ? uint32_t(m_content.size()) : 100);
        n = 1;
        return done("quota");
    default:
        fail("content task");
        return true;
    }
}

// Lets a test place mail in a mailbox without a client sending it. The ID comes from the same
// counter that the send mail task uses, so the two do not collide.
uint64_t LobbyServer::deliverMail(uint64_t recipient, uint64_t sender, const std::vector<uint8_t>& body,
                                  uint32_t timeSent)
{
    StoredMail m;
    m.id = m_nextMailID++;
    m.sender = sender;
    m.body = body;
    m.timeSent = timeSent;
    m_mailboxes[recipient].push_back(m);
    return m.id;
}

// Service 6 is mail, kept in m_mailboxes by recipient; the other number sent here, 11, is chat.
// The team mail and notification tasks keep no state: they read their parameters so that the
// request parses, then send a fixed or empty answer.
bool LobbyServer::handleMessaging(uint8_t service, uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what); };
    // Takes IDs until the parameters run out, so it fits only where they come last.
    auto ids = [&] {
        std::vector<uint64_t> v;
        while (r.more())
            v.push_back(r.value(10, 8));
        return v;
    };
    auto& box = m_mailboxes[m_account.userID];
    auto header = [&](const StoredMail& m) {
        rec.u64(m.sender).text(entityName(m.sender)).u64(m.id).u32(m.timeSent).u32(0);
        ++n;
    };
    if (service == 6)
    {
        switch (task)
        {
        case 1: {
            const uint32_t start = uint32_t(r.value(8, 4));
            const uint32_t max = uint32_t(r.value(8, 4));
            // The start is an index into the mailbox and not a mail ID, so deleting a mail moves
            // the ones after it. A start past the end gives an empty list.
            for (size_t i = start; i < box.size() && n < max; ++i)
                header(box[i]);
            return done("mail headers");
        }
        case 9:
            r.value(1, 1);
            // Bodies go out in the order asked for. Reading leaves the mails in the box, whatever
            // the flag before the IDs says, and unknown IDs are skipped.
            for (uint64_t id : ids())
                for (const StoredMail& m : box)
                    if (m.id == id)
                    {
                        rec.u64(m.id).blob(m.body);
                        ++n;
                    }
            return done("mails");
        case 3:
            for (uint64_t id : ids())
                box.erase(std::remove_if(box.begin(), box.end(), [&](const StoredMail& m) { return m.id == id; }),
                          box.end());
            return done("delete mail");
        case 4: {
            StoredMail m;
            m.body = r.blob();
            m.sender = m_account.userID;
            for (uint64_t to : ids())
            {
                // One mail object is copied into each box with a fresh ID, so a recipient who
                // deletes a copy does not touch the others. A recipient unknown so far gets a
                // mailbox by the indexing.
                m.id = m_nextMailID++;
                m_mailboxes[to].push_back(m);
            }
            return done("send mail");
        }
        case 10:
            r.blob();
            r.value(10, 8);
            return done("team mail");
        case 11:
            r.value(10, 8);
            r.value(8, 4);
            r.value(8, 4);
            return done("team mail headers");
        case 12:
            r.value(10, 8);
            r.array(10, 8);
            r.value(1, 1);
            return done("team mails");
        case 13:
            r.value(10, 8);
            r.array(10, 8);
            return done("delete team mail");
        case 5:
            r.value(8, 4);
            r.value(8, 4);
            r.value(1, 1);
            rec.u32(1).u32(2).u64(77);
            for (int i = 0; i < 3; ++i)
                rec.u64(uint64_t(i)).text("n" + std::to_string(i));
            // The header and its three entries count as one record, although several values were
            // written.
            n = 1;
            return done("notifications");
        case 6:
            ids();
            return done("delete notifications");
        default:
            fail("messaging task");
            return true;
        }
    }
    switch (task)
    {
    case 7:
        // Task 7 has two forms told apart by their parameters: none creates a channel, while a
        // user and a flag set that user's block status.
        if (!r.more())
        {
            // The size is taken before the channel is added, so the first channel is 500 and the
            // second 501.
            m_channels.push_back(500 + m_channels.size());
            rec.u64(m_channels.back()).u32(1).u32(0);
            n = 1;
            return done("create channel");
        }
        {
            const uint64_t user = r.value(10, 8);
            m_blocked[user] = r.value(1, 1) != 0;
        }
        return done("block status");
    case 1:
    case 2:
        r.value(10, 8);
        return done("subscribe");
    case 3: {
        const uint32_t max = uint32_t(r.value(8, 4));
        for (uint64_t c : m_channels)
            if (n < max)
            {
                rec.u64(c).u32(1).u32(0);
                ++n;
            }
        return done("channel list");
    }
    case 4:
        r.value(10, 8);
        r.blob();
        return done("send to channel");
    case 5:
        r.value(10, 8);
        r.value(10, 8);
        r.blob();
        return done("whisper");
    case 6:
        r.value(10, 8);
        r.value(8, 4);
        rec.u64(m_account.userID).text(entityName(m_account.userID));
        n = 1;
        return done("members");
    case 8: {
        r.value(8, 4);
        const uint32_t max = uint32_t(r.value(8, 4));
        // Unblocking stores false and keeps the entry, so the flag must be tested along with the
        // limit.
        for (const auto& kv : m_blocked)
            if (kv.second && n < max)
            {
                rec.u64(kv.first).text(entityName(kv.first));
                ++n;
            }
        return done("blocked list");
    }
    default:
        fail("chat task");
        return true;
    }
}

// Walks any typed value (to pass over parameters the handlers do not keep).
namespace {
// Steps over one value by its tag. The table gives the size of the fixed-size types; 0 there means
// that the type is unknown or handled by a branch above. An unknown tag marks the reader bad,
// because without a size the next value cannot be found.
bool skipValue(WireReader& r)
{
    const uint8_t t = r.peekTag();
    static const uint8_t sizes[21] = {0, 1, 1, 1, 2, 2, 2, 4, 4, 8, 8, 4, 4, 4, 8, 4, 0, 0, 0, 0, 0};
    if (t == 16)
        r.text();
    else if (t == 19)
        r.blob();
    else if (t == 20)
        r.at += 1;
    else if (t > 100 && t < 121)
    {
        if (!r.need(10))
            return false;
        // The header is ten bytes and holds the data length at offset 2, as putTags writes it. An
        // array of two tag pairs has 16 bytes of data, so the cursor moves by 26.
        r.at += 10 + uint32_t(r.raw(r.at + 2, 4));
    }
    else if (t < 21 && sizes[t])
        r.value(t, sizes[t]);
    else
        r.ok = false;
    return r.ok;
}
} // namespace

// Used for tasks whose parameters do not matter, so that replyRecords finds nothing left over. It
// stops at the first value it cannot step over, and the request then fails there.
void LobbyServer::skipRest(WireReader& r)
{
    while (r.more() && skipValue(r))
    {
    }
}

// The common end of the handlers. It enforces that a request is read exactly: a bad value or a
// leftover parameter goes to fail, with the given name, instead of a reply. That is why handlers
// read values they do not use. State changed before this point stays changed.
bool LobbyServer::replyRecords(WireReader& r, const WireWriter& records, uint32_t count, const char* what,
                               uint32_t error)
{
    if (!r.ok || r.more())
        fail(what);
    else
        reply(error, records.bytes, count, count);
    return true;
}

// Holds small services that need little state. Friends, proposals and counters are kept once for
// the whole server, not per account. Unlike stats, storage, tags and mail, unlisted tasks here are
// read through and answered with an empty success.
bool LobbyServer::handleSmallServices(uint8_t service, uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    auto rest = [&] { skipRest(r); };
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what); };
    const uint64_t me = m_account.userID;
    switch (service)
    {
    case 9:
        switch (task)
        {
        case 1: {
            const uint64_t user = r.value(10, 8);
            m_proposals[user] = r.more() ? r.blob() : std::vector<uint8_t>();
            return done("propose");
        }
        case 2:
            // No earlier proposal is required. Accepting the same user twice lists the friend
            // twice, and the remove task takes out all copies.
            m_friends.push_back(r.value(10, 8));
            m_proposals.erase(m_friends.back());
            return done("accept");
        case 4: {
            const uint64_t user = r.value(10, 8);
            m_friends.erase(std::remove(m_friends.begin(), m_friends.end(), user), m_friends.end());
            return done("remove friend");
        }
        case 5: {
            const uint32_t max = uint32_t(r.value(8, 4));
            for (uint64_t f : m_friends)
                if (n < max)
                {
                    rec.u64(f).text(entityName(f)).boolean(true).u8(1);
                    ++n;
                }
            return done("friends");
        }
        case 12:
        case 14: {
            const uint32_t max = uint32_t(r.value(8, 4));
            // Tasks 12 and 14 read the same map, so a proposal made by task 1 shows up in both
            // lists until it is accepted.
            for (const auto& kv : m_proposals)
                if (n < max)
                {
                    rec.u64(kv.first).text(entityName(kv.first)).blob(kv.second);
                    ++n;
                }
            return done("proposals");
        }
        case 9:
            r.value(8, 4);
            rec.u8(1).text("rockers");
            n = 1;
            return done("group names");
        case 17:
            r.value(10, 8);
            rec.blob({'p', 'l', 'a', 'y', 'i', 'n', 'g'});
            n = 1;
            return done("rich presence");
        default:
            rest();
            return done("friends");
        }
    case 23:
        if (task == 1)
            while (r.more())
            {
                const uint32_t id = uint32_t(r.value(8, 4));
                // The value sent is a signed change added to the counter: 5 and then -2 leave 3. A
                // counter not seen before starts at 0, for reading as well.
                m_counters[id] += int64_t(r.value(9, 8));
            }
        else
            while (r.more())
            {
                const uint32_t id = uint32_t(r.value(8, 4));
                rec.u32(id).i64(m_counters[id]);
                ++n;
            }
        return done("counters");
    case 28:
        if (task == 3)
        {
            for (uint32_t g : m_groups[r.value(10, 8)])
            {
                rec.u32(g);
                ++n;
            }
        }
        else if (task == 1 || task == 2)
        {
            const uint64_t entity = task == 2 ? r.value(10, 8) : me;
            std::vector<uint32_t> groups;
            for (uint64_t g : r.array(8, 4))
                groups.push_back(uint32_t(g));
            // The new list replaces the old one, so an empty array takes the entity out of all its
            // groups.
            m_groups[entity] = groups;
        }
        else
            for (uint64_t g : r.array(8, 4))
            {
                uint32_t count = 0;
                // Membership is stored by entity, so counting means going through all of them. If
                // one entity has groups 5 and 7 and another has 5, group 5 counts 2 and group 7
                // counts 1.
                for (const auto& kv : m_groups)
                    count += uint32_t(std::count(kv.second.begin(), kv.second.end(), uint32_t(g)));
                rec.u32(uint32_t(g)).u32(count);
                ++n;
            }
        return done("groups");
    case 57:
        if (task == 1)
        {
            const uint64_t entity = r.value(10, 8);
            while (r.more())
            {
                const uint32_t v = uint32_t(r.value(8, 4));
                // Builds the code from its inputs without storing it: entity 42 with value 3 gives
                // "CODE42-3".
                rec.u64(entity).u32(v).text("CODE" + std::to_string(entity) + "-" + std::to_string(v));
                ++n;
            }
        }
        else
        {
            const uint32_t v = uint32_t(r.value(8, 4));
            while (r.more())
            {
                const std::string code = r.text();
                // The code is not taken apart. Its length stands in for the entity, so "CODE42-3"
                // answers 8, which a test can foresee.
                rec.u64(code.size()).u32(v).text(code);
                ++n;
            }
        }
        return done("link codes");
    case 36:
    case 35:
        // With a checker set, registering depends on the account and token in the request. Without
        // one, task 1 succeeds whatever it carries, and its parameters are skipped further down.
        if (task == 1 && m_linkChecker)
        {
            const std::string account = r.text();
            const std::string token = r.text();
            const bool taken = m_linkChecker(service, account, token);
            if (taken)
                m_registrations[service] = true;
            // A refused token gives an error reply with no records and leaves an earlier
            // registration of the service as it was.
            return replyRecords(r, rec, n, "social register", taken ? 0 : kLinkTokenRefused);
        }
        if (task == 1)
            m_registrations[service] = true;
        else if (task == 3)
            m_registrations[service] = false;
        // The status query has a different task number in each of the two services, so task and
        // service are tested together.
        if ((service == 36 && task == 5) || (service == 35 && task == 4))
        {
            rec.boolean(m_registrations[service]);
            n = 1;
        }
        rest();
        return done("social");
    case 12:
        switch (task)
        {
        case 1: {
            const std::string text = r.text();
            // Gives a test both outcomes by choice of text: 1 when "bad" occurs anywhere in it,
            // even inside a longer word, and 0 otherwise.
            rec.u32(text.find("bad") == std::string::npos ? 0 : 1);
            n = 1;
            return done("verify");
        }
        case 2:
            rec.u32(1).u32(2).u32(3);
            n = 1;
            return done("title stats");
        case 6:
            rec.u32(1700000123);
            n = 1;
            return done("server time");
        case 7:
            while (r.more())
            {
                const uint64_t user = r.value(10, 8);
                // The signed-in account is the one user reported online; other accounts are false
                // even if they are friends.
                rec.u64(user).boolean(user == me);
                ++n;
            }
            return done("online");
        default:
            rest();
            return done("title utilities");
        }
    default:
        // Reached by services 27, 37, 39 and 55, which get an empty success for all tasks.
        rest();
        return done("small service");
    }
}

// Service 3 is teams; the other number sent here, 21, is sessions, performance values and invites.
// Session IDs travel as eight-byte blobs, which sessionID and putID turn into map keys and back.
bool LobbyServer::handleTeamsAndSessions(uint8_t service, uint8_t task, WireReader& r)
{
    WireWriter rec;
    uint32_t n = 0;
    auto rest = [&] { skipRest(r); };
    auto done = [&](const char* what) { return replyRecords(r, rec, n, what); };
    // Reads the ID lowest byte first. A shorter blob is filled up with zeros and bytes after the
    // eighth are ignored.
    auto sessionID = [&] {
        const std::vector<uint8_t> id = r.blob();
        uint64_t v = 0;
        for (size_t i = 0; i < id.size() && i < 8; ++i)
            v |= uint64_t(id[i]) << (8 * i);
        return v;
    };
    // The exact reverse of sessionID: 0x5E55000000000001 goes out as 01 00 00 00 00 00 55 5E. If
    // the byte orders differed, a client could not find the session it had just created.
    auto putID = [&](uint64_t v) {
        std::vector<uint8_t> id;
        for (int i = 0; i < 8; ++i)
            id.push_back(uint8_t(v >> (8 * i)));
        rec.blob(id);
    };
    if (service == 3)
    {
        switch (task)
        {
        case 1:
        case 23: {
            const std::string name = r.text();
            uint64_t id = 0;
            // Task 1 creates and task 23 looks up. ID 0 stands for no such team. Creating a name
            // that exists returns the existing team and does not add the caller to it; looking up
            // an unknown name gives no records and no error.
            for (const auto& kv : m_teams)
                if (kv.second.name == name)
                    id = kv.first;
            if (task == 1 && id == 0)
            {
                id = 700 + m_teams.size();
                m_teams[id] = Team{name, {m_account.userID}};
            }
            if (id)
            {
                rec.u64(id).text(name).u64(m_teams[id].members.size()).u8(1);
                n = 1;
            }
            return done("team info");
        }
        case 18: {
            const uint64_t id = r.value(10, 8);
            r.more();
            for (uint64_t m : m_teams[id].members)
            {
                rec.u64(id).u64(m).text(entityName(m)).boolean(true).u8(2);
                ++n;
            }
            return done("members");
        }
        case 17:
            // Lists all teams, without checking whether the signed-in account is a member.
            for (const auto& kv : m_teams)
            {
                rec.u64(kv.first);
                ++n;
            }
            return done("memberships");
        case 8: {
            const uint64_t id = r.value(10, 8);
            m_teams[id].members.push_back(m_account.userID);
            return done("accept");
        }
        default:
            rest();
            return done("teams");
        }
    }
    switch (task)
    {
    case 1: {
        Session s;
        s.host = r.blob();
        s.a = uint32_t(r.value(8, 4));
        s.b = uint32_t(r.value(8, 4));
        // With no sessions stored, the first ID ends in 1, which is the ID the fixed invite below
        // carries.
        const uint64_t id = 0x5E55000000000000ull + m_sessions.size() + 1;
        m_sessions[id] = s;
        putID(id);
        n = 1;
        return done("create session");
    }
    case 2: {
        const uint64_t id = sessionID();
        Session& s = m_sessions[id];
        s.host = r.blob();
        s.a = uint32_t(r.value(8, 4));
        s.b = uint32_t(r.value(8, 4));
        return done("update session");
    }
    case 3:
        m_sessions.erase(sessionID());
        return done("delete session");
    case 4:
    case 5: {
        uint64_t only = 0;
        uint32_t max = 1;
        // Task 4 asks for one session by ID and keeps the limit at 1. Task 5 sends three numbers,
        // of which the last is the limit; the first two are read but do not filter the list.
        if (task == 4)
            only = sessionID();
        else
        {
            r.value(8, 4);
            r.value(8, 4);
            max = uint32_t(r.value(8, 4));
        }
        for (const auto& kv : m_sessions)
            if ((task == 5 || kv.first == only) && n < max)
            {
                rec.blob(kv.second.host);
                putID(kv.first);
                rec.u32(kv.second.a).u32(kv.second.b).u32(9);
                ++n;
            }
        return done("find sessions");
    }
    case 9:
        r.value(8, 4);
        while (r.more())
        {
            const uint64_t entity = r.value(10, 8);
            // The value replaces the stored one, unlike the counters of service 23, which add up.
            m_performance[entity] = int64_t(r.value(9, 8));
        }
        return done("performance");
    case 10:
        r.value(8, 4);
        while (r.more())
        {
            const uint64_t entity = r.value(10, 8);
            rec.u64(entity).i64(m_performance[entity]);
            ++n;
        }
        return done("performance values");
    case 11:
        r.value(8, 4);
        r.value(8, 4);
        rec.u64(42).text("player42");
        // Names the first session created on a fresh server, so a test that creates one can follow
        // the invite to it.
        putID(0x5E55000000000001ull);
        rec.blob({'g', 'o'});
        n = 1;
        return done("invites");
    default:
        rest();
        return done("matchmaking");
    }
}

// Works on the raw payload rather than through a WireReader, so the lengths must be checked before
// bytes are indexed.
void LobbyServer::handleBandwidth(const uint8_t* payload, uint32_t length)
{
    // Service, task 1, then the kind: 0 start (type, 14 zero bytes), 1 finalize (20 bytes).
    if (length < 3 || payload[1] != 1 || (payload[2] == 0 ? length != 18 : length != 23))
        return fail("bandwidth request");
    WireWriter w;
    // The transaction ID is used up by a refusal as well, since the answer carries it either way.
    w.le(m_nextTransaction++, 8);
    // A refusal is a 1 followed by a two-byte code: the one the test has set, or 99 when no
    // bandwidth server is attached. This branch must come first, because the others use
    // m_bandwidth without testing it.
    if (m_bandwidthReject || !m_bandwidth)
        w.put8(1).le(m_bandwidthReject ? m_bandwidthReject : 99, 2);
    else if (payload[2] == 0)
    {
        const std::vector<uint8_t> reply = m_bandwidth->beginTest(payload[3]);
        w.put8(0).raw(reply.data(), reply.size());
    }
    else
    {
        // The client's 20 bytes of download results are kept for the test to inspect, and the
        // answer returns the upload results measured on this side.
        m_bandwidth->lastDownloadResults.assign(payload + 3, payload + 23);
        const std::vector<uint8_t> results = m_bandwidth->uploadResults();
        w.put8(0).raw(results.data(), results.size());
    }
    sendMessage(5, w.bytes);
}

} // namespace zqtest
