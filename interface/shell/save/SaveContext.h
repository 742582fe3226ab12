#pragma once
// The open store: an SQLite file with a table per entity, and the rows read at open held as
// objects. Changes stay in memory until commit writes the changed objects in one transaction;
// a failed commit rolls back and keeps them pending.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/shell/save/SaveModel.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Vyx::Shell::Save {

inline constexpr int kStoreVersion = 1; // PRAGMA user_version of stores this model writes

struct Object
{
    const Entity* entity = nullptr;
    int64_t key = 0;
    int64_t owner = 0; // the owning row's key, for children of a to-many link
    std::vector<Value> values; // one per field (to-many fields stay absent)
    bool stored = false;   // a row of the file
    bool changed = false;  // to be written
    bool deleted = false;

    int64_t integer(const char* field) const;
    double real(const char* field) const;
    std::string text(const char* field) const;
    std::vector<uint8_t> bytes(const char* field) const;
    const Value& value(const char* field) const;
    void set(const char* field, Value v);
};

class SaveContext
{
public:
    // Opens (creating) the file, adds missing tables and columns, and reads every row; null
    // with the reason in error when any step fails (a fetch error is a failed open).
    static std::unique_ptr<SaveContext> open(const std::string& path, std::string& error);
    ~SaveContext();
    SaveContext(const SaveContext&) = delete;
    SaveContext& operator=(const SaveContext&) = delete;

    // Live objects of an entity in key order.
    std::vector<Object*> fetch(const std::string& entity);
    // A stored row deleted since the last commit is taken again first (in deletion order), so
    // a replaced relation whose rows come back equal writes nothing.
    Object* insert(const std::string& entity);
    void remove(Object* object);
    // The to-one link's object, and the to-many link's children.
    Object* linked(const Object& owner, const char* field);
    std::vector<Object*> children(const Object& owner, const char* field);
    // The same children without a list made.
    template <typename F> void eachChild(const Object& owner, const char* field, F&& visit);
    void link(Object& owner, const char* field, Object* target);
    void adopt(Object& owner, Object& child)
    {
        if (child.owner != owner.key)
            child.owner = owner.key, child.changed = true;
    }

    bool hasChanges() const;
    // One transaction; false with the reason in error after a rollback (changes kept).
    bool commit(std::string& error);

    sqlite3* db() { return _db; }

private:
    SaveContext() = default;
    bool migrate(std::string& error);
    bool readAll(std::string& error);
    sqlite3_stmt* statement(const std::string& sql, std::string& error);

    sqlite3* _db = nullptr;
    std::map<std::string, std::vector<std::unique_ptr<Object>>> _objects;
    std::map<std::string, int64_t> _nextKey;
    std::map<std::string, std::deque<Object*>> _reusable;
    std::map<std::string, sqlite3_stmt*> _statements;
};

template <typename F> void SaveContext::eachChild(const Object& owner, const char* field, F&& visit)
{
    const int i = owner.entity->index(field);
    if (i < 0 || owner.entity->fields[i].kind != FieldKind::ToMany)
        return;
    auto it = _objects.find(owner.entity->fields[i].target);
    if (it == _objects.end())
        return;
    for (const auto& o : it->second)
        if (!o->deleted && o->owner == owner.key)
            visit(*o);
}

// An SQL identifier in double quotes.
std::string quoted(const char* name);

} // namespace Vyx::Shell::Save
