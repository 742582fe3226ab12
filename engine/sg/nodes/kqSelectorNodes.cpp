/*
 * Three group nodes that choose which of their children a traversal visits: by a bit mask, by
 * elapsed time, or by distance from the eye. The hooks register one function per class with the
 * common traversal. switchChildren() loops over the enabled children itself, while timeSwitch()
 * and lod() ask their node for a single child and pass it to traverseOne(). Those two may write to
 * their node while choosing, so a node with several parents can be handed back to the calling
 * thread instead of being handled inside a job.
 */
#include "engine/sg/nodes/kqSelectorNodes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNodeFieldRows.h"

namespace Vyx::Sg
{

namespace
{
void switchHook()
{
    kqTraversal::registerNodeFunction(kqSwitch::getClassMetaSafe(), &SelectorFunctions::switchChildren,
                                      kqCommonTraversal::getClassMetaSafe());
}
void timeSwitchHook()
{
    kqTraversal::registerNodeFunction(kqTimeSwitch::getClassMetaSafe(), &SelectorFunctions::timeSwitch,
                                      kqCommonTraversal::getClassMetaSafe());
}
void lodHook()
{
    kqTraversal::registerNodeFunction(kqLod::getClassMetaSafe(), &SelectorFunctions::lod,
                                      kqCommonTraversal::getClassMetaSafe());
}

// One child through the child test and the direct-or-job rule.
KQ_TRAVERSAL_RETURN traverseOne(kqTraversalInstance* instance, kqNode* child)
{
    // A null child is an ordinary answer from the selectors and means that nothing is drawn.
    if (!child)
        return KQ_TRAVERSAL_CONTINUE;
    // The child test may change the test state for the subtree below, so it is put back before a
    // sibling is visited. A test result of 0 lets the child through, as does having no test
    // function.
    const uint32_t saved = instance->_testState;
    KQ_TRAVERSAL_RETURN result = KQ_TRAVERSAL_CONTINUE;
    if (!instance->_traverseChildFunction || instance->_traverseChildFunction(instance, child) == 0)
        result = instance->traverseNode(child);
    instance->_testState = saved;
    return result;
}
} // namespace

// ---- switch ----

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqSwitch, &switchHook)
KQ_FIELDS(kqSwitch)
{
    KQ_OWNED(_childMask);
}

void kqSwitch::fitMask()
{
    // Only the count is passed on, so bits belong to positions and not to children: after an
    // insertion at 0, bit 0 governs the new child.
    if (_childMask)
        _childMask->setBitCount(unsigned(getChildCount()));
}

bool kqSwitch::insertChild(int32_t index, kqNode* child)
{
    const bool inserted = kqGroup::insertChild(index, child);
    fitMask();
    return inserted;
}

kqSmartPointer<kqNode> kqSwitch::removeChild(int32_t index)
{
    kqSmartPointer<kqNode> removed = kqGroup::removeChild(index);
    fitMask();
    return removed;
}

void kqSwitch::setChildMask(Core::kqBitMask* mask)
{
    if (mask == _childMask)
        return;
    // The new reference is taken before the old one is released. The mask keeps the bit count it
    // came with until the next insertion or removal fits it.
    if (mask)
        mask->addRef();
    if (_childMask)
        _childMask->release();
    _childMask = mask;
}

bool kqSwitch::enableChild(int32_t index)
{
    // The sign is tested before the cast, since -1 as unsigned would become a huge index.
    if (!_childMask || index < 0 || unsigned(index) >= _childMask->getBitCount())
        return false;
    _childMask->setBit(unsigned(index));
    return true;
}

bool kqSwitch::disableChild(int32_t index)
{
    if (!_childMask || index < 0 || unsigned(index) >= _childMask->getBitCount())
        return false;
    _childMask->clearBit(unsigned(index));
    return true;
}

void kqSwitch::enableAllChildren()
{
    if (_childMask)
        _childMask->setAll();
}

void kqSwitch::disableAllChildren()
{
    if (_childMask)
        _childMask->clearAll();
}

bool kqSwitch::isChildEnabled(int32_t index) const
{
    // Without a mask no child counts as enabled, so the switch draws nothing.
    return _childMask && index >= 0 && _childMask->testBit(unsigned(index));
}

// ---- time switch ----

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqTimeSwitch, &timeSwitchHook)
KQ_FIELDS(kqTimeSwitch)
{
    const int32_t repeat = Utils::KQ_UTILS_PLAY_MODE_REPEAT;
    KQ_OWNED(_timeList);
    // A negative start means not started yet; the first getChildAtTime() replaces it with the time
    // it is given.
    KQ_FIELD(_startTime).setDefault(-1.0f);
    KQ_FIELD(_playMode).enumType(&Utils::kqGetUtilsPlayModeEnum).setDefault(&repeat);
}

bool kqTimeSwitch::addChild(kqNode* child, float time)
{
    if (!_timeList)
        return false;
    // Times stay sorted, and time i is the end of child i's band. With 2, 5 and 9 in the list,
    // adding 5 gives index 1, ahead of the equal entry.
    const float* first = _timeList->begin();
    const int32_t at = int32_t(std::lower_bound(first, first + _timeList->getCount(), time) - first);
    // The child first: a refused child leaves the times as they were.
    if (at > getChildCount() || !insertChild(at, child))
        return false;
    if (!_timeList->insertAt(at, time))
    {
        // No time was stored for this child, so only the child is taken out again, and both lists
        // keep matching.
        kqGroup::removeChild(at);
        return false;
    }
    return true;
}

kqNode* kqTimeSwitch::getChildAtTime(float t)
{
    if (_startTime < 0)
        _startTime = t;
    // Each child needs an end time, so a list shorter than the children selects nothing.
    const int32_t n = getChildCount();
    if (n == 0 || !_timeList || _timeList->getCount() < n)
        return nullptr;
    // Elapsed time across the wrap of the 2^-18 s tick clock (16384 s around).
    constexpr float kWrap = 16384.0f, kHalf = 8192.0f;
    // A gap of more than half the range is read as a wrap. A start of 16380 and a time of 10 give
    // (16384 - 16380) + 10 = 14; the two swapped give -14, a moment just before the start.
    const float start = _startTime;
    float e;
    if (std::fabs(t - start) < 5e-7f)
        e = 0;
    else if (start < t)
        e = t - start <= kHalf ? t - start : (t - start) - kWrap;
    else
        e = start - t < kHalf ? t - start : (kWrap - start) + t;
    const float* times = _timeList->begin();
    // The last child's end time is the length of one cycle. The negated test also turns away a
    // NaN.
    const double period = times[n - 1];
    if (!(period > 0) || !std::isfinite(period) || !std::isfinite(e))
        return nullptr;
    // The remainder and the period count in double: no integer to overflow, no lost digits.
    const double cycles = std::floor(double(e) / period);
    // fmod keeps the sign of the elapsed time, so a negative remainder is moved up by one period:
    // -1 with a period of 9 becomes 8.
    double f = std::fmod(double(e), period);
    if (f < 0)
        f += period;
    // For a period of 9 and 11 elapsed, cycles is 1 and f is 2: bounce runs odd cycles backwards
    // and gives 7, clamp holds at 9, and other modes repeat at 2. A negative time under clamp
    // stays negative and falls into the first band.
    double position;
    if (_playMode == Utils::KQ_UTILS_PLAY_MODE_BOUNCE)
        position = std::fmod(cycles, 2.0) != 0 ? period - f : f;
    else if (_playMode == Utils::KQ_UTILS_PLAY_MODE_CLAMP)
        position = cycles > 0 ? period : double(e);
    else
        position = f;
    // The first band whose end is not before the position; past the last, the last.
    const float p = float(position);
    // With end times 2, 5 and 9, a position of 2 still picks child 0 and 2.1 picks child 1.
    const int32_t at = int32_t(std::lower_bound(times, times + n, p) - times);
    return getChild(std::min(at, n - 1));
}

// ---- level of detail ----

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqLod, &lodHook)
KQ_FIELDS(kqLod)
{
    kqCopiedList(KQ_FIELD(_rangeList));
    KQ_FIELD(_lastRange).persistent(false);
    KQ_FIELD(_lastIndex).setDefault(-1).persistent(false);
    KQ_FIELD(_lastLower).persistent(false);
    KQ_FIELD(_lastUpper).persistent(false);
    KQ_FIELD(_center);
    KQ_FIELD(_hysteresisList);
}

void kqLod::setLastRange(kqNode* node)
{
    if (node == _lastRange)
        return;
    // The cache holds a reference, so a child removed from the group stays alive here and its
    // address cannot be reused by a new node that would then pass for the cached one.
    if (node)
        node->addRef();
    if (_lastRange)
        _lastRange->release();
    _lastRange = node;
}

void kqLod::resetAttributes()
{
    setLastRange(nullptr);
    _lastIndex = -1;
    // Equal bounds make an empty band, which no distance can match, so the next selectChild() has
    // to search.
    _lastLower = 0;
    _lastUpper = 0;
}

void kqLod::finishRead()
{
    kqGroup::finishRead();
    resetAttributes();
}

void kqLod::transform(const Math::kqMatrix44f& m)
{
    kqGroup::transform(m);
    Math::kqVec3f c;
    // The result goes to a local first, so _center is not overwritten while it is being read.
    m.transformPoint(_center, c);
    _center = c;
}

kqNode* kqLod::selectChild(float d)
{
    const int32_t count = _rangeList ? _rangeList->getCount() : 0;
    if (count == 0)
    {
        resetAttributes();
        return nullptr;
    }
    // The cached band holds only while its child is still the band's: a child removed,
    // replaced or moved by an insertion is not drawn from the cache.
    const kqNode* bandChild = _lastIndex >= 0 && _lastIndex < getChildCount() ? getChild(_lastIndex) : nullptr;
    // d is a squared distance, and so are the ranges it is compared with. A hit may return null
    // when the band has no child.
    if (_lastLower <= d && d < _lastUpper && bandChild == _lastRange)
        return _lastRange;
    const float* range = _rangeList->begin();
    // Range i is where child i begins. With 0, 100 and 400, a d of 150 gives pos 2 and child 1;
    // exactly 100 gives pos 1 and still child 0. A d before the first range also gives child 0.
    const int32_t pos = int32_t(std::lower_bound(range, range + count, d) - range);
    const int32_t i = pos > 0 ? pos - 1 : 0;
    _lastIndex = i;
    _lastLower = range[i];
    // The last band is open-ended. A range beyond the last child selects null, which draws nothing
    // from that distance on.
    _lastUpper = i < count - 1 ? range[i + 1] : FLT_MAX;
    setLastRange(i < getChildCount() ? getChild(i) : nullptr);
    if (_hysteresisList)
    {
        const int32_t widths = _hysteresisList->getCount();
        const float* h = _hysteresisList->begin();
        // Distances, not squares: a width past the bound ends at 0 instead of coming back
        // squared on the other side.
        const auto widened = [](float square, float by)
        {
            const float r = std::max(0.0f, std::sqrt(std::max(0.0f, square)) + by);
            return r * r;
        };
        // Widths are plain distances around the bound with the same index. For ranges 0, 100, 400,
        // widths 0, 1, 2 and d = 150, the lower bound becomes (10 - 1) squared = 81 and the upper
        // (20 + 2) squared = 484. Child 1 is then kept between distances 9 and 22, which stops
        // flicker at a bound.
        if (pos >= 1 && pos - 1 < widths)
            _lastLower = widened(_lastLower, -h[pos - 1]);
        if (pos < widths)
            _lastUpper = widened(_lastUpper, h[pos]);
    }
    return _lastRange;
}

// ---- functions of the common traversal ----

namespace SelectorFunctions
{

KQ_TRAVERSAL_RETURN switchChildren(kqTraversalInstance* instance, kqNode*& node)
{
    auto* s = static_cast<kqSwitch*>(node);
    const int32_t n = s->getChildCount();
    // The mask and the child count are read again on each turn, so changes made during the
    // traversal take effect at once.
    for (int32_t i = 0; i < n && i < s->getChildCount(); ++i)
    {
        if (!s->isChildEnabled(i))
            continue;
        kqNode* child = s->getChild(i);
        if (!child)
            continue;
        const uint32_t saved = instance->_testState;
        const KQ_TRAVERSAL_RETURN result = instance->traverseNode(child);
        instance->_testState = saved;
        if (result == KQ_TRAVERSAL_STOP)
            return KQ_TRAVERSAL_STOP;
        // PRUNE from a child skips the remaining siblings but is not passed up; the caller sees
        // CONTINUE.
        if (result == KQ_TRAVERSAL_PRUNE)
            break;
    }
    return KQ_TRAVERSAL_CONTINUE;
}

// Both selectors write their node (the start time's latch, the cached band). A node under two
// parents may be reached by two jobs at once: such writes are handed back to the calling thread.
KQ_TRAVERSAL_RETURN timeSwitch(kqTraversalInstance* instance, kqNode*& node)
{
    auto* s = static_cast<kqTimeSwitch*>(node);
    // Once the start time is latched, choosing a child only reads the node, so later visits need
    // no deferring.
    if (s->_startTime < 0 && s->getParentCount() > 1 && instance->deferIfJob(node))
        return KQ_TRAVERSAL_CONTINUE;
    return traverseOne(instance, s->getChildAtTime(instance->_time));
}

KQ_TRAVERSAL_RETURN lod(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    auto* l = static_cast<kqLod*>(node);
    // Unlike the time switch, a visit here can rewrite the cached band at any time, so a shared
    // node is deferred on each visit that runs in a job.
    if (l->getParentCount() > 1 && instance->deferIfJob(node))
        return KQ_TRAVERSAL_CONTINUE;
    Math::kqVec3f eye;
    instance->currentModelView().transformPoint(l->_center, eye);
    // In eye space the camera is at the origin, so this is the squared distance selectChild()
    // expects: a centre at (0, 0, -20) gives 400.
    return traverseOne(instance, l->selectChild(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z));
}

} // namespace SelectorFunctions

} // namespace Vyx::Sg
