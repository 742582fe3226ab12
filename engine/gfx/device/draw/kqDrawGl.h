#pragma once
// The GL entry points of the geometry and draw code, resolved once per process through
// EGL (Mesa's dispatch serves both ES paths from the same names). A test may install a
// table of its own; an entry left null is a call the running path does not make.
#include <cstddef>
#include <cstdint>

namespace Vyx::Gfx
{

using kqGlEnum = uint32_t;
using kqGlUint = uint32_t;
using kqGlInt = int32_t;
using kqGlSizei = int32_t;
using kqGlBitfield = uint32_t;
using kqGlIntptr = intptr_t;
using kqGlSizeiptr = intptr_t;

enum : kqGlEnum
{
    kqGlNoError = 0,
    kqGlArrayBuffer = 0x8892,
    kqGlElementArrayBuffer = 0x8893,
    kqGlStaticDraw = 0x88E4,
    kqGlDynamicDraw = 0x88E8,
    kqGlWriteOnly = 0x88B9,
    kqGlMapWriteBit = 0x0002,
    kqGlMapInvalidateBufferBit = 0x0008,
    kqGlPoints = 0,
    kqGlLines = 1,
    kqGlLineStrip = 3,
    kqGlTriangles = 4,
    kqGlTriangleStrip = 5,
    kqGlTriangleFan = 6,
    kqGlUnsignedByte = 0x1401,
    kqGlShort = 0x1402,
    kqGlUnsignedShort = 0x1403,
    kqGlUnsignedInt = 0x1405,
    kqGlFloat = 0x1406,
    kqGlByte = 0x1400,
};

struct kqDrawGl
{
    kqGlEnum (*getError)();
    void (*genBuffers)(kqGlSizei, kqGlUint*);
    void (*deleteBuffers)(kqGlSizei, const kqGlUint*);
    void (*bindBuffer)(kqGlEnum, kqGlUint);
    void (*bufferData)(kqGlEnum, kqGlSizeiptr, const void*, kqGlEnum);
    void (*bufferSubData)(kqGlEnum, kqGlIntptr, kqGlSizeiptr, const void*);
    void* (*mapBufferRange)(kqGlEnum, kqGlIntptr, kqGlSizeiptr, kqGlBitfield); // ES 3
    void* (*mapBufferOES)(kqGlEnum, kqGlEnum);                                  // ES 1.1
    uint8_t (*unmapBuffer)(kqGlEnum);
    void (*drawArrays)(kqGlEnum, kqGlInt, kqGlSizei);
    void (*drawElements)(kqGlEnum, kqGlSizei, kqGlEnum, const void*);
    void (*vertexAttribPointer)(kqGlUint, kqGlInt, kqGlEnum, uint8_t, kqGlSizei, const void*);
    void (*enableVertexAttribArray)(kqGlUint);
    void (*disableVertexAttribArray)(kqGlUint);
    // Fixed function.
    void (*vertexPointer)(kqGlInt, kqGlEnum, kqGlSizei, const void*);
    void (*normalPointer)(kqGlEnum, kqGlSizei, const void*);
    void (*colorPointer)(kqGlInt, kqGlEnum, kqGlSizei, const void*);
    void (*texCoordPointer)(kqGlInt, kqGlEnum, kqGlSizei, const void*);
    void (*enableClientState)(kqGlEnum);
    void (*disableClientState)(kqGlEnum);
    void (*clientActiveTexture)(kqGlEnum);
    void (*matrixMode)(kqGlEnum);
    void (*pushMatrix)();
    void (*popMatrix)();
    void (*loadMatrixf)(const float*);
    void (*multMatrixf)(const float*);
    void (*enable)(kqGlEnum);
    void (*disable)(kqGlEnum);
    void (*activeTexture)(kqGlEnum);
    const uint8_t* (*getString)(kqGlEnum);
    // The matrix-palette extension (absent on Mesa's ES 1.1).
    void (*currentPaletteMatrixOES)(kqGlUint);
    void (*weightPointerOES)(kqGlInt, kqGlEnum, kqGlSizei, const void*);
    void (*matrixIndexPointerOES)(kqGlInt, kqGlEnum, kqGlSizei, const void*);
};

// The table in use: the installed one, else the one resolved through EGL (resolved on the
// first call, which needs a current context). Never null.
const kqDrawGl& kqGetDrawGl();
// Installs a table (tests); null goes back to the resolved one.
void kqSetDrawGl(const kqDrawGl* table);

// True when the current context is OpenGL ES 2 or later ("OpenGL ES M.m", M >= 2), false
// for ES 1.1 ("OpenGL ES-CM 1.x") and without a context; read once per context.
bool kqDrawGlIsEs2();

// Reads and discards every pending GL error, so the check after a call sees only its own.
void kqDrainGlErrors();
// The first error a call left, 0 for none (drains the rest).
kqGlEnum kqTakeGlError();

} // namespace Vyx::Gfx
