#include "engine/core/strings/kqHandle.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/strings/kqObjectHandleManager.h"

namespace Vyx::Core
{

namespace
{
// The manager that makes handles: the current one, else the singleton, made on first need.
kqObjectHandleManager* servingManager()
{
    if (kqObjectHandleManager* manager = kqObjectHandleManager::getCurrent())
        return manager;
    return kqTSingleton<kqObjectHandleManager>::getInstance();
}
} // namespace

kqHandle::kqHandle(const kqHandleName& name)
{
    if (name.isEmpty())
        return;
    if (kqObjectHandleManager* manager = servingManager())
        *this = manager->getHandle(name);
}

kqHandle& kqHandle::operator=(const kqHandle& other)
{
    if (this != &other)
    {
        other.addRef();
        drop();
        _data = other._data;
    }
    return *this;
}

kqHandle& kqHandle::operator=(kqHandle&& other) noexcept
{
    if (this != &other)
    {
        Data* data = other._data;
        other._data = nullptr;
        drop();
        _data = data;
    }
    return *this;
}

void kqHandle::drop()
{
    Data* data = _data;
    if (!data)
        return;
    _data = nullptr;
    // Left with one reference: only the manager's table holds the record.
    if (data->refs.fetch_sub(1, std::memory_order_acq_rel) == 2)
    {
        if (kqObjectHandleManager* manager = kqObjectHandleManager::getCurrent())
            manager->retire(data);
        else
        {
            data->_name = kqName();
            data->_ns = kqName();
        }
    }
}

kqHandleName kqHandle::getHandleName() const
{
    if (!_data)
        return kqHandleName();
    return kqHandleName(_data->_ns, _data->_name);
}

void kqHandle::setObject(kqObject* object)
{
    kqObjectHandleManager* manager = object ? servingManager() : nullptr;
    if (!manager)
    {
        *this = kqHandle();
        return;
    }
    kqHandle h = manager->getHandleForObject(object);
    if (h.isNull())
    {
        h = manager->createRuntimeHandle(object);
        if (!h.isNull())
            kqObjectSetFlag(object, kqObjectFlag::kHasHandle, true);
    }
    *this = static_cast<kqHandle&&>(h);
}

namespace
{
// The reading rule of a part: one beginning with "0x" is a bare hash.
bool readsAsHash(const char* part) { return part[0] == '0' && part[1] == 'x'; }

// A part's text, or null where the text form must carry its hash: no text, a text that
// would read back as a hash, or a namespace holding a full stop (reading ends the namespace
// at the first one): each would name another handle (decisions 760, 810).
const char* writtenText(const kqName& part, bool isNamespace)
{
    if (!part.hasText() || readsAsHash(part.getText()) || (isNamespace && strchr(part.getText(), '.')))
        return nullptr;
    return part.getText();
}
} // namespace

kqStringRef kqHandle::getText() const
{
    const kqName& ns = getNamespace();
    const kqName& name = getName();
    // Formatted in a growable buffer from the Temporary pool, so no part is ever cut.
    kqStringBuffer buffer;
    if (buffer.initWithPool(kqObjectPoolById(kqPoolId::kTemporary), 256) != kSuccess)
        return kqStringRef();
    const char* nsText = writtenText(ns, true);
    const char* nameText = writtenText(name, false);
    size_t nsLength = nsText ? strlen(nsText) : 0;
    size_t nameLength = nameText ? strlen(nameText) : 0;
    auto hint = [](size_t n) { return n < size_t(INT_MAX / 2) ? int(n) : INT_MAX / 2; };
    if (nsText && nameText)
        buffer.format(hint(nsLength + nameLength + 2), "%s.%s", nsText, nameText);
    else if (nameText)
        buffer.format(hint(nameLength + 12), "0x%x.%s", ns.getHash(), nameText);
    else if (nsText)
        buffer.format(hint(nsLength + 12), "%s.0x%x", nsText, name.getHash());
    else
        buffer.format(32, "0x%x.0x%x", ns.getHash(), name.getHash());
    return kqStringRef(buffer);
}

namespace
{
// A part of a handle text: "0x..." is a bare hash, anything else a named text. The part
// is copied into a growable buffer, so a long one is never cut.
kqName readPart(const char* begin, size_t length)
{
    if (length > size_t(INT_MAX / 2))
        return kqName(); // longer than any buffer holds
    kqStringBuffer part;
    if (part.initWithPool(kqObjectPoolById(kqPoolId::kTemporary), int(length) + 1) != kSuccess)
        return kqName();
    part.appendN(begin, int(length));
    if (readsAsHash(part.c_str()))
    {
        unsigned hash = 0;
        if (sscanf(part.c_str(), "0x%x", &hash) != 1)
            hash = 0;
        return kqName::fromHash(hash);
    }
    return kqName(kqStringRef(part));
}
} // namespace

size_t kqHandle::setFromText(const char* text)
{
    if (!text)
    {
        *this = kqHandle();
        return 0;
    }
    size_t length = strlen(text);
    if (length == 0 || strcmp(text, "0") == 0 || strcmp(text, "(null)") == 0)
    {
        *this = kqHandle();
        return length;
    }
    const char* dot = strchr(text, '.');
    if (!dot)
        return length;
    kqHandleName name(readPart(text, size_t(dot - text)), readPart(dot + 1, strlen(dot + 1)));
    kqObjectHandleManager* manager = servingManager();
    *this = manager ? manager->getHandle(name) : kqHandle();
    return length;
}

void kqUnbindObjectHandle(kqObject* object)
{
    if (kqObjectHandleManager* manager = kqObjectHandleManager::getCurrent())
        manager->unbindObject(object);
}

} // namespace Vyx::Core
