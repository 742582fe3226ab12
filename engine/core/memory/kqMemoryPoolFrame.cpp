#include <algorithm>

#include "engine/core/memory/kqMemoryContext.h"

// Pool frames (one slot per pool ID, with its alias) and the per-thread frame manager.
namespace Vyx::Core
{

// ---- frames ------------------------------------------------------------------------------

kqMemoryPoolFrame::~kqMemoryPoolFrame()
{
    dropTables();
}
// Frames made by their meta object have no destructor run.
void kqMemoryPoolFrame::userRelease()
{
    if (kqMadeByMetaObject(this))
        dropTables();
}
void kqMemoryPoolFrame::dropTables()
{
    if (_aliasTable)
    {
        kqMemoryPlatformScope scope;
        for (int i = 0; i < _slots; ++i)
            _aliasTable[i].~kqStringRef();
        kqFreeObjectMemory(_aliasTable);
    }
    kqFreeObjectMemory(_handleTable);
    _aliasTable = nullptr;
    _handleTable = nullptr;
    _slots = 0;
    kqMemoryFramesChanged();
}

kqMemoryPoolFrame* kqMemoryPoolFrame::create(kqMemoryPool* holder, int slots)
{
    auto* f = kqNewInPool<kqMemoryPoolFrame>(holder);
    if (!f)
        return nullptr;
    f->_handleTable =
        static_cast<kqMemoryPool**>(kqAllocateObjectMemory(holder, sizeof(void*) * size_t(slots)));
    f->_aliasTable =
        static_cast<kqStringRef*>(kqAllocateObjectMemory(holder, sizeof(kqStringRef) * size_t(slots)));
    if (!f->_handleTable || !f->_aliasTable)
    {
        kqDeleteInPool(f);
        return nullptr;
    }
    f->_slots = slots;
    for (int i = 0; i < slots; ++i)
    {
        f->_handleTable[i] = nullptr;
        new (&f->_aliasTable[i]) kqStringRef();
    }
    return f;
}

kqMemoryPoolFrame* kqMemoryPoolFrame::copy(kqMemoryPool* holder) const
{
    kqMemoryPoolFrame* f = create(holder, _slots);
    if (!f)
        return nullptr;
    for (int i = 0; i < _slots; ++i)
    {
        f->_handleTable[i] = _handleTable[i];
        f->_aliasTable[i] = _aliasTable[i];
    }
    return f;
}

void kqMemoryPoolFrame::set(int id, kqMemoryPool* pool, const char* alias)
{
    if (id < 0 || id >= _slots)
        return;
    kqMemoryPlatformScope scope;
    _handleTable[id] = pool;
    _aliasTable[id] = alias ? alias : "";
    kqMemoryFramesChanged();
}

kqResult kqMemoryPoolFrame::aliasPools(kqMemoryPool* pool, const int* except, int count)
{
    if (!pool || (except && count == -1))
        return kFailure;
    for (int id = 0; id < kqBuiltinPoolIdCount && id < _slots; ++id)
    {
        if (id == 0 || id == 2 || id == 3 || id == 5)
            continue;
        bool skip = false;
        for (int k = 0; except && k < count && !skip; ++k)
            skip = except[k] == id;
        if (!skip)
            set(id, pool, kqGetMemoryPoolIdName(id));
    }
    return kSuccess;
}

kqMemoryPoolFrameManager::~kqMemoryPoolFrameManager()
{
    dropFrames();
}
void kqMemoryPoolFrameManager::userRelease()
{
    if (kqMadeByMetaObject(this))
        dropFrames();
}
void kqMemoryPoolFrameManager::dropFrames()
{
    for (int i = 0; i < _frameCount; ++i)
        kqDeleteInPool(_frames[i]);
    kqFreeObjectMemory(_frames);
    _frames = nullptr;
    _frameCount = _frameCapacity = 0;
    kqMemoryFramesChanged();
}

kqResult kqMemoryPoolFrameManager::reserve(int capacity)
{
    if (capacity <= _frameCapacity)
        return kSuccess;
    auto* n =
        static_cast<kqMemoryPoolFrame**>(kqAllocateObjectMemory(_holder, sizeof(void*) * size_t(capacity)));
    if (!n)
        return kFailure;
    for (int i = 0; i < _frameCount; ++i)
        n[i] = _frames[i];
    kqFreeObjectMemory(_frames);
    _frames = n;
    _frameCapacity = capacity;
    return kSuccess;
}

kqMemoryPoolFrameManager* kqMemoryPoolFrameManager::copy(kqMemoryPool* holder) const
{
    auto* m = kqNewInPool<kqMemoryPoolFrameManager>(holder);
    if (!m)
        return nullptr;
    m->_holder = holder;
    m->_maxFrames = _maxFrames;
    m->_activeFrame = _activeFrame;
    if (m->reserve(std::max(_frameCapacity, 1)) != kSuccess)
    {
        kqDeleteInPool(m);
        return nullptr;
    }
    for (int i = 0; i < _frameCount; ++i)
    {
        kqMemoryPoolFrame* f = _frames[i]->copy(holder);
        if (!f)
        {
            kqDeleteInPool(m);
            return nullptr;
        }
        m->_frames[m->_frameCount++] = f;
    }
    return m;
}

kqMemoryPoolFrame* kqMemoryPoolFrameManager::getFrame(int index) const
{
    if (index == -1)
        index = _activeFrame;
    return index >= 0 && index < _frameCount ? _frames[index] : nullptr;
}

kqResult kqMemoryPoolFrameManager::push(kqMemoryPoolFrame* frame)
{
    if (!frame)
        return kFailure;
    if (_frameCount == _frameCapacity &&
        reserve(_frameCapacity < 4
                    ? 4
                    : (_frameCapacity < 1024 ? _frameCapacity * 2 : _frameCapacity + 1024)) != kSuccess)
        return kFailure;
    _frames[_frameCount++] = frame;
    _activeFrame = _frameCount - 1;
    kqMemoryFramesChanged();
    return kSuccess;
}

kqResult kqMemoryPoolFrameManager::pop()
{
    kqMemoryFramesChanged();
    if (_frameCount == 0)
    {
        _activeFrame = -1;
        return kFailure;
    }
    kqResult r = _activeFrame <= 0 ? kFailure : kSuccess;
    kqDeleteInPool(_frames[--_frameCount]);
    _frames[_frameCount] = nullptr;
    _activeFrame = _frameCount - 1;
    return r;
}

kqResult kqMemoryPoolFrameManager::setPoolAlias(int id, kqMemoryPool* pool, const char* alias, int frameIndex)
{
    kqMemoryPoolFrame* f = getFrame(frameIndex);
    if (!f || id < 0 || id >= f->getSlotCount())
        return kFailure;
    f->set(id, pool, alias ? alias : "");
    return kSuccess;
}

kqMemoryPool* kqMemoryPoolFrameManager::resolve(int id, int fromFrame) const
{
    int top = fromFrame < 0 ? _activeFrame : std::min(fromFrame, _activeFrame);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = top; i >= 0; --i)
            if (kqMemoryPool* p = _frames[i]->getPool(id))
                return p;
        if (id == kqDefaultPoolId)
            break;
        id = kqDefaultPoolId;
    }
    return nullptr;
}

} // namespace Vyx::Core
