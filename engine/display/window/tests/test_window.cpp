// The window: defaults of the platform class, its sizes and title, and opening through the
// render device's hooks (a headless host has none: the window stays closed).
#include <gtest/gtest.h>

#include "engine/core/system/kqCore.h"
#include "engine/display/window/kqWindow.h"

using namespace Vyx::Display;

namespace
{

// Core registration surrounds each test because windows are made through their meta objects.
// Teardown clears the hooks first, so a fake table installed by one test does not reach the next.
class Window : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override
    {
        kqSetVisualContextHooks(nullptr);
        Vyx::Core::kqCoreUnregister();
    }
    static kqWindow* make()
    {
        return kqWindow::instantiateFromPool(nullptr);
    }
};

// A render device of our own: any object, with an answer for open and a surface size.
struct FakeDevice
{
    // The hooks are plain function pointers without a context argument, so the fake keeps its
    // state in statics. These outlive a test, and one that changes openResult has to put it back.
    static inline bool openResult = true;
    static inline void* handle = nullptr;
    static inline kqVideoFormat format;
    static Vyx::Core::kqObject* create(Vyx::Core::kqMemoryPool* pool)
    {
        // Any counted object will do as a device, so another window stands in for one.
        return kqWindow::instantiateFromPool(pool);
    }
    static void setHandle(Vyx::Core::kqObject*, void* h) { handle = h; }
    static bool open(Vyx::Core::kqObject*, const kqVideoFormat& f)
    {
        // Copied so that the test can inspect the format after open has returned; the name inside
        // is still a borrowed pointer.
        format = f;
        return openResult;
    }
    static bool size(Vyx::Core::kqObject*, int32_t* w, int32_t* h)
    {
        *w = 640;
        *h = 960;
        return true;
    }
};
const kqVisualContextHooks kFakeHooks{&FakeDevice::create, &FakeDevice::setHandle, &FakeDevice::open,
                                      &FakeDevice::size};

TEST_F(Window, PlatformWindowCoversThePortraitScreen)
{
    kqWindow* w = make();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->getMeta()->_name.c_str(), "kqZorvaWindow");
    int32_t width = 0, height = 0, x = 5, y = 5;
    w->getSize(&width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 480);
    w->setPosition(10, 10);
    w->getPosition(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    w->setTitle("");
    // The empty title is ignored and none was set before, so the name is still null.
    EXPECT_EQ(w->getTitle(), nullptr);
    w->setTitle("Stage");
    EXPECT_STREQ(w->getTitle(), "Stage");
    EXPECT_FALSE(w->setVisualContext(nullptr));
    w->release();
}

TEST_F(Window, WithoutARenderDeviceTheWindowStaysClosed)
{
    kqWindow* w = make();
    EXPECT_FALSE(w->open(nullptr));
    EXPECT_FALSE(w->isOpen());
    // The default title is stored before the missing device makes the open fail.
    EXPECT_STREQ(w->getTitle(), "Quorin");
    w->release();
}

TEST_F(Window, OpenTakesItsOwnSizeForAMissingOneAndTheSurfaceSizeAfter)
{
    kqSetVisualContextHooks(&kFakeHooks);
    kqWindow* w = make();
    int marker = 0;
    w->_givenWindowHandle = &marker;
    // Only the width is missing, yet the device is handed 320 x 480: the given height of 100 is
    // dropped with it. The fake surface then reports 640 x 960, which tells the requested size
    // from the final one.
    kqVideoFormat f{nullptr, -1, 100};
    ASSERT_TRUE(w->open(&f));
    EXPECT_TRUE(w->isOpen());
    EXPECT_EQ(FakeDevice::format._width, 320);
    EXPECT_EQ(FakeDevice::format._height, 480);
    EXPECT_EQ(FakeDevice::handle, &marker);
    EXPECT_STREQ(w->getTitle(), "Quorin");
    EXPECT_EQ(w->_width, 640);
    EXPECT_EQ(w->_height, 960);
    EXPECT_NE(w->getVisualContext(), nullptr);
    w->close();
    EXPECT_FALSE(w->isOpen());
    EXPECT_EQ(w->getVisualContext(), nullptr);
    EXPECT_EQ(w->getTitle(), nullptr);
    // The close above dropped the device, so this open creates another, which then refuses. The
    // title is stored all the same.
    FakeDevice::openResult = false;
    kqVideoFormat named{"Named", 300, 400};
    EXPECT_FALSE(w->open(&named));
    EXPECT_FALSE(w->isOpen());
    EXPECT_STREQ(w->getTitle(), "Named");
    FakeDevice::openResult = true;
    w->release();
}

} // namespace
