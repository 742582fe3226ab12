// The registered rows of the string pool, regular-expression, registry and XML document
// classes: names, kinds, targets and the fields made with the object, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqStringPool.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqRegularExpression.h"
#include "engine/core/text/kqXmlDocument.h"

using namespace Vyx::Core;

namespace
{

// One expected field. A row that gives no target skips the target check, and the two flags default
// to a plain instance field that is not made with its object.
struct Row
{
    const char* name;
    const char* kind;             // the static field's inner kind for a static row
    kqMetaGetter target = nullptr; // object references
    bool constructed = false;
    bool isStatic = false;
};

// Compares each registered field with the row at the same index, so the rows also pin the
// registration order. The ASSERT lines return from this function alone; the calling test goes on
// with its next class.
void expectRows(kqMetaObject* meta, const char* parent, const std::vector<Row>& rows)
{
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->_parent->getName(), parent) << meta->getName();
    // The count has to agree first, or the loop would ask for fields by rows that have no
    // counterpart.
    ASSERT_EQ(meta->getMetaFieldCount(), int32_t(rows.size())) << meta->getName();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        kqMetaField* field = meta->getIndexedMetaField(int32_t(i));
        std::string where = std::string(meta->getName()) + "::" + row.name;
        EXPECT_STREQ(field->name(), row.name) << where;
        EXPECT_EQ(field->getStatic(), row.isStatic) << where;
        if (row.isStatic)
        {
            // A static field wraps another field that describes its storage. The name and static
            // flag are read from the wrapper before this step; the kind, constructed flag and
            // target come from the inner field after it.
            field = static_cast<kqStaticMetaField*>(field)->_storageMetaField;
        }
        EXPECT_STREQ(field->getClassName(), row.kind) << where;
        EXPECT_EQ(field->isConstructed(), row.constructed) << where;
        if (row.target)
        {
            // The cast is unchecked, so a row may name a target only beside kqObjectRefMetaField.
            // The getter is called here, not when the rows are built.
            EXPECT_EQ(static_cast<kqObjectRefMetaField*>(field)->_metaObject, row.target()) << where;
        }
    }
}

} // namespace

TEST(TextCatalogue, RowsOfTheStringPoolRegexRegistryAndDocumentClasses)
{
    expectRows(kqStringPool::getClassMetaSafe(), "kqObject",
               {{"_count", "kqUnsignedIntMetaField"},
                {"_items", "kqRawRefMetaField"},
                {"_emptyPages", "kqIntMetaField"},
                {"_container", "kqRawRefMetaField"},
                {"_containerSize", "kqUnsignedIntMetaField"},
                {"_capacity", "kqUnsignedIntMetaField"},
                {"_maxCount", "kqUnsignedIntMetaField"},
                {"_maxSize", "kqUnsignedIntMetaField"},
                {"_lock", "kqObjectRefMetaField", &kqSemaphore::getClassMetaSafe}});
    // The four lists are made together with the object, so their rows carry true; the first three
    // fields are not.
    expectRows(kqRegularExpression::getClassMetaSafe(), "kqObject",
               {{"_global", "kqBoolMetaField"},
                {"_regularExpression", "kqStringMetaField"},
                {"_internalRegularExpression", "kqRawRefMetaField"},
                {"_matchStartIndexList", "kqObjectRefMetaField", &kqIntList::getClassMetaSafe, true},
                {"_matchLengthList", "kqObjectRefMetaField", &kqIntList::getClassMetaSafe, true},
                {"_submatchStartIndexList", "kqObjectRefMetaField", &kqIntList::getClassMetaSafe, true},
                {"_submatchLengthList", "kqObjectRefMetaField", &kqIntList::getClassMetaSafe, true}});
    expectRows(kqRegistry::getClassMetaSafe(), "kqObject",
               {{"_rootElementName", "kqStringMetaField"},
                {"_document", "kqObjectRefMetaField", &kqXmlDocument::getClassMetaSafe, true}});
    // The pool row ends in false, true: it is not made with the object and belongs to the class.
    expectRows(kqXmlDocument::getClassMetaSafe(), "kqObject",
               {{"_document", "kqRawRefMetaField"},
                {"_buffer", "kqRawRefMetaField"},
                {"_documentPool", "kqObjectRefMetaField", &kqMemoryPool::getClassMetaSafe, false, true}});
    // Index 2 is the _documentPool row above, so this number has to follow if the rows are
    // reordered. The storage field is unwrapped as in expectRows.
    auto* pool = static_cast<kqObjectRefMetaField*>(
        static_cast<kqStaticMetaField*>(kqXmlDocument::getClassMetaSafe()->getIndexedMetaField(2))->_storageMetaField);
    EXPECT_FALSE(pool->counted()) << "the document pool is not counted";
}

TEST(TextCatalogue, ARegistryMadeThroughItsMetaObjectOwnsItsDocument)
{
    // Taken as a base line, since the checks on documents below measure the change and not the
    // total.
    int documents = kqXmlDocument::getClassMetaSafe()->getInstanceCount(false);
    kqRegistry* registry = kqRegistry::instantiateFromPool(nullptr);
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(registry->getDocument(), nullptr);
    EXPECT_EQ(registry->getDocument()->getMeta(), kqXmlDocument::getClassMetaSafe());
    ASSERT_NE(registry->getDocument()->getRapidDocument(), nullptr);
    EXPECT_EQ(kqXmlDocument::getClassMetaSafe()->getInstanceCount(false), documents + 1);
    const char text[] = "<Quorin><Core level='3'/></Quorin>";
    // The size leaves out the literal's terminator, which sizeof counts but which is not part of
    // the text.
    ASSERT_EQ(registry->loadText(text, sizeof text - 1), kSuccess);
    const char more[] = "<Quorin><Core extra='1'/></Quorin>";
    ASSERT_EQ(registry->mergeText(more, sizeof more - 1), kSuccess);
    // Both start at 0, so 3 can only come from the first text and 1 from the merged one. Reading
    // both shows that the merge kept level while adding extra.
    int level = 0, extra = 0;
    EXPECT_EQ(registry->getInt("Core", "level", level), kSuccess);
    EXPECT_EQ(registry->getInt("Core", "extra", extra), kSuccess);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(extra, 1);
    EXPECT_STREQ(registry->getRootElementName(), "Quorin");
    EXPECT_EQ(kqXmlDocument::getClassMetaSafe()->getInstanceCount(false), documents + 1)
        << "replaced and merged documents went";
    registry->release();
    EXPECT_EQ(kqXmlDocument::getClassMetaSafe()->getInstanceCount(false), documents);
    // This is an absolute zero, unlike the document counts: a registry still alive elsewhere in
    // the process would fail it.
    EXPECT_EQ(kqRegistry::getClassMetaSafe()->getInstanceCount(false), 0);

    // A document made through its meta object parses, and its release frees the tree.
    size_t extraBefore = kqXmlDocument::getExtraBlockBytes();
    kqXmlDocument* document = kqXmlDocument::instantiateFromPool(nullptr);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->readText(text, sizeof text - 1), kSuccess);
    EXPECT_STREQ(document->getRootElement()->name(), "Quorin");
    document->release();
    // Equal byte counts before and after show that the parsed tree left no extra block behind.
    EXPECT_EQ(kqXmlDocument::getExtraBlockBytes(), extraBefore);
    EXPECT_EQ(kqXmlDocument::getClassMetaSafe()->getInstanceCount(false), documents);
}
