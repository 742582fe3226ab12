// The scene-graph printer (indentation, repeats of shared nodes, attribute lines, fields)
// and the library's settings.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "engine/attrs/geometry/kqGeometryAttr.h"
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/attrs/state/kqStateAttrs.h"
#include "engine/sg/nodes/tests/support_sg_test.h"
#include "engine/sg/print/kqSgPrinter.h"
#include "engine/sg/transform/kqBoneSelect.h"

using namespace Vyx;
using namespace Vyx::Sg;

namespace
{

// The tests compare captured standard output as text, after the addresses in it have been masked.
class SgPrinter : public Vyx::Sg::Test::SgNodeTest
{
};

// Addresses differ from run to run, so each hexadecimal one, and the "(nil)" that some libraries
// print for a null pointer, becomes "@". Only lower-case digits are matched.
std::string masked(const std::string& text)
{
    return std::regex_replace(text, std::regex("0x[0-9a-f]+|\\(nil\\)"), "@");
}

// Capture ends before the text is returned, so messages from failed expectations are not
// swallowed. Only one capture of standard output may be open at a time.
std::string printed(kqNode* root, int32_t depth, bool fields)
{
    testing::internal::CaptureStdout();
    kqPrintSceneGraph(root, depth, fields);
    return masked(testing::internal::GetCapturedStdout());
}

TEST_F(SgPrinter, SharedNodesPrintOnceThenAsNumberedInstances)
{
    kqGroup* root = kqGroup::instantiateFromPool(nullptr);
    root->setName("root");
    kqAttrSet* set = kqAttrSet::instantiateFromPool(nullptr);
    kqGroup* shared = kqGroup::instantiateFromPool(nullptr);
    shared->setName("shared");
    kqModelViewMatrixBoneSelect* bone = kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr);
    bone->_matrixIndex = 7;
    auto* blend = Attrs::kqVertexBlendStateAttr::instantiateFromPool(nullptr);
    blend->_enabled = true;
    auto* empty = Attrs::kqGeometryAttr::instantiateFromPool(nullptr);
    set->appendAttr(blend);
    set->appendAttr(empty);
    shared->appendChild(bone);
    // The shared group hangs below the set as well as twice below the root. The set is the root's
    // first child, so the full print appears there and the root's own two links become instances 1
    // and 2.
    set->appendChild(shared);
    root->appendChild(set);
    root->appendChild(shared);
    root->appendChild(shared);
    // The columns follow from the depths: the set at depth 1 has its arrow at 0 and its attributes
    // at 5 + 2 = 7, the shared group at depth 2 starts at 3, and the bone selection at depth 3
    // starts at 5 + 3 = 8.
    const std::string expected = "kqGroup named \"root\" @\n"
                                 "|--->kqAttrSet named \"\" @\n"
                                 "       -(kqVertexBlendStateAttr) @ enable\n"
                                 "       -(kqGeometryAttr) @ This geometry has no vertex data.\n"
                                 "   |--->kqGroup named \"shared\" @\n"
                                 "        |--->kqModelViewMatrixBoneSelect named \"\" @ : _matrixIndex=7\n"
                                 "|---> * Instance number 1 of kqGroup named \"shared\" @\n"
                                 "|---> * Instance number 2 of kqGroup named \"shared\" @\n";
    EXPECT_EQ(printed(root, 0, false), expected);
    // Depth 1 on the root: every line one level further in.
    const std::string deeper = printed(root, 1, false);
    EXPECT_EQ(deeper.substr(0, deeper.find('\n')), "|--->kqGroup named \"root\" @");
    // The set moves from column 0 to 3 and the shared group from 3 to 8, as the first step is
    // narrower than the later ones.
    EXPECT_NE(deeper.find("\n   |--->kqAttrSet"), std::string::npos);
    EXPECT_NE(deeper.find("\n        |--->kqGroup named \"shared\""), std::string::npos);
    // Drops the creating references; the parents hold their own, so children may go first. The
    // list type is spelled out because the pointers have different types.
    for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{blend, empty, bone, shared, set, root})
        o->release();
}

// Many shared nodes: each is found again by its entry, not by a walk of all printed so far.
TEST_F(SgPrinter, ManySharedNodesEachPrintOnceThenAsAnInstance)
{
    constexpr int32_t kLeaves = 50000;
    kqGroup* root = kqGroup::instantiateFromPool(nullptr);
    kqGroup* first = kqGroup::instantiateFromPool(nullptr);
    kqGroup* second = kqGroup::instantiateFromPool(nullptr);
    for (int32_t i = 0; i < kLeaves; ++i)
    {
        kqNode* leaf = kqNode::instantiateFromPool(nullptr);
        first->appendChild(leaf);
        second->appendChild(leaf);
        // Both groups keep the leaf alive from here on.
        leaf->release();
    }
    root->appendChild(first);
    root->appendChild(second);
    // The second link to this group must add a single line, without its 50000 leaves.
    root->appendChild(second);
    const std::string text = printed(root, 0, false);
    size_t lines = 0, firstVisits = 0, repeats = 0;
    // Counts newlines, advancing past each one, so text after the last newline would not count as
    // a line.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
    {
        const std::string line = text.substr(at, end - at);
        // Whole lines are compared, so the three spaces also check that the leaf sits at depth 2.
        firstVisits += line == "   |--->kqNode named \"\" @" ? 1 : 0;
        repeats += line == "   |---> * Instance number 1 of kqNode named \"\" @" ? 1 : 0;
    }
    // One root, two groups, 50000 leaves printed under each group, and one line for the repeated
    // group: 100004.
    EXPECT_EQ(lines, size_t(1 + 2 + kLeaves * 2 + 1));
    EXPECT_EQ(firstVisits, size_t(kLeaves));
    EXPECT_EQ(repeats, size_t(kLeaves));
    EXPECT_NE(text.find("\n|---> * Instance number 1 of kqGroup named \"\" @\n"), std::string::npos);
    for (Core::kqObject* o : std::initializer_list<Core::kqObject*>{second, first, root})
        o->release();
}

TEST_F(SgPrinter, FieldsOnlyWhenAsked)
{
    kqModelViewMatrixBoneSelect* bone = kqModelViewMatrixBoneSelect::instantiateFromPool(nullptr);
    bone->_matrixIndex = 3;
    // An exact match, so a single field line would fail it.
    EXPECT_EQ(printed(bone, 0, false), "kqModelViewMatrixBoneSelect named \"\" @ : _matrixIndex=3\n");
    const std::string withFields = printed(bone, 2, true);
    // Depth 2 puts 2 * 4 = 8 spaces before a field.
    EXPECT_NE(withFields.find("\n        _matrixIndex = 3\n"), std::string::npos) << withFields;
    EXPECT_NE(withFields.find("        _flags = "), std::string::npos) << withFields;
    // A null root prints nothing even with fields asked for.
    EXPECT_EQ(printed(nullptr, 0, true), "");
    bone->release();
}

TEST_F(SgPrinter, RuntimeUnitsOfTheLightClassesOnly)
{
    EXPECT_EQ(kqSgGetRuntimeUnitCount(Attrs::kqLightAttr::getClassMetaSafe()), 1);
    // Compared with the getter and not with a number, since the count is a setting; the next line
    // only requires it to be at least 1.
    EXPECT_EQ(kqSgGetRuntimeUnitCount(Attrs::kqLightStateAttr::getClassMetaSafe()), kqSgGetMaxLightStateCount());
    EXPECT_GE(kqSgGetMaxLightStateCount(), 1);
    EXPECT_EQ(kqSgGetRuntimeUnitCount(Attrs::kqAlphaStateAttr::getClassMetaSafe()), 0);
    EXPECT_EQ(kqSgGetRuntimeUnitCount(nullptr), 0);
    kqSgRegisterDependencies(); // twice registers nothing new and does not fail
    kqSgRegisterDependencies();
}

} // namespace
