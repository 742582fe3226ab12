// The property stores of the user-info groups: the list accessors, the simple store (in the
// order given, compared by value) and the hashed store (sorted by key, one key class).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/nodes/kqSupportClasses.h"

namespace Vyx::Sg
{

namespace
{
// A missing key equals nothing, not even another missing key. The class is tested first, so
// compare only decides between keys of one kind.
bool sameKey(const kqPropertyKey* a, const kqPropertyKey* b)
{
    return a && b && a->isSameKind(b) && a->compare(b) == 0;
}

// Gives the report a string in place of null, which %s must not be handed.
const char* nameOf(const kqNode* node)
{
    const char* name = node->getNameOrNull();
    return name ? name : "";
}
} // namespace

// ---- the list -----------------------------------------------------------------------------

int32_t kqUserInfo::getPropertyCount() const
{
    return _propertyList ? _propertyList->getCount() : 0;
}

kqProperty* kqUserInfo::getProperty(int32_t index) const
{
    return index >= 0 && index < getPropertyCount() ? (*_propertyList)[index] : nullptr;
}

// Replaces an existing slot and does not grow the list. The new reference is taken before the old
// one is released, so storing the same property again cannot destroy it. Null empties the slot.
bool kqUserInfo::setProperty(int32_t index, kqProperty* property)
{
    if (index < 0 || index >= getPropertyCount())
        return false;
    kqProperty*& slot = _propertyList->data()[index];
    if (property)
        property->addRef();
    kqProperty* old = slot;
    slot = property;
    if (old)
        old->release();
    return true;
}

bool kqUserInfo::setPropertyCount(int32_t count)
{
    return _propertyList && _propertyList->setCount(count) == Core::kSuccess;
}

bool kqUserInfo::insertProperty(int32_t index, kqProperty* property)
{
    // An index equal to the count is allowed and adds at the end.
    return _propertyList && index >= 0 && index <= getPropertyCount() && _propertyList->insertAt(index, property);
}

bool kqUserInfo::appendProperty(kqProperty* property)
{
    return _propertyList && _propertyList->append(property) == Core::kSuccess;
}

bool kqUserInfo::removeProperty(int32_t index)
{
    if (index < 0 || index >= getPropertyCount())
        return false;
    _propertyList->remove(index);
    return true;
}

// ---- the simple store ---------------------------------------------------------------------

kqProperty* kqSimpleUserInfo::findProperty(const kqPropertyKey* key)
{
    if (_propertyList)
        for (kqProperty* p : *_propertyList)
            if (p && sameKey(p->_key, key))
                return p;
    return nullptr;
}

// Takes out the first match alone; a later property with an equal key stays and is the next one
// found.
bool kqSimpleUserInfo::removeProperty(const kqPropertyKey* key)
{
    if (!_propertyList)
        return false;
    for (int32_t i = 0; i < _propertyList->getCount(); ++i)
        if (kqProperty* p = (*_propertyList)[i]; p && sameKey(p->_key, key))
        {
            _propertyList->remove(i);
            return true;
        }
    return false;
}

// Equal keys are not looked for here, so they pile up in the order added and findProperty returns
// the earliest.
bool kqSimpleUserInfo::addProperty(kqProperty* property)
{
    return property && property->_key && _propertyList && _propertyList->append(property) == Core::kSuccess;
}

// ---- the hashed store ---------------------------------------------------------------------

kqProperty* kqHashedUserInfo::getSearchProperty()
{
    // Made on first use in the node's own pool and then kept. It stays null if it could not be
    // made, which findProperty allows for.
    if (!_searchProperty)
        _searchProperty = kqProperty::instantiateFromPool(getMemoryPool());
    return _searchProperty;
}

// Bisection for the first entry not less than key, which is also the place to insert it. Entries
// before lo are less, entries from hi on are not. In {1, 3, 5}, key 3 gives index 1 and found; key
// 4 gives index 2 and not found. The list must be sorted.
int32_t kqHashedUserInfo::lowerBound(const kqPropertyKey* key, bool* found) const
{
    *found = false;
    int32_t lo = 0, hi = _propertyList ? _propertyList->getCount() : 0;
    while (lo < hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const kqProperty* p = (*_propertyList)[mid];
        // Keys of another class order by class name (compare never reads another class's value).
        const int32_t c = p && p->_key ? p->_key->compare(key) : -1;
        // A null entry or one without a key counts as less than the key, so the search moves right
        // past it.
        if (c < 0)
            lo = mid + 1;
        else
        {
            // An equal entry does not end the search: hi moves onto it, and the loop goes on to
            // the leftmost one.
            if (c == 0)
                *found = true;
            hi = mid;
        }
    }
    return lo;
}

kqProperty* kqHashedUserInfo::findProperty(const kqPropertyKey* key)
{
    if (!key || !_propertyList)
        return nullptr;
    // The search goes through the probe, whose key is cleared again after it.
    kqProperty* probe = getSearchProperty();
    // The probe borrows the key without taking a reference. Its field must be null again before
    // returning, or the probe would keep a pointer to a key it does not hold.
    if (probe)
        probe->_key = const_cast<kqPropertyKey*>(key);
    bool found = false;
    const int32_t i = lowerBound(key, &found);
    if (probe)
        probe->_key = nullptr;
    return found ? (*_propertyList)[i] : nullptr;
}

bool kqHashedUserInfo::removeProperty(const kqPropertyKey* key)
{
    if (!key || !_propertyList)
        return false;
    bool found = false;
    const int32_t i = lowerBound(key, &found);
    if (found)
        _propertyList->remove(i);
    return found;
}

// Inserts at the place lowerBound gives, which keeps the order the search depends on: 3 goes into
// {1, 5} at index 1. A property without a key, with a key of another class or with a key already
// present is refused and the list stays as it was.
bool kqHashedUserInfo::addProperty(kqProperty* property)
{
    if (!property || !property->_key || !_propertyList)
        return false;
    // One key class per store: the first property's decides.
    for (const kqProperty* p : *_propertyList)
        if (p && p->_key)
        {
            if (!p->_key->isSameKind(property->_key))
                return false;
            break;
        }
    bool found = false;
    const int32_t i = lowerBound(property->_key, &found);
    return !found && _propertyList->insertAt(i, property) != nullptr;
}

// Brings a list stored in any order into the form lowerBound needs. Keys {9, "x", 2, none, 9, -4}
// become {-4, 2, 9}, with three entries refused.
void kqHashedUserInfo::finishRead()
{
    kqUserInfo::finishRead();
    if (!_propertyList || _propertyList->getCount() == 0)
        return;
    kqProperty** slots = _propertyList->data();
    const int32_t count = _propertyList->getCount();
    // Borrowed from its property. That property is the earliest of its key, so it is not dropped
    // as a repeat, and the pointer still holds for the report at the end. With no key in the list
    // it stays null, and each entry counts as keyless before it would be used.
    const kqPropertyKey* first = nullptr;
    for (int32_t i = 0; i < count && !first; ++i)
        if (slots[i] && slots[i]->_key)
            first = slots[i]->_key;
    // Kept: entries with a key of the first key's class, in stored order for a stable sort.
    std::vector<kqProperty*> kept;
    std::vector<kqProperty*> dropped;
    int32_t noKey = 0, otherClass = 0, repeated = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        kqProperty* p = slots[i];
        if (!p || !p->_key)
            ++noKey;
        else if (!p->_key->isSameKind(first))
            ++otherClass;
        else
        {
            kept.push_back(p);
            continue;
        }
        // A null slot is counted as keyless but has no reference to give back.
        if (p)
            dropped.push_back(p);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const kqProperty* a, const kqProperty* b) { return a->_key->compare(b->_key) < 0; });
    // The first of equal keys in stored order stays.
    std::vector<kqProperty*> unique;
    // Equal keys are neighbours after the sort, so comparing with the last one taken is enough.
    for (kqProperty* p : kept)
        if (!unique.empty() && unique.back()->_key->compare(p->_key) == 0)
        {
            ++repeated;
            dropped.push_back(p);
        }
        else
            unique.push_back(p);
    // The list's references move to their new places (the room is there); dropped entries
    // give theirs back.
    _propertyList->forgetAll();
    _propertyList->appendArray(int32_t(unique.size()), unique.data(), true);
    // Released after the list is rebuilt, when it no longer points at them.
    for (kqProperty* p : dropped)
        p->release();
    if (noKey || otherClass || repeated)
        Core::kqReportHandler::reportError("hashed user info \"%s\": %d of %d stored properties refused (%d without a "
                                           "key, %d with a key of another class than %s, %d repeating a key)",
                                           nameOf(this), noKey + otherClass + repeated, count, noKey, otherClass,
                                           first ? first->getMeta()->getName() : "none", repeated);
}

} // namespace Vyx::Sg
