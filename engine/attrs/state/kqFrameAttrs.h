#pragma once
// The attributes that act on the frame: clearing, viewport and scissor, render surfaces,
// copies of the render destination, flushing, callbacks, debug tokens and time. The surface,
// copy, callback and flush attributes act each time they are applied, not as a state.
#include "engine/attrs/core/kqAttr.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Attrs
{

using Gfx::kqVisualContext;

#define KQ_ATTRS_FRAME_CLASS(X, Parent, ...)                                                                 \
    class X : public Parent                                                                                  \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Parent)                                                                          \
    public:                                                                                                  \
        __VA_ARGS__                                                                                          \
        void apply(kqVisualContext* context) override;                                                       \
        void synchronizeDefault(kqVisualContext* context) override;                                          \
        bool getStaticHandleParameters(int32_t* first, int32_t* end) const override;                        \
    };

KQ_ATTRS_FRAME_CLASS(kqClearAttr, kqVisualAttribute, uint32_t _clearMode; Math::kqVec4f _color; float _depth;
                     uint32_t _stencil;)
KQ_ATTRS_FRAME_CLASS(kqViewportAttr, kqVisualAttribute, int32_t _x; int32_t _y; int32_t _w; int32_t _h;
                     float _nearZ; float _farZ;)
KQ_ATTRS_FRAME_CLASS(kqScissorAttr, kqVisualAttribute, bool _enb; int32_t _x; int32_t _y; int32_t _w; int32_t _h;
                     // Stores the region only.
                     virtual void setRegion(int32_t x, int32_t y, int32_t w, int32_t h);)
KQ_ATTRS_FRAME_CLASS(kqScissorTypeAttr, kqVisualAttribute, Gfx::KQ_GFX_SCISSOR_TYPE _type;)
// Copies share the surfaces; the colour surfaces bound are those up to the first empty entry.
KQ_ATTRS_FRAME_CLASS(kqSurfaceBindAttr, kqVisualAttribute, Gfx::kqSurface* _depthSurface;
                     Gfx::kqSurface* _colorSurfaces[4];)
KQ_ATTRS_FRAME_CLASS(kqCopyRenderDestinationAttr, kqVisualAttribute, Gfx::kqCopyRenderDestinationParams _params;
                     void userReset(bool full) override;)
KQ_ATTRS_FRAME_CLASS(kqFlushAttr, kqVisualAttribute)
// The function is called on the render thread with the device and the user data.
using kqAttrCallbackFunction = void (*)(kqVisualContext* context, void* userData);
KQ_ATTRS_FRAME_CLASS(kqCallbackAttr, kqVisualAttribute, void* _callbackFunction; void* _userData;)
KQ_ATTRS_FRAME_CLASS(kqTimeAttr, kqVisualAttribute, float _time;)
// Applying a token records its tag; a break request never stops the program.
KQ_ATTRS_FRAME_CLASS(kqDebugTokenAttr, kqAttr, int32_t _tag; bool _breakOnToken; static int32_t _currentTag;)

#undef KQ_ATTRS_FRAME_CLASS

} // namespace Vyx::Attrs
