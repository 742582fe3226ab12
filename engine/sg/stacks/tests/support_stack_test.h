/*
 * Lets a test choose which units a class owns and watch what the builder does with them. A macro
 * stamps out small attribute classes whose static handle range and reported unit count are
 * constants, manager() numbers a chosen few, and make() creates instances aimed at one unit of
 * their class. The fixture holds the heap, the streams, the builder and the objects these helpers
 * create, so a test body can concentrate on pushing, popping and comparing.
 */
#pragma once
// Attribute classes with chosen unit layouts, and a fixture with a registered Core, a
// traversal-like heap and the two output streams of a builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/sg/sorter/kqSorter.h"
#include "engine/sg/stacks/kqAttrStackManager.h"

namespace Vyx::Sg::Test
{

// A class owning the static handles [First, End) (none when End is 0) and reporting Units.
#define KQ_STACK_TEST_CLASS(X, First, End, Units)                                                            \
    class X : public Attrs::kqVisualAttribute                                                                \
    {                                                                                                        \
        KQ_DECLARE_CLASS(X, Attrs::kqVisualAttribute)                                                        \
    public:                                                                                                  \
        int32_t _value;                                                                                      \
        int32_t getUnitCount(Gfx::kqCapabilityManager*) override { return Units; }                           \
        bool getStaticHandleParameters(int32_t* first, int32_t* end) const override                          \
        {                                                                                                    \
            *first = First, *end = End;                                                                      \
            return End != 0;                                                                                 \
        }                                                                                                    \
    };

// In the standard five, tsFixedA takes unit 0 and tsFixedB 1 to 32; the dynamic classes follow at
// 33, 34 and 35 to 38, 39 units in all. tsFive and tsFiveAgain claim the same handle 5, and
// tsShort reports 3 units for a range of 2.
KQ_STACK_TEST_CLASS(tsFixedA, 0, 1, 1)
KQ_STACK_TEST_CLASS(tsFixedB, 1, 33, 1)
KQ_STACK_TEST_CLASS(tsDynOne, 0, 0, 1)
KQ_STACK_TEST_CLASS(tsDynOther, 0, 0, 1)
KQ_STACK_TEST_CLASS(tsDynFour, 0, 0, 4)
KQ_STACK_TEST_CLASS(tsFive, 5, 6, 1)
KQ_STACK_TEST_CLASS(tsFiveAgain, 5, 6, 1)
KQ_STACK_TEST_CLASS(tsShort, 2, 4, 3)
KQ_STACK_TEST_CLASS(tsWide, 0, 0, 200) // 200 units of one class

class StackTest : public ::testing::Test
{
protected:
    static constexpr size_t kHeapBytes = 1 << 20;

    void SetUp() override;
    void TearDown() override;

    // A manager numbering exactly these classes.
    kqAttrStackManager* manager(std::vector<Core::kqMetaObject*> classes);
    // The five classes of the 39-unit layout.
    kqAttrStackManager* standardManager();
    // The unit counts from 0 within the class, not over the manager's numbering. It is stored
    // unchecked, so a test can also plant one the class lacks, such as -1 or 4 for tsDynFour.
    template <class T> T* make(int32_t unit = 0, int32_t value = 0)
    {
        T* a = T::instantiateFromPool(nullptr);
        a->_cachedUnitID = int16_t(unit);
        a->_value = value;
        // The fixture keeps the creation reference: the object lives until TearDown, and a test
        // must not release it.
        _made.push_back(a);
        return a;
    }
    bool initBuilder(kqAttrStackManager* m);
    static bool reported(const char* part);
    static int reportCount(const char* part);
    static std::vector<std::string>& reports();

    // The words and records of the package stream, from its start.
    struct StreamItem
    {
        // Tells which fields count: sorter when true, packageClass and package when false. The
        // others stay zero.
        bool marker;
        kqSorter* sorter;
        int32_t packageClass;
        kqRenderPackage package;
    };
    std::vector<StreamItem> readPackages();

    alignas(16) static unsigned char _heapMemory[kHeapBytes];
    Core::jqAtomicHeap _heap;
    Core::kqStream _attrs;
    Core::kqStream _packages;
    kqRenderPackageBuilder _builder{};
    std::vector<Core::kqObject*> _made;
    std::vector<kqAttrStackManager*> _managers;
    Attrs::kqGenericAttrDefaultManager* _defaults = nullptr;
    Gfx::kqCapabilityManager* _caps = nullptr;

private:
    static int recordReport(int, const char* text);
    // Put back in TearDown before Core is unregistered.
    Core::kqReportHandler::OutputFunction _oldOutput = nullptr;
};

} // namespace Vyx::Sg::Test
