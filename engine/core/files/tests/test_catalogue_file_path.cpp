// The registered path classes: a kqFilePath made through its meta object is the platform
// path; its buffers are bound to its own storage when made, copied, reset and released.
#include <gtest/gtest.h>

#include "engine/core/files/kqFilePath.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/platform/kqOsxFilePath.h"

using namespace Vyx::Core;

namespace
{
bool guardsIntact(const kqFilePath* p)
{
    for (const kqFilePath::Buffer* b : {&p->_media, &p->_directory, &p->_file, &p->_extension,
                                        &p->_mediaDirectory, &p->_fileExtension, &p->_path, &p->_nativePath})
        if (!b->guardIntact())
            return false;
    return true;
}

struct FilePathCatalogueNoDevices : ::testing::Test
{
    void SetUp() override { previous = kqSetFilePathDeviceLookup(nullptr); }
    void TearDown() override { kqSetFilePathDeviceLookup(previous); }
    kqFilePathDeviceLookup previous = nullptr;
};
} // namespace

TEST(FilePathCatalogue, ClassesAndFieldsAsRegistered)
{
    kqMetaObject* base = kqFilePath::getClassMetaSafe();
    EXPECT_STREQ(base->getName(), "kqFilePath");
    EXPECT_STREQ(base->_parent->getName(), "kqObject");
    const char* const order[] = {"_media",          "_directory",     "_file", "_extension",
                                 "_mediaDirectory", "_fileExtension", "_path", "_nativePath"};
    ASSERT_EQ(base->getMetaFieldCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        kqMetaField* f = base->getIndexedMetaField(i);
        EXPECT_STREQ(f->name(), order[i]);
        EXPECT_STREQ(f->getClassName(), "kqStructMetaField");
        EXPECT_EQ(f->getSize(), sizeof(kqFilePath::Buffer));
    }
    kqMetaObject* osx = kqOsxFilePath::getClassMetaSafe();
    EXPECT_STREQ(osx->_parent->getName(), "kqFilePath");
    EXPECT_EQ(osx->getMetaFieldCount(), 8); // no fields of its own
}

TEST_F(FilePathCatalogueNoDevices, PathFromItsMetaObjectIsThePlatformPathAndParses)
{
    kqFilePath* path = kqFilePath::instantiateFromPool(nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path->getClassName(), "kqOsxFilePath");
    EXPECT_TRUE(guardsIntact(path));
    EXPECT_STREQ(path->getMedia(), "");
    ASSERT_EQ(path->setPath("ram:/x/y.bin"), kSuccess);
    EXPECT_STREQ(path->getMedia(), "ram:");
    EXPECT_STREQ(path->getDirectory(), "/x/");
    EXPECT_STREQ(path->getFile(), "y");
    EXPECT_STREQ(path->getExtension(), "bin");
    EXPECT_STREQ(path->getFullPath(), "ram:/x/y.bin");

    // A copy has its own buffers holding the same texts.
    auto* copy = static_cast<kqFilePath*>(path->createCopy(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getFile(), "y");
    EXPECT_NE(copy->_file.c_str(), path->_file.c_str());
    path->setPath("ram:/z/w.txt");
    EXPECT_STREQ(copy->getFile(), "y");
    EXPECT_TRUE(guardsIntact(copy));

    // A reset empties every buffer and keeps it bound to its own storage.
    copy->reset();
    EXPECT_STREQ(copy->getFile(), "");
    EXPECT_TRUE(guardsIntact(copy));
    ASSERT_EQ(copy->setPath("ram:/a/b.c"), kSuccess);
    EXPECT_STREQ(copy->getFullPath(), "ram:/a/b.c");
    copy->release();
    path->release();
    EXPECT_EQ(kqOsxFilePath::getClassMetaSafe()->getInstanceCount(false), 0);
}
