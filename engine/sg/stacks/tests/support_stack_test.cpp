/*
 * Gives each builder test the same starting point: a registered Core, a fresh heap with two
 * streams on it, a hook that records reports as strings, and managers that number just the classes
 * a test picks. SetUp builds these parts from the bottom up, manager() and initBuilder() join them
 * for the test, and TearDown takes them apart with the builder first and Core last. readPackages()
 * turns the package stream's bytes back into items a test can compare.
 */
#include "engine/sg/stacks/tests/support_stack_test.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Sg::Test
{

#define KQ_STACK_TEST_ROWS(X)                                                                                \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X)                                                                                             \
    {                                                                                                        \
        KQ_FIELD(_value);                                                                                    \
    }
KQ_STACK_TEST_ROWS(tsFixedA)
KQ_STACK_TEST_ROWS(tsFixedB)
KQ_STACK_TEST_ROWS(tsDynOne)
KQ_STACK_TEST_ROWS(tsDynOther)
KQ_STACK_TEST_ROWS(tsDynFour)
KQ_STACK_TEST_ROWS(tsFive)
KQ_STACK_TEST_ROWS(tsFiveAgain)
KQ_STACK_TEST_ROWS(tsShort)
KQ_STACK_TEST_ROWS(tsWide)

alignas(16) unsigned char StackTest::_heapMemory[StackTest::kHeapBytes];

void StackTest::SetUp()
{
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
    Attrs::kqAttrsRegister();
    kqAttrStackManager::forgetSettings();
    // Asking for each meta registers the class now, before a test makes its first manager, so none
    // of them registers in the middle of a numbering.
    for (Core::kqMetaObject* (*f)() : {&tsFixedA::getClassMetaSafe, &tsFixedB::getClassMetaSafe, &tsDynOne::getClassMetaSafe,
                                       &tsDynOther::getClassMetaSafe, &tsDynFour::getClassMetaSafe, &tsFive::getClassMetaSafe,
                                       &tsFiveAgain::getClassMetaSafe, &tsShort::getClassMetaSafe, &tsWide::getClassMetaSafe})
        f();
    _oldOutput = Core::kqReportHandler::getOutputFunction();
    Core::kqReportHandler::setOutputFunction(&StackTest::recordReport);
    // The list is a function-local static that outlives the fixture, so earlier reports must go
    // before this test counts its own.
    reports().clear();
    _heap.Init(_heapMemory, kHeapBytes, 2048);
    _attrs.init(&_heap, 2048);
    _packages.init(&_heap, 1024);
    _defaults = Attrs::kqGenericAttrDefaultManager::instantiateFromPool(nullptr);
    _caps = Gfx::kqCapabilityManager::instantiateFromPool(nullptr);
}

void StackTest::TearDown()
{
    // Goes first, while the manager, attributes, streams and heap the builder was initialised with
    // still exist.
    _builder.release();
    _attrs.reset();
    _packages.reset();
    for (Core::kqObject* o : _made)
        o->release();
    for (kqAttrStackManager* m : _managers)
        m->release();
    _defaults->release();
    _caps->release();
    _heap.Shutdown();
    Core::kqReportHandler::setOutputFunction(_oldOutput);
    Core::kqCoreUnregister();
}

kqAttrStackManager* StackTest::manager(std::vector<Core::kqMetaObject*> classes)
{
    kqAttrStackManager* m = kqAttrStackManager::instantiateFromPool(nullptr);
    _managers.push_back(m);
    // Only these classes: setup would number every attribute class registered so far.
    _defaults->addRef();
    // Each manager gets its own reference; the one from SetUp stays with the fixture until
    // TearDown.
    _caps->addRef();
    m->_defaultManager = _defaults;
    m->_capabilityManager = _caps;
    m->registerAttributes(classes.data(), classes.data() + classes.size());
    return m;
}

kqAttrStackManager* StackTest::standardManager()
{
    return manager({tsFixedA::getClassMetaSafe(), tsFixedB::getClassMetaSafe(), tsDynOne::getClassMetaSafe(),
                    tsDynOther::getClassMetaSafe(), tsDynFour::getClassMetaSafe()});
}

bool StackTest::initBuilder(kqAttrStackManager* m)
{
    return _builder.init(m, &_attrs, &_packages, &_heap);
}

std::vector<std::string>& StackTest::reports()
{
    static std::vector<std::string> r;
    return r;
}
int StackTest::recordReport(int, const char* text)
{
    reports().emplace_back(text ? text : "");
    return 0;
}
bool StackTest::reported(const char* part)
{
    return reportCount(part) > 0;
}
int StackTest::reportCount(const char* part)
{
    int n = 0;
    // Counts reports, not occurrences: one report holding the part twice adds 1.
    for (const std::string& r : reports())
        n += r.find(part) != std::string::npos;
    return n;
}

std::vector<StackTest::StreamItem> StackTest::readPackages()
{
    std::vector<StreamItem> items;
    _packages.rewind();
    kqPackageWord w;
    while (_packages.read(&w, sizeof(w)))
    {
        StreamItem item{};
        // The first word decides the layout: after the marker comes one word with a sorter
        // pointer, while any other value is itself the package class and a whole kqRenderPackage
        // follows. Reading the wrong size would shift the items after it.
        if (w == kSorterMarker)
        {
            kqPackageWord s = 0;
            _packages.read(&s, sizeof(s));
            item.marker = true;
            item.sorter = reinterpret_cast<kqSorter*>(s);
        }
        else
        {
            item.packageClass = int32_t(w);
            _packages.read(&item.package, sizeof(item.package));
        }
        items.push_back(item);
    }
    // Leaves no read position behind; a later call rewinds again and returns the stream from its
    // start.
    _packages._readHead = nullptr;
    return items;
}

} // namespace Vyx::Sg::Test
