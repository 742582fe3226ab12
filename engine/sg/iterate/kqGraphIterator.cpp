/*
 * Walks a scene graph one node at a time using two parallel lists: the nodes from the root to the
 * current one, and the child index by which each node below the root was reached. The root has no
 * index, so the index list is one entry shorter than the path. A walk starts with begin, and next
 * and previous then move by pushing and popping both lists together. The name and class searches
 * are loops over these single steps. An empty path means there is no current node, and a step from
 * there returns null.
 */
#include "engine/sg/iterate/kqGraphIterator.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/strings/kqStringHelpers.h"

namespace Vyx::Sg
{

KQ_IMPLEMENT_CLASS(kqGraphIterator)
KQ_FIELDS(kqGraphIterator)
{
    KQ_OWNED(_currentPath);
    KQ_OWNED(_currentIndices);
    KQ_FIELD(_matchName);
    KQ_FIELD(_matchNameCaseSensitive).setDefault(true);
}

namespace
{
// A group's child count, 0 for any other node.
int32_t childCount(const kqNode* node)
{
    const kqGroup* g = node && node->isOfType(kqGroup::getClassMetaSafe()) ? static_cast<const kqGroup*>(node) : nullptr;
    return g ? g->getChildCount() : 0;
}
// Casts without a check, so the index must be below childCount(node). That count is 0 for anything
// but a group, which keeps other nodes out.
kqNode* childAt(const kqNode* node, int32_t i)
{
    return static_cast<const kqGroup*>(node)->getChild(i);
}
} // namespace

bool kqGraphIterator::matchesName(const kqNode* node) const
{
    const char* wanted = _matchName.c_str();
    // An unset or empty wanted name matches every node. Otherwise a nameless node compares as an
    // empty string and so fails.
    if (!wanted || !*wanted)
        return true;
    const char* name = node->getNameOrNull();
    if (!name)
        name = "";
    return (_matchNameCaseSensitive ? Core::kqCompareStrings(name, wanted) : Core::kqCompareStringsNoCase(name, wanted)) == 0;
}

void kqGraphIterator::clear()
{
    if (_currentPath)
        _currentPath->setCount(0);
    if (_currentIndices)
        _currentIndices->setCount(0);
}

bool kqGraphIterator::pushNode(kqNode* node, int32_t index)
{
    if (!_currentPath || !_currentIndices || _currentPath->append(node) != Core::kSuccess)
        return false;
    if (_currentIndices->append(index) != Core::kSuccess)
    {
        // Takes the node off again when its index could not be stored, since a path without the
        // matching index would make later steps read the wrong child position.
        _currentPath->setCount(_currentPath->getCount() - 1);
        return false;
    }
    return true;
}

// Only below the root: a node and its index go together.
void kqGraphIterator::popNode()
{
    _currentPath->setCount(_currentPath->getCount() - 1);
    _currentIndices->setCount(_currentIndices->getCount() - 1);
}

kqNode* kqGraphIterator::getCurrent() const
{
    const int32_t n = _currentPath ? _currentPath->getCount() : 0;
    return n ? (*_currentPath)[n - 1] : nullptr;
}

bool kqGraphIterator::isValid() const
{
    return _currentPath && _currentPath->getCount() > 0;
}

bool kqGraphIterator::hasParent() const
{
    return _currentPath && _currentPath->getCount() > 1;
}

kqNode* kqGraphIterator::begin(kqNode* root)
{
    clear();
    if (!root || !_currentPath || !_currentIndices || _currentPath->append(root) != Core::kSuccess)
        return nullptr;
    for (kqNode* n = root; n; n = next())
        if (matchesName(n))
            return n;
    clear();
    return nullptr;
}

kqNode* kqGraphIterator::next()
{
    kqNode* last = getCurrent();
    if (!last)
        return nullptr;
    // Down to the first child (empty entries of a child list are passed over).
    for (int32_t i = 0; i < childCount(last); ++i)
        if (kqNode* child = childAt(last, i))
            return pushNode(child, i) ? child : (clear(), nullptr);
    // Else up until a parent has a later child.
    while (_currentPath->getCount() > 1)
    {
        // The index must be read before popNode drops it. It is the position of the node being
        // left, and the search resumes one past it in the parent.
        int32_t i = (*_currentIndices)[_currentIndices->getCount() - 1];
        popNode();
        kqNode* parent = getCurrent();
        for (++i; i < childCount(parent); ++i)
            if (kqNode* child = childAt(parent, i))
                return pushNode(child, i) ? child : (clear(), nullptr);
    }
    clear();
    return nullptr;
}

// Undoes one step of next. With root children A and B, where A holds a1 and a2, going back from B
// gives a2, then a1, then A, then the root. One more step empties the path.
kqNode* kqGraphIterator::previous()
{
    if (!getCurrent())
        return nullptr;
    if (_currentPath->getCount() == 1)
    {
        clear();
        return nullptr;
    }
    int32_t i = (*_currentIndices)[_currentIndices->getCount() - 1];
    popNode();
    kqNode* parent = getCurrent();
    // The previous sibling that is there (the list may have shrunk), else the parent.
    const int32_t count = childCount(parent);
    if (i > count)
        i = count;
    kqNode* at = nullptr;
    while (--i >= 0 && !(at = childAt(parent, i)))
        ;
    // With no earlier sibling the parent is the answer. It is already the last path entry after
    // the pop, so nothing is pushed.
    if (!at)
        return parent;
    if (!pushNode(at, i))
        return clear(), nullptr;
    // Then down its last children.
    for (kqNode* n = at;;)
    {
        int32_t k = childCount(n);
        kqNode* child = nullptr;
        while (--k >= 0 && !(child = childAt(n, k)))
            ;
        if (!child)
            return n;
        if (!pushNode(child, k))
            return clear(), nullptr;
        n = child;
    }
}

kqNode* kqGraphIterator::nextOfType(const Core::kqMetaObject* meta)
{
    for (kqNode* n = next(); n; n = next())
        if (n->getMeta() == meta && matchesName(n))
            return n;
    return nullptr;
}

kqNode* kqGraphIterator::previousOfType(const Core::kqMetaObject* meta)
{
    // The second hasParent test rejects the root when previous() arrives there. The loop then ends
    // with null while the root stays current, unlike the forward searches, which empty the path
    // when they run out.
    while (hasParent())
    {
        kqNode* n = previous();
        if (n && hasParent() && n->getMeta() == meta && matchesName(n))
            return n;
    }
    return nullptr;
}

kqNode* kqGraphIterator::nextOfKind(const Core::kqMetaObject* meta)
{
    for (kqNode* n = next(); n; n = next())
        if (n->isOfType(meta) && matchesName(n))
            return n;
    return nullptr;
}

kqNode* kqGraphIterator::beginOfType(kqNode* root, const Core::kqMetaObject* meta)
{
    kqNode* n = begin(root);
    // begin has tested only the name. If the class differs, the search goes on from this node, and
    // nextOfType tests both.
    if (!n || n->getMeta() == meta)
        return n;
    return nextOfType(meta);
}

kqNode* kqGraphIterator::beginOfKind(kqNode* root, const Core::kqMetaObject* meta)
{
    kqNode* n = begin(root);
    if (!n || n->isOfType(meta))
        return n;
    return nextOfKind(meta);
}

} // namespace Vyx::Sg
