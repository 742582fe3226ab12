#pragma once
// Test fixture of the pixel-format tables: a Core per test (the registration hook of
// kqMetaImage brings the first formats), and the rest of the format classes in the
// library's class order.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/formats/kqPixelFormats.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx::Testing
{

class PixelFormats : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }

    // The hook's formats, then every other format class where the library's class order
    // puts it (later classes win shared table entries).
    static void registerAllFormats()
    {
        kqMetaImage::getClassMetaSafe();
        int32_t places = 0, formats = 0;
        const Core::kqCoreClassPlace* order = kqGetGfxClassPlaces(&places);
        const Core::kqCoreClassPlace* mine = kqGetPixelFormatPlaces(&formats);
        for (int32_t i = 0; i < places; ++i)
            for (int32_t j = 0; j < formats; ++j)
                if (std::strcmp(order[i].name, mine[j].name) == 0)
                    mine[j].getClassMetaSafe();
    }

    static kqMetaImage* F(const char* name) { return kqMetaImage::findByName(name); }
    static kqPlatformMetaImage* P(const char* name) { return static_cast<kqPlatformMetaImage*>(F(name)); }
    static kqCanonicalMetaImage* C(const char* name) { return static_cast<kqCanonicalMetaImage*>(F(name)); }
    static const char* nameOf(const kqMetaImage* format) { return format ? format->getName() : "(none)"; }
};

} // namespace Vyx::Gfx::Testing
