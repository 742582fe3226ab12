/*
 * Evaluates keyed values at a given time and writes the result into a field of some object.
 * kqDataPumpSource::findKeys() turns a time into a local time and a pair of keys, the typed
 * sources supply the values at those keys, and an interface combines them into its _tmp.
 * kqDataPump::update() then copies _tmp into the destination field, and
 * kqDataPumpManager::update() does this for its whole list. A pump needs an interface and a
 * destination before it does anything; after loading, finishRead() restores the destination field
 * from its saved names. Failures are reported as false and leave the destination unwritten.
 */
#include "engine/utils/pumps/kqDataPump.h"

#include <cmath>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/utils/binding/kqVariant.h"

namespace Vyx::Utils
{

using namespace Core;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{
const char* const kPlayModeNames[] = {
    "KQ_UTILS_PLAY_MODE_REPEAT", "KQ_UTILS_PLAY_MODE_CLAMP",      "KQ_UTILS_PLAY_MODE_BOUNCE",
    "KQ_UTILS_PLAY_MODE_LOOP",   "KQ_UTILS_PLAY_MODE_BOUNCEONCE", "KQ_UTILS_PLAY_MODE_MANUAL",
};
// Runs parallel to the names above, so a new mode needs an entry at the same place in both.
const int32_t kPlayModeValues[] = {0, 1, 2, 3, 4, 5};

// Times no further apart than this count as the same key, and a key span this short is not divided
// by.
constexpr float kKeyEpsilon = 5e-7f;
// REPEAT's period is a little longer than the range, so the last key is reached.
constexpr float kRepeatSlack = 9.9999997e-6f;

// c = v mod period in [0, period); false when there is no period to wrap by.
bool wrap(float v, float period, float* c)
{
    // Written as a negated comparison so that a NaN period is refused as well. On false, c keeps
    // its value, so callers keep their fallback.
    if (!(period > 0.0f) || !std::isfinite(period) || !std::isfinite(v))
        return false;
    float r = std::fmod(v, period);
    // fmod keeps the sign of v: -0.5 with period 2 gives -0.5, and adding the period makes it 1.5.
    if (r < 0.0f)
        r += period;
    *c = r;
    return true;
}

// Components of a value as floats, for the linear and Bezier steps.
template <class V> constexpr int kComponents = int(sizeof(V) / sizeof(float));

// V must consist of floats alone, since it is copied to and from float arrays. u is not clamped:
// with 2 and 6, u = 0.25 gives 3, and a u outside 0 to 1 extrapolates.
template <class V> V lerp(const V& a, const V& b, float u)
{
    float fa[kComponents<V>], fb[kComponents<V>];
    memcpy(fa, &a, sizeof(V));
    memcpy(fb, &b, sizeof(V));
    for (int i = 0; i < kComponents<V>; ++i)
        fa[i] = fa[i] + u * (fb[i] - fa[i]);
    V out;
    memcpy(&out, fa, sizeof(V));
    return out;
}

// The linear step shared by the float and vector interfaces.
template <class Source, class V> bool updateLinear(const Source* source, float time, V* out)
{
    // On false, out is left alone, so an interface keeps its previous value.
    kqDataPumpKeys k;
    if (!source || !source->findKeys(time, k))
        return false;
    const V* v0 = source->getValue(k.i0);
    const V* v1 = source->getValue(k.i1);
    if (!v0 || !v1)
        return false; // fewer values than keys
    *out = std::fabs(k.t1 - k.t0) > kKeyEpsilon ? lerp(*v0, *v1, (k.x - k.t0) / (k.t1 - k.t0)) : *v0;
    return true;
}
} // namespace

KQ_META_ENUM_GETTER(kqGetUtilsPlayModeEnum, "KQ_UTILS_PLAY_MODE", kPlayModeNames, kPlayModeValues, false)

// ---- kqDataPumpSource --------------------------------------------------------------------

bool kqDataPumpSource::findKeys(float time, kqDataPumpKeys& out) const
{
    // The key count must be at least 1 before _timeList is read below.
    const int32_t n = getKeyCount();
    if (n < 1)
        return false;
    const int32_t mode = int32_t(_timeMode);
    // These two modes have no evaluation here, so an update in them fails and the destination is
    // not written.
    if (mode == KQ_UTILS_PLAY_MODE_BOUNCEONCE || mode == KQ_UTILS_PLAY_MODE_MANUAL)
        return false;
    const float* K = _timeList->data();
    // _timeDuration holds an end time, not a length: keys from 1 to 3 give S = 1, E = 3 and L = 2.
    const float S = _timeStart, E = _timeDuration, L = E - S;

    // Local time. Without a range to wrap by (one key, or the end not after the start) and
    // for a time that is not a number, the local time is the start.
    float x = S, c = 0.0f;
    bool backwards = false;
    switch (mode)
    {
    case KQ_UTILS_PLAY_MODE_CLAMP:
        // A NaN fails both comparisons, which is why it is tested for after them.
        x = time > E ? E : time < S ? S : std::isnan(time) ? S : time;
        break;
    case KQ_UTILS_PLAY_MODE_BOUNCE:
    {
        // The distance from the start is used, so times before the start mirror those after it.
        const float a = std::fabs(time - S);
        if (wrap(a, L, &c))
        {
            // Odd periods run back. With S = 0 and E = 2, time 2.5 gives c = 0.5 in period 1, so x
            // = 2 - 0.5 = 1.5.
            const bool odd = std::fmod(std::floor(a / L), 2.0f) != 0.0f;
            x = odd ? S + (L - c) : S + c;
            backwards = odd;
        }
        break;
    }
    case KQ_UTILS_PLAY_MODE_LOOP:
        // The end itself wraps to the start: with S = 0 and E = 2, time 2 gives x = 0 and time 4.5
        // gives x = 0.5.
        if (wrap(time - S, L, &c))
            x = S + c;
        break;
    default:
        // With the same range, time 2 stays at x = 2 because the period is slightly longer than 2.
        // Mode values without a case of their own land here too.
        if (wrap(time - S, L + kRepeatSlack, &c))
            x = S + c;
        break;
    }

    // The key at or before x.
    int32_t lo = 0, hi = n - 1, i0 = -1;
    bool exact = false;
    // Binary search, so the key times must ascend. A key within the tolerance ends it early as an
    // exact hit.
    while (lo < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (std::fabs(x - K[mid]) <= kKeyEpsilon)
        {
            i0 = mid;
            exact = true;
            break;
        }
        if (x < K[mid])
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (!exact)
    {
        if (hi < 0)
            hi = 0; // x before the first key
        // The search can stop on the key before x or on the one after it. With keys 0, 1, 2, 3, x
        // = 1.5 ends with hi = 1, which is kept, while x = 2.5 ends with hi = 3 and is moved back
        // to 2.
        if (std::fabs(K[hi] - x) <= kKeyEpsilon)
        {
            i0 = hi;
            exact = true;
        }
        else
            i0 = x < K[hi] && hi >= 1 ? hi - 1 : hi;
    }
    const float t0 = K[i0];

    // The key after it, by mode.
    int32_t i1 = i0;
    float t1 = t0;
    switch (mode)
    {
    case KQ_UTILS_PLAY_MODE_CLAMP:
        // At the last key the pair is that key twice; the zero span makes updateLinear() return
        // its value undivided.
        i1 = i0 + 1 < n ? i0 + 1 : i0;
        t1 = K[i1];
        break;
    case KQ_UTILS_PLAY_MODE_BOUNCE:
        if (exact)
            break;
        // On the way back the pair is still a key and its successor, because x itself already runs
        // downwards.
        if (backwards)
        {
            if (i0 + 1 < n)
                t1 = K[i1 = i0 + 1];
            else
                t1 = E;
        }
        else
        {
            i1 = i0 + 1 < n ? i0 + 1 : (i0 >= 1 ? i0 - 1 : i0);
            t1 = K[i1];
        }
        break;
    case KQ_UTILS_PLAY_MODE_LOOP:
        if (exact)
            break;
        if (i0 == n - 1)
        {
            // Past the last key the value blends towards the first one until the end time. With
            // keys 0, 1, 2 and an end of 3, x = 2.5 gives keys 2 and 0 with t1 = 3, half way
            // between them.
            i1 = 0;
            t1 = E;
        }
        else
            t1 = K[i1 = i0 + 1];
        break;
    default:
        // The modulo keeps the index in range when x lies in the slack after the last key. With
        // keys 0 and 2, x = 2.000005 pairs key 1 with key 0, and the factor is so close to 0 that
        // the last value holds.
        i1 = exact ? i0 : (i0 + 1) % n;
        t1 = K[i1];
        break;
    }
    out = kqDataPumpKeys{x, i0, i1, t0, t1};
    return true;
}

// Takes its reference on the new list before giving up the old one, so passing the current list
// again does not free it. The range follows the first and last key; a null or empty list leaves
// the old range standing.
void kqDataPumpSource::setTimeList(kqFloatList* times)
{
    if (times)
        times->addRef();
    kqReleaseObject(_timeList);
    _timeList = times;
    if (times && times->getCount() > 0)
    {
        _timeStart = (*times)[0];
        _timeDuration = (*times)[times->getCount() - 1];
    }
}

// LOOP keeps the end time, which may lie after the last key to leave room for the blend back to
// the first. Other modes reset it: with a last key at 2 and an end of 3, CLAMP goes back to 2.
void kqDataPumpSource::setTimeMode(KQ_UTILS_PLAY_MODE mode)
{
    _timeMode = mode;
    if (mode != KQ_UTILS_PLAY_MODE_LOOP && getKeyCount() > 0)
        _timeDuration = (*_timeList)[getKeyCount() - 1];
}

KQ_IMPLEMENT_CLASS(kqDataPumpSource)
KQ_FIELDS(kqDataPumpSource)
{
    const int32_t repeat = KQ_UTILS_PLAY_MODE_REPEAT;
    KQ_FIELD(_timeList);
    KQ_FIELD(_timeDuration);
    KQ_FIELD(_timeMode).enumType(&kqGetUtilsPlayModeEnum).setDefault(&repeat);
    KQ_FIELD(_timeStart);
    KQ_FIELD(_sourceCount).setDefault(1);
}

// Points into the list, without a copy. Null means no list or no value at that place, which
// updateLinear() turns into a failed update; the vector sources work alike.
const float* kqDataPumpFloatSource::getValue(int32_t i) const
{
    return _floatList && i >= 0 && i < _floatList->getCount() ? &(*_floatList)[i] : nullptr;
}

KQ_IMPLEMENT_CLASS(kqDataPumpFloatSource)
KQ_FIELDS(kqDataPumpFloatSource)
{
    KQ_FIELD(_floatList);
}

const kqVec3f* kqDataPumpVec3fSource::getValue(int32_t i) const
{
    return _v3fList && i >= 0 && i < _v3fList->getCount() ? &(*_v3fList)[i] : nullptr;
}

KQ_IMPLEMENT_CLASS(kqDataPumpVec3fSource)
KQ_FIELDS(kqDataPumpVec3fSource)
{
    KQ_FIELD(_v3fList);
}

const kqVec4f* kqDataPumpVec4fSource::getValue(int32_t i) const
{
    return _v4fList && i >= 0 && i < _v4fList->getCount() ? &(*_v4fList)[i] : nullptr;
}

// A key owns _sourceCount consecutive values. With 4 per key, key 2 starts at entry 8 and the list
// must hold at least 12 for all four to be returned.
const kqVec4f* kqDataPumpVec4fSource::getKeyValues(int32_t key, int32_t needed) const
{
    if (!_v4fList || key < 0 || needed < 1 || _sourceCount < needed)
        return nullptr;
    // Computed in 64 bits, so a large key times _sourceCount cannot overflow before the bounds
    // check.
    const int64_t first = int64_t(key) * _sourceCount;
    if (first + needed > _v4fList->getCount())
        return nullptr;
    return &(*_v4fList)[int32_t(first)];
}

KQ_IMPLEMENT_CLASS(kqDataPumpVec4fSource)
KQ_FIELDS(kqDataPumpVec4fSource)
{
    KQ_FIELD(_v4fList);
}

// Adds no reference; kqDataPumpBitMaskInterface::update() takes its own.
kqBitMask* kqDataPumpBitMaskSource::getValue(int32_t i) const
{
    return _dataList && i >= 0 && i < _dataList->getCount() ? (*_dataList)[i] : nullptr;
}

KQ_IMPLEMENT_CLASS(kqDataPumpBitMaskSource)
KQ_FIELDS(kqDataPumpBitMaskSource)
{
    KQ_FIELD(_dataList);
}

// ---- the interfaces ----------------------------------------------------------------------

KQ_IMPLEMENT_ABSTRACT_CLASS(kqDataPumpInterface)
KQ_NO_FIELDS(kqDataPumpInterface)

#define KQ_DATA_PUMP_INTERFACE_ROWS(X)                                                                       \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        KQ_FIELD(_tmp);                                                                                      \
        KQ_FIELD(_source);                                                                                   \
    }                                                                                                        \
    kqMetaField* X::getValueField()                                                                          \
    {                                                                                                        \
        kqMetaObject* meta = getMeta();                                                                      \
        return meta ? meta->getField("_tmp") : nullptr;                                                      \
    }

KQ_DATA_PUMP_INTERFACE_ROWS(kqDataPumpFloatLinearInterface)
bool kqDataPumpFloatLinearInterface::update(float time)
{
    // _tmp is the field getValueField() looks up by name, and that is where kqDataPump::update()
    // fetches the result.
    return updateLinear(_source, time, &_tmp);
}

KQ_DATA_PUMP_INTERFACE_ROWS(kqDataPumpVec3fLinearInterface)
bool kqDataPumpVec3fLinearInterface::update(float time)
{
    return updateLinear(_source, time, &_tmp);
}

KQ_DATA_PUMP_INTERFACE_ROWS(kqDataPumpVec4fLinearInterface)
bool kqDataPumpVec4fLinearInterface::update(float time)
{
    return updateLinear(_source, time, &_tmp);
}

KQ_DATA_PUMP_INTERFACE_ROWS(kqDataPumpVec4fBezierInterface)
bool kqDataPumpVec4fBezierInterface::update(float time)
{
    kqDataPumpKeys k;
    if (!_source || !_source->findKeys(time, k))
        return false;
    // The key's first four values are the control points.
    const kqVec4f* p = _source->getKeyValues(k.i0, 4);
    if (!p)
        return false;
    const float u = std::fabs(k.t1 - k.t0) > kKeyEpsilon ? (k.x - k.t0) / (k.t1 - k.t0) : 1.0f;
    const float v = 1.0f - u;
    // The cubic Bernstein weights, which add up to 1: u = 0.5 gives 0.125, 0.375, 0.375, 0.125.
    // The curve uses the control points of key i0 alone; the second key supplies just the end of
    // the time span.
    const float b0 = v * v * v, b1 = 3.0f * u * v * v, b2 = 3.0f * u * u * v, b3 = u * u * u;
    _tmp = kqVec4f{b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                   b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y,
                   b0 * p[0].z + b1 * p[1].z + b2 * p[2].z + b3 * p[3].z,
                   b0 * p[0].w + b1 * p[1].w + b2 * p[2].w + b3 * p[3].w};
    return true;
}

KQ_DATA_PUMP_INTERFACE_ROWS(kqDataPumpBitMaskInterface)
bool kqDataPumpBitMaskInterface::update(float time)
{
    kqDataPumpKeys k;
    if (!_source || !_source->findKeys(time, k) || k.i0 >= _source->getKeyCount())
        return false;
    // Masks are not blended: the mask of the key at or before the local time holds until the next
    // key.
    kqBitMask* mask = _source->getValue(k.i0);
    if (!mask)
        return false;
    // Referenced before the old mask is released, since both are the same object while the time
    // stays within one key's span.
    mask->addRef();
    kqReleaseObject(_tmp);
    _tmp = mask;
    return true;
}

#undef KQ_DATA_PUMP_INTERFACE_ROWS

// ---- kqDataPump --------------------------------------------------------------------------

void kqDataPump::finishRead()
{
    kqObject::finishRead();
    if (_destMetaClassName.isNull())
        return;
    kqMetaObject* meta = kqFindMetaObject(_destMetaClassName.c_str());
    if (!meta)
        return;
    // The field's offset is only meaningful in an object of that class.
    kqMetaField* field = nullptr;
    if (_destObj && _destObj->isOfType(meta) && !_destMetaFieldName.isNull())
        field = meta->getField(_destMetaFieldName.c_str());
    // field is null when the object is missing or of another class, or no field name was saved.
    // The pump then has no destination field and update() returns false.
    kqAddRefObject(field);
    kqReleaseObject(_destMeta);
    _destMeta = field;
}

// Also records the field's name and the name of the class that declares it, which finishRead()
// uses to find the field again. That class need not be the object's own. A null field clears both
// names.
void kqDataPump::setDestination(kqObject* object, kqMetaField* field)
{
    kqAddRefObject(object);
    kqReleaseObject(_destObj);
    _destObj = object;
    kqAddRefObject(field);
    kqReleaseObject(_destMeta);
    _destMeta = field;
    kqMetaObject* owner = field ? field->getParentMetaObject() : nullptr;
    _destMetaClassName = owner ? owner->getName() : nullptr;
    _destMetaFieldName = field ? field->_fieldName : kqStringRef();
}

// An unknown field name or a null object fails before anything is changed, so the previous
// destination stays in force.
kqResult kqDataPump::setDestination(kqObject* object, const char* fieldName)
{
    kqMetaObject* meta = object ? object->getMeta() : nullptr;
    kqMetaField* field = meta && fieldName ? meta->getField(fieldName) : nullptr;
    if (!field)
        return kFailure;
    setDestination(object, field);
    return kSuccess;
}

bool kqDataPump::update(float time)
{
    if (!_dpi || !_destMeta || !_destObj)
        return false;
    kqMetaField* value = _dpi->getValueField();
    // The interface's value must be of the destination's field type or one derived from it, and no
    // smaller than the destination. This and the owner check come before the evaluation, so a
    // mismatched pump computes nothing.
    if (!value || !value->getMeta()->isOfType(_destMeta->getMeta()) || value->_size < _destMeta->_size)
        return false;
    // Written at the field's offset: only into an object of the class that has the field.
    kqMetaObject* owner = _destMeta->getParentMetaObject();
    if (!owner || !_destObj->isOfType(owner))
        return false;
    if (!_dpi->update(time))
        return false;
    // The source address is that of _tmp inside the interface object, which the update above has
    // just filled.
    if (!kqVariant::writeField(_destMeta, _destObj, value->address(_dpi)))
        return false;
    // Runs after the write, so the object reacts to the new value; a field without such a function
    // is simply written.
    if (kqInvarianceFunction invariance = _destMeta->getInvarianceFunction())
        invariance(_destObj, _destMeta);
    return true;
}

KQ_IMPLEMENT_CLASS(kqDataPump)
KQ_FIELDS(kqDataPump)
{
    KQ_OWNED(_destObj);
    // Not saved, as finishRead() looks it up again from the two names below.
    KQ_FIELD(_destMeta).persistent(false);
    KQ_FIELD(_destMetaClassName);
    KQ_FIELD(_destMetaFieldName);
    KQ_FIELD(_dpi);
}

KQ_OBJECT_LIST_ROWS(kqDataPumpList, kqDataPump)

// ---- pump lists, the info and the manager ------------------------------------------------

void kqDataPumpLists::add(kqDataPumpList* list, kqDataPump* pump)
{
    if (list && pump)
        list->append(pump);
}

// Takes out a single entry, the one find() reports; false when the list is null or the pump is not
// in it.
bool kqDataPumpLists::remove(kqDataPumpList* list, kqDataPump* pump)
{
    const int32_t at = list ? list->find(pump) : -1;
    if (at < 0)
        return false;
    list->remove(at);
    return true;
}

void kqDataPumpLists::addAll(kqDataPumpList* list, const kqDataPumpList* pumps)
{
    if (list && pumps)
        list->appendList(*pumps);
}

void kqDataPumpLists::removeAll(kqDataPumpList* list, const kqDataPumpList* pumps)
{
    if (!list || !pumps)
        return;
    // Removing a list's entries while walking that same list would disturb the loop, so this case
    // is cleared in one go.
    if (list == pumps)
    {
        list->clear();
        return;
    }
    for (kqDataPump* pump : *pumps)
        remove(list, pump);
}

KQ_IMPLEMENT_CLASS(kqDataPumpInfo)
KQ_FIELDS(kqDataPumpInfo)
{
    KQ_OWNED(_dataPumpList);
}

void kqDataPumpManager::clear()
{
    if (_dataPumpList)
        _dataPumpList->clear();
}

// The smart pointer holds a pump while it runs, even if its own update drops it from the list. The
// list and its count are read again on each pass for the same reason. A pump that returns false
// does not stop the ones after it.
void kqDataPumpManager::update(float time)
{
    // By index: a pump's destination may drop pumps from the list as it reacts.
    for (int32_t i = 0; _dataPumpList && i < _dataPumpList->getCount(); ++i)
        if (kqSmartPointer<kqDataPump> pump = (*_dataPumpList)[i])
            pump->update(time);
}

KQ_IMPLEMENT_CLASS(kqDataPumpManager)
KQ_FIELDS(kqDataPumpManager)
{
    KQ_OWNED(_dataPumpList).persistent(false);
}

} // namespace Vyx::Utils
