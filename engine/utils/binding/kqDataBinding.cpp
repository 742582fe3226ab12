/*
 * Copies a value from the source end of a binding to its destination end each time an update runs.
 * Each end turns its field name into a field of the object's class. The binding then writes the
 * source value straight across, or carries it as a variant through the transform steps and
 * converters before the write. Bindings enter the manager's list on instantiation and leave it on
 * release, and the manager's update walks that list. Fields are looked up again during an update,
 * so a changed object or field name takes effect at the next one.
 */
#include "engine/utils/binding/kqDataBinding.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Utils
{

using namespace Core;

// ---- kqDataBindingEntity -----------------------------------------------------------------

kqObject* kqDataBindingEntity::getObject() const
{
    return _object ? _object : _objectHandle.getObject();
}

kqResult kqDataBindingEntity::resolve()
{
    // Both failure returns leave _field at its earlier value, so it is meaningful only after a
    // success.
    kqObject* object = getObject();
    if (!object)
        return kFailure;
    // A null name asks for the object itself: the cached field is dropped and the result is still
    // success.
    if (_fieldName.isNull())
    {
        kqReleaseObject(_field);
        _field = nullptr;
        return kSuccess;
    }
    kqMetaObject* meta = object->getMeta();
    kqMetaField* field = meta ? meta->getField(_fieldName.c_str()) : nullptr;
    if (!field)
        return kFailure;
    // _field holds a counted reference. The new field is referenced before the old one goes, and
    // an unchanged field skips the exchange so that its count stays level.
    if (field != _field)
    {
        field->addRef();
        kqReleaseObject(_field);
        _field = field;
    }
    return kSuccess;
}

KQ_IMPLEMENT_CLASS(kqDataBindingEntity)
KQ_FIELDS(kqDataBindingEntity)
{
    KQ_FIELD(_object);
    KQ_FIELD_AS(_objectHandle, kqHandleMetaField).target<kqObject>().refCounted(true);
    KQ_FIELD(_field).persistent(false);
    KQ_FIELD(_fieldName);
}

KQ_IMPLEMENT_CLASS(kqDataBindingEntityListItem)
KQ_FIELDS(kqDataBindingEntityListItem)
{
    KQ_FIELD(_index);
}

// ---- kqDataBinding -----------------------------------------------------------------------

void kqDataBinding::userInstantiate(bool fromFile)
{
    kqObject::userInstantiate(fromFile);
    if (kqDataBindingManager* manager = kqDataBindingManager::getInstance())
        manager->addBinding(this);
}

// The list holds bare pointers, so the entry must go before the base release, or the next manager
// update would reach a binding that has ended.
void kqDataBinding::userRelease()
{
    // A manager already gone holds nothing to remove, and none is made for this.
    if (kqDataBindingManager* manager = kqTSingleton<kqDataBindingManager>::getInstanceIfCreated())
        manager->removeBinding(this);
    kqObject::userRelease();
}

kqResult kqDataBinding::update()
{
    if (!_destination || !_source)
        return kFailure;
    if (_destination->resolve() != kSuccess)
    {
        kqReportHandler::reportWarning("kqDataBinding: the destination cannot be resolved:");
        _destination->dump(1, "");
        return kFailure;
    }
    // A destination without a field name resolves, but offers no field to write into.
    kqMetaField* destinationField = _destination->_field;
    if (!destinationField)
        return kFailure;
    if (_source->resolve() != kSuccess)
        return kSuccess;
    kqSmartPointer<kqObject> destination(_destination->getObject());
    kqSmartPointer<kqObject> source(_source->getObject());
    if (!destination || !source)
        return kFailure;

    kqMetaField* sourceKind = _source->_field;
    kqObject* sourceObject = source.get();
    // Without a source field the value is the object pointer itself, so its address is that of the
    // local sourceObject. That local, and the source object, must last until the value has been
    // used.
    const void* sourceValue = sourceKind ? sourceKind->address(sourceObject) : &sourceObject;
    if (!sourceKind)
        sourceKind = kqObjectRefMetaField::getGenericMetaFieldSafe();

    // With no steps and matching kinds no variant is involved, so its storage limit does not apply
    // on this path.
    const bool noTransforms = !_transformList || _transformList->getCount() == 0;
    if (noTransforms && kqVariant::kindsMatch(destinationField, sourceKind))
    {
        return kqVariant::writeField(destinationField, destination, sourceValue) ? kSuccess : kFailure;
    }

    // Values pass the steps as variants: a kind the variant cannot hold (wider than its
    // storage) cannot be bound this way.
    kqVariant value(sourceValue, sourceKind);
    if (!value.getType())
        return kFailure;
    if (_transformList)
        for (int32_t i = 0; i < _transformList->getCount(); ++i)
        {
            kqSmartPointer<kqDataTransform> step((*_transformList)[i]);
            if (!step)
                continue;
            // A converter goes in only when the step declares a kind the value lacks: float 2.7
            // before an int step becomes 2 first. Without a converter the step gets the value as
            // it is.
            if (step->_sourceType && !value.hasType(step->_sourceType))
                if (kqDataTransform* converter = kqDataTransform::findConverter(value.getType(), step->_sourceType))
                    value = converter->apply(value);
            value = step->apply(value);
            if (!value.getType())
                return kFailure;
        }
    // The last conversion aims at the destination field, so int 3 reaches a float field as 3.0. If
    // no converter is found, writeInto() gets the value unconverted and its result decides.
    if (!value.hasType(destinationField))
        if (kqDataTransform* converter = kqDataTransform::findConverter(value.getType(), destinationField))
            value = converter->apply(value);
    return value.writeInto(destinationField, destination);
}

KQ_IMPLEMENT_CLASS(kqDataBinding)
KQ_FIELDS(kqDataBinding)
{
    KQ_FIELD(_destination);
    KQ_FIELD(_source);
    KQ_FIELD(_transformList);
}

KQ_OBJECT_LIST_ROWS(kqDataBindingList, kqDataBinding)
KQ_OBJECT_LIST_ROWS(kqNonRefCountedDataBindingList, kqDataBinding)

// ---- kqDataBindingManager ----------------------------------------------------------------

void kqDataBindingManager::userInstantiate(bool fromFile)
{
    kqTSingleton<kqDataBindingManager>::attach(this);
    kqSingleton::userInstantiate(fromFile);
}

void kqDataBindingManager::userRelease()
{
    kqTSingleton<kqDataBindingManager>::detach(this);
    kqSingleton::userRelease();
}

void kqDataBindingManager::update()
{
    // By index: an update may end bindings, which leave the list.
    for (int32_t i = 0; _bindingList && i < _bindingList->getCount(); ++i)
        if (kqDataBinding* binding = (*_bindingList)[i])
            binding->update();
}

// No check for an earlier entry is made here, and removeBinding() takes out one entry per call.
void kqDataBindingManager::addBinding(kqDataBinding* binding)
{
    if (binding && _bindingList)
        _bindingList->append(binding);
}

bool kqDataBindingManager::removeBinding(kqDataBinding* binding)
{
    if (!_bindingList)
        return false;
    for (int32_t i = 0; i < _bindingList->getCount(); ++i)
        if ((*_bindingList)[i] == binding)
        {
            // The size passed is that of a pointer, because the list stores pointers to bindings
            // and not the bindings themselves.
            _bindingList->removeElement(i, int32_t(sizeof(kqDataBinding*)));
            return true;
        }
    return false;
}

KQ_IMPLEMENT_CLASS(kqDataBindingManager)
KQ_FIELDS(kqDataBindingManager)
{
    KQ_OWNED(_bindingList);
}

} // namespace Vyx::Utils
