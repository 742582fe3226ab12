#pragma once
// Groups that choose which children a traversal visits: a switch by a bit per child, a time
// switch by a time within its period, a level of detail by the eye distance of a point.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"
#include "engine/utils/pumps/kqDataPump.h"

namespace Vyx::Sg
{

// Shows the children whose mask bit is set. The mask follows the child count; bits do not
// move with insertions or removals.
class kqSwitch : public kqGroup
{
    KQ_DECLARE_CLASS(kqSwitch, kqGroup)
public:
    int32_t getInherentFlags() const override { return IS_PROTECTED; }
    // The group's insertion, then the mask sized to the children whether it took or not.
    bool insertChild(int32_t index, kqNode* child) override;
    kqSmartPointer<kqNode> removeChild(int32_t index) override;
    using kqGroup::removeChild;

    // Takes a reference to mask and releases the previous one.
    void setChildMask(Core::kqBitMask* mask);
    // Indices at or past the mask's bit count are refused: false, nothing changed.
    bool enableChild(int32_t index);
    bool disableChild(int32_t index);
    void enableAllChildren();
    void disableAllChildren();
    // A bit past the mask's end reads as clear.
    bool isChildEnabled(int32_t index) const;

    Core::kqBitMask* _childMask;

private:
    void fitMask();
};

// Shows one child per band of _timeList: child i up to and including time i (ascending, the
// last the period), within a period repeated, clamped or bounced.
class kqTimeSwitch : public kqGroup
{
    KQ_DECLARE_CLASS(kqTimeSwitch, kqGroup)
public:
    int32_t getInherentFlags() const override { return IS_PROTECTED; }
    // Inserts time at its lower-bound place and the child at the same index; false (nothing
    // changed) when the child is refused.
    bool addChild(kqNode* child, float time);
    // The child whose band holds the time (the first query latches the start time). Null
    // without children, with fewer times than children, or a period that is not above 0.
    kqNode* getChildAtTime(float time);

    Core::kqFloatList* _timeList;
    float _startTime;
    Utils::KQ_UTILS_PLAY_MODE _playMode;
};

// Level of detail: ascending squared eye distances of _center, one band per child; the
// last selection is cached and stays chosen while the distance is inside its band and the
// band's child is unchanged.
class kqLod : public kqGroup
{
    KQ_DECLARE_CLASS(kqLod, kqGroup)
public:
    int32_t getInherentFlags() const override { return IS_PROTECTED; }
    void finishRead() override;
    // Every child, then the centre as a point.
    void transform(const Math::kqMatrix44f& m) override;
    // Forgets the cached band: the next selection searches.
    void resetAttributes() override;
    // _lastIndex while a selection is cached, else -1.
    virtual int32_t getLastSelectedLod() const { return _lastRange ? _lastIndex : -1; }

    // The child of the band of squared distance d; null for a band without a child or an
    // empty range list.
    kqNode* selectChild(float d);

    Core::kqFloatList* _rangeList;
    kqNode* _lastRange;
    int32_t _lastIndex;
    float _lastLower;
    float _lastUpper;
    Math::kqVec3f _center;
    Core::kqFloatList* _hysteresisList;

private:
    void setLastRange(kqNode* node);
};

// Their functions for the common traversal (each class's registration hook installs its).
namespace SelectorFunctions
{
KQ_TRAVERSAL_RETURN switchChildren(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN timeSwitch(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN lod(kqTraversalInstance* instance, kqNode*& node);
} // namespace SelectorFunctions

} // namespace Vyx::Sg
