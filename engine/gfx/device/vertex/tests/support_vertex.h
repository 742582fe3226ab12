/*
 * Brackets each test with a running Core: the fixture starts it, asks for the vertex format
 * classes and makes the shared index formats, then lets those formats go before the Core stops.
 * Rows given by a test become a closed element table, ready for kqVertexFormat::create. While a
 * capture object lives, error reports go into its list of strings, which a test can search or
 * count.
 */
#pragma once
// What the vertex tests share: a started Core with the vertex classes registered, element
// tables written as rows, and a quiet report capture for refusals.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx::Test
{

struct El
{
    // The defaults let a row stop after its usage; {KQ_VERTEX_TYPE_FLOAT2, T, 0, 1} means usage
    // index 0 in stream 1.
    uint8_t type, usage, usageIndex = 0, stream = 0, packType = 0, count = 0;
};

// The table of the rows, closed by the end marker.
inline std::vector<kqVertexElement> table(std::initializer_list<El> rows)
{
    std::vector<kqVertexElement> t;
    for (const El& r : rows)
    {
        kqVertexElement e{};
        e._type = r.type, e._usage = r.usage, e._usageIndex = r.usageIndex, e._stream = r.stream;
        e._packType = r.packType, e._count = r.count;
        t.push_back(e);
    }
    // Tests pass only t.data() to kqVertexFormat::create, with no length, so this entry is what
    // ends the table.
    kqVertexElement end{};
    end._type = KQ_VERTEX_TYPE_UNUSED;
    t.push_back(end);
    return t;
}

// Collects the error reports while alive (and keeps them off the console).
class Reports
{
public:
    Reports()
    {
        // The output function carries no user data, so collect finds its object through current().
        // Keep one capture alive at a time: the destructor sets current() to null, not back to an
        // outer capture.
        current() = this;
        _previous = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&collect);
    }
    ~Reports()
    {
        Core::kqReportHandler::setOutputFunction(_previous);
        current() = nullptr;
    }
    bool contains(const char* text) const
    {
        for (const std::string& s : _texts)
            if (s.find(text) != std::string::npos)
                return true;
        return false;
    }
    size_t count() const { return _texts.size(); }

private:
    static Reports*& current()
    {
        static Reports* r = nullptr;
        return r;
    }
    static int collect(int, const char* text)
    {
        if (current() && text)
            current()->_texts.emplace_back(text);
        return 0;
    }
    Core::kqReportHandler::OutputFunction _previous = nullptr;
    std::vector<std::string> _texts;
};

class VertexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqVertexFormat::getClassMetaSafe();
        for (Core::kqMetaGetter get :
             {&kqVertexFormatZorva::getClassMetaSafe, &kqVertexFormatOsx::getClassMetaSafe,
              &kqVertexFormatPS3::getClassMetaSafe, &kqVertexFormatWii::getClassMetaSafe,
              &kqVertexFormatWiiIndexed::getClassMetaSafe, &kqVertexFormatWin32::getClassMetaSafe,
              &kqVertexFormatXenon::getClassMetaSafe})
            get();
        kqIndexFormat::createAll();
    }
    void TearDown() override
    {
        // The shared formats must go while the Core that made them still runs.
        kqIndexFormat::releaseAll();
        Core::kqCoreUnregister();
    }
    kqVertexFormatPlatform* zorva() const { return kqGetDefaultVertexFormatPlatform(kqPlatformZorva); }
};

} // namespace Vyx::Gfx::Test
