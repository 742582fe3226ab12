#pragma once
// The display window: covers the portrait screen and owns the render device. On this
// platform every window made through its meta object is a kqZorvaWindow. The render device
// comes from the graphics library through kqVisualContextHooks; with none installed (a
// headless host) a window never opens, and nothing else needs one.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Display
{

// The leading fields of the render device's video format: all a window reads of it, and the
// platform context a host already made on the window for the device to adopt (null: the
// device makes its own).
struct kqVideoFormat
{
    const char* _windowName = nullptr;
    int32_t _width = -1;
    int32_t _height = -1;
    void* _context = nullptr;
};

// What a window needs of the render device, installed by the graphics library.
struct kqVisualContextHooks
{
    Core::kqObject* (*create)(Core::kqMemoryPool* pool);
    void (*setNativeWindowHandle)(Core::kqObject* device, void* handle);
    bool (*open)(Core::kqObject* device, const kqVideoFormat& format);
    // The back-buffer colour surface's size.
    bool (*getColorSurfaceSize)(Core::kqObject* device, int32_t* width, int32_t* height);
};
// Null: no render device (windows fail to open).
void kqSetVisualContextHooks(const kqVisualContextHooks* hooks);
const kqVisualContextHooks* kqGetVisualContextHooks();

class kqWindow : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqWindow, Core::kqObject)
public:
    void* _givenWindowHandle;
    int32_t _width;
    int32_t _height;
    Core::kqObject* _vc; // the render device, counted
    Core::kqStringRef _winName;
    bool _open;

    void userRelease() override;

    // Own virtual operations, in slot order.
    virtual bool open(const kqVideoFormat* format);
    virtual void close();
    virtual void setTitle(const char* title);
    virtual const char* getTitle() const { return _winName.c_str(); }
    virtual void setPosition(int32_t x, int32_t y);
    virtual void getPosition(int32_t* x, int32_t* y) const;
    virtual void setSize(int32_t width, int32_t height);
    virtual void getSize(int32_t* width, int32_t* height) const;
    virtual Core::kqObject* getVisualContext() const { return _vc; }
    virtual bool setVisualContext(Core::kqObject* device);
    virtual bool isOpen() const { return _open; }
};

class kqZorvaWindow : public kqWindow
{
    KQ_DECLARE_CLASS(kqZorvaWindow, kqWindow)
public:
    static constexpr const char* kDefaultTitle = "Quorin";

    bool open(const kqVideoFormat* format) override;
    void close() override;
    void setTitle(const char* title) override;
    bool setVisualContext(Core::kqObject* device) override;
};

} // namespace Vyx::Display
