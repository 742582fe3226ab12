#pragma once
// Data pumps: a field of one object animated over time. A source holds key times and values,
// an interface interpolates the value at a time (mapped into the keys by the play mode) and
// the pump writes it into the destination field, then lets the destination react through
// the field's invariance function. Pumps arrive from object files with the destination
// field named by class and field name, and find it again once read.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/math/catalogue/kqMathContainers.h"

namespace Vyx::Core
{
class kqMetaEnum;
}

namespace Vyx::Utils
{

enum KQ_UTILS_PLAY_MODE : int32_t
{
    KQ_UTILS_PLAY_MODE_REPEAT = 0,
    KQ_UTILS_PLAY_MODE_CLAMP = 1,
    KQ_UTILS_PLAY_MODE_BOUNCE = 2,
    KQ_UTILS_PLAY_MODE_LOOP = 3,
    KQ_UTILS_PLAY_MODE_BOUNCEONCE = 4,
    KQ_UTILS_PLAY_MODE_MANUAL = 5,
};
Core::kqMetaEnum* kqGetUtilsPlayModeEnum();

// Where a time falls among the keys: the local time and the two keys around it.
struct kqDataPumpKeys
{
    float x;
    int32_t i0, i1;
    float t0, t1;
};

class kqDataPumpSource : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataPumpSource, Core::kqObject)
public:
    // The keys around the time; false (keys unchanged) without key times, and for the play
    // modes that choose no keys (BOUNCEONCE, MANUAL).
    bool findKeys(float time, kqDataPumpKeys& keys) const;
    // Stores the list; the range becomes its first to its last time.
    void setTimeList(Core::kqFloatList* times);
    // Every mode but LOOP also sets the end to the last key time.
    void setTimeMode(KQ_UTILS_PLAY_MODE mode);
    void setTimeDuration(float end) { _timeDuration = end; }
    int32_t getKeyCount() const { return _timeList ? _timeList->getCount() : 0; }

    Core::kqFloatList* _timeList;
    float _timeDuration; // the end of the range
    KQ_UTILS_PLAY_MODE _timeMode;
    float _timeStart;
    int32_t _sourceCount; // values per key
};

class kqDataPumpFloatSource : public kqDataPumpSource
{
    KQ_DECLARE_CLASS(kqDataPumpFloatSource, kqDataPumpSource)
public:
    // Element i, or null outside the list.
    const float* getValue(int32_t i) const;
    Core::kqFloatList* _floatList;
};

class kqDataPumpVec3fSource : public kqDataPumpSource
{
    KQ_DECLARE_CLASS(kqDataPumpVec3fSource, kqDataPumpSource)
public:
    const Math::kqVec3f* getValue(int32_t i) const;
    Math::kqVec3fList* _v3fList;
};

class kqDataPumpVec4fSource : public kqDataPumpSource
{
    KQ_DECLARE_CLASS(kqDataPumpVec4fSource, kqDataPumpSource)
public:
    const Math::kqVec4f* getValue(int32_t i) const;
    // The first of key i's _sourceCount values; null unless the first `needed` of them exist.
    const Math::kqVec4f* getKeyValues(int32_t key, int32_t needed) const;
    Math::kqVec4fList* _v4fList;
};

class kqDataPumpBitMaskSource : public kqDataPumpSource
{
    KQ_DECLARE_CLASS(kqDataPumpBitMaskSource, kqDataPumpSource)
public:
    // Element i, or null outside the list.
    Core::kqBitMask* getValue(int32_t i) const;
    Core::kqBitMaskList* _dataList;
};

// The interpolator of a pump: _tmp holds the value at the last update.
class kqDataPumpInterface : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataPumpInterface, Core::kqObject)
public:
    // The class's registered _tmp field.
    virtual Core::kqMetaField* getValueField() { return nullptr; }
    // Computes _tmp for the time; false when nothing was computed (no source, no keys, or
    // fewer values than the keys need).
    virtual bool update(float time)
    {
        KQ_UNUSED(time);
        return false;
    }
};

#define KQ_DECLARE_DATA_PUMP_INTERFACE(X, Value, Source)                                                     \
    class X : public kqDataPumpInterface                                                                     \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, kqDataPumpInterface)                                                             \
    public:                                                                                                  \
        Core::kqMetaField* getValueField() override;                                                         \
        bool update(float time) override;                                                                    \
        Value _tmp;                                                                                          \
        Source* _source;                                                                                     \
    };

KQ_DECLARE_DATA_PUMP_INTERFACE(kqDataPumpFloatLinearInterface, float, kqDataPumpFloatSource)
KQ_DECLARE_DATA_PUMP_INTERFACE(kqDataPumpVec3fLinearInterface, Math::kqVec3f, kqDataPumpVec3fSource)
KQ_DECLARE_DATA_PUMP_INTERFACE(kqDataPumpVec4fLinearInterface, Math::kqVec4f, kqDataPumpVec4fSource)
KQ_DECLARE_DATA_PUMP_INTERFACE(kqDataPumpVec4fBezierInterface, Math::kqVec4f, kqDataPumpVec4fSource)
KQ_DECLARE_DATA_PUMP_INTERFACE(kqDataPumpBitMaskInterface, Core::kqBitMask*, kqDataPumpBitMaskSource)
#undef KQ_DECLARE_DATA_PUMP_INTERFACE

class kqDataPump : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataPump, Core::kqObject)
public:
    // Finds the destination field again from its two names, when the destination object is
    // of the named class (a file naming another class leaves the pump without a field).
    void finishRead() override;
    void setDestination(Core::kqObject* object, Core::kqMetaField* field);
    // Failure (nothing changed) when the object's class has no such field.
    Core::kqResult setDestination(Core::kqObject* object, const char* fieldName);
    // Writes the interface's value at the time; false when nothing was written.
    bool update(float time);

    Core::kqObject* _destObj;
    Core::kqMetaField* _destMeta; // not stored
    Core::kqStringRef _destMetaClassName;
    Core::kqStringRef _destMetaFieldName;
    kqDataPumpInterface* _dpi;
};

KQ_DECLARE_OBJECT_LIST(kqDataPumpList, kqDataPump)

// Pump-list operations shared by the manager and the info; each entry holds one reference.
namespace kqDataPumpLists
{
void add(kqDataPumpList* list, kqDataPump* pump);
bool remove(kqDataPumpList* list, kqDataPump* pump);
void addAll(kqDataPumpList* list, const kqDataPumpList* pumps);
void removeAll(kqDataPumpList* list, const kqDataPumpList* pumps);
} // namespace kqDataPumpLists

// The pumps of an object file.
class kqDataPumpInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqDataPumpInfo, Core::kqInfo)
public:
    void addPump(kqDataPump* pump) { kqDataPumpLists::add(_dataPumpList, pump); }
    bool removePump(kqDataPump* pump) { return kqDataPumpLists::remove(_dataPumpList, pump); }
    void addPumpList(const kqDataPumpList* pumps) { kqDataPumpLists::addAll(_dataPumpList, pumps); }
    void removePumpList(const kqDataPumpList* pumps) { kqDataPumpLists::removeAll(_dataPumpList, pumps); }

    kqDataPumpList* _dataPumpList;
};

// Updates every pump it holds with one time.
class kqDataPumpManager : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataPumpManager, Core::kqObject)
public:
    void addPump(kqDataPump* pump) { kqDataPumpLists::add(_dataPumpList, pump); }
    bool removePump(kqDataPump* pump) { return kqDataPumpLists::remove(_dataPumpList, pump); }
    void addPumpList(const kqDataPumpList* pumps) { kqDataPumpLists::addAll(_dataPumpList, pumps); }
    void removePumpList(const kqDataPumpList* pumps) { kqDataPumpLists::removeAll(_dataPumpList, pumps); }
    void addInfo(const kqDataPumpInfo* info) { addPumpList(info ? info->_dataPumpList : nullptr); }
    void removeInfo(const kqDataPumpInfo* info) { removePumpList(info ? info->_dataPumpList : nullptr); }
    void clear();
    void update(float time);

    kqDataPumpList* _dataPumpList; // not stored
};

} // namespace Vyx::Utils
