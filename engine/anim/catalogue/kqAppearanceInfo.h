#pragma once
// The skin graphs an object file brings for actors to draw.
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Anim
{

class kqAppearanceInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqAppearanceInfo, kqInfo)
public:
    Sg::kqNodeList* _skinGraphList;
};
KQ_DECLARE_OBJECT_LIST(kqAppearanceInfoList, kqAppearanceInfo)

} // namespace Vyx::Anim
