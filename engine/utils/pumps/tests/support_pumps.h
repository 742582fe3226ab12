#pragma once
// What the pump and binding tests share: a Core started per test and a class with one field
// of each kind they write.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Utils::Test
{

class kqUtilsCoreTest : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override
    {
        Core::kqReportHandler::setOutputFunction(Core::kqReportHandler::getDefaultOutputFunction());
        Core::kqCoreUnregister();
    }
};

// A destination (and source) of every kind the tests bind or pump.
class kqPumpTarget : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqPumpTarget, Core::kqObject)
public:
    float _f;
    int32_t _i;
    bool _b;
    Math::kqVec3f _v3;
    Math::kqVec4f _v4;
    Math::kqMatrix44f _m;
    Core::kqStringRef _s;
    Core::kqObject* _o;
    Core::kqBitMask* _mask;
    float _watched; // has an invariance function that counts its calls
    Core::kqVectorValue _values; // floats
};
int& invarianceCalls();

// A directory read from a .kqx text (one reference); result in *result.
Core::kqObjectDirectory* readKqx(const std::string& body, Core::kqResult* result = nullptr);

} // namespace Vyx::Utils::Test
