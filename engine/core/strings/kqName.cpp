#include "engine/core/strings/kqName.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Vyx::Core
{

uint32_t kqNameHash(const char* text)
{
    uint32_t hash = 0x811c9dc5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ uint32_t(tolower(*p) & 0xFF)) * 0x01000193u;
    return hash;
}

kqName::kqName(const char* text) : _string(text), _hash(text ? kqNameHash(text) : 0) {}

void kqName::set(const kqStringRef& ref)
{
    _string = ref;
    _hash = ref.isNull() ? 0 : kqNameHash(ref.c_str());
}

const kqName& kqNullName()
{
    static const kqName null;
    return null;
}

namespace
{
// A part of a handle-name text as a name; false when it is over the limit.
bool namePart(const char* begin, size_t length, kqName& out)
{
    if (length > kqHandleName::kMaxPartLength)
        return false;
    char part[kqHandleName::kMaxPartLength + 1];
    memcpy(part, begin, length);
    part[length] = '\0';
    out = kqName(part);
    return true;
}
} // namespace

kqResult kqHandleName::setFromText(const char* text)
{
    if (!text)
        return kFailure;
    const char* dot = strchr(text, '.');
    if (!dot)
        return namePart(text, strlen(text), _name) ? kSuccess : kFailure;
    kqName ns;
    if (!namePart(text, size_t(dot - text), ns) || strlen(dot + 1) > kMaxPartLength)
        return kFailure;
    _ns = ns;
    _name = kqName(dot + 1);
    return kSuccess;
}

kqStringRef kqHandleName::getText() const
{
    // Local buffer until the stack string buffer is available.
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), "%s.%s", _ns.hasText() ? _ns.getText() : "",
             _name.hasText() ? _name.getText() : "");
    return kqStringRef(buffer);
}

bool kqIsHandleNameText(const char* text)
{
    if (!text)
        return false;
    for (int i = 0; i < 256 && text[i]; ++i)
        if (text[i] == '.')
            return true;
    return false;
}

} // namespace Vyx::Core
