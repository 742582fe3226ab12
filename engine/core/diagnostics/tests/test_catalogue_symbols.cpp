// The registered symbol and exception contexts: parents, fields, the platform class the
// symbol context is made as, the singleton, and the answers of this platform.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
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
        {&kqExceptionContext::getClassMetaSafe,
         "kqSingleton",
         {"_checkDivByZero", "_handlingException", "_active"}},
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

TEST(SymbolsCatalogue, TheElfSymbolClassesAndTheirParts)
{
    kqMetaObject* table = kqElfSymbolTable::getClassMetaSafe();
    EXPECT_STREQ(table->_parent->getName(), "kqObject");
    const char* const tableFields[][3] = {
        {"_rawSymbolTable", "kqRawRefMetaField", ""},
        {"_addressList", "kqObjectRefMetaField", "kqUnsignedIntList"},
        {"_sizeList", "kqObjectRefMetaField", "kqUnsignedIntList"},
        {"_symbolList", "kqObjectRefMetaField", "kqRawStringList"},
    };
    ASSERT_EQ(table->getMetaFieldCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        kqMetaField* f = table->getIndexedMetaField(i);
        EXPECT_STREQ(f->name(), tableFields[i][0]);
        EXPECT_STREQ(f->getClassName(), tableFields[i][1]);
        if (*tableFields[i][2])
        {
            auto* ref = static_cast<kqObjectRefMetaField*>(f);
            EXPECT_STREQ(ref->_metaObject->getName(), tableFields[i][2]);
            EXPECT_TRUE(ref->_construct);
        }
    }
    kqMetaObject* context = kqElfSymbolContext::getClassMetaSafe();
    EXPECT_STREQ(context->_parent->getName(), "kqProgramSymbolContext");
    std::string names;
    for (int32_t i = 0; i < context->getMetaFieldCount(); ++i)
        names += std::string(context->getIndexedMetaField(i)->name()) + " ";
    EXPECT_EQ(names, "_active _symbolsFileName _activeAttempted _symbolTable ");

    // Made as itself, with its table; it leaves the platform's context the singleton.
    kqProgramSymbolContext* current = kqProgramSymbolContext::getInstance();
    kqElfSymbolContext* elf = kqElfSymbolContext::instantiateFromPool(nullptr);
    ASSERT_NE(elf, nullptr);
    EXPECT_STREQ(elf->getClassName(), "kqElfSymbolContext");
    ASSERT_NE(elf->_symbolTable, nullptr);
    ASSERT_NE(elf->_symbolTable->_addressList, nullptr);
    EXPECT_EQ(elf->_symbolTable->_addressList->getCount(), 0);
    EXPECT_STREQ(elf->_symbolsFileName.c_str(), "");
    EXPECT_EQ(kqProgramSymbolContext::getInstance(), current);
    char name[16];
    EXPECT_EQ(elf->activate(), kFailure);
    EXPECT_EQ(elf->getSymbolName(0, name, int32_t(sizeof name)), kFailure);
    elf->release();
    EXPECT_EQ(kqProgramSymbolContext::getInstance(), current);
    EXPECT_EQ(kqElfSymbolTable::getClassMetaSafe()->getInstanceCount(false), 0);
    current->release();
}
