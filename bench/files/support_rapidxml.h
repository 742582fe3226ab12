#pragma once
// The reference the readers are measured against: a bare rapidxml parse in place of a copy
// of the text (parsing in place consumes it), comment nodes kept.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

// With an allocator pair given, the document's pool takes its blocks from it.
inline void benchRapidXmlParse(benchmark::State& state, const std::string& text,
                               void* (*allocate)(std::size_t) = nullptr, void (*release)(void*) = nullptr)
{
    std::vector<char> buffer(text.size() + 1);
    auto* document = new rapidxml::xml_document<char>();
    if (allocate)
        document->set_allocator(allocate, release);
    for (auto _ : state)
    {
        memcpy(buffer.data(), text.data(), text.size() + 1);
        document->clear();
        document->parse<rapidxml::parse_comment_nodes>(buffer.data());
        benchmark::DoNotOptimize(document->first_node());
    }
    delete document;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
