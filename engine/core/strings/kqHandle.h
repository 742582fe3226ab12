#pragma once
// Object handles: a kqHandle refers to a shared record that carries a handle name and,
// while one is bound, an object. Every holder of the handle sees the object bound, replaced
// or unbound. The handle manager owns all records: it finds or creates the record of a
// name, binds objects, finds the record of an object and numbers objects without a name
// in the "runtime" namespace. Handles are identified by the 64-bit key of their name.
#include <atomic>

#include "engine/core/strings/kqName.h"

namespace Vyx::Core
{

class kqObject;
class kqObjectHandleManager;

class kqHandle
{
public:
    struct Data
    {
        std::atomic<uint32_t> refs{0};
        kqName _name;
        kqName _ns;
        kqObject* object = nullptr;
    };

    kqHandle() = default;
    explicit kqHandle(const kqHandleName& name);
    kqHandle(const kqHandle& other) : _data(other._data) { addRef(); }
    kqHandle(kqHandle&& other) noexcept : _data(other._data) { other._data = nullptr; }
    ~kqHandle() { drop(); }
    kqHandle& operator=(const kqHandle& other);
    kqHandle& operator=(kqHandle&& other) noexcept;

    // Takes one more reference on a record.
    static kqHandle fromData(Data* data)
    {
        kqHandle h;
        h._data = data;
        h.addRef();
        return h;
    }

    // Takes over a reference the caller owns.
    static kqHandle adopt(Data* data)
    {
        kqHandle h;
        h._data = data;
        return h;
    }

    bool isNull() const { return _data == nullptr; }
    Data* getData() const { return _data; }
    kqObject* getObject() const { return _data ? _data->object : nullptr; }
    const kqName& getNamespace() const { return _data ? _data->_ns : kqNullName(); }
    const kqName& getName() const { return _data ? _data->_name : kqNullName(); }
    kqHandleName getHandleName() const;
    uint64_t getKey() const { return (uint64_t(getNamespace()._hash) << 32) | getName()._hash; }

    // The handle of the object, given a runtime handle when it has none; null for null.
    void setObject(kqObject* object);
    // Text forms: "ns.name", with "0x%x" for a part that has only a hash.
    kqStringRef getText() const;
    size_t setFromText(const char* text);

    bool operator==(const kqHandle& other) const { return _data == other._data; }
    bool operator!=(const kqHandle& other) const { return _data != other._data; }

private:
    void addRef() const
    {
        if (_data)
            _data->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void drop();

    Data* _data = nullptr;
};

// Unbinds an object with the current manager, if there is one; creates none.
void kqUnbindObjectHandle(kqObject* object);

// Lists of handles; each element holds one reference to its record, dropped on the list's
// last release (made by a meta object a list runs no destructor).
class kqHandleList : public kqTDataList<kqHandle>
{
    KQ_DECLARE_CLASS_OVER(kqHandleList, kqTDataList<kqHandle>, kqDataList)
    kqHandleList() = default;
    void userRelease() override { setCount(0); }
};
class kqSmartHandleList : public kqTDataList<kqHandle>
{
    KQ_DECLARE_CLASS_OVER(kqSmartHandleList, kqTDataList<kqHandle>, kqDataList)
    kqSmartHandleList() = default;
    void userRelease() override { setCount(0); }
};

} // namespace Vyx::Core
