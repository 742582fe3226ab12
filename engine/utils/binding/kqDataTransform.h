#pragma once
// Data transforms: steps that turn one variant into another (a float into an int, a vector
// into one component, a list into one element or its sum). Transforms without state exist
// once per class: registering kqDataTransform sets up a listener that makes one shared
// instance of every concrete kqDataTransformStatic class, publishes it under the handle
// {"kqDataTransformStatic", class name} and lists the dedicated type converters. The
// shared instances go at Core shut-down and come back with the next registration.
#include "engine/core/containers/kqObjectList.h"
#include "engine/utils/binding/kqVariant.h"

namespace Vyx::Utils
{

class kqDataTransformList;

class kqDataTransform : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataTransform, Core::kqObject)
public:
    // The result of the step; the input is left as it is. Here: a copy of the input.
    virtual kqVariant apply(const kqVariant& input);

    // The converter from one kind to another: null when both are of one kind class, else
    // the dedicated converter of the pair, else the text converter set to the pair.
    static kqDataTransform* findConverter(Core::kqMetaField* from, Core::kqMetaField* to);
    // The shared instance of the class of that name; null for any other name.
    static kqDataTransform* findByName(const char* className);

    Core::kqMetaField* _destinationType; // kind produced, not counted, not stored
    Core::kqMetaField* _sourceType;      // kind expected, not counted, not stored

    static Core::kqStringRef _dataTransformNamespace;
    static kqDataTransformList* _dataTransformList; // every shared instance
    static kqDataTransformList* _typeConverterList; // the dedicated converters
    static kqDataTransform* _defaultConverter;      // the text converter (held by the list)
};

KQ_DECLARE_OBJECT_LIST(kqDataTransformList, kqDataTransform)

// Base of the transforms that exist once each.
class kqDataTransformStatic : public kqDataTransform
{
    KQ_DECLARE_CLASS(kqDataTransformStatic, kqDataTransform)
};

// Conversion through text: the input's text read back as _destinationType.
class kqDataTransformTypeConversion : public kqDataTransformStatic
{
    KQ_DECLARE_CLASS(kqDataTransformTypeConversion, kqDataTransformStatic)
public:
    kqVariant apply(const kqVariant& input) override;
};

// A concrete transform class over Base with its own apply.
#define KQ_DECLARE_DATA_TRANSFORM(X, Base)                                                                   \
    class X : public Base                                                                                    \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Base)                                                                            \
    public:                                                                                                  \
        void userInstantiate(bool fromFile) override;                                                        \
        kqVariant apply(const kqVariant& input) override;                                                    \
    };

KQ_DECLARE_DATA_TRANSFORM(kqDataTransformFloatInt, kqDataTransformTypeConversion)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformFloatBool, kqDataTransformTypeConversion)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformIntFloat, kqDataTransformTypeConversion)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformIntBool, kqDataTransformTypeConversion)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformBoolNegator, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec4fXSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec4fYSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec4fZSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec4fWSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec3fXSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec3fYSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformVec3fZSelector, kqDataTransformStatic)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformFloatListAccumulator, kqDataTransform)

// Base of the list indexers: element _index of the list the input refers to.
class kqDataTransformDataListIndexer : public kqDataTransform
{
    KQ_DECLARE_CLASS(kqDataTransformDataListIndexer, kqDataTransform)
public:
    int32_t _index;
};

KQ_DECLARE_DATA_TRANSFORM(kqDataTransformFloatListIndexer, kqDataTransformDataListIndexer)
KQ_DECLARE_DATA_TRANSFORM(kqDataTransformObjectListIndexer, kqDataTransformDataListIndexer)

// The float to int step: toward zero; NaN gives 0 and values beyond the int range its ends.
int32_t kqFloatToIntSaturated(float value);

} // namespace Vyx::Utils
