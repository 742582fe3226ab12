#pragma once
// Builds output objects from named parameters given as text. Infos declare the parameters
// they understand with a setter each; setting a parameter by name hands its text to every
// setter declared for it, and setters write into output objects the factory keeps, one per
// class.
#include <cstdio>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqObjectVector.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Utils
{

class kqObjectFactory;
class kqObjectFactoryParameter;

class kqObjectFactoryInfo : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqObjectFactoryInfo, Core::kqObject)
public:
    // A setter: called on the info with the parameter and the value text.
    using Setter = void (kqObjectFactoryInfo::*)(kqObjectFactoryParameter* parameter, const char* text);

    // Run when the info joins a factory; infos declare their parameters here.
    virtual void setUp() {}

    kqObjectFactoryParameter* addParameterOfType(const char* longName, const char* shortName,
                                                 Core::kqMetaObject* parameterClass, Setter setter);
    // Declares a parameter of kind P with a setter of the info class I; the default is kept as
    // P's text of it. Null when no parameter could be made.
    template <class P, class I, class V>
    P* addParameter(const char* longName, const char* shortName, const V& defaultValue,
                    void (I::*setter)(kqObjectFactoryParameter*, const char*))
    {
        static_assert(std::is_base_of_v<kqObjectFactoryInfo, I>);
        auto* parameter = static_cast<P*>(addParameterOfType(longName, shortName, P::getClassMetaSafe(),
                                                             static_cast<Setter>(setter)));
        if (parameter)
            parameter->_defaultValue = parameter->valueToString(defaultValue);
        return parameter;
    }
    // The factory's output object of exactly this class, made in the info's pool on first use.
    Core::kqObject* getOutputObject(Core::kqMetaObject* meta);

    kqObjectFactory* _factory; // not counted: the factory owns its infos
};

// One callback of a parameter: the setter of the info at the same place of _updateInfo.
struct kqObjectFactoryCallback
{
    kqObjectFactoryInfo::Setter setter;
};

class kqObjectFactoryParameter : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqObjectFactoryParameter, Core::kqObject)
public:
    // Every declared setter, in declaration order, with the text.
    void update(const char* text);
    int32_t getCallbackCount() const;
    Core::kqObjectVector<kqObjectFactoryInfo> updateInfo()
    {
        return {this, &_updateInfo, "_updateInfo"};
    }

    Core::kqStringRef _longName;
    Core::kqStringRef _shortName;
    Core::kqStringRef _defaultValue;
    Core::kqStringRef _description;
    // Callbacks as bytes (entry i at i * sizeof(kqObjectFactoryCallback)); code only, never
    // written to or read from files.
    Core::kqVectorValue _updateCallback;
    Core::kqVectorValue _updateInfo;

private:
    friend class kqObjectFactory;
    Core::kqResult addCallback(kqObjectFactoryInfo* info, kqObjectFactoryInfo::Setter setter);
};

class kqObjectFactoryParameterFloat : public kqObjectFactoryParameter
{
    KQ_DECLARE_CLASS(kqObjectFactoryParameterFloat, kqObjectFactoryParameter)
public:
    // Decimal text in the C locale's form whatever the process locale.
    virtual float stringToValue(const char* text) const;
    virtual Core::kqStringRef valueToString(float value) const;
};

class kqObjectFactoryParameterFloatMinMax : public kqObjectFactoryParameterFloat
{
    KQ_DECLARE_CLASS(kqObjectFactoryParameterFloatMinMax, kqObjectFactoryParameterFloat)
public:
    float stringToValue(const char* text) const override;
    Core::kqStringRef valueToString(float value) const override;
    float clamp(float value) const;

    float _minValue;
    float _maxValue;
};

class kqObjectFactoryParameterBool : public kqObjectFactoryParameter
{
    KQ_DECLARE_CLASS(kqObjectFactoryParameterBool, kqObjectFactoryParameter)
public:
    // "TRUE" in any letter case is true; anything else (a null text too) false.
    bool stringToValue(const char* text) const;
    Core::kqStringRef valueToString(bool value) const;
};

struct kqObjectFactoryEnumData
{
    int32_t count;
    const char* const* names;
    const int32_t* values;
};

class kqObjectFactoryParameterEnum : public kqObjectFactoryParameter
{
    KQ_DECLARE_CLASS(kqObjectFactoryParameterEnum, kqObjectFactoryParameter)
public:
    virtual kqObjectFactoryEnumData getEnumData() const { return {0, nullptr, nullptr}; }
    // The value of a name (case ignored); false when no entry has it.
    bool stringToValue(const char* text, int32_t* value) const;
    // The name of the value; a null string when none has it.
    Core::kqStringRef valueToString(int32_t value) const;
};

class kqObjectFactory : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqObjectFactory, Core::kqObject)
public:
    kqObjectFactoryParameter* addParameter(const char* longName, const char* shortName,
                                           Core::kqMetaObject* parameterClass, kqObjectFactoryInfo* info,
                                           kqObjectFactoryInfo::Setter setter);
    // Null when the class cannot be made (an abstract class, no memory).
    kqObjectFactoryInfo* addInfo(Core::kqMetaObject* infoClass);
    // The class and every class below it, each once, depth first.
    void addInfoTree(Core::kqMetaObject* infoClass);

    // 1 when a parameter has the name (case ignored) and its setters ran, else 0.
    int32_t setParameter(const char* longName, const char* text);
    int32_t setParameter(const char* longName, int32_t value);
    int32_t setParameter(const char* longName, float value);
    int32_t setParameter(const char* longName, bool value);

    Core::kqObjectVector<kqObjectFactoryParameter> parameters() { return {this, &_parameters, "_parameters"}; }
    Core::kqObjectVector<kqObjectFactoryInfo> infos() { return {this, &_infos, "_infos"}; }
    Core::kqObjectVector<Core::kqObject> outputs() { return {this, &_output, "_output"}; }

    Core::kqVectorValue _parameters;
    Core::kqVectorValue _infos;
    Core::kqVectorValue _output;
};

} // namespace Vyx::Utils
