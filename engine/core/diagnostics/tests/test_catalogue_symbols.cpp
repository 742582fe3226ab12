// The registered symbol and exception contexts: parents, fields, the platform class the
// symbol context is made as, the singleton, and the answers of this platform.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "engine/core/diagnostics/kqElfFile.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/platform/kqOsxSymbolContext.h"

using namespace Vyx::Core;

TEST(SymbolsCatalogue, ClassesAndFieldsAsRegistered)
{
    struct Row
    {
        kqMetaObject* (*meta)();
        const char* parent;
        std::vector<const char*> fields;
    };
    const Row rows[] = {
        {&kqProgramSymbolContext::getClassMetaSafe, "kqSingleton", {"_active"}},
        {&kqOsxSymbolContext::getClassMetaSafe, "kqProgramSymbolContext", {"_active"}},
        {&kqExceptionContext::getClassMetaSafe, "kqSingleton", {"_checkDivByZero", "_handlingException", "_active"}},
    };
    for (const Row& row : rows)
    {
        kqMetaObject* meta = row.meta();
        SCOPED_TRACE(meta->getName());
        EXPECT_STREQ(meta->_parent->getName(), row.parent);
        ASSERT_EQ(meta->getMetaFieldCount(), int32_t(row.fields.size()));
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        {
            EXPECT_STREQ(meta->getIndexedMetaField(i)->name(), row.fields[size_t(i)]);
            EXPECT_STREQ(meta->getIndexedMetaField(i)->getClassName(), "kqBoolMetaField");
        }
    }
    EXPECT_EQ(kqOsxSymbolContext::getClassMetaSafe()->getWriteProxyFunction(),
              &kqProgramSymbolContext::getClassMetaSafe);
}

TEST(SymbolsCatalogue, TheSymbolContextIsThePlatformsAndASingleton)
{
    kqProgramSymbolContext* context = kqProgramSymbolContext::getInstance();
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->getClassName(), "kqOsxSymbolContext");
    EXPECT_EQ(context->getMeta(), kqOsxSymbolContext::getClassMetaSafe());
    EXPECT_EQ(kqProgramSymbolContext::getInstance(), context);
    EXPECT_FALSE(context->_active);
    char name[32] = {};
    EXPECT_EQ(context->getSymbolName(0, name, int32_t(sizeof name)), kFailure);
    EXPECT_EQ(context->getSymbols(nullptr, nullptr, nullptr), kFailure);
    context->release(); // the creation reference: the singleton is forgotten
    EXPECT_EQ(kqOsxSymbolContext::getClassMetaSafe()->getInstanceCount(false), 0);
    kqProgramSymbolContext* again = kqProgramSymbolContext::getInstance();
    ASSERT_NE(again, nullptr);
    again->release();
}

TEST(SymbolsCatalogue, TheExceptionContextCannotBeActivatedHere)
{
    kqExceptionContext* context = kqExceptionContext::instantiateFromPool(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->_checkDivByZero);
    EXPECT_FALSE(context->_handlingException);
    EXPECT_FALSE(context->_active);
    EXPECT_EQ(context->activate(), kFailure);
    EXPECT_EQ(context->deactivate(), kFailure);
    context->release();
}

TEST(SymbolsCatalogue, TheElfFileHoldsOnlyRunTimeState)
{
    kqMetaObject* meta = kqElfFile::getClassMetaSafe();
    EXPECT_STREQ(meta->_parent->getName(), "kqObject");
    const char* const fields[][2] = {
        {"_fileName", "kqStringMetaField"},
        {"_file", "kqObjectRefMetaField"},
        {"_header", "kqStructMetaField"},
        {"_sectionHeaderStringTableSize", "kqIntMetaField"},
        {"_sectionHeaderStringTable", "kqStructMetaField"},
        {"_sectionHeaderCount", "kqIntMetaField"},
        {"_sectionHeaders", "kqStructMetaField"},
        {"_symbolStringTableSize", "kqIntMetaField"},
        {"_symbolStringTable", "kqStructMetaField"},
        {"_symbolCount", "kqIntMetaField"},
        {"_symbols", "kqStructMetaField"},
    };
    ASSERT_EQ(meta->getMetaFieldCount(), int32_t(std::size(fields)));
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        EXPECT_STREQ(f->name(), fields[i][0]);
        EXPECT_STREQ(f->getClassName(), fields[i][1]);
        EXPECT_FALSE(f->isPersistent()) << f->name();
    }
    EXPECT_EQ(meta->getField("_header")->getSize(), 52u);
    auto* file = static_cast<kqObjectRefMetaField*>(meta->getField("_file"));
    EXPECT_EQ(file->_metaObject, kqFile::getClassMetaSafe());
    EXPECT_FALSE(file->_construct);
    kqElfFile* elf = kqElfFile::instantiateFromPool(nullptr);
    ASSERT_NE(elf, nullptr);
    EXPECT_EQ(elf->_file, nullptr);
    EXPECT_EQ(elf->_symbols, nullptr);
    elf->release();
}
