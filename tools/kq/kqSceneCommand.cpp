// kq scene FILE [--display-list] [--png OUT --size WxH] [--print]: one common traversal of the file's
// first scene node in the modes of the game's 3D layers (kqSceneModes.h), or one for each
// layer when that node is a plain group of attribute sets drawing into render targets; then
// the sorted display lists, one attribute a line (class, unit and the stored scalar fields),
// with no address in it, so runs and file formats compare as text.
// With --png the list goes through a hand-off queue to a render device on the surfaceless
// EGL display instead, and the frame read back is written as a PNG. With --print the node
// itself is printed as a tree (the scene-graph printer, addresses and all) and nothing runs.
#include <GLES2/gl2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrLists.h"
#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/texture/kqTextureAttrs.h"
#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/nodes/kqProjectiveShadow.h"
#include "engine/sg/print/kqSgPrinter.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"
#include "tools/kq/kqSceneModes.h"
#include "tools/kq/kqSceneRender.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Tools
{

using namespace Vyx::Core;

namespace
{

bool isScalarKind(const kqMetaField* field)
{
    return !dynamic_cast<const kqRefMetaField*>(field) && !dynamic_cast<const kqRawRefMetaField*>(field) &&
           !dynamic_cast<const kqMemoryRefMetaField*>(field) && !dynamic_cast<const kqStaticMetaField*>(field) &&
           !dynamic_cast<const kqStructMetaField*>(field) && !dynamic_cast<const kqCompoundMetaField*>(field);
}

std::string attributeLine(int32_t index, Attrs::kqAttr* attr, Sg::kqAttrStackManager* manager)
{
    kqMetaObject* meta = attr ? attr->getMeta() : nullptr;
    if (!meta)
        return std::to_string(index) + " (null)";
    const int32_t base = manager ? manager->getClassBase(meta->_id) : -1;
    const int32_t unit = base >= 0 && attr->_cachedUnitID >= 0 ? base + attr->_cachedUnitID : -1;
    std::string line = std::to_string(index) + " " + meta->getName() + " unit " + std::to_string(unit);
    for (int32_t f = 0; f < meta->getMetaFieldCount(); ++f)
    {
        kqMetaField* field = meta->getIndexedMetaField(f);
        if (!field->isPersistent() || field->getStatic() || !isScalarKind(field))
            continue;
        kqStringRef text = field->toTextInObject(attr, nullptr);
        line += std::string(" ") + (field->name() ? field->name() : "") + "=" +
                (text.c_str() ? kqEscaped(text.c_str()) : "");
    }
    return line;
}

Sg::kqNode* firstSceneNode(kqObjectDirectory* d)
{
    kqMetaObject* node = Sg::kqNode::getClassMetaSafe();
    for (int32_t i = 0; d && i < d->getObjectCount(); ++i)
        if (kqObject* o = d->getObject(i); o && o->getMeta() && o->getMeta()->isOfType(node))
            return static_cast<Sg::kqNode*>(o);
    return nullptr;
}

// The loaded file's first scene node, its reader's warnings passed on; null, reported,
// when the file did not load or holds no scene node.
Sg::kqNode* sceneRootOf(const kqLoadedFile& file, const char* path, FILE* err)
{
    for (const std::string& warning : file.warnings())
        fprintf(err, "kq scene: %s\n", warning.c_str());
    if (!file.directory())
    {
        fprintf(err, "kq scene: %s\n", file.error().c_str());
        return nullptr;
    }
    Sg::kqNode* root = firstSceneNode(file.directory());
    if (!root)
        fprintf(err, "kq scene: %s: no scene node in the file\n", kqEscaped(path).c_str());
    return root;
}

constexpr int32_t kMaxPngSide = 4096;

// "WxH", each a decimal 1..4096 and nothing else.
bool parseSize(const char* text, int32_t& width, int32_t& height)
{
    int32_t* sides[2] = {&width, &height};
    const char* c = text;
    for (int32_t i = 0; i < 2; ++i)
    {
        int32_t v = 0, digits = 0;
        for (; *c >= '0' && *c <= '9'; ++c, ++digits)
            if ((v = v * 10 + (*c - '0')) > kMaxPngSide)
                return false;
        if (digits == 0 || v < 1)
            return false;
        *sides[i] = v;
        if (i == 0 && *c++ != 'x')
            return false;
    }
    return *c == 0;
}

struct PngRequest
{
    const char* path = nullptr;
    int32_t width = 0, height = 0;
};

// The frame of a device that is current here, top row first as PNG has it.
std::vector<uint8_t> readFrame(Gfx::kqVisualContext* device, int32_t width, int32_t height)
{
    auto* context = static_cast<vxg::Context*>(device->getNativeDeviceHandle());
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    // The stand-in framebuffer of a surfaceless ES 2 context; an ES 1.1 pbuffer is framebuffer 0
    // and has no framebuffer objects to bind.
    if (const uint32_t standIn = vxg::defaultFramebuffer(context))
        glBindFramebuffer(GL_FRAMEBUFFER, standIn);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    return glGetError() == GL_NO_ERROR ? rows : std::vector<uint8_t>();
}

bool writeBytes(const char* path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

// Each drawable takes one device vertex array (and one index array when indexed) for the
// frame, so the device's array pools are made at least that large: the configured
// "Gfx/@vertexArrayPoolSize" and "Gfx/@indexArrayPoolSize" (64 by default) stand unless the
// scene needs more.
void sizeArrayPools(const std::vector<Attrs::kqDisplayListAttr*>& lists)
{
    kqRegistry* registry = kqCoreGetRegistry();
    if (!registry)
        return;
    std::set<const Attrs::kqGeometryAttr*> vertices, indices;
    kqMetaObject* geometry = Attrs::kqGeometryAttr::getClassMetaSafe();
    for (Attrs::kqDisplayListAttr* list : lists)
        for (int32_t i = 0; list && list->_contents && i < list->_contents->getCount(); ++i)
        {
            Attrs::kqAttr* a = (*list->_contents)[i];
            if (!a || !a->getMeta() || !a->getMeta()->isOfType(geometry))
                continue;
            auto* g = static_cast<const Attrs::kqGeometryAttr*>(a);
            if (g->_vertexBuffer)
                vertices.insert(g);
            if (g->_vertexBuffer && g->_indexBuffer)
                indices.insert(g);
        }
    const std::pair<const char*, size_t> pools[] = {{"Gfx/@vertexArrayPoolSize", vertices.size()},
                                                    {"Gfx/@indexArrayPoolSize", indices.size()}};
    for (const auto& [path, needed] : pools)
    {
        int configured = 64;
        registry->getIntByPath(path, configured);
        if (configured < 0 || size_t(configured) < needed)
            registry->setInt(path, int(needed));
    }
}

template <class T> T* layerAttribute(Sg::kqNode* layer, bool (*wanted)(T*))
{
    if (!layer->getMeta()->isOfType(Sg::kqAttrSet::getClassMetaSafe()))
        return nullptr;
    Attrs::kqAttrList* attrs = static_cast<Sg::kqAttrSet*>(layer)->_attributes;
    for (int32_t i = 0; attrs && i < attrs->getCount(); ++i)
        if (Attrs::kqAttr* a = (*attrs)[i]; a && a->getMeta() && a->getMeta()->isOfType(T::getClassMetaSafe()))
            if (wanted(static_cast<T*>(a)))
                return static_cast<T*>(a);
    return nullptr;
}

// The layers of a scene: the children of a root that is a plain group of attribute sets
// one of which binds surfaces (draws into a render target), each traversed on its own and
// drawn in order as the game's layers are; else the root alone, one traversal over it all.
std::vector<Sg::kqNode*> layersOf(Sg::kqNode* root)
{
    const int32_t n = root->getMeta() == Sg::kqGroup::getClassMetaSafe()
                          ? static_cast<Sg::kqGroup*>(root)->getChildCount()
                          : 0;
    std::vector<Sg::kqNode*> layers;
    for (int32_t i = 0; i < n; ++i)
    {
        Sg::kqNode* c = static_cast<Sg::kqGroup*>(root)->getChild(i);
        if (!c || !c->getMeta() || !c->getMeta()->isOfType(Sg::kqAttrSet::getClassMetaSafe()))
            return {root};
        layers.push_back(c);
    }
    for (Sg::kqNode* layer : layers)
        if (layerAttribute<Attrs::kqSurfaceBindAttr>(layer, [](Attrs::kqSurfaceBindAttr*) { return true; }))
            return layers;
    return {root};
}

// A render target of the scene: a layer's surface bind and the texture the next layer reads.
struct RenderTarget
{
    size_t layer;
    Attrs::kqSurfaceBindAttr* bind;
    Attrs::kqTextureAttr2* texture;
};

// Surfaces are the render system's and are not stored, so a surface bind read from a file
// has none: a layer whose set holds such a bind draws into the render-target texture
// (source BUFFER) that the next layer's set binds, as the game's layers pair their targets.
// A layer binding a target no next layer reads would draw nowhere: problem names it.
std::vector<RenderTarget> renderTargetsOf(const std::vector<Sg::kqNode*>& layers, std::string& problem)
{
    std::vector<RenderTarget> targets;
    for (size_t i = 0; i < layers.size(); ++i)
    {
        Attrs::kqSurfaceBindAttr* bind = layerAttribute<Attrs::kqSurfaceBindAttr>(
            layers[i], [](Attrs::kqSurfaceBindAttr* b) { return !b->_colorSurfaces[0]; });
        Attrs::kqTextureBindAttr2* read =
            i + 1 < layers.size()
                ? layerAttribute<Attrs::kqTextureBindAttr2>(
                      layers[i + 1], [](Attrs::kqTextureBindAttr2* b)
                      { return b->_texture && int32_t(b->_texture->_source) == Attrs::kqTextureSourceBuffer; })
                : nullptr;
        if (bind && read)
            targets.push_back({i, bind, read->_texture});
        else if (bind && problem.empty())
            problem = "layer " + std::to_string(i + 1) + " draws into a render target that no next layer reads (its "
                      "set binds no texture of source BUFFER)";
    }
    return targets;
}

// Makes each target's texture and its colour surface on the device (current here) and gives
// the surface to the layer's bind; false names the first that could not be made.
bool makeRenderTargets(Gfx::kqVisualContext* device, const std::vector<RenderTarget>& targets, std::string& problem)
{
    for (const RenderTarget& t : targets)
    {
        const int32_t handle = t.texture->getTextureHandle(device);
        Gfx::kqImage2* image = t.texture->getImage();
        auto* surface = static_cast<Gfx::kqSurface*>(
            kqMetaObject::createInstance(Gfx::kqSurface::getClassMetaSafe(), device->getMemoryPool()));
        Gfx::kqSurfaceDescription d;
        if (image && image->_format)
        {
            // The surface takes the device's form of the image's format, as the texture does.
            Gfx::kqMetaImage* platform = image->_format->getPlatformFormat(Gfx::kqGetGfxPlatform());
            d._format = platform ? platform : image->_format;
            d._width = image->_width, d._height = image->_height;
        }
        d._name = "kq scene target";
        bool made = handle >= 0 && image && surface && surface->configure(d) == kSuccess &&
                    surface->setTexture(handle, 0) == kSuccess;
        // A texture of no size, too large or of a depth format is made but cannot be drawn
        // into: the device's own framebuffer check says so before anything is drawn.
        if (made)
        {
            made = device->setSurfaces(surface, nullptr) == kSuccess;
            device->setSurfaces(device->getBackBufferColorSurface(), device->getBackBufferDepthSurface());
        }
        if (image)
            image->release();
        if (!made)
        {
            if (surface)
                surface->release();
            problem = "the render target read by layer " + std::to_string(t.layer + 2) +
                      " could not be made (a BUFFER texture needs an image of a size and a colour format the "
                      "device draws into)";
            return false;
        }
        t.bind->_colorSurfaces[0] = surface; // the creation reference
    }
    return true;
}

// The surfaces go before the device: their release deletes GL names.
void dropRenderTargets(const std::vector<RenderTarget>& targets)
{
    for (const RenderTarget& t : targets)
        if (Gfx::kqSurface* s = t.bind->_colorSurfaces[0])
        {
            t.bind->_colorSurfaces[0] = nullptr;
            s->release();
        }
}

// Each traversal's default (bottom-of-stack) attribute of class T.
template <class T> std::vector<T*> defaultsOf(const std::vector<Sg::kqCommonTraversal*>& traversals)
{
    std::vector<T*> found;
    for (Sg::kqCommonTraversal* t : traversals)
    {
        Sg::kqAttrStackManager* manager = t->_attrStackManager;
        const int32_t base = manager ? manager->getClassBase(T::getClassMetaSafe()->_id) : -1;
        Attrs::kqAttr** defaults = manager ? manager->getUnitDefaults() : nullptr;
        if (base >= 0 && base < manager->getNumAttrStacks() && defaults && defaults[base] &&
            defaults[base]->getMeta() == T::getClassMetaSafe())
            found.push_back(static_cast<T*>(defaults[base]));
    }
    return found;
}

// The surface binds a traversal restores at the end of its list: without a device the
// traversal keeps the class's default (no surfaces), so the tool gives them the device's
// frame surfaces before drawing, as a traversal that has the device takes them.
std::vector<Attrs::kqSurfaceBindAttr*> defaultSurfaceBinds(const std::vector<Sg::kqCommonTraversal*>& traversals)
{
    return defaultsOf<Attrs::kqSurfaceBindAttr>(traversals);
}

// Likewise the viewports a traversal restores when a pushed one is popped: without a device
// the class's default is 0 x 0, which hides everything drawn after the pop; a traversal that
// has the device takes the device's viewport over its frame.
std::vector<Attrs::kqViewportAttr*> defaultViewports(const std::vector<Sg::kqCommonTraversal*>& traversals)
{
    return defaultsOf<Attrs::kqViewportAttr>(traversals);
}

// The shadow nodes of a scene (each once): the game makes their targets on the device it
// holds when they are set up; the tool's device opens after the traversal, so it gives them
// theirs before drawing and takes the targets' storage back before the device goes.
void collectShadows(Sg::kqNode* node, std::set<Sg::kqNode*>& seen, std::vector<Sg::kqProjectiveShadowShader*>& found)
{
    if (!node || !seen.insert(node).second)
        return;
    if (node->getMeta()->isOfType(Sg::kqProjectiveShadowShader::getClassMetaSafe()))
        found.push_back(static_cast<Sg::kqProjectiveShadowShader*>(node));
    if (node->getMeta()->isOfType(Sg::kqGroup::getClassMetaSafe()))
    {
        auto* group = static_cast<Sg::kqGroup*>(node);
        for (int32_t i = 0; i < group->getChildCount(); ++i)
            collectShadows(group->getChild(i), seen, found);
    }
}

void dropSurfaces(Attrs::kqSurfaceBindAttr* bind)
{
    for (Gfx::kqSurface*& s : bind->_colorSurfaces)
        Core::kqReleaseObject(s), s = nullptr;
    Core::kqReleaseObject(bind->_depthSurface);
    bind->_depthSurface = nullptr;
}

// Applies the lists on a device of the asked size through a hand-off queue (submit, then
// render on this thread), over a frame cleared to opaque black, and writes the frame. A
// render target starts cleared the same way.
int renderScene(const char* path, const std::vector<Attrs::kqDisplayListAttr*>& lists,
                const std::vector<RenderTarget>& targets, const std::vector<Attrs::kqSurfaceBindAttr*>& defaults,
                const std::vector<Attrs::kqViewportAttr*>& viewports,
                const std::vector<Sg::kqProjectiveShadowShader*>& shadows, const PngRequest& png, FILE* err)
{
    const std::string shownPng = kqEscaped(png.path);
    if (!vxg::displayAvailable())
    {
        fprintf(err, "kq scene: %s: --png needs a surfaceless EGL display and there is none\n",
                kqEscaped(path).c_str());
        return kExitFailure;
    }
    Gfx::kqGfxRegister();
    sizeArrayPools(lists);
    auto* device = static_cast<Gfx::kqVisualContext*>(
        kqMetaObject::createInstance(Gfx::kqVisualContext::getClassMetaSafe(), nullptr));
    Gfx::kqVideoFormat format;
    format._width = png.width;
    format._height = png.height;
    format._colorFormatName = "r8g8b8a8"; // eight bits a channel, as the PNG keeps them
    if (!device || device->open(&format) != kSuccess)
    {
        fprintf(err, "kq scene: %s: the render device did not open at %dx%d on the surfaceless EGL display\n",
                kqEscaped(path).c_str(), png.width, png.height);
        if (device)
        {
            device->acquireDevice();
            device->release();
        }
        return kExitFailure;
    }
    std::string problem;
    Attrs::kqAttrQueue* queue = Attrs::kqAttrQueue::instantiateFromPool(nullptr);
    std::vector<Attrs::kqAttr*> made; // the tool's own attributes, released at the end
    auto own = [&made](auto* a)
    {
        if (a)
            made.push_back(a);
        return a;
    };
    auto clear = [&own]()
    {
        Attrs::kqClearAttr* c = own(Attrs::kqClearAttr::instantiateFromPool(nullptr));
        if (c)
        {
            // A new surface holds whatever the driver left there: the same start every run.
            c->_clearMode = 1 | 2 | 4;
            c->_color = Math::kqVec4f{0.0f, 0.0f, 0.0f, 1.0f};
            c->_depth = 1.0f;
            c->_stencil = 0;
        }
        return c;
    };
    auto bindSurface = [&own](Gfx::kqSurface* colour, Gfx::kqSurface* depth)
    {
        Attrs::kqSurfaceBindAttr* b = own(Attrs::kqSurfaceBindAttr::instantiateFromPool(nullptr));
        if (b)
        {
            b->_colorSurfaces[0] = colour, b->_depthSurface = depth;
            Core::kqAddRefObject(colour);
            Core::kqAddRefObject(depth);
        }
        return b;
    };
    std::vector<uint8_t> frame;
    bool targetsMade = makeRenderTargets(device, targets, problem);
    for (Sg::kqProjectiveShadowShader* shadow : shadows)
        shadow->attachToDevice(device);
    if (targetsMade && queue && (queue->setVisualContext(device), queue->setup() == kSuccess))
    {
        // What could not be made (pools out of memory) is left out rather than queued as null.
        auto append = [queue](Attrs::kqAttr* a)
        {
            if (a)
                queue->_attrList->append(a);
        };
        Gfx::kqSurface* frameColour = device->getBackBufferColorSurface();
        Gfx::kqSurface* frameDepth = device->getBackBufferDepthSurface();
        for (const RenderTarget& t : targets)
        {
            append(bindSurface(t.bind->_colorSurfaces[0], nullptr));
            append(clear());
        }
        if (!targets.empty())
            append(bindSurface(frameColour, frameDepth));
        append(clear());
        for (Attrs::kqSurfaceBindAttr* d : defaults)
            d->synchronizeDefault(device);
        for (Attrs::kqViewportAttr* v : viewports)
            v->synchronizeDefault(device);
        for (Attrs::kqDisplayListAttr* list : lists)
            append(list);
        queue->submit();
        if (queue->render() == kSuccess && device->acquireDevice() == kSuccess)
            frame = readFrame(device, png.width, png.height);
        queue->flush();
        queue->shutdown();
    }
    for (Attrs::kqAttr* a : made)
        a->release();
    if (queue)
        queue->release();
    device->acquireDevice();
    for (Attrs::kqSurfaceBindAttr* d : defaults)
        dropSurfaces(d);
    dropRenderTargets(targets);
    for (Sg::kqProjectiveShadowShader* shadow : shadows)
        if (shadow->_shadowColorSurface)
            shadow->_shadowColorSurface->releaseStorage();
    device->release();
    if (!targetsMade)
    {
        fprintf(err, "kq scene: %s: %s\n", kqEscaped(path).c_str(), problem.c_str());
        return kExitFailure;
    }
    if (frame.empty())
    {
        fprintf(err, "kq scene: %s: the frame could not be drawn and read back\n", kqEscaped(path).c_str());
        return kExitFailure;
    }
    Gfx::kqPngPicture picture;
    picture.format = "r8g8b8x8";
    picture.width = uint32_t(png.width);
    picture.height = uint32_t(png.height);
    picture.pixels = frame.data();
    picture.stride = size_t(png.width) * 4;
    Gfx::kqBufferByteTarget bytes;
    if (const char* problem = Gfx::kqWritePng(picture, bytes, nullptr))
    {
        fprintf(err, "kq scene: %s: the PNG could not be made: %s\n", shownPng.c_str(), problem);
        return kExitFailure;
    }
    if (!writeBytes(png.path, bytes.bytes))
    {
        fprintf(err, "kq scene: %s: cannot write the PNG: %s\n", shownPng.c_str(), strerror(errno));
        return kExitFailure;
    }
    return kExitOk;
}

int runScene(const char* path, const PngRequest* png, FILE* out, FILE* err)
{
    kqLoadedFile file(path);
    Sg::kqNode* root = sceneRootOf(file, path, err);
    if (!root)
        return kExitFailure;
    // One traversal a layer, as the game keeps one for each of its layers.
    const std::vector<Sg::kqNode*> layers = layersOf(root);
    std::vector<Sg::kqCommonTraversal*> traversals;
    std::vector<Attrs::kqDisplayListAttr*> lists;
    int result = kExitOk;
    for (Sg::kqNode* layer : layers)
    {
        Sg::kqCommonTraversal* traversal = Sg::kqCommonTraversal::instantiateFromPool(nullptr);
        if (!traversal)
        {
            fprintf(err, "kq scene: no common traversal could be made\n");
            result = kExitFailure;
            break;
        }
        traversals.push_back(traversal);
        traversal->setVisualContext(nullptr);
        kqSetGameLayerModes(traversal); // what the game would draw, culled and sorted
        traversal->_userTimeState = true; // the same list every run
        traversal->_time = 0.0f;
        traversal->endFrame();
        traversal->apply(layer);
        lists.push_back(traversal->finishFrame());
        if (traversal->_outOfMemory)
        {
            fprintf(err, "kq scene: %s: the traversal ran out of memory; its output was dropped\n",
                    kqEscaped(path).c_str());
            result = kExitFailure;
            break;
        }
    }
    if (result == kExitOk && png)
    {
        std::string unpaired;
        const std::vector<RenderTarget> targets =
            layers.front() != root ? renderTargetsOf(layers, unpaired) : std::vector<RenderTarget>{};
        if (!unpaired.empty())
        {
            fprintf(err, "kq scene: %s: %s\n", kqEscaped(path).c_str(), unpaired.c_str());
            result = kExitFailure;
        }
        else
        {
            std::set<Sg::kqNode*> seen;
            std::vector<Sg::kqProjectiveShadowShader*> shadows;
            collectShadows(root, seen, shadows);
            result = renderScene(path, lists, targets, defaultSurfaceBinds(traversals),
                                 defaultViewports(traversals), shadows, *png, err);
        }
    }
    else if (result == kExitOk)
    {
        int32_t count = 0;
        for (Attrs::kqDisplayListAttr* list : lists)
            count += list && list->_contents ? list->_contents->getCount() : 0;
        fprintf(out, "display list: %d attributes\n", count);
        int32_t index = 0;
        for (size_t l = 0; l < lists.size(); ++l)
            for (int32_t i = 0; lists[l] && lists[l]->_contents && i < lists[l]->_contents->getCount(); ++i)
                fprintf(out, "%s\n",
                        attributeLine(index++, (*lists[l]->_contents)[i], traversals[l]->_attrStackManager).c_str());
    }
    for (Sg::kqCommonTraversal* traversal : traversals)
        traversal->release();
    return result;
}

// The printer writes to standard output; out takes its place for the call.
int printScene(const char* path, FILE* out, FILE* err)
{
    kqLoadedFile file(path);
    Sg::kqNode* root = sceneRootOf(file, path, err);
    if (!root)
        return kExitFailure;
    fflush(out);
    fflush(stdout);
    const int saved = fileno(out) == STDOUT_FILENO ? -1 : dup(STDOUT_FILENO);
    if (fileno(out) != STDOUT_FILENO && (saved < 0 || dup2(fileno(out), STDOUT_FILENO) < 0))
    {
        if (saved >= 0)
            close(saved);
        fprintf(err, "kq scene: %s: the output could not take the printer's lines\n", kqEscaped(path).c_str());
        return kExitFailure;
    }
    Sg::kqPrintSceneGraph(root, 0, false);
    fflush(stdout);
    if (saved >= 0)
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    return kExitOk;
}

int commandScene(int argc, const char* const* argv, FILE* out, FILE* err)
{
    const char* path = nullptr;
    const char* png = nullptr;
    const char* size = nullptr;
    bool print = false;
    for (int i = 0; i < argc; ++i)
    {
        if (strcmp(argv[i], "--display-list") == 0)
            continue;
        if (strcmp(argv[i], "--print") == 0)
        {
            print = true;
            continue;
        }
        if (strcmp(argv[i], "--png") == 0 || strcmp(argv[i], "--size") == 0)
        {
            if (i + 1 >= argc)
            {
                fprintf(err, "kq scene: %s needs a value\n", argv[i]);
                return kqUsage(err);
            }
            (strcmp(argv[i], "--png") == 0 ? png : size) = argv[i + 1];
            ++i;
            continue;
        }
        if (argv[i][0] == '-' && argv[i][1])
        {
            fprintf(err, "kq scene: unknown option '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        if (path)
        {
            fprintf(err, "kq scene: unexpected argument '%s'\n", kqEscaped(argv[i]).c_str());
            return kqUsage(err);
        }
        path = argv[i];
    }
    if (!path)
    {
        fprintf(err, "kq scene: missing FILE\n");
        return kqUsage(err);
    }
    if (print && (png || size))
    {
        fprintf(err, "kq scene: --print draws nothing; it does not take --png or --size\n");
        return kExitFailure;
    }
    PngRequest request;
    if (png || size)
    {
        if (!png || !size)
        {
            fprintf(err, "kq scene: %s needs %s with it\n", png ? "--png" : "--size",
                    png ? "--size WxH" : "--png OUT");
            return kExitFailure;
        }
        if (!parseSize(size, request.width, request.height))
        {
            fprintf(err, "kq scene: --size '%s': not WxH with both sides 1 to %d\n", kqEscaped(size).c_str(),
                    kMaxPngSide);
            return kExitFailure;
        }
        request.path = png;
    }
    // The scene-graph and attribute classes must be known before the file is read.
    kqCoreRegister(kqCoreHeaderVersion);
    Attrs::kqAttrsRegisterMetaObjects();
    Sg::kqSgRegisterMetaObjects();
    const int result = print ? printScene(path, out, err) : runScene(path, png ? &request : nullptr, out, err);
    kqCoreUnregister();
    return result;
}

} // namespace

int kqDrawDisplayLists(const char* name, const std::vector<Sg::kqCommonTraversal*>& traversals,
                       const std::vector<Attrs::kqDisplayListAttr*>& lists, const char* pngPath, int32_t width,
                       int32_t height, FILE* err)
{
    if (!name || !pngPath || width < 1 || height < 1 || width > kMaxPngSide || height > kMaxPngSide)
    {
        fprintf(err, "kq scene: no scene name, PNG path or size (1 to %d a side) to draw with\n", kMaxPngSide);
        return kExitFailure;
    }
    PngRequest png;
    png.path = pngPath;
    png.width = width, png.height = height;
    return renderScene(name, lists, {}, defaultSurfaceBinds(traversals), defaultViewports(traversals), {},
                       png, err);
}

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(scene, "scene", "scene FILE [--display-list] [--png OUT --size WxH] [--print]",
                "one common traversal of the file's first scene node; its sorted display list, or its frame "
                "rendered headless and written as a PNG; with --print the node printed as a tree",
                &Vyx::Tools::commandScene)
