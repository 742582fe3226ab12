#pragma once
// The object the binary and platform object-file benchmarks fill their files with: a value,
// a weight, a label, a reference to the next and a block of samples.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqBenchFileItem : public kqObject
{
    KQ_DECLARE_CLASS(kqBenchFileItem, kqObject)
public:
    int32_t _value;
    float _weight;
    kqStringRef _label;
    kqBenchFileItem* _next;
    kqMemoryRefValue _samples;
};

} // namespace Vyx::Core
