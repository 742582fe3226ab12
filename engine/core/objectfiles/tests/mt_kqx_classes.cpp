// Reading XML object files while another thread registers and unregisters classes: the
// reader's walk up a class's parents must never meet a parent being cut off and freed.
#include <atomic>
#include <cstdio>
#include <thread>

#include "engine/core/object/tests/support_runtime.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

using KqxClasses = ObjectFilesTest;

TEST_F(KqxClasses, ParentChainsChangeWhileFilesNameTheClass)
{
    kqMetaObject* child = test::makeRuntimeClass("MtKqxChild", nullptr);
    ASSERT_NE(child, nullptr);
    std::atomic<bool> done{false};
    std::thread registrar([&] {
        char name[32];
        for (int i = 0; i < 300; ++i)
        {
            std::snprintf(name, sizeof(name), "MtKqxParent%d", i);
            kqMetaObject* parent = test::makeRuntimeClass(name, nullptr);
            if (!parent)
                break;
            child->setParent(parent);
            test::dropRuntimeClass(parent); // cuts the child off and frees the parent
        }
        done = true;
    });
    int reads = 0;
    while (!done.load() || reads < 5)
    {
        kqResult result;
        char path[32];
        std::snprintf(path, sizeof(path), "ram:/mt%d.kqx", reads);
        kqObjectDirectory* d =
            readText("<kqx><object refname=\"a\" type=\"MtKqxChild\" root=\"true\"/></kqx>", path, &result);
        if (d)
            d->release();
        ++reads;
    }
    registrar.join();
    test::dropRuntimeClass(child);
}

} // namespace Vyx::Core::Test
