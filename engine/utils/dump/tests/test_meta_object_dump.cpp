// The report's fixed lines: class order, parent and child lines, a field with and without
// a default, reference and memory-reference lines, and a file that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/utils/dump/kqMetaObjectDump.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace Vyx::Utils::Test
{
class kqDumpLeaf : public kqObject
{
    KQ_DECLARE_CLASS(kqDumpLeaf, kqObject)
public:
    int32_t _withDefault;
    int32_t _plain;
    kqDumpLeaf* _next;
};
KQ_IMPLEMENT_CLASS(kqDumpLeaf)
KQ_FIELDS(kqDumpLeaf)
{
    KQ_FIELD(_withDefault).setDefault(1);
    KQ_FIELD(_plain);
    KQ_FIELD(_next).refCounted(false);
}
} // namespace Vyx::Utils::Test

namespace
{

std::string readAll(const char* path)
{
    kqFile file;
    if (file.open(path, kqFile::kModeRead) != kSuccess)
        return {};
    std::string text(size_t(file.getSize()), '\0');
    file.read(text.data(), int64_t(text.size()));
    return text;
}

// The block of one class: from its name line to the next line without a tab.
std::string blockOf(const std::string& report, const std::string& name)
{
    size_t at = report.find("\n" + name + "\n");
    if (at == std::string::npos)
        return {};
    size_t start = at + 1, end = start + name.size() + 1;
    while (end < report.size() && report[end] == '\t')
        end = report.find('\n', end) + 1;
    return report.substr(start, end - start);
}

} // namespace

TEST(MetaObjectDump, ClassesInByteOrderWithTheirFixedLines)
{
    kqCoreRegisterMetaObjects();
    Vyx::Utils::Test::kqDumpLeaf::getClassMetaSafe();
    ASSERT_EQ(dumpMetaObjects("ram:/dump.txt"), kSuccess);
    std::string report = readAll("ram:/dump.txt");
    ASSERT_FALSE(report.empty());

    std::vector<std::string> names;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '\t')
            names.push_back(line);
    EXPECT_GT(names.size(), 200u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const std::string& a, const std::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; }));

    std::string root = blockOf(report, "kqObject");
    ASSERT_FALSE(root.empty());
    // The object class's only parent is the meta system's internal root, which the report
    // (descendants of kqObject) does not list.
    kqMetaObject* top = kqObject::getClassMetaSafe()->_parent;
    if (top)
        EXPECT_NE(root.find(std::string("\tParent: ") + top->_name.c_str() + "\n"), std::string::npos) << root;
    else
        EXPECT_EQ(root.find("\tParent:"), std::string::npos);
    EXPECT_NE(root.find("\tProps: 0x"), std::string::npos);

    std::string leaf = blockOf(report, "kqDumpLeaf");
    const char* expected = "kqDumpLeaf\n"
                           "\tSize: 32\n"
                           "\tParent: kqObject\n";
    EXPECT_EQ(leaf.rfind(expected, 0), 0u) << leaf;
    EXPECT_NE(leaf.find("\tChildren: 0\n\tFields: 3\n"), std::string::npos) << leaf;
    size_t withDefault = leaf.find("\t\tkqIntMetaField - _withDefault\n");
    size_t plain = leaf.find("\t\tkqIntMetaField - _plain\n");
    size_t next = leaf.find("\t\tkqObjectRefMetaField - _next\n");
    ASSERT_TRUE(withDefault != std::string::npos && plain != std::string::npos && next != std::string::npos) << leaf;
    EXPECT_NE(leaf.substr(withDefault, plain - withDefault).find("\t\tDefault: 1\n"), std::string::npos);
    EXPECT_EQ(leaf.substr(plain, next - plain).find("\t\tDefault:"), std::string::npos);
    std::string ref = leaf.substr(next);
    EXPECT_NE(ref.find("\t\tConstruct: false\n\t\tDestruct: false\n\t\tReConstruct: false\n\t\tRefCounted: false\n"),
              std::string::npos)
        << ref;
    EXPECT_NE(ref.find("\t\tMetaObject: kqDumpLeaf\n"), std::string::npos) << ref;

    // A class with subclasses lists them sorted, numbered from 0.
    std::string field = blockOf(report, "kqRefMetaField");
    EXPECT_NE(field.find("\t\t0: "), std::string::npos) << field;
    kqFileContext::destroyInstance();
}

TEST(MetaObjectDump, AFileThatCannotBeOpenedIsAFailure)
{
    EXPECT_EQ(dumpMetaObjects("nodevice:/dump.txt"), kFailure);
    kqFileContext::destroyInstance();
}
