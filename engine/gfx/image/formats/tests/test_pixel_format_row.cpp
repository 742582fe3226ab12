// The per-format behaviour shared by the format tables: a row whose platform alignment is
// not a power of two, or whose padding is 0 (a row rule would divide by it), is refused at
// registration with a report, and the class keeps the sound 1 and 1.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/image/formats/kqPixelFormatRow.h"

namespace Vyx::Gfx
{

// Test formats: a DX row with the 0 and 0 that would leave DX rows unsound, one with an
// alignment of 3, and one with sound values of its own.
#define KQ_TEST_FORMAT(name, ...)                                                                            \
    class kqMetaImage_##name final : public kqPlatformMetaImage                                              \
    {                                                                                                        \
        KQ_DECLARE_CLASS(kqMetaImage_##name, kqPlatformMetaImage)                                            \
    };                                                                                                       \
    KQ_IMPLEMENT_CLASS(kqMetaImage_##name)                                                                   \
    KQ_FIELDS(kqMetaImage_##name)                                                                            \
    {                                                                                                        \
        kqDescribePixelFormat(r.meta(), kqPixelFormatRow{__VA_ARGS__}, true);                                \
    }
KQ_TEST_FORMAT(test_zero_dx, .platform = KQ_GFX_PLATFORM_DX, .r = 8, .g = 8, .b = 8, .a = 8, .alignment = 0,
               .padding = 0)
KQ_TEST_FORMAT(test_three_dx, .platform = KQ_GFX_PLATFORM_DX, .r = 8, .alignment = 3)
KQ_TEST_FORMAT(test_sound_dx, .platform = KQ_GFX_PLATFORM_DX, .r = 8, .alignment = 64, .padding = 16)

namespace
{

class PixelFormatRow : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override
    {
        Core::kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
};

template <class X> X* make()
{
    return X::instantiateFromPool(nullptr);
}

bool reported(const char* what)
{
    for (const std::string& text : Core::kqReportCapture::texts())
        if (text.find(what) != std::string::npos)
            return true;
    return false;
}

TEST_F(PixelFormatRow, ZeroAlignmentAndPaddingAreRefusedWithAReport)
{
    Core::kqReportCapture::start();
    kqMetaImage_test_zero_dx* f = make<kqMetaImage_test_zero_dx>();
    Core::kqReportCapture::stop();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(reported("kqMetaImage_test_zero_dx->_alignment 0"));
    EXPECT_TRUE(reported("kqMetaImage_test_zero_dx->_padding 0"));
    EXPECT_EQ(f->_alignment, 1);
    EXPECT_EQ(f->_padding, 1);
    EXPECT_EQ(f->getRowSize(3), 12u);
    EXPECT_EQ(f->computeImageSize(3, 2, 1, 1, 1), 24u);
    f->release();
}

TEST_F(PixelFormatRow, AnAlignmentThatIsNotAPowerOfTwoIsRefused)
{
    Core::kqReportCapture::start();
    kqMetaImage_test_three_dx* f = make<kqMetaImage_test_three_dx>();
    Core::kqReportCapture::stop();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(reported("kqMetaImage_test_three_dx->_alignment 3 is not a power of two"));
    EXPECT_EQ(f->getAlignment(), 1u);
    EXPECT_EQ(f->_padding, 1);
    f->release();
}

TEST_F(PixelFormatRow, SoundValuesAreKeptWithoutAReport)
{
    Core::kqReportCapture::start();
    kqMetaImage_test_sound_dx* f = make<kqMetaImage_test_sound_dx>();
    Core::kqReportCapture::stop();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Core::kqReportCapture::texts().empty());
    EXPECT_EQ(f->getAlignment(), 64u);
    EXPECT_EQ(f->getPadding(3), 16);
    // One byte a pixel: 3 bytes rounded to the 16-byte granule, two rows aligned to 64.
    EXPECT_EQ(f->getRowSize(3), 16u);
    EXPECT_EQ(f->computeImageSize(3, 2, 1, 1, 1), 64u);
    f->release();
}

} // namespace
} // namespace Vyx::Gfx
