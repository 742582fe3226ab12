#pragma once
// Names: an interned string with a case-insensitive hash of its text. Names are the same
// name when their hashes agree, and a name may be a bare hash without text. A handle name
// is a namespace and a name; its 64-bit key (namespace hash high, name hash low) is what
// identifies a handle.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashKeys.h"
#include "engine/core/strings/kqStringHelpers.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/system/kqHash.h"

namespace Vyx::Core
{

class kqStringBuffer;

// The hash of names: the case-insensitive string hash from its offset basis.
inline uint32_t kqNameHash(const char* text)
{
    return kqHashStringNoCase(text, kFnv1aBasis32);
}

class kqName
{
public:
    kqName() = default;
    kqName(const char* text);
    explicit kqName(const kqStringRef& ref) { set(ref); }
    static kqName fromHash(uint32_t hash)
    {
        kqName name;
        name._hash = hash;
        return name;
    }

    void set(const kqStringRef& ref);
    const char* getText() const { return _string.c_str(); }
    uint32_t getHash() const { return _hash; }
    bool isEmpty() const { return _hash == 0; }
    bool hasText() const { return !_string.isNull(); }

    bool operator==(const kqName& other) const { return _hash == other._hash; }
    bool operator!=(const kqName& other) const { return _hash != other._hash; }

    kqStringRef _string;
    uint32_t _hash = 0;
};

// The null name: no text, hash 0.
const kqName& kqNullName();

class kqHandleName
{
public:
    // Longest part read by setFromText.
    static constexpr size_t kMaxPartLength = 999;

    kqHandleName() = default;
    kqHandleName(const kqName& ns, const kqName& name) : _ns(ns), _name(name) {}

    bool isEmpty() const { return _name._hash == 0; }
    uint64_t getKey() const { return (uint64_t(_ns._hash) << 32) | _name._hash; }
    // "namespace.name", or only the name without a full stop. A part over the limit is
    // refused and nothing changes.
    kqResult setFromText(const char* text);
    // "%s.%s" of the two texts (an absent text as empty), interned.
    kqStringRef getText() const;

    kqName _ns;
    kqName _name;
};

// True when the text has a full stop within its first 256 characters.
bool kqIsHandleNameText(const char* text);

// Longest namespace part kqSplitHandleNameText appends.
inline constexpr int kqMaxSplitNamespaceLength = 255;
// With a full stop: appends what stands before the first one (at most 255 characters) to
// the namespace buffer and the rest to the name buffer. Without one both stay as they were.
void kqSplitHandleNameText(const char* text, kqStringBuffer& ns, kqStringBuffer& name);

template <> struct kqHashKey<kqName>
{
    static kqName empty() { return kqName(); }
    static uint32_t hash(const kqName& k) { return k._hash; }
    static bool equal(const kqName& a, const kqName& b) { return a._hash == b._hash; }
};

// Made by a meta object a list runs no destructor: the names' texts go on its last release.
class kqNameList : public kqTDataList<kqName>
{
    KQ_DECLARE_CLASS_OVER(kqNameList, kqTDataList<kqName>, kqDataList)
    kqNameList() = default;
    void userRelease() override { setCount(0); }
};
class kqHandleNameList : public kqTDataList<kqHandleName>
{
    KQ_DECLARE_CLASS_OVER(kqHandleNameList, kqTDataList<kqHandleName>, kqDataList)
    kqHandleNameList() = default;
    void userRelease() override { setCount(0); }
};

} // namespace Vyx::Core
