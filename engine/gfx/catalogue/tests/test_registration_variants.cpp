// The registration variants the graphics classes use beyond the plain one: meta-meta
// classes (abstract and concrete) and an abstract class with a registration hook.
#include <gtest/gtest.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/system/kqCore.h"

using namespace Vyx;

namespace
{

// Serves as the class of other classes' meta-objects: the two things below are described by
// instances of it instead of by plain kqMetaObject instances.
class kqTestPlatformMetaObject : public Core::kqMetaObject
{
    KQ_DECLARE_CLASS(kqTestPlatformMetaObject, Core::kqMetaObject)
    kqTestPlatformMetaObject() = default;
    int32_t _platform;
};

class kqTestPlatformThing : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTestPlatformThing, Core::kqObject)
};

// Concrete class under an abstract parent, both with the same meta-object class, so the test
// covers both forms of the macro and the parent link between them.
class kqTestZorvaThing : public kqTestPlatformThing
{
    KQ_DECLARE_CLASS(kqTestZorvaThing, kqTestPlatformThing)
};

class kqTestHookedBase : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqTestHookedBase, Core::kqObject)
};

// Lasts for the whole process, so the test compares it with a value taken beforehand and does not
// assume it starts at 0.
int gHookRuns = 0;
void countHookRun()
{
    ++gHookRuns;
}

} // namespace

KQ_IMPLEMENT_CLASS(kqTestPlatformMetaObject)
KQ_NO_FIELDS(kqTestPlatformMetaObject)
KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_META(kqTestPlatformThing, &kqTestPlatformMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqTestPlatformThing)
KQ_IMPLEMENT_CLASS_WITH_META(kqTestZorvaThing, &kqTestPlatformMetaObject::getClassMetaSafe)
KQ_NO_FIELDS(kqTestZorvaThing)
KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_HOOK(kqTestHookedBase, &countHookRun)
KQ_NO_FIELDS(kqTestHookedBase)

namespace
{

class RegistrationVariants : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

TEST_F(RegistrationVariants, MetaMetaClassesAreDescribedByTheirMetaClass)
{
    // The classes first: each creator registers the meta-object class before describing its class.
    Core::kqMetaObject* described[] = {kqTestPlatformThing::getClassMetaSafe(),
                                       kqTestZorvaThing::getClassMetaSafe()};
    // Asked for last. Fetching it earlier would register it and hide whether the creators above do
    // so themselves.
    Core::kqMetaObject* metaClass = kqTestPlatformMetaObject::getClassMetaSafe();
    for (Core::kqMetaObject* meta : described)
    {
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->getMeta(), metaClass) << meta->getName();
        // getMeta() shows only which class the meta-object reports. The cast shows that the C++
        // object really was constructed as the derived type.
        EXPECT_NE(dynamic_cast<kqTestPlatformMetaObject*>(meta), nullptr) << meta->getName();
    }
    EXPECT_TRUE(kqTestPlatformThing::getClassMetaSafe()->isAbstract());
    // An abstract class still has a meta-object, but creating an instance of it yields null.
    EXPECT_EQ(kqTestPlatformThing::instantiateFromPool(nullptr), nullptr) << "abstract, no proxy";
    EXPECT_FALSE(kqTestZorvaThing::getClassMetaSafe()->isAbstract());
    EXPECT_EQ(kqTestZorvaThing::getClassMetaSafe()->_parent, kqTestPlatformThing::getClassMetaSafe());
    kqTestZorvaThing* thing = kqTestZorvaThing::instantiateFromPool(nullptr);
    ASSERT_NE(thing, nullptr);
    // Two levels are now checked: the instance points to its class's meta-object, and that one
    // points to kqTestPlatformMetaObject.
    EXPECT_EQ(thing->getMeta(), kqTestZorvaThing::getClassMetaSafe());
    thing->release();
}

TEST_F(RegistrationVariants, AbstractClassHookRunsOnce)
{
    const int before = gHookRuns;
    Core::kqMetaObject* meta = kqTestHookedBase::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_TRUE(meta->isAbstract());
    EXPECT_EQ(gHookRuns, before + 1);
    // The second request returns the same meta-object and must not run the hook again.
    EXPECT_EQ(kqTestHookedBase::getClassMetaSafe(), meta);
    EXPECT_EQ(gHookRuns, before + 1) << "registered once, hooked once";
}

} // namespace
