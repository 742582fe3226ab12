#include "engine/sg/common/kqBlendMatrixTraversalInfo.h"

#include <utility>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

KQ_IMPLEMENT_CLASS(kqUnsignedLongRawRefHashTable)
KQ_FIELDS(kqUnsignedLongRawRefHashTable)
{
    r.inheritedAs<Core::kqMemoryRefMetaField>("_values").elements<Core::kqRawRefMetaField>();
    r.inheritedAs<Core::kqMemoryRefMetaField>("_keys").elements<Core::kqUnsignedLongMetaField>();
}

KQ_IMPLEMENT_CLASS(kqBlendMatrixTraversalInfo)
KQ_FIELDS(kqBlendMatrixTraversalInfo)
{
    KQ_OWNED(_blendMatrixTable);
    KQ_OWNED(_outputMatrices);
    KQ_OWNED(_outputMatricesBuffered);
}

void kqBlendMatrixTraversalInfo::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    if (_blendMatrixTable)
        _blendMatrixTable->activate(kTableCapacity);
    if (_outputMatrices)
        _outputMatrices->init(kqTraversal::_heap, kMatrixChunkSize);
    if (_outputMatricesBuffered)
        _outputMatricesBuffered->init(kqTraversal::_heap, kMatrixChunkSize);
}

void kqBlendMatrixTraversalInfo::resetFrame()
{
    std::swap(_outputMatrices, _outputMatricesBuffered);
    if (_outputMatrices)
        _outputMatrices->init(kqTraversal::_heap, kMatrixChunkSize);
    if (_blendMatrixTable)
        _blendMatrixTable->reset();
}

} // namespace Vyx::Sg
