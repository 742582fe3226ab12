#pragma once
// A depth-first pre-order walk over a scene graph, forwards and backwards, keeping the path
// from the root to the current node, optionally filtered by node name and by class. The
// path holds no references: the graph must not change while it is walked.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg
{

class kqGraphIterator : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqGraphIterator, Core::kqObject)
public:
    // The first node from root on (root included) whose name matches; null when none.
    kqNode* begin(kqNode* root);
    // The next / previous node in pre-order (no name test); null at the end, path emptied.
    kqNode* next();
    kqNode* previous();
    // Exactly of that class (and the name matching).
    kqNode* beginOfType(kqNode* root, const Core::kqMetaObject* meta);
    kqNode* nextOfType(const Core::kqMetaObject* meta);
    // Never the root.
    kqNode* previousOfType(const Core::kqMetaObject* meta);
    // Of that class or a subclass.
    kqNode* beginOfKind(kqNode* root, const Core::kqMetaObject* meta);
    kqNode* nextOfKind(const Core::kqMetaObject* meta);

    kqNode* getCurrent() const;
    bool advance() { return next() != nullptr; }
    bool retreat() { return previous() != nullptr; }
    bool isValid() const;
    bool hasParent() const;
    bool matchesName(const kqNode* node) const;

    kqNonRefCountedNodeList* _currentPath;
    Core::kqIntList* _currentIndices;
    Core::kqStringRef _matchName;
    bool _matchNameCaseSensitive;

private:
    void clear();
    bool pushNode(kqNode* node, int32_t index);
    void popNode();
};

} // namespace Vyx::Sg
