/*
 * Builds names and two-part handle names from text and writes them back. Text is split at its
 * first full stop, so later ones stay in the name: "a.b.c" gives namespace "a" and name "b.c".
 * Parsing into a handle name refuses overlong parts, while the raw split cuts the namespace
 * instead.
 */
#include "engine/core/strings/kqName.h"

#include <cstring>

#include "engine/core/strings/kqStringBuffer.h"

namespace Vyx::Core
{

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
    // The part may end at a full stop inside the text, so it is copied to get its own terminator.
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
    // Without a full stop the whole text becomes the name, and _ns keeps its earlier value.
    if (!dot)
        return namePart(text, strlen(text), _name) ? kSuccess : kFailure;
    kqName ns;
    // Both parts are checked before either member changes, so a failure leaves the old handle name
    // whole.
    if (!namePart(text, size_t(dot - text), ns) || strlen(dot + 1) > kMaxPartLength)
        return kFailure;
    _ns = ns;
    _name = kqName(dot + 1);
    return kSuccess;
}

kqStringRef kqHandleName::getText() const
{
    const char* ns = _ns.hasText() ? _ns.getText() : "";
    const char* name = _name.hasText() ? _name.getText() : "";
    kqStackStringBuf<1024> buffer;
    if (strlen(ns) + 1 + strlen(name) < size_t(buffer.getCapacity()))
    {
        buffer.format("%s.%s", ns, name);
        return kqStringRef(buffer);
    }
    // Two parts at their limits do not fit the stack buffer, which would leave it empty.
    kqStringBuffer grown;
    grown.append(ns);
    grown.appendChar('.');
    grown.append(name);
    return kqStringRef(grown);
}

bool kqIsHandleNameText(const char* text)
{
    if (!text)
        return false;
    // A first full stop at index 256 or later is not seen.
    for (int i = 0; i < 256 && text[i]; ++i)
        if (text[i] == '.')
            return true;
    return false;
}

void kqSplitHandleNameText(const char* text, kqStringBuffer& ns, kqStringBuffer& name)
{
    const char* dot = text ? strchr(text, '.') : nullptr;
    // Without a full stop neither buffer is touched.
    if (!dot)
        return;
    size_t nsLength = size_t(dot - text);
    ns.appendN(text, nsLength < size_t(kqMaxSplitNamespaceLength) ? int(nsLength) : kqMaxSplitNamespaceLength);
    name.append(dot + 1);
}

} // namespace Vyx::Core
