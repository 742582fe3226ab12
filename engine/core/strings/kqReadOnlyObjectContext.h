#pragma once
// Marks objects read-only and tells later whether a read-only object was modified: marking
// records a content hash over the object's checked fields, checking recomputes it.
// The fields are those of the object's class description (mutable fields skipped, memory
// references hashed with their blocks). A class that describes no fields (not registered
// yet) is walked through the list a source function gives for it.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqSingleton.h"

namespace Vyx::Core
{

struct kqContentField
{
    const char* name;
    size_t offset;
    size_t size;
    bool isMutable;         // never part of the content hash
    bool isMemoryReference; // the field is a kqMemory: its block is hashed first
    bool isObjectReference; // the field is a kqObject pointer
};

// Writes the object's fields and returns their count.
using kqContentFieldSource = int32_t (*)(const kqObject* object, const kqContentField** fields);
void kqSetContentFieldSource(kqContentFieldSource source);

// 32-bit FNV-1a over bytes, continuing from a start value.
uint32_t kqContentHashBytes(const void* bytes, size_t length, uint32_t start);

// A singleton made through its meta object (its table is an owned field, made with it);
// code that needs a private context constructs one.
class kqReadOnlyObjectContext : public kqSingleton
{
    KQ_DECLARE_CLASS(kqReadOnlyObjectContext, kqSingleton)
public:
    static constexpr uint32_t kHashStart = 0x811c9dc5u;

    // Activation: becomes the current context.
    kqReadOnlyObjectContext();
    ~kqReadOnlyObjectContext() override;
    // Made by the meta object: activation with the class-wide settings, entered as singleton.
    void userInstantiate(bool fromFile) override;
    void userRelease() override;

    // The current context; the singleton is made on first use when there is none.
    static kqReadOnlyObjectContext* getCurrent();

    kqResult setReadOnly(kqObject* object, bool flag);
    bool hasChanged(const kqObject* object) const;
    uint32_t getFieldObjectHash(const kqObject* object, const char* fieldName, uint32_t start) const;
    int32_t getCount() const { return _hash ? _hash->getCount() : 0; }

    static uint32_t contentHash(const kqObject* object, uint32_t start);

    // Class-wide settings, before the context is created.
    static void setInitialCapacity(uint32_t count);
    static void setFixedSize(bool fixed);

    // Marked objects by address, with the content hash recorded when each was marked.
    kqIntUnsignedIntHashTable* _hash = nullptr;
    int32_t _highWaterCount = 0;

private:
    void activate();
    void deactivate();
};

} // namespace Vyx::Core
