#include "engine/utils/factory/kqObjectFactory.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqDecimalText.h"
#include "engine/core/strings/kqStringHelpers.h"

namespace Vyx::Utils
{

using namespace Core;

namespace
{
constexpr int kNumberCapacity = 64;

bool sameName(const kqStringRef& name, const char* other)
{
    return name.c_str() && other && kqCompareStringsNoCase(name.c_str(), other) == 0;
}

kqVectorMetaField* vectorField(kqObject* owner, const char* name)
{
    return dynamic_cast<kqVectorMetaField*>(owner->getMeta()->getField(name));
}

kqStringRef floatText(float value)
{
    char text[kNumberCapacity];
    kqDecimalToText(text, sizeof text, "%f", double(value));
    return kqStringRef(text);
}
} // namespace

// ---- info

kqObjectFactoryParameter* kqObjectFactoryInfo::addParameterOfType(const char* longName, const char* shortName,
                                                                  kqMetaObject* parameterClass, Setter setter)
{
    return _factory ? _factory->addParameter(longName, shortName, parameterClass, this, setter) : nullptr;
}

kqObject* kqObjectFactoryInfo::getOutputObject(kqMetaObject* meta)
{
    if (!_factory || !meta)
        return nullptr;
    kqObjectVector<kqObject> outputs = _factory->outputs();
    for (kqObject* output : outputs)
        if (output && output->getMeta() == meta)
            return output;
    kqObject* made = kqMetaObject::createInstance(meta, getMemoryPool());
    if (!made)
        return nullptr;
    kqResult added = outputs.append(made);
    made->release(); // the factory's list holds it
    return added == kSuccess ? made : nullptr;
}

// ---- parameters

int32_t kqObjectFactoryParameter::getCallbackCount() const
{
    return int32_t(_updateCallback._count / sizeof(kqObjectFactoryCallback));
}

kqResult kqObjectFactoryParameter::addCallback(kqObjectFactoryInfo* info, kqObjectFactoryInfo::Setter setter)
{
    kqVectorMetaField* callbacks = vectorField(this, "_updateCallback");
    kqObjectVector<kqObjectFactoryInfo> infos = updateInfo();
    if (!callbacks || infos.append(info) != kSuccess)
        return kFailure;
    // The entry goes in byte by byte; both vectors grow together.
    kqObjectFactoryCallback entry{setter};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
    for (size_t i = 0; i < sizeof entry; ++i)
        if (callbacks->append(this, bytes + i) != kSuccess)
        {
            _updateCallback._count -= uint32_t(i);
            infos.remove(infos.count() - 1);
            return kFailure;
        }
    return kSuccess;
}

void kqObjectFactoryParameter::update(const char* text)
{
    kqObjectVector<kqObjectFactoryInfo> infos = updateInfo();
    int32_t n = getCallbackCount() < infos.count() ? getCallbackCount() : infos.count();
    for (int32_t i = 0; i < n; ++i)
    {
        kqObjectFactoryCallback entry;
        memcpy(&entry, static_cast<const uint8_t*>(_updateCallback._storage._block) + size_t(i) * sizeof entry,
               sizeof entry);
        if (kqObjectFactoryInfo* info = infos[i]; info && entry.setter)
            (info->*entry.setter)(this, text);
    }
}

float kqObjectFactoryParameterFloat::stringToValue(const char* text) const
{
    return text ? float(kqDecimalFromText(text)) : 0.0f;
}

kqStringRef kqObjectFactoryParameterFloat::valueToString(float value) const
{
    return floatText(value);
}

float kqObjectFactoryParameterFloatMinMax::clamp(float value) const
{
    if (value < _minValue)
        value = _minValue;
    if (value > _maxValue)
        value = _maxValue;
    return value;
}

float kqObjectFactoryParameterFloatMinMax::stringToValue(const char* text) const
{
    return clamp(kqObjectFactoryParameterFloat::stringToValue(text));
}

kqStringRef kqObjectFactoryParameterFloatMinMax::valueToString(float value) const
{
    return floatText(clamp(value));
}

bool kqObjectFactoryParameterBool::stringToValue(const char* text) const
{
    return text && kqCompareStringsNoCase(text, "TRUE") == 0;
}

kqStringRef kqObjectFactoryParameterBool::valueToString(bool value) const
{
    return kqStringRef(value ? "TRUE" : "FALSE");
}

bool kqObjectFactoryParameterEnum::stringToValue(const char* text, int32_t* value) const
{
    kqObjectFactoryEnumData data = getEnumData();
    for (int32_t i = 0; text && data.names && data.values && i < data.count; ++i)
        if (data.names[i] && kqCompareStringsNoCase(data.names[i], text) == 0)
        {
            *value = data.values[i];
            return true;
        }
    return false;
}

kqStringRef kqObjectFactoryParameterEnum::valueToString(int32_t value) const
{
    kqObjectFactoryEnumData data = getEnumData();
    for (int32_t i = 0; data.names && data.values && i < data.count; ++i)
        if (data.values[i] == value)
            return kqStringRef(data.names[i]);
    return kqStringRef();
}

// ---- factory

kqObjectFactoryParameter* kqObjectFactory::addParameter(const char* longName, const char* shortName,
                                                        kqMetaObject* parameterClass, kqObjectFactoryInfo* info,
                                                        kqObjectFactoryInfo::Setter setter)
{
    if (!longName || !info)
        return nullptr;
    kqObjectVector<kqObjectFactoryParameter> list = parameters();
    kqObjectFactoryParameter* parameter = nullptr;
    for (kqObjectFactoryParameter* p : list)
        if (p && sameName(p->_longName, longName))
        {
            parameter = p;
            break;
        }
    if (!parameter)
    {
        kqMetaObject* base = kqObjectFactoryParameter::getClassMetaSafe();
        if (!parameterClass || !parameterClass->isOfType(base))
            return nullptr;
        kqObject* made = kqMetaObject::createInstance(parameterClass, getMemoryPool());
        if (!made)
            return nullptr;
        parameter = static_cast<kqObjectFactoryParameter*>(made);
        kqResult added = list.append(parameter);
        parameter->release(); // the list holds it
        if (added != kSuccess)
            return nullptr;
    }
    // The latest declaration names the parameter.
    parameter->_longName = longName;
    parameter->_shortName = shortName;
    return parameter->addCallback(info, setter) == kSuccess ? parameter : nullptr;
}

kqObjectFactoryInfo* kqObjectFactory::addInfo(kqMetaObject* infoClass)
{
    if (!infoClass || !infoClass->isOfType(kqObjectFactoryInfo::getClassMetaSafe()))
        return nullptr;
    kqObject* made = kqMetaObject::createInstance(infoClass, getMemoryPool());
    if (!made)
        return nullptr;
    auto* info = static_cast<kqObjectFactoryInfo*>(made);
    info->_factory = this;
    info->setUp();
    kqResult added = infos().append(info);
    info->release(); // the list holds it
    return added == kSuccess ? info : nullptr;
}

void kqObjectFactory::addInfoTree(kqMetaObject* infoClass)
{
    if (!infoClass)
        return;
    for (int32_t i = 0, n = infoClass->getDescendantCount(); i < n; ++i)
        if (kqMetaObject* meta = infoClass->getDescendant(i); meta && !meta->isAbstract())
            addInfo(meta);
}

int32_t kqObjectFactory::setParameter(const char* longName, const char* text)
{
    int32_t found = 0;
    for (kqObjectFactoryParameter* p : parameters())
        if (p && sameName(p->_longName, longName))
        {
            p->update(text);
            found = 1;
        }
    return found;
}

int32_t kqObjectFactory::setParameter(const char* longName, int32_t value)
{
    char text[kNumberCapacity];
    snprintf(text, sizeof text, "%d", value);
    return setParameter(longName, static_cast<const char*>(text));
}

int32_t kqObjectFactory::setParameter(const char* longName, float value)
{
    char text[kNumberCapacity];
    kqDecimalToText(text, sizeof text, "%f", double(value));
    return setParameter(longName, static_cast<const char*>(text));
}

int32_t kqObjectFactory::setParameter(const char* longName, bool value)
{
    return setParameter(longName, value ? "TRUE" : "FALSE");
}

// ---- rows

KQ_IMPLEMENT_CLASS(kqObjectFactoryParameter)
KQ_FIELDS(kqObjectFactoryParameter)
{
    KQ_FIELD(_longName);
    KQ_FIELD(_shortName);
    KQ_FIELD(_defaultValue);
    KQ_FIELD(_description);
    // Member-function pointers: bound in code, so never written or read.
    KQ_FIELD(_updateCallback).elements<kqStructMetaField>().persistent(false);
    KQ_FIELD(_updateInfo).target<kqObjectFactoryInfo>().elements<kqObjectRefMetaField>();
}

KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterFloat)
KQ_NO_FIELDS(kqObjectFactoryParameterFloat)

KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterFloatMinMax)
KQ_FIELDS(kqObjectFactoryParameterFloatMinMax)
{
    KQ_FIELD(_minValue).setDefault(0.0f);
    KQ_FIELD(_maxValue).setDefault(1.0f);
}

KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterBool)
KQ_NO_FIELDS(kqObjectFactoryParameterBool)

KQ_IMPLEMENT_CLASS(kqObjectFactoryParameterEnum)
KQ_NO_FIELDS(kqObjectFactoryParameterEnum)

KQ_IMPLEMENT_CLASS(kqObjectFactoryInfo)
KQ_FIELDS(kqObjectFactoryInfo)
{
    KQ_FIELD(_factory).refCounted(false);
}

KQ_IMPLEMENT_CLASS(kqObjectFactory)
KQ_FIELDS(kqObjectFactory)
{
    KQ_FIELD(_parameters).target<kqObjectFactoryParameter>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_infos).target<kqObjectFactoryInfo>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_output).target<kqObject>().elements<kqObjectRefMetaField>();
}

} // namespace Vyx::Utils
