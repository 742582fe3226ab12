/*
 * Keeps an SQLite file and an in-memory copy of its rows in step. Opening adds the tables and
 * columns the model needs, then reads the rows into Objects; from then on fetch, insert, remove
 * and link work on those objects alone. The changed, deleted and stored flags tell commit what to
 * write, in one transaction. Object pointers handed out belong to the context: a removed object is
 * freed by the next commit that succeeds, the others live as long as the context.
 */
#include "interface/shell/save/SaveContext.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace Vyx::Shell::Save {

namespace {

// Handed out by reference for field names an entity lacks, so it has static lifetime. It binds as
// NULL.
const Value kAbsent{};

// Runs one or more statements separated by semicolons and ignores result rows. SQLite allocates
// the message, so it is copied into error before it is freed; freeing a null message does nothing.
bool exec(sqlite3* db, const std::string& sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// A to-many link has no column of its own: the child rows carry the owner's key in Z_OWNER.
// CREATE, SELECT and INSERT all filter through this, which keeps their column lists aligned.
bool hasColumn(const Field& f) { return f.kind != FieldKind::ToMany; }

} // namespace

std::string quoted(const char* name)
{
    std::string out = "\"";
    for (const char* p = name; *p; ++p)
        out += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    return out + "\"";
}

const Value& Object::value(const char* field) const
{
    const int i = entity->index(field);
    return i < 0 ? kAbsent : values[size_t(i)];
}

int64_t Object::integer(const char* field) const
{
    const Value& v = value(field);
    if (const int64_t* i = std::get_if<int64_t>(&v))
        return *i;
    // A real is cut toward zero, so 2.9 reads as 2 and -2.9 as -2. Text is not parsed: like an
    // absent value or an unknown field, it reads as 0.
    if (const double* d = std::get_if<double>(&v))
        return int64_t(*d);
    return 0;
}

double Object::real(const char* field) const
{
    const Value& v = value(field);
    if (const double* d = std::get_if<double>(&v))
        return *d;
    if (const int64_t* i = std::get_if<int64_t>(&v))
        return double(*i);
    return 0.0;
}

std::string Object::text(const char* field) const
{
    const Value& v = value(field);
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

std::vector<uint8_t> Object::bytes(const char* field) const
{
    const Value& v = value(field);
    if (const auto* b = std::get_if<std::vector<uint8_t>>(&v))
        return *b;
    if (const std::string* s = std::get_if<std::string>(&v))
        return std::vector<uint8_t>(s->begin(), s->end());
    return {};
}

void Object::set(const char* field, Value v)
{
    const int i = entity->index(field);
    if (i < 0)
        return;
    // The comparison covers the type held as well as the number: int64 1 and double 1.0 differ and
    // mark the row for writing. A field should be set in the same type each time, or equal values
    // cause writes.
    if (values[size_t(i)] != v)
    {
        values[size_t(i)] = std::move(v);
        changed = true;
    }
}

std::unique_ptr<SaveContext> SaveContext::open(const std::string& path, std::string& error)
{
    std::unique_ptr<SaveContext> c(new SaveContext());
    const int rc = sqlite3_open_v2(path.c_str(), &c->_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK)
    {
        error = c->_db ? sqlite3_errmsg(c->_db) : sqlite3_errstr(rc);
        return nullptr;
    }
    sqlite3_extended_result_codes(c->_db, 1);
    // A crash mid-save leaves the previous store: rollback journal, every commit synced.
    if (!exec(c->_db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", error) || !c->migrate(error) ||
        !c->readAll(error))
        return nullptr;
    return c;
}

SaveContext::~SaveContext()
{
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, s] : _statements)
        sqlite3_finalize(s);
    sqlite3_close(_db);
}

// Prepares each distinct SQL text once and keeps it until the destructor. The caller borrows the
// statement, resets it after use and must not finalize it. Asking again for the same text rewinds
// it, so two loops cannot share one.
sqlite3_stmt* SaveContext::statement(const std::string& sql, std::string& error)
{
    auto it = _statements.find(sql);
    if (it != _statements.end())
    {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
    {
        error = sqlite3_errmsg(_db);
        return nullptr;
    }
    _statements.emplace(sql, s);
    return s;
}

// The lightweight migration: tables and columns the file lacks are added; nothing is dropped.
// A file that lacks nothing is not written (its bytes stay as they were).
bool SaveContext::migrate(std::string& error)
{
    std::vector<std::string> changes;
    for (const Entity& e : entities())
    {
        std::set<std::string> have;
        sqlite3_stmt* info = nullptr;
        const std::string pragma = "PRAGMA table_info(" + quoted(e.name) + ")";
        if (sqlite3_prepare_v2(_db, pragma.c_str(), -1, &info, nullptr) != SQLITE_OK)
        {
            error = sqlite3_errmsg(_db);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(info)) == SQLITE_ROW)
            have.insert(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
        sqlite3_finalize(info);
        if (rc != SQLITE_DONE)
        {
            error = sqlite3_errmsg(_db);
            return false;
        }
        // table_info returns no rows for a table that does not exist, so an empty set means the
        // whole table is created; otherwise only missing columns are added.
        if (have.empty())
        {
            std::string sql = "CREATE TABLE " + quoted(e.name) + " (Z_PK INTEGER PRIMARY KEY, Z_OWNER INTEGER";
            for (size_t i = 0; i < e.count; ++i)
                if (hasColumn(e.fields[i]))
                    sql += ", " + quoted(e.fields[i].name) + " " + columnType(e.fields[i].kind);
            changes.push_back(sql + ")");
            continue;
        }
        for (const char* base : {"Z_PK", "Z_OWNER"})
            if (!have.count(base))
                changes.push_back("ALTER TABLE " + quoted(e.name) + " ADD COLUMN " + base + " INTEGER");
        for (size_t i = 0; i < e.count; ++i)
            if (hasColumn(e.fields[i]) && !have.count(e.fields[i].name))
                changes.push_back("ALTER TABLE " + quoted(e.name) + " ADD COLUMN " + quoted(e.fields[i].name) + " " +
                                  columnType(e.fields[i].kind));
    }
    int version = 0;
    sqlite3_stmt* v = nullptr;
    if (sqlite3_prepare_v2(_db, "PRAGMA user_version", -1, &v, nullptr) != SQLITE_OK || sqlite3_step(v) != SQLITE_ROW)
    {
        error = sqlite3_errmsg(_db);
        sqlite3_finalize(v);
        return false;
    }
    version = sqlite3_column_int(v, 0);
    sqlite3_finalize(v);
    // A new file reports version 0, so with kStoreVersion 1 it gets its tables and its version in
    // the same transaction. A file with a higher version keeps that number, even if columns are
    // added.
    if (changes.empty() && version >= kStoreVersion)
        return true;
    if (version < kStoreVersion)
        changes.push_back("PRAGMA user_version=" + std::to_string(kStoreVersion));
    if (!exec(_db, "BEGIN IMMEDIATE", error))
        return false;
    bool ok = true;
    for (const std::string& sql : changes)
        if (!(ok = exec(_db, sql, error)))
            break;
    std::string ignored;
    if (!ok || !exec(_db, "COMMIT", error))
    {
        // The rollback's own message goes to a separate string, so error keeps the first cause.
        exec(_db, "ROLLBACK", ignored);
        return false;
    }
    return true;
}

bool SaveContext::readAll(std::string& error)
{
    for (const Entity& e : entities())
    {
        std::string sql = "SELECT Z_PK, Z_OWNER";
        for (size_t i = 0; i < e.count; ++i)
            if (hasColumn(e.fields[i]))
                sql += ", " + quoted(e.fields[i].name);
        sql += " FROM " + quoted(e.name) + " ORDER BY Z_PK";
        sqlite3_stmt* s = statement(sql, error);
        if (!s)
            return false;
        auto& list = _objects[e.name];
        // The next key is one above the highest seen: rows 1, 2 and 5 give 6, an empty table gives
        // 1. insert therefore never gives out 0, which stands for no owner or no link.
        int64_t next = 1;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        {
            auto o = std::make_unique<Object>();
            o->entity = &e;
            o->key = sqlite3_column_int64(s, 0);
            o->owner = sqlite3_column_int64(s, 1);
            o->values.resize(e.count);
            o->stored = true;
            int column = 2;
            for (size_t i = 0; i < e.count; ++i)
            {
                if (!hasColumn(e.fields[i]))
                    continue;
                // The type found in the row decides, not the kind the model declares. NULL leaves
                // the value absent. column moves on only for fields that have one, while i counts
                // all of them.
                switch (sqlite3_column_type(s, column))
                {
                case SQLITE_INTEGER: o->values[i] = int64_t(sqlite3_column_int64(s, column)); break;
                case SQLITE_FLOAT: o->values[i] = sqlite3_column_double(s, column); break;
                case SQLITE_TEXT:
                    o->values[i] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                                               size_t(sqlite3_column_bytes(s, column)));
                    break;
                case SQLITE_BLOB:
                {
                    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s, column));
                    o->values[i] = std::vector<uint8_t>(b, b + sqlite3_column_bytes(s, column));
                    break;
                }
                default: break;
                }
                ++column;
            }
            next = std::max(next, o->key + 1);
            list.push_back(std::move(o));
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
        {
            error = sqlite3_errmsg(_db);
            return false;
        }
        _nextKey[e.name] = next;
    }
    return true;
}

// The list is a copy of pointers, so a caller may remove objects while walking it. Rows are read
// by key and new ones appended with rising keys, which keeps the order.
std::vector<Object*> SaveContext::fetch(const std::string& entity)
{
    std::vector<Object*> out;
    auto it = _objects.find(entity);
    if (it != _objects.end())
        for (auto& o : it->second)
            if (!o->deleted)
                out.push_back(o.get());
    return out;
}

Object* SaveContext::insert(const std::string& entity)
{
    const Entity* e = findEntity(entity);
    if (!e)
        return nullptr;
    auto& reusable = _reusable[entity];
    if (!reusable.empty())
    {
        // A reused row keeps its key, owner, old field values and changed flag. Callers must set
        // every field they rely on; where all values come out equal, the row is not written.
        Object* again = reusable.front();
        reusable.pop_front();
        again->deleted = false;
        return again;
    }
    auto o = std::make_unique<Object>();
    o->entity = e;
    o->key = _nextKey[entity]++;
    o->values.resize(e->count);
    o->changed = true;
    Object* raw = o.get();
    _objects[entity].push_back(std::move(o));
    return raw;
}

void SaveContext::remove(Object* object)
{
    // The deleted check keeps a row from entering the reuse queue twice, which would hand one
    // object to two inserts. An object that was never stored has no row to reuse and is dropped at
    // the next commit.
    if (object && !object->deleted)
    {
        object->deleted = true;
        if (object->stored)
            _reusable[object->entity->name].push_back(object);
    }
}

Object* SaveContext::linked(const Object& owner, const char* field)
{
    const int i = owner.entity->index(field);
    if (i < 0 || owner.entity->fields[i].kind != FieldKind::ToOne)
        return nullptr;
    // An absent link reads as 0, which matches no key that insert gives, so the result is null.
    const int64_t key = owner.integer(field);
    for (Object* o : fetch(owner.entity->fields[i].target))
        if (o->key == key)
            return o;
    return nullptr;
}

std::vector<Object*> SaveContext::children(const Object& owner, const char* field)
{
    std::vector<Object*> out;
    const int i = owner.entity->index(field);
    if (i < 0 || owner.entity->fields[i].kind != FieldKind::ToMany)
        return out;
    // The field only picks the child entity; membership rests on the owner key alone.
    for (Object* o : fetch(owner.entity->fields[i].target))
        if (o->owner == owner.key)
            out.push_back(o);
    return out;
}

void SaveContext::link(Object& owner, const char* field, Object* target)
{
    owner.set(field, target ? Value(target->key) : Value());
}

bool SaveContext::hasChanges() const
{
    for (const auto& [name, list] : _objects)
        for (const auto& o : list)
            if ((o->deleted && o->stored) || (!o->deleted && o->changed))
                return true;
    return false;
}

namespace {

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. An empty blob passes a non-null
// pointer, since a null one would store NULL instead of a zero-length blob.
void bind(sqlite3_stmt* s, int at, const Value& v)
{
    if (const int64_t* i = std::get_if<int64_t>(&v))
        sqlite3_bind_int64(s, at, *i);
    else if (const double* d = std::get_if<double>(&v))
        sqlite3_bind_double(s, at, *d);
    else if (const std::string* t = std::get_if<std::string>(&v))
        sqlite3_bind_text(s, at, t->data(), int(t->size()), SQLITE_TRANSIENT);
    else if (const auto* b = std::get_if<std::vector<uint8_t>>(&v))
        sqlite3_bind_blob(s, at, b->empty() ? "" : static_cast<const void*>(b->data()), int(b->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(s, at);
}

} // namespace

bool SaveContext::commit(std::string& error)
{
    if (!hasChanges())
        return true;
    if (!exec(_db, "BEGIN IMMEDIATE", error))
        return false;
    bool ok = true;
    for (const Entity& e : entities())
    {
        for (auto& o : _objects[e.name])
        {
            sqlite3_stmt* s = nullptr;
            if (o->deleted && o->stored)
            {
                if ((s = statement("DELETE FROM " + quoted(e.name) + " WHERE Z_PK=?", error)))
                    sqlite3_bind_int64(s, 1, o->key);
            }
            else if (!o->deleted && o->changed)
            {
                // New and changed rows share one statement: a stored row with this Z_PK is
                // replaced whole, so every column must be listed, not just the changed ones. The
                // text is the same for all rows of an entity and so hits the statement cache.
                std::string sql = "INSERT OR REPLACE INTO " + quoted(e.name) + " (Z_PK, Z_OWNER";
                std::string marks = "?, ?";
                for (size_t i = 0; i < e.count; ++i)
                    if (hasColumn(e.fields[i]))
                        sql += ", " + quoted(e.fields[i].name), marks += ", ?";
                if ((s = statement(sql + ") VALUES (" + marks + ")", error)))
                {
                    sqlite3_bind_int64(s, 1, o->key);
                    sqlite3_bind_int64(s, 2, o->owner);
                    int at = 3;
                    for (size_t i = 0; i < e.count; ++i)
                        if (hasColumn(e.fields[i]))
                            bind(s, at++, o->values[i]);
                }
            }
            else
                continue;
            if (!s)
            {
                ok = false;
                break;
            }
            if (sqlite3_step(s) != SQLITE_DONE)
            {
                error = sqlite3_errmsg(_db);
                sqlite3_reset(s);
                ok = false;
                break;
            }
            sqlite3_reset(s);
        }
        if (!ok)
            break;
    }
    if (ok && !exec(_db, "COMMIT", error))
        ok = false;
    if (!ok)
    {
        std::string ignored;
        // Some failures, such as a full disk, can make SQLite roll back by itself; autocommit is
        // on again then, and a ROLLBACK would have nothing to end.
        if (!sqlite3_get_autocommit(_db))
            exec(_db, "ROLLBACK", ignored);
        return false; // the objects keep their flags: the next commit writes them again
    }
    // These queues hold raw pointers to deleted objects that the erase below frees, so they are
    // emptied first. After a failed commit they stay, along with the objects.
    _reusable.clear();
    for (auto& [name, list] : _objects)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& o) { return o->deleted; }), list.end());
        for (auto& o : list)
            o->stored = true, o->changed = false;
    }
    return true;
}

} // namespace Vyx::Shell::Save
