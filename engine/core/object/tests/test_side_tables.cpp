// The tables that hang off meta objects and meta fields keep every entry, however many.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"

using namespace Vyx::Core;

namespace
{

void invarianceA(kqObject*, kqMetaField*) {}
void invarianceB(kqObject*, kqMetaField*) {}

std::vector<kqMetaField*> makeFields(int n)
{
    std::vector<kqMetaField*> fields;
    for (int i = 0; i < n; ++i)
        fields.push_back(kqIntMetaField::instantiateFromPool(kqObjectPoolById(kqPoolId::kMetaData)));
    return fields;
}

void releaseAll(std::vector<kqMetaField*>& fields)
{
    for (kqMetaField* f : fields)
        kqReleaseObject(f);
    fields.clear();
}

// Far more fields than the tables first hold: none may lose its entry.
TEST(SideTables, EveryInvarianceFunctionIsKept)
{
    std::vector<kqMetaField*> fields = makeFields(1500);
    for (size_t i = 0; i < fields.size(); ++i)
    {
        ASSERT_NE(fields[i], nullptr);
        fields[i]->setInvarianceFunction(i % 2 ? &invarianceA : &invarianceB);
    }
    for (size_t i = 0; i < fields.size(); ++i)
        ASSERT_EQ(fields[i]->getInvarianceFunction(), i % 2 ? &invarianceA : &invarianceB) << i;
    // A replaced function is the one returned, for the last field too.
    fields.back()->setInvarianceFunction(&invarianceA);
    EXPECT_EQ(fields.back()->getInvarianceFunction(), &invarianceA);
    fields.front()->setInvarianceFunction(nullptr);
    EXPECT_EQ(fields.front()->getInvarianceFunction(), nullptr);
    releaseAll(fields);
    // Entries left with their fields: new fields at reused addresses start without one.
    fields = makeFields(4);
    for (kqMetaField* f : fields)
        EXPECT_EQ(f->getInvarianceFunction(), nullptr);
    releaseAll(fields);
}

TEST(SideTables, EveryFieldPoolNameIsKept)
{
    std::vector<kqMetaField*> fields = makeFields(300);
    char name[32];
    for (size_t i = 0; i < fields.size(); ++i)
    {
        snprintf(name, sizeof(name), "Pool%zu", i);
        fields[i]->setMemoryPoolName(name);
    }
    for (size_t i = 0; i < fields.size(); ++i)
    {
        snprintf(name, sizeof(name), "Pool%zu", i);
        ASSERT_NE(fields[i]->getMemoryPoolName(), nullptr) << i;
        EXPECT_STREQ(fields[i]->getMemoryPoolName(), name);
    }
    fields[200]->setMemoryPoolName("Renamed");
    EXPECT_STREQ(fields[200]->getMemoryPoolName(), "Renamed");
    releaseAll(fields);
    fields = makeFields(4);
    for (kqMetaField* f : fields)
        EXPECT_EQ(f->getMemoryPoolName(), nullptr);
    releaseAll(fields);
}

} // namespace
