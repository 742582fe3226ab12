/*
 * Puts field descriptions into a class's field list, either as a new own field or as a copy that
 * takes an inherited field's place. Both functions return a borrowed pointer, because the list
 * holds the lasting reference, or null when nothing was attached.
 */
#include "engine/core/object/kqFieldRegistrar.h"

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

kqMetaField* kqRegisterOwnField(kqMetaObject* meta, kqMetaField* field, const char* name, size_t offset,
                                size_t memberSize, kqMetaGetter kindClass)
{
    if (!meta || !field)
        return nullptr;
    uint32_t size = field->getSize();
    const char* className = meta->getName() ? meta->getName() : "?";
    const char* refusal = nullptr;
    // The offset is stored as int16_t, where 32768 would turn into -32768, and the size as
    // uint16_t.
    if (offset > 0x7fff)
        refusal = "lies beyond the 16-bit offset range";
    else if (memberSize > 0xffff || size > 0xffff)
        refusal = "is larger than the 65535 bytes a field can describe";
    else if (memberSize && !field->getStatic() && size != memberSize)
        refusal = "has a kind whose width differs from the member's";
    if (refusal)
    {
        kqReportHandler::reportError("%s->%s %s; the field is not registered", className, name ? name : "?",
                                     refusal);
        field->release();
        return nullptr;
    }
    field->setFieldName(name);
    // A compound's members move with it: their offsets then count from the object.
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(field))
        compound->addToMemberOffsets(int32_t(offset) - field->_offset);
    // Overwritten only after the compound's shift is computed from the old value: moving from 0 to
    // 24 passes 24, while assigning first would pass 0 and leave the members behind.
    field->_offset = int16_t(offset);
    field->_size = uint16_t(size);
    field->setParentMetaObject(meta);
    meta->appendMetaField(field);
    field->release(); // the class's field list keeps it
    if (kindClass)
        meta->addDependency(kindClass);
    return field;
}

kqMetaField* kqSpecialiseInherited(kqMetaObject* meta, const char* name)
{
    kqMetaField* inherited = meta ? meta->getField(name) : nullptr;
    if (!inherited)
    {
        kqReportHandler::reportError("%s has no inherited field %s to specialise",
                                     meta ? meta->getName() : "?", name ? name : "?");
        return nullptr;
    }
    int32_t index = meta->getMetaFieldIndex(inherited);
    auto* copy = static_cast<kqMetaField*>(inherited->createCopy(1));
    if (!copy)
        return nullptr;
    // The copy goes in at the same index, so the field order stays as it was and later changes to
    // the copy do not touch the field it came from.
    meta->replaceMetaField(index, copy, nullptr);
    copy->release();
    return copy;
}

} // namespace Vyx::Core
