#pragma once
// A file context over a temporary tree of its own: <tmp>/app is the application folder
// and <tmp>/tmp the write tree beside it (the default "/../tmp" rule).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/files/kqFileContext.h"

namespace Vyx::Core::Testing
{

std::string makeTempRoot();
void removeTree(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);
std::string readWholeFile(const std::string& path);
bool pathExists(const std::string& path);

class FileRootTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string appFolder() const { return _root + "/app"; }
    std::string writeFolder() const { return _root + "/tmp"; }
    kqFileContext* context() const { return kqFileContext::getInstance(); }

    std::string _root;
};

// Releases a work item at the end of a scope.
struct ItemHolder
{
    explicit ItemHolder(kqFileWorkItem* item) : _item(item) {}
    ~ItemHolder()
    {
        if (_item)
            _item->release();
    }
    ItemHolder(const ItemHolder&) = delete;
    ItemHolder& operator=(const ItemHolder&) = delete;
    kqFileWorkItem* operator->() const { return _item; }
    kqFileWorkItem* get() const { return _item; }
    uint8_t status() const { return _item ? _item->getStatus() : 0xFF; }
    kqFileWorkItem* _item;
};

} // namespace Vyx::Core::Testing
