/*
 * Finds entities and fields by a linear, case-sensitive name search and maps each field kind to
 * its SQL column type; a failed search gives null or -1, which callers must test before use.
 */
#include "interface/shell/save/SaveModel.h"

#include <cstring>

namespace Vyx::Shell::Save {

int Entity::index(const char* f) const
{
    for (size_t i = 0; i < count; ++i)
        if (strcmp(fields[i].name, f) == 0)
            return int(i);
    return -1;
}

const Entity* findEntity(const std::string& name)
{
    for (const Entity& e : entities())
        if (name == e.name)
            return &e;
    return nullptr;
}

const char* columnType(FieldKind kind)
{
    switch (kind)
    {
    case FieldKind::Int32:
    case FieldKind::Int64:
    case FieldKind::Bool:
    case FieldKind::Number:
    case FieldKind::ToOne: return "INTEGER";
    case FieldKind::Real: return "REAL";
    case FieldKind::Text: return "TEXT";
    case FieldKind::Blob: return "BLOB";
    case FieldKind::ToMany: return nullptr;
    }
    // Reached only by a value outside the enum, as the switch covers each kind.
    return nullptr;
}

} // namespace Vyx::Shell::Save
