// Mutated .kqb files of vertex formats, vertex buffers and index buffers: what the reader
// accepts is walked element by element and index by index as the device would, converted
// and written back; a bad file is refused or reported, never crashes or reads past a block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{
// Swallows the report text, since refused files are the usual case here and each would otherwise
// print.
int quiet(int, const char*) { return 0; }

bool start()
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Core::kqReportHandler::setOutputFunction(&quiet);
    // The getters are called for their effect alone; what they return is dropped.
    for (Core::kqMetaGetter get :
         {&kqVertexFormat::getClassMetaSafe, &kqVertexBuffer::getClassMetaSafe, &kqIndexBuffer::getClassMetaSafe,
          &kqIndexFormat::getClassMetaSafe, &kqVertexFormatZorva::getClassMetaSafe,
          &kqVertexFormatOsx::getClassMetaSafe, &kqVertexFormatPS3::getClassMetaSafe,
          &kqVertexFormatWii::getClassMetaSafe, &kqVertexFormatWiiIndexed::getClassMetaSafe,
          &kqVertexFormatWin32::getClassMetaSafe, &kqVertexFormatXenon::getClassMetaSafe})
        get();
    kqIndexFormat::createAll();
    return true;
}

// Null for an empty slot, an object without meta or one of another type, so callers can pass each
// directory entry unchecked. The type test has to come first because static_cast checks nothing at
// run time.
template <class T> T* as(Core::kqObject* o)
{
    return o && o->getMeta() && o->getMeta()->isOfType(T::getClassMetaSafe()) ? static_cast<T*>(o) : nullptr;
}

float walkVertices(kqVertexBuffer* b)
{
    float sum = 0;
    kqVertexLock l;
    if (b->lock(l, kqVertexLock::kReadWrite) != Core::kSuccess || !l._format)
    {
        b->unlock(l);
        return sum;
    }
    const kqVertexElement* e = l._format->getElements();
    // Iterators are taken per table entry, not by usage, so a second element with the same usage
    // and index is walked as well.
    for (uint32_t i = 0, n = l._format->getElementCount(); i < n; ++i)
        for (kqVertexIterator it = l.beginElement(&e[i]), end = l.endElement(&e[i]); it != end; it.next())
        {
            Math::kqVec4f v;
            it.read(v);
            sum += v.x;
            // Storing the value just read sends the same bytes through the pack function too.
            it.write(v);
        }
    b->unlock(l);
    return sum;
}

uint32_t walkIndices(kqIndexBuffer* b)
{
    uint32_t sum = 0;
    kqIndexLock l;
    if (b->lock(l, kqIndexLock::kRead) != Core::kSuccess)
        return sum;
    // The test covers the whole index, so a partial one at the end is not read: 7 bytes at width 2
    // give three indices.
    for (uint8_t* at = l._base; at + l._width <= l._end; at += l._width)
        sum += l.read(at);
    b->unlock(l);
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local is initialised once, so the set-up runs on the first input only and before
    // anything is read.
    static bool started = start();
    (void)started;
    Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
    if (Core::Test::readFuzzKqb(data, size, "ram:/fuzz/geometry.kqb", directory))
    {
        // The post-read pass a binary file runs: byte order and the checks again.
        for (Core::kqObject* o : *directory)
            if (o)
                o->finishRead();
        uint32_t vertexCount = 0;
        // Volatile, so the compiler has to keep the sums and with them the reads that produce
        // them.
        volatile float sink = 0;
        for (Core::kqObject* o : *directory)
            if (auto* b = as<kqVertexBuffer>(o))
            {
                sink = sink + walkVertices(b);
                // The last vertex buffer's count wins and is what the index buffers are checked
                // against below, so this loop must run first. Without a vertex buffer it stays 0.
                vertexCount = b->_vertexCount;
                // The low bits of the input size pick the optional steps: size 7 converts both
                // kinds of buffer and writes big-endian, size 4 does only the last. The second
                // walk then covers the converted layout.
                if (size & 1)
                    b->convertToPlatform(kqGetDefaultVertexFormatPlatform(kqPlatformZorva));
                sink = sink + walkVertices(b);
            }
        for (Core::kqObject* o : *directory)
            if (auto* b = as<kqIndexBuffer>(o))
            {
                b->check("fuzz", &vertexCount);
                sink = sink + float(walkIndices(b));
                if (size & 2)
                    b->convertToPlatform(kqPlatformWii);
                sink = sink + float(walkIndices(b));
            }
        for (Core::kqObject* o : *directory)
            if (auto* f = as<kqVertexFormat>(o))
            {
                // One small fixed run and one that varies with the input. Masking the answer to 8
                // bits keeps it exact as a float.
                const uint32_t counts[2] = {3, uint32_t(size)};
                sink = sink + float(f->getDataSize(counts, 2, kqDrawTriangles) & 0xFF);
            }
        Core::kqKQBWriteOptions write;
        write.bigEndian = size & 4;
        std::vector<uint8_t> bytes;
        std::string error;
        // The result and the error text are ignored; the call is made only to run the writer over
        // whatever was accepted.
        Core::kqKQBBuildFile(directory, write, bytes, error);
    }
    // Outside the if, so objects left in the directory by a failed read are reset too, before the
    // directory itself is released.
    for (Core::kqObject* o : *directory)
        if (o)
            o->reset();
    directory->release();
    return 0;
}
