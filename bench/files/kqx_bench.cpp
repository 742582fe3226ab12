// Reading a generated 5 MiB .kqx of 20,000 small objects into a directory, against a bare
// rapidxml parse of the same text (both copy the text first, as parsing in place consumes it).
//
// BM_Kqx_Read times, per round: the copy, checks and parse of the whole text in the document's
// engine memory, and per object its creation from its class (the fields' defaults), five vars
// read from their texts (an int, a float, an unsigned int, a new 40-character string interned,
// a reference recorded), its refname interned and entered in the file's lists and name tables
// and in the directory; then the 20,000 references resolved and the three passes over the made
// objects. Letting go of the objects, strings and document is not timed.
//
// BM_RapidXml_Parse_Kqx, the goal's reference, parses into rapidxml's own pool, whose blocks go
// back to the C library at each round: in a fresh process the library returns them to the
// system, and the round takes its pages again (most of its time on this machine). After a
// benchmark that freed large blocks the library keeps them and the same parse runs several
// times faster, so the two are compared in a program run of their own (see docs/performance.md).
// BM_RapidXml_Parse_Kqx_KeptMemory is the same parse with its blocks kept between rounds: the
// parse alone.
#include <benchmark/benchmark.h>

#include "bench/files/support_rapidxml.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectFiles.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx::Core;

namespace
{

class kqBenchItem : public kqObject
{
    KQ_DECLARE_CLASS(kqBenchItem, kqObject)
public:
    int32_t _value;
    float _weight;
    uint32_t _flags;
    kqStringRef _label;
    kqBenchItem* _next;
};

} // namespace

KQ_IMPLEMENT_CLASS(kqBenchItem)
KQ_FIELDS(kqBenchItem)
{
    KQ_FIELD(_value);
    KQ_FIELD(_weight).setDefault(1.0f);
    KQ_FIELD(_flags);
    KQ_FIELD(_label);
    KQ_FIELD(_next);
}

namespace
{

constexpr int kObjects = 20000;

const std::string& kqxText()
{
    static const std::string text = []
    {
        std::string t = "<kqx>\n";
        for (int i = 0; i < kObjects; ++i)
        {
            std::string n = std::to_string(i);
            t += "\t<object refname=\"item" + n + "\" type=\"kqBenchItem\" root=\"true\">\n";
            t += "\t\t<var name=\"_value\" value=\"" + n + "\"/>\n";
            t += "\t\t<var name=\"_weight\" value=\"0.25000000\"/>\n";
            t += "\t\t<var name=\"_flags\" value=\"" + std::to_string(i * 7 % 4096) + "\"/>\n";
            t += "\t\t<var name=\"_label\" value=\"item number " + n +
                 " of the generated benchmark file\"/>\n";
            t += "\t\t<var name=\"_next\" ref=\"this.item" + std::to_string((i + 1) % kObjects) + "\"/>\n";
            t += "\t</object>\n";
        }
        // Pad with comments to 5 MiB: readers skip them.
        while (t.size() < 5 * 1024 * 1024 - 16)
            t += "\t<!-- padding -->\n";
        t += "</kqx>\n";
        return t;
    }();
    return text;
}

void BM_RapidXml_Parse_Kqx(benchmark::State& state)
{
    benchRapidXmlParse(state, kqxText());
}
BENCHMARK(BM_RapidXml_Parse_Kqx)->Unit(benchmark::kMillisecond);

// Blocks of the kept-memory parse: freed blocks are handed out again, never given back.
struct KeptBlocks
{
    static std::vector<void*>& free()
    {
        static std::vector<void*> blocks;
        return blocks;
    }
    // Each block starts with its size.
    static void* allocate(std::size_t size)
    {
        for (std::size_t i = 0; i < free().size(); ++i)
            if (*static_cast<std::size_t*>(free()[i]) >= size)
            {
                void* block = free()[i];
                free().erase(free().begin() + std::ptrdiff_t(i));
                return static_cast<char*>(block) + 16;
            }
        void* block = std::malloc(size + 16);
        *static_cast<std::size_t*>(block) = size;
        return static_cast<char*>(block) + 16;
    }
    static void release(void* p) { free().push_back(static_cast<char*>(p) - 16); }
};

void BM_RapidXml_Parse_Kqx_KeptMemory(benchmark::State& state)
{
    benchRapidXmlParse(state, kqxText(), &KeptBlocks::allocate, &KeptBlocks::release);
    for (void* block : KeptBlocks::free())
        std::free(block);
    KeptBlocks::free().clear();
}
BENCHMARK(BM_RapidXml_Parse_Kqx_KeptMemory)->Unit(benchmark::kMillisecond);

void BM_Kqx_Read(benchmark::State& state)
{
    const std::string& text = kqxText();
    // The game's configuration: the Core started (object files with it), its memory context active.
    // The document (text, nodes and attributes) is about 15 MB: a Default pool to hold it.
    kqCoreParameters saved = kqGetCoreParameters();
    kqGetCoreParameters().defaultPoolSize = 128 << 20;
    kqCoreRegister(kqCoreHeaderVersion);
    kqBenchItem::getClassMetaSafe();
    if (!kqMemoryContext::get() || !kqMemoryContext::get()->isActive())
    {
        state.SkipWithError("the Core's memory context is not active");
        kqCoreUnregister();
        kqGetCoreParameters() = saved;
        return;
    }
    for (auto _ : state)
    {
        kqObjectDirectory* directory = kqObjectDirectory::instantiateFromPool();
        kqKQXFile* file = kqKQXFile::instantiateFromPool();
        kqResult result = file->readText(text.data(), text.size(), "ram:/bench.kqx", directory);
        state.PauseTiming();
        bool read = result == kSuccess && directory->getObjectCount() == kObjects;
        // The ring of references is cut so the objects go with the directory.
        for (kqObject* o : *directory)
            static_cast<kqObjectRefMetaField*>(o->getMeta()->getField("_next"))->setReference(o, nullptr);
        file->release();
        directory->release();
        if (!read)
        {
            state.SkipWithError("the file did not read");
            break;
        }
        state.ResumeTiming();
    }
    kqCoreUnregister();
    kqGetCoreParameters() = saved;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_Kqx_Read)->Unit(benchmark::kMillisecond);

} // namespace
