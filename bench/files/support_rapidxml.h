#pragma once
// The reference the readers are measured against: a bare rapidxml parse in place of a copy
// of the text (parsing in place consumes it), comment nodes kept.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

inline void benchRapidXmlParse(benchmark::State& state, const std::string& text)
{
    std::vector<char> buffer(text.size() + 1);
    auto* document = new rapidxml::xml_document<char>();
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
