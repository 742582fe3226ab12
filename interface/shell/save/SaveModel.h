#pragma once
// The save store's model: entities, their fields in declared order, and how each is stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Vyx::Shell::Save {

enum class FieldKind
{
    Int32,
    Int64,
    Bool,
    Real,
    Text,
    Blob,
    Number, // declared and never used: stored as INTEGER
    ToOne,  // a column of the owner holding the linked row's key
    ToMany, // no column here: the child's owner column
};

struct Field
{
    const char* name;
    FieldKind kind;
    const char* target; // linked entity, for the two link kinds
};

struct Entity
{
    const char* name;
    const Field* fields;
    size_t count;

    // -1 when the entity has no such field.
    int index(const char* field) const;
    const Field& field(size_t i) const { return fields[i]; }
};

const std::vector<Entity>& entities();
const Entity* findEntity(const std::string& name);
// SQL column type; null for a to-many link (no column).
const char* columnType(FieldKind kind);

// One stored value: absent, integer, real, text or bytes.
using Value = std::variant<std::monostate, int64_t, double, std::string, std::vector<uint8_t>>;

} // namespace Vyx::Shell::Save
