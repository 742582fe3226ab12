// kq anim: the hand-written skeletons, animations, sequences and actors of content/tests/anim
// give the same poses from .kqx and from their .kqb (both byte orders) and .kqz conversions,
// and match the poses recorded for them; bad arguments and files say what is wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/kq/tests/support_kq.h"

using namespace Vyx::Tools;
using namespace Vyx::Tools::Test;

namespace
{

// Runs kq anim through invokeKq and judges it by exit code and printed text. poses() joins the
// output for a fixed row of times into one string, so a file's behaviour is compared in a single
// equality: first with the recorded text, then with what each converted copy prints. Files made on
// the way go into a TempDir that lives as long as the test using it. The other tests look at times
// outside the animation's span, at error messages and at the class listing.
const char* const kFiles[] = {"rig_wave", "rig_wave_ombrel", "rig_wave_actor"};
// 999 sits just under the 1000 ms period that the wrapping test relies on; 1250 and -250 lie past
// either end of it. The recorded texts hold one block per entry in this order, so a change here
// means recording them again.
const char* const kTimes[] = {"0", "250", "500", "999", "1250", "-250"};

// Uses EXPECT because gtest's ASSERT macros cannot return from a function that gives back a value.
// After a failed time the loop goes on, and the result holds whatever the runs printed.
std::string poses(const std::string& path)
{
    std::string all;
    for (const char* t : kTimes)
    {
        Outcome o = invokeKq({"anim", path, "--at", t, "--bones"});
        EXPECT_EQ(o.code, kExitOk) << path << " at " << t << ": " << o.err;
        all += o.out;
    }
    return all;
}

// Owns one folder and removes it with its contents at the end of the scope. An empty path means
// the folder could not be made, so each test checks path before using it.
struct TempDir
{
    std::string path;
    TempDir()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kq_anim_XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir()
    {
        // With no folder made there is nothing to remove, and no command is run.
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
};

TEST(KqAnim, EveryFormatGivesTheSamePosesAsRecorded)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const char* name : kFiles)
    {
        const std::string source = std::string(KQ_CONTENT_DIR) + "/tests/anim/" + name + ".kqx";
        const std::string want = poses(source);
        ASSERT_FALSE(want.empty()) << name;
        const std::string golden = std::string(KQ_GOLDEN_DIR) + "/anim_" + name + ".txt";
        // Setting the variable to any value, even an empty one, records the text first; the
        // comparison below then reads back what was just written. The temporary stream closes at
        // the end of the statement, so readFile sees the whole text.
        if (std::getenv("VYX_GOLDEN_UPDATE"))
            std::ofstream(golden, std::ios::binary) << want;
        EXPECT_EQ(want, readFile(golden)) << name;
        // The output path has to stay last in each row, because c.back() is used below as the file
        // to pose.
        const std::vector<std::vector<std::string>> conversions = {
            {"convert", source, dir.path + "/" + name + ".kqb"},
            {"convert", "--big-endian", source, dir.path + "/" + name + "_big.kqb"},
            {"convert", source, dir.path + "/" + name + ".kqz"},
        };
        for (const auto& c : conversions)
        {
            Outcome converted = invokeKq(c);
            ASSERT_EQ(converted.code, kExitOk) << converted.err;
            EXPECT_EQ(poses(c.back()), want) << c.back();
        }
    }
}

TEST(KqAnim, ATimeWrapsInTheRepeatingAnimation)
{
    const std::string source = std::string(KQ_CONTENT_DIR) + "/tests/anim/rig_wave.kqx";
    // Keeps the output from "blend 0:" on, so anything printed before it takes no part in the
    // comparison. If the label is missing, substr throws and the test fails.
    auto blendOf = [&](const char* t) {
        const std::string out = invokeKq({"anim", source, "--at", t}).out;
        return out.substr(out.find("blend 0:"));
    };
    // With a period of 1000 ms, 1250 - 1000 = 250 and -250 + 1000 = 750. The last check shows that
    // the pose does change with time, without which the two equalities would prove nothing.
    EXPECT_EQ(blendOf("250"), blendOf("1250"));
    EXPECT_EQ(blendOf("750"), blendOf("-250"));
    EXPECT_NE(blendOf("250"), blendOf("0"));
}

TEST(KqAnim, BadArgumentsAndFilesSayWhat)
{
    const std::string source = std::string(KQ_CONTENT_DIR) + "/tests/anim/rig_wave.kqx";
    struct Case
    {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // A root skeleton and nothing else, so there is no animation to pose.
    std::ofstream(dir.path + "/bones_only.kqx")
        << "<kqx>\n<object refname=\"s\" type=\"kqSkeleton2\" root=\"true\"/>\n</kqx>\n";
    // A skeleton with one bone beside an animation that has only a name, so the file does hold an
    // animation but nothing ties it to the bone.
    std::ofstream(dir.path + "/unbound.kqx")
        << "<kqx>\n<object refname=\"s\" type=\"kqSkeleton2\" root=\"true\">\n"
           "<var name=\"_boneList\" ref=\"this.b\"/>\n</object>\n"
           "<object refname=\"b\" type=\"kqSkeletonBoneList\" count=\"1\"><listitem ref=\"this.r\"/></object>\n"
           "<object refname=\"r\" type=\"kqSkeletonBone\"><var name=\"_name\" value=\"root\"/></object>\n"
           "<object refname=\"a\" type=\"kqAnimation2KeyframedClamp\" root=\"true\">"
           "<var name=\"_name\" value=\"empty\"/></object>\n</kqx>\n";
    {
        // The rig with an actor that has no animation system.
        std::string rig = readFile(source);
        // The last closing tag is looked up so that the new object lands inside the root element,
        // after the rig's own objects.
        rig.insert(rig.rfind("</kqx>"), "<object refname=\"lone\" type=\"kqActor2\" root=\"true\">"
                                        "<var name=\"_name\" value=\"lone\"/></object>\n");
        std::ofstream(dir.path + "/no_combiner.kqx") << rig;
    }
    // The first six rows are wrong command lines and end in kExitUsage; the rest are well formed
    // and fail on the file. 99999999999 has only digits but does not fit 32 bits, and gets the
    // same message as 1.5.
    const Case cases[] = {
        {{"anim", source}, kExitUsage, "--at MS is needed"},
        {{"anim", "--at", "5"}, kExitUsage, "no file given"},
        {{"anim", source, "--at"}, kExitUsage, "--at needs a value"},
        {{"anim", source, "--at", "1.5"}, kExitUsage, "not a whole number"},
        {{"anim", source, "--at", "99999999999"}, kExitUsage, "not a whole number"},
        {{"anim", source, "--at", "5", "--frames"}, kExitUsage, "unknown option '--frames'"},
        {{"anim", dir.path + "/missing.kqx", "--at", "5"}, kExitFailure, "missing.kqx"},
        {{"anim", dir.path + "/bones_only.kqx", "--at", "5"}, kExitFailure, "no animation in the file"},
        {{"anim", dir.path + "/unbound.kqx", "--at", "5"}, kExitFailure, "animation empty: binds no bone"},
        {{"anim", dir.path + "/no_combiner.kqx", "--at", "5"}, kExitFailure, "actor lone: no combiner with a skeleton"},
    };
    for (const Case& c : cases)
    {
        Outcome o = invokeKq(c.args);
        EXPECT_EQ(o.code, c.code) << c.args.back() << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(c.code != kExitOk || !o.out.empty());
    }
}

TEST(KqAnim, ClassesListTheAnimationLibrary)
{
    Outcome o = invokeKq({"classes", "--all"});
    ASSERT_EQ(o.code, kExitOk) << o.err;
    EXPECT_NE(o.out.find("library Anim: "), std::string::npos);
    // The match covers names, values and order, so renumbering or reordering the enumerators fails
    // here.
    EXPECT_NE(o.out.find("enum ReflectionType: kReflectNone=0 kReflectPlaneYZ=1 kReflectPlaneXZ=2 kReflectPlaneXY=3"),
              std::string::npos);
    EXPECT_NE(o.out.find("kqAnimation2RotSlpTxLrpRepEn : kqAnimation2Ombrel"), std::string::npos);
}

} // namespace
