#pragma once
// The twelve image plug-ins: each registers a fixed family of conversions once every format
// is known, canonical families between canonical formats and platform families between
// canonical formats and their device forms. The canonical DXT plug-in registers nothing: DXT
// levels are uploaded as stored (writers decode them with kqDecodeDxtLevel).
#include "engine/gfx/image/kqMetaImageInfo.h"

namespace Vyx::Gfx
{

#define KQ_IMAGE_PLUGINS(X)                                                                                        \
    X(kqCanonicalColorImagePlugin)                                                                                 \
    X(kqCanonicalDepthImagePlugin)                                                                                 \
    X(kqCanonicalDxtImagePlugin)                                                                                   \
    X(kqCanonicalFloatImagePlugin)                                                                                 \
    X(kqCanonicalLuminanceAlphaImagePlugin)                                                                        \
    X(kqCanonicalPaletteImagePlugin)                                                                               \
    X(kqPlatformColorImagePlugin)                                                                                  \
    X(kqPlatformDepthImagePlugin)                                                                                  \
    X(kqPlatformDxtImagePlugin)                                                                                    \
    X(kqPlatformFloatImagePlugin)                                                                                  \
    X(kqPlatformLuminanceAlphaImagePlugin)                                                                         \
    X(kqPlatformPaletteImagePlugin)

#define KQ_DECLARE_IMAGE_PLUGIN(Name)                                                                              \
    class Name : public kqImagePlugin                                                                              \
    {                                                                                                              \
        KQ_DECLARE_CLASS(Name, kqImagePlugin)                                                                      \
    public:                                                                                                        \
        void registerConversions() override;                                                                       \
    };
KQ_IMAGE_PLUGINS(KQ_DECLARE_IMAGE_PLUGIN)
#undef KQ_DECLARE_IMAGE_PLUGIN

} // namespace Vyx::Gfx
