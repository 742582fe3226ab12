#pragma once
// The text forms in which registry settings are stored: the same forms the engine's int,
// float, bool and 64-bit field kinds read and write. A reader answers the characters it
// consumed; 0 means nothing was read and the value is unchanged. These stand in for the
// shared generic meta fields until the object model provides them.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

struct kqRegistryValueKind
{
    const char* name;
    int (*fromText)(const char* text, void* value);
    void (*toText)(const void* value, char* text, size_t capacity);
};

extern const kqRegistryValueKind kqRegistryBoolKind;  // "true"/"false"; reads numbers, yes/no, y/n
extern const kqRegistryValueKind kqRegistryIntKind;   // "%d"
extern const kqRegistryValueKind kqRegistryFloatKind; // "%.8f", read as "%f"
extern const kqRegistryValueKind kqRegistryInt64Kind; // "%lld"

// A named table of enumeration values; a flags table reads space-separated names and ORs them.
struct kqRegistryEnumEntry
{
    const char* name;
    int value;
};

struct kqRegistryEnum
{
    const kqRegistryEnumEntry* entries;
    int count;
    bool isFlags;

    // A number, the whole text as a name, else its first word as a name (a flags table: every
    // word). False leaves the value unchanged.
    bool valueFromText(const char* text, int* value) const;
    // The value's name; a flags table gives the names of its set flags; else the number.
    void valueToText(int value, char* text, size_t capacity) const;
};

} // namespace Vyx::Core
