#pragma once
// Every class a scene file may hold, registered as the scene tests and fuzzers register them,
// and a fixture holding the objects a test makes until it ends.
#include <gtest/gtest.h>

#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/math/catalogue/kqMathRegistration.h"
#include "engine/sg/catalogue/kqSgRegistration.h"

namespace Vyx::Sg::Test
{

// The Core with the math, graphics, attribute and scene-graph classes.
inline void registerSceneClasses()
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Math::kqMathRegisterMetaObjects();
    Gfx::kqGfxRegister();
    Attrs::kqAttrsRegister();
    kqSgRegisterMetaObjects();
}

// The scene classes and the index formats; what make<T>() made is released, last made first,
// before the Core goes.
class SceneObjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerSceneClasses();
        Gfx::kqIndexFormat::createAll();
    }
    void TearDown() override
    {
        for (auto it = _held.rbegin(); it != _held.rend(); ++it)
            (*it)->release();
        _held.clear();
        Gfx::kqIndexFormat::releaseAll();
        Core::kqCoreUnregister();
    }
    template <class T> T* make()
    {
        T* o = T::instantiateFromPool(nullptr);
        _held.push_back(o);
        return o;
    }
    std::vector<Core::kqObject*> _held;
};

} // namespace Vyx::Sg::Test
