/*
 * Turns a device draw into GL calls. The current vertex and index arrays are stored by their
 * setters; draw checks them and picks the programmable or the fixed-function path. Each path may
 * first swap a skinned array for its CPU-blended copy, then points GL at the format's elements,
 * issues the primitives run by run and undoes its temporary matrix changes. Programs, textures and
 * constants are reached through one shared table of services, whose entries may be null, so each
 * is tested before its call.
 */
#include "engine/gfx/device/draw/kqDrawPath.h"

#include <cstring>

#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/draw/kqDeviceArrayPools.h"
#include "engine/gfx/device/draw/kqDrawGl.h"
#include "engine/gfx/device/vertex/kqVertexConstants.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqReportHandler;
using Core::kSuccess;
using Math::kqMatrix44f;

namespace
{

// All entries are null here. gServices points to this table when no other is set, so callers test
// the entries but not the table pointer.
const kqDrawServices gNoServices{};
const kqDrawServices* gServices = &gNoServices;

// Slots in the device's _matrices: texture unit k uses slot 2 + k, so unit 3 is slot 5.
constexpr uint32_t kModelview = 1, kTexture0 = 2;
constexpr uint8_t kUsagePosition = 0, kUsageNormal = 1, kUsageColor = 4, kUsageTexcoord = 5, kUsageWeights = 6,
                  kUsageIndices = 8;
// GL enums of the fixed-function path.
constexpr kqGlEnum kNormalArray = 0x8075, kColorArray = 0x8076, kTexCoordArray = 0x8078,
                   kWeightArray = 0x86AD, kMatrixIndexArray = 0x8844, kMatrixPalette = 0x8840, kNormalize = 0x0BA1,
                   kGlModelview = 0x1700, kGlTexture = 0x1702, kTexture0Unit = 0x84C0;

void setMatrix(kqBaseVisualContext* d, uint32_t stack, const kqMatrix44f& m)
{
    // Without the service only the device's own slot is written, and no GL call is made.
    if (gServices->setMatrix)
        gServices->setMatrix(d, stack, m, gServices->user);
    else
        d->_matrices[stack] = m;
}

struct Element
{
    const kqVertexElement* e;
    const kqVertexElementZorva* gl; // GL type and components; null without a GL record
    const kqMatrix44f* unpack;      // null when the element carries none
};

// The element list with its GL records; false when the format has none for this platform.
uint32_t elementsOf(const kqVertexFormat* f, Element* out, uint32_t room)
{
    const kqVertexElement* e = f ? f->getElements() : nullptr;
    if (!e)
        return 0;
    // A format with more elements than room is cut short: 40 elements with room for 32 give 32,
    // and the rest take no part in the draw.
    const uint32_t n = f->getElementCount() < room ? f->getElementCount() : room;
    const auto* records = static_cast<const kqVertexElementZorva*>(f->_platformData._block);
    // The platform block is used only when it is large enough for a record per element; otherwise
    // gl stays null and the draw paths skip those elements.
    const bool haveRecords = records && f->_platformData._size >= n * sizeof(kqVertexElementZorva);
    // Only positions and texture coordinates look up an unpack matrix, as they are the usages that
    // have a matrix slot to carry it.
    for (uint32_t i = 0; i < n; ++i)
        out[i] = Element{&e[i], haveRecords ? &records[i] : nullptr,
                         e[i]._packType && (e[i]._usage == kUsagePosition || e[i]._usage == kUsageTexcoord)
                             ? f->getPackMatrix(i)
                             : nullptr};
    return n;
}

// Saves and replaces the model-view and texture matrices by unpack x saved matrix.
void applyUnpack(kqBaseVisualContext* d, kqOglVisualContext* ogl, const Element* els, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!els[i].unpack)
            continue;
        const kqVertexElement& e = *els[i].e;
        // Zero stands for no slot, which works because the slots used here start at 1. Texture
        // coordinate 15 is the last one accepted and gives slot 17.
        uint32_t stack = e._usage == kUsagePosition ? kModelview : e._usageIndex < 16 ? kTexture0 + e._usageIndex : 0;
        if (!stack)
            continue;
        // The matrix has to be saved before setMatrix below replaces it; restoreUnpack reads it
        // back from the same slot.
        if (ogl)
            ogl->_vertexUnpackMatrices[stack] = d->_matrices[stack];
        kqMatrix44f m;
        m.multiply(*els[i].unpack, d->_matrices[stack]);
        setMatrix(d, stack, m);
    }
}

// Pass the same element list as to applyUnpack: the slots are worked out again from it, by the
// same rule.
void restoreUnpack(kqBaseVisualContext* d, kqOglVisualContext* ogl, const Element* els, uint32_t n)
{
    for (uint32_t i = 0; ogl && i < n; ++i)
    {
        if (!els[i].unpack)
            continue;
        const kqVertexElement& e = *els[i].e;
        uint32_t stack = e._usage == kUsagePosition ? kModelview : e._usageIndex < 16 ? kTexture0 + e._usageIndex : 0;
        if (stack)
            setMatrix(d, stack, ogl->_vertexUnpackMatrices[stack]);
    }
}

// The GL draw calls over the runs.
void issue(kqBaseVisualContext* d, KQ_GFX_DRAW primitive, uint32_t count, uint32_t offset)
{
    // An unknown primitive ends here without a GL call.
    uint32_t mode = 0;
    if (!kqDrawGlMode(primitive, mode))
        return;
    const kqDrawGl& gl = kqGetDrawGl();
    kqIndexArray2* ia = d->_indexArray2;
    const uint32_t* runs;
    uint32_t runCount;
    uint32_t width = 0;
    kqGlEnum type = 0;
    // Runs are the separate pieces of an array, such as several strips laid end to end. With an
    // index array they count indices, otherwise vertices.
    if (ia && ia->_format)
    {
        width = ia->_format->getWidth();
        type = width == 1 ? kqGlUnsignedByte : width == 2 ? kqGlUnsignedShort : kqGlUnsignedInt;
        runs = static_cast<const uint32_t*>(ia->_indexCountArray);
        runCount = ia->_indexCounts;
        // With an element buffer bound, GL takes the pointer given to drawElements as a byte
        // offset into that buffer.
        if (gl.bindBuffer)
            gl.bindBuffer(kqGlElementArrayBuffer, ia->_bufferObject);
    }
    else
    {
        runs = static_cast<const uint32_t*>(d->_vertexArray->_vertexCountArray);
        runCount = d->_vertexArray->_vertexCounts;
    }
    if (!runs)
        return;
    // This is the budget for the whole draw, counted over all runs, including those that the
    // offset skips.
    uint64_t remaining = kqDrawIndexCount(primitive, count, runCount);
    uint64_t position = 0;
    // Each run gets its own GL call, so strips and fans don't join across runs. Triangles with
    // count 3 need 9 indices: runs {6, 6} at offset 0 give pieces of 6 and 3, while at offset 3
    // they give 3 from the first run and 6 from the second.
    for (uint32_t r = 0; r < runCount && remaining > 0; ++r)
    {
        const uint64_t begin = position, end = position + runs[r];
        position = end;
        // The offset counts indices or vertices from the start of the array, not primitives; a run
        // that ends at or before it is passed over.
        if (end <= offset)
            continue;
        const uint64_t first = begin < offset ? offset : begin;
        const uint64_t piece = end - first < remaining ? end - first : remaining;
        if (ia)
        {
            // The start is converted to bytes: index 6 at width 2 becomes offset 12.
            if (gl.drawElements)
                gl.drawElements(mode, kqGlSizei(piece), type, reinterpret_cast<const void*>(uintptr_t(first * width)));
        }
        else if (gl.drawArrays)
            gl.drawArrays(mode, kqGlInt(first), kqGlSizei(piece));
        remaining -= piece;
    }
}

// The vertex figure grows by the whole size of the current array, however few vertices the draw
// touches. The array must not be null.
void countStatistics(kqBaseVisualContext* d, int32_t count)
{
    d->_drawCallCount += 1;
    d->_primitiveCount += count;
    d->_vertexCount += int32_t(d->_vertexArray->_vertexCount);
}

// The blended copy of a skinned array for the current palette; null: draw nothing.
kqVertexArray* blendedOrNull(kqBaseVisualContext* d, kqVertexArray* source, bool stale)
{
    return d->getBlendedVertexArray(source, nullptr, stale);
}

} // namespace

// The table is not copied, so it has to stay alive while it is set; null goes back to the empty
// one.
void kqSetDrawServices(const kqDrawServices* services) { gServices = services ? services : &gNoServices; }
const kqDrawServices& kqGetDrawServices() { return *gServices; }

// Gives the indices needed for count primitives spread over runs. Line strips need one extra per
// run, triangle strips and fans two: 8 strip triangles in 2 runs take 8 + 4 = 12. The sums are
// made in 64 bits, since 1,500,000,000 triangles already need 4,500,000,000 indices. An unknown
// primitive gives 0.
uint64_t kqDrawIndexCount(KQ_GFX_DRAW primitive, uint32_t count, uint32_t runs)
{
    switch (int32_t(primitive))
    {
    case 0:
        return count;
    case 1:
        return 2ull * count;
    case 2:
        return uint64_t(count) + runs;
    case 3:
        return 3ull * count;
    case 4:
    case 5:
        return uint64_t(count) + 2ull * runs;
    default:
        return 0;
    }
}

bool kqDrawGlMode(KQ_GFX_DRAW primitive, uint32_t& mode)
{
    // The order follows the primitive numbers, which part from GL's after lines: primitive 2 is a
    // line strip, GL mode 3. On failure mode is left unchanged.
    static const uint32_t modes[] = {kqGlPoints, kqGlLines, kqGlLineStrip, kqGlTriangles, kqGlTriangleStrip,
                                     kqGlTriangleFan};
    const int32_t p = int32_t(primitive);
    if (p < 0 || p > 5)
        return false;
    mode = modes[p];
    return true;
}

// Stores the pointer without taking a reference; deleteVertexArray clears it when the array goes.
// The colour service is told whether the format has a first colour element, and is not called for
// a null array.
void kqBaseVisualContext::setVertexArray(kqVertexArray* array)
{
    _vertexArray = array;
    if (array && gServices->setHasVertexColor)
        gServices->setHasVertexColor(this, array->_format && array->_format->findElement(kUsageColor, 0) != nullptr,
                                     gServices->user);
}

// Null selects drawing without indices.
void kqBaseVisualContext::setIndexArray(kqIndexArray2* array) { _indexArray2 = array; }

kqResult kqBaseVisualContext::draw(KQ_GFX_DRAW primitive, int32_t count, int32_t offset)
{
    // This comes before the other checks, so quads succeed without drawing even when no vertex
    // array is set.
    if (int32_t(primitive) == 6) // QUADS
        return kSuccess;
    // After this test both paths can use _vertexArray freely and cast count and offset to unsigned
    // without wrapping.
    if (!_vertexArray || count < 0 || offset < 0)
    {
        kqReportHandler::reportError("draw: %s", !_vertexArray ? "no vertex array" : "a negative count or offset");
        return kFailure;
    }
    // Set before either path runs, because a blended copy made during the draw takes its sequence
    // numbers from this device.
    kqSetGeometryDevice(this);
    return hasFixedFunctionSupport() ? drawFixedFunction(primitive, count, offset)
                                     : drawProgrammable(primitive, count, offset);
}

kqResult kqBaseVisualContext::drawProgrammable(KQ_GFX_DRAW primitive, int32_t count, int32_t offset)
{
    auto* ogl = dynamic_cast<kqOglVisualContext*>(this);
    kqVertexArray* array = _vertexArray;
    if (_softwareBlending && array->_format && array->_format->findElement(kUsageWeights, 0))
    {
        // The flag is read before it is cleared, so one palette change asks for one fresh blend
        // and later draws may reuse the copy.
        bool stale = ogl && ogl->_blendMatricesDirty;
        if (ogl)
            ogl->_blendMatricesDirty = false;
        kqVertexArray* blended = blendedOrNull(this, array, stale);
        if (!blended)
            return kFailure;
        // The copy has to become the current array, since countStatistics and issue read
        // _vertexArray rather than a parameter.
        setVertexArray(blended);
        array = blended;
    }
    Element els[32];
    const uint32_t n = elementsOf(array->_format, els, 32);
    // This comes before prepareProgram, which uploads the constants: later, the shader would get
    // matrices without the unpack step.
    applyUnpack(this, ogl, els, n);
    int32_t inputCount = 0;
    const kqDrawProgramInput* inputs =
        gServices->prepareProgram ? gServices->prepareProgram(this, &inputCount, gServices->user) : nullptr;
    // With the service present, null means that no program can draw, so the matrices are put back
    // before leaving. Without the service the draw goes on with no inputs.
    if (!inputs && gServices->prepareProgram)
    {
        restoreUnpack(this, ogl, els, n);
        return kFailure;
    }
    if (gServices->bindTextures)
        gServices->bindTextures(this, gServices->user);
    const kqDrawGl& gl = kqGetDrawGl();
    // GL ties each attribute to the buffer bound when vertexAttribPointer is called, so the bind
    // comes first, and the element offsets count from the start of that buffer.
    if (gl.bindBuffer)
        gl.bindBuffer(kqGlArrayBuffer, array->_bufferObject);
    const uint32_t stride = array->_format ? array->_format->_vertexSize : 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!els[i].gl || !els[i].gl->_size)
            continue;
        // Element and input are paired by usage and usage index: texture coordinate 1 feeds only
        // an input with usage 5 and index 1. Elements that the program doesn't read are left out.
        for (int32_t k = 0; k < inputCount; ++k)
            if (inputs[k].usage == els[i].e->_usage && inputs[k].usageIndex == els[i].e->_usageIndex &&
                inputs[k].location >= 0)
            {
                if (gl.vertexAttribPointer)
                    gl.vertexAttribPointer(kqGlUint(inputs[k].location), kqGlInt(els[i].gl->_size), els[i].gl->_type,
                                           inputs[k].normalized, kqGlSizei(stride),
                                           reinterpret_cast<const void*>(uintptr_t(els[i].e->_offset)));
                if (gl.enableVertexAttribArray)
                    gl.enableVertexAttribArray(kqGlUint(inputs[k].location));
                break;
            }
    }
    countStatistics(this, count);
    issue(this, primitive, uint32_t(count), uint32_t(offset));
    // Attributes left enabled would make a later draw with another program fetch from this array's
    // buffer.
    for (int32_t k = 0; k < inputCount; ++k)
        if (inputs[k].location >= 0 && gl.disableVertexAttribArray)
            gl.disableVertexAttribArray(kqGlUint(inputs[k].location));
    restoreUnpack(this, ogl, els, n);
    return kSuccess;
}

kqResult kqBaseVisualContext::drawFixedFunction(KQ_GFX_DRAW primitive, int32_t count, int32_t offset)
{
    auto* ogl = dynamic_cast<kqOglVisualContext*>(this);
    auto* platform = dynamic_cast<kqPlatformVisualContext*>(this);
    const kqDrawGl& gl = kqGetDrawGl();
    // Runs before the model-view matrix is copied below, so that the copy holds whatever this step
    // leaves in the device.
    if (gServices->prepareFixedFunction)
        gServices->prepareFixedFunction(this, gServices->user);
    if (gServices->bindTextures)
        gServices->bindTextures(this, gServices->user);
    kqVertexArray* array = _vertexArray;
    const kqVertexElement* weights = array->_format ? array->_format->findElement(kUsageWeights, 0) : nullptr;
    // A device that isn't a kqPlatformVisualContext gets limits of 0, the same as one without the
    // palette.
    const int32_t maxMatrices = platform ? platform->_maxBlendMatrices : 0;
    const int32_t maxIndices = platform ? platform->_maxBlendIndices : 0;
    bool cpu = false;
    if (weights)
    {
        // Without the palette extension (limits 0) every skinned draw blends on the CPU.
        cpu = maxMatrices <= 0 || _blendMatricesCount > maxMatrices || weights->_type > 3 ||
              array->_blendIndexCount > maxIndices;
        // Changing between CPU and palette blending marks the matrices as changed, so the path
        // taken now doesn't rely on results from before the change. The old value must be compared
        // before it is overwritten below.
        if (platform && cpu != platform->_forceSoftwareBlending && ogl)
            ogl->_blendMatricesDirty = true;
        if (platform)
            platform->_forceSoftwareBlending = cpu;
        if (cpu || _softwareBlending)
        {
            bool stale = ogl && ogl->_blendMatricesDirty;
            if (stale)
            {
                if (maxMatrices > 0 && gl.disable)
                    gl.disable(kMatrixPalette);
                ogl->_blendMatricesDirty = false;
            }
            kqVertexArray* blended = blendedOrNull(this, array, stale);
            if (!blended)
                return kFailure;
            setVertexArray(blended);
            array = blended;
        }
    }
    else if (!_softwareBlending && platform && !platform->_forceSoftwareBlending)
    {
        if (maxMatrices > 0 && gl.disable)
            gl.disable(kMatrixPalette);
        platform->_forceSoftwareBlending = true;
    }
    if (gl.bindBuffer)
        gl.bindBuffer(kqGlArrayBuffer, array->_bufferObject);
    // A local copy: an unpack matrix on the position is multiplied into it, and the palette upload
    // further down needs that combined result.
    kqMatrix44f modelview = _matrices[kModelview];
    // Skips the GL call when the cached mode already matches, so code that changes the mode
    // elsewhere must keep _matrixMode in step.
    auto matrixMode = [&](kqGlEnum m)
    {
        if (ogl && ogl->_matrixMode == int32_t(m))
            return;
        if (gl.matrixMode)
            gl.matrixMode(m);
        if (ogl)
            ogl->_matrixMode = int32_t(m);
    };
    auto activeUnit = [&](uint32_t unit)
    {
        // The device's cache holds GL_TEXTURE0 + unit, as setActiveTextureUnit and the
        // texture records keep it.
        if (ogl && ogl->_activeTexture == int32_t(kTexture0Unit + unit))
            return;
        // GL has one unit selector for texture state and matrices and another for coordinate
        // arrays, so both are moved.
        if (gl.activeTexture)
            gl.activeTexture(kTexture0Unit + unit);
        if (gl.clientActiveTexture)
            gl.clientActiveTexture(kTexture0Unit + unit);
        if (ogl)
            ogl->_activeTexture = int32_t(kTexture0Unit + unit);
    };
    Element els[32];
    const uint32_t n = elementsOf(array->_format, els, 32);
    const uint32_t stride = array->_format ? array->_format->_vertexSize : 0;
    // Without the service, normalizing counts as off.
    const bool normalizeOn = gServices->normalizeNormals && gServices->normalizeNormals(this, gServices->user);
    bool usedNormal = false, usedColor = false, usedWeights = false, usedIndices = false, normalized = false;
    uint32_t texUnits = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const kqVertexElement& e = *els[i].e;
        if (!els[i].gl || !els[i].gl->_size)
            continue;
        const void* at = reinterpret_cast<const void*>(uintptr_t(e._offset));
        const kqGlInt size = kqGlInt(els[i].gl->_size);
        const kqGlEnum type = els[i].gl->_type;
        switch (e._usage)
        {
        case kUsagePosition:
            if (els[i].unpack)
            {
                // Unlike the programmable path, the unpack step changes only GL's matrix stack
                // here; the device's own matrix stays as it was, and the pop after the draw undoes
                // it.
                modelview.multiply(*els[i].unpack, _matrices[kModelview]);
                matrixMode(kGlModelview);
                if (gl.pushMatrix && gl.loadMatrixf)
                    gl.pushMatrix(), gl.loadMatrixf(modelview.m);
            }
            if (gl.vertexPointer)
                gl.vertexPointer(size, type, kqGlSizei(stride), at);
            break;
        case kUsageNormal:
            // Normals not stored as floats may not have unit length, so GL renormalizes them. The
            // flag is set only when it was enabled here, so a setting that was already on survives
            // the draw.
            if (type != kqGlFloat && !normalizeOn && gl.enable)
                gl.enable(kNormalize), normalized = true;
            if (gl.enableClientState && gl.normalPointer)
                gl.enableClientState(kNormalArray), gl.normalPointer(type, kqGlSizei(stride), at);
            usedNormal = true;
            break;
        case kUsageColor:
            if (gl.enableClientState && gl.colorPointer)
                gl.enableClientState(kColorArray), gl.colorPointer(size, type, kqGlSizei(stride), at);
            usedColor = true;
            break;
        case kUsageTexcoord:
            if (e._usageIndex >= 16)
                break;
            activeUnit(e._usageIndex);
            if (els[i].unpack)
            {
                matrixMode(kGlTexture);
                if (gl.pushMatrix && gl.multMatrixf)
                    gl.pushMatrix(), gl.multMatrixf(els[i].unpack->m);
            }
            if (gl.enableClientState && gl.texCoordPointer)
                gl.enableClientState(kTexCoordArray), gl.texCoordPointer(size, type, kqGlSizei(stride), at);
            // One bit per unit: coordinates on units 0 and 1 give 3.
            texUnits |= 1u << e._usageIndex;
            break;
        case kUsageWeights:
            // The weights go to GL only for palette blending; on a CPU-blended draw the vertices
            // are already transformed.
            if (!cpu && !_softwareBlending && gl.weightPointerOES && gl.enableClientState)
                gl.enableClientState(kWeightArray),
                    gl.weightPointerOES(kqGlInt(array->_blendIndexCount), type, kqGlSizei(stride), at), usedWeights = true;
            break;
        case kUsageIndices:
            if (!cpu && !_softwareBlending && gl.matrixIndexPointerOES && gl.enableClientState)
                gl.enableClientState(kMatrixIndexArray),
                    gl.matrixIndexPointerOES(kqGlInt(array->_blendIndexCount), type, kqGlSizei(stride), at),
                    usedIndices = true;
            break;
        default:
            break;
        }
    }
    // Client arrays stay enabled from one draw to the next on this path, so those this format
    // doesn't supply are switched off, or GL would read them through old pointers.
    if (gl.disableClientState)
    {
        if (!usedNormal)
            gl.disableClientState(kNormalArray);
        if (!usedColor)
        {
            if (gServices->applyConstantColor)
                gServices->applyConstantColor(this, gServices->user);
            gl.disableClientState(kColorArray);
        }
        for (uint32_t u = 0; u < 2; ++u)
            if (!(texUnits & (1u << u)))
            {
                activeUnit(u);
                gl.disableClientState(kTexCoordArray);
            }
        // These two arrays belong to the palette extension; without it, their enums would raise a
        // GL error.
        if (maxMatrices > 0)
        {
            if (!usedWeights)
                gl.disableClientState(kWeightArray);
            if (!usedIndices)
                gl.disableClientState(kMatrixIndexArray);
        }
    }
    // The hardware palette, reloaded only when it changed.
    if (weights && !cpu && !_softwareBlending && ogl && ogl->_blendMatricesDirty && maxMatrices > 0 &&
        gl.currentPaletteMatrixOES && gl.loadMatrixf)
    {
        if (gl.enable)
            gl.enable(kMatrixPalette);
        matrixMode(kMatrixPalette);
        const auto* palette = static_cast<const kqMatrix44f*>(_blendMatrices);
        for (int32_t i = 0; palette && i < _blendMatricesCount; ++i)
        {
            kqMatrix44f m;
            // A palette matrix takes the place of the model-view matrix for skinned vertices, so
            // each one must already contain it, with the position's unpack step.
            m.multiply(palette[i], modelview);
            gl.currentPaletteMatrixOES(kqGlUint(i));
            gl.loadMatrixf(m.m);
        }
        // The loaded palette stays in GL, so further draws with the same matrices skip this block.
        ogl->_blendMatricesDirty = false;
    }
    countStatistics(this, count);
    issue(this, primitive, uint32_t(count), uint32_t(offset));
    for (uint32_t i = 0; i < n; ++i)
    {
        const kqVertexElement& e = *els[i].e;
        if (e._usage == kUsagePosition && els[i].unpack)
        {
            matrixMode(kGlModelview);
            if (gl.popMatrix)
                gl.popMatrix();
        }
        else if (e._usage == kUsageTexcoord && els[i].unpack && e._usageIndex < 16)
        {
            // Each texture unit has its own matrix stack, so the unit is selected again before the
            // pop.
            activeUnit(e._usageIndex);
            matrixMode(kGlTexture);
            if (gl.popMatrix)
                gl.popMatrix();
        }
    }
    if (normalized && gl.disable)
        gl.disable(kNormalize);
    return kSuccess;
}

} // namespace Vyx::Gfx
