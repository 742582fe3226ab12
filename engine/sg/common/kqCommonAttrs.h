#pragma once
// The attribute classes the common traversal copies, pushes and reads.
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
