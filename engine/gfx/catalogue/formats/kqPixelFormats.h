#pragma once
// The pixel-format classes: one class kqMetaImage_<name> per row of kqPixelFormatRows.inl,
// with no fields of its own. Canonical classes derive from kqCanonicalMetaImage; platform
// classes from kqPlatformMetaImage, with their own reset (alignment set-up, API values) and
// set-up (further canonical formats, then the default registration).
#include <cstdint>

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

#define KQ_CANONICAL(name, ...)                                                                              \
    class kqMetaImage_##name final : public kqCanonicalMetaImage                                             \
    {                                                                                                        \
        KQ_DECLARE_CLASS(kqMetaImage_##name, kqCanonicalMetaImage)                                           \
    };
#define KQ_CANONICAL_LATE KQ_CANONICAL
#define KQ_PLATFORM(name, ...)                                                                               \
    class kqMetaImage_##name final : public kqPlatformMetaImage                                              \
    {                                                                                                        \
        KQ_DECLARE_CLASS(kqMetaImage_##name, kqPlatformMetaImage)                                            \
        void userReset(bool full) override;                                                                  \
        void setupMetaImage() override;                                                                      \
    };
#define KQ_ZORVA KQ_PLATFORM
#include "engine/gfx/catalogue/formats/kqPixelFormatRows.inl"
#undef KQ_CANONICAL
#undef KQ_CANONICAL_LATE
#undef KQ_PLATFORM
#undef KQ_ZORVA

// The classes the registration hook of kqMetaImage registers after kqMetaImageInfo, in
// order: the canonical formats (all but b8g8r8), then the Zorva formats; count in *count.
const Core::kqMetaGetter* kqGetFirstFormatClasses(int32_t* count);

// Every pixel-format class in table order, by its accessor alone or with its registered
// name; count in *count.
const Core::kqMetaGetter* kqGetPixelFormatClasses(int32_t* count);
const Core::kqCoreClassPlace* kqGetPixelFormatPlaces(int32_t* count);

} // namespace Vyx::Gfx
