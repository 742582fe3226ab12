// Combiners read from hostile files: what the reader accepts is posed at hostile times by the
// animation fuzzer's own steps; nothing crashes or reads past its data.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/fuzz/support_anim_fuzz.h"
#include "engine/core/objectfiles/tests/support_fuzz_kqb.h"

using namespace Vyx;

namespace
{
#include "engine/anim/system/tests/data_combiner_null_element_list.inc"
#include "engine/anim/system/tests/data_combiner_null_list_of_lists.inc"

struct HostileFile
{
    const char* name;
    const unsigned char* bytes;
    unsigned int size;
};
const HostileFile kFiles[] = {
    {"combiner_null_element_list.kqb", kCombinerNullElementList, kCombinerNullElementList_len},
    {"combiner_null_list_of_lists.kqb", kCombinerNullListOfLists, kCombinerNullListOfLists_len},
};
} // namespace

TEST(CombinerFiles, AHostileCombinerIsReadAndPosedWithoutCrashing)
{
    ASSERT_TRUE(Anim::TestFuzz::startAnimFuzzing());
    for (const HostileFile& f : kFiles)
    {
        SCOPED_TRACE(f.name);
        const std::string bytes(reinterpret_cast<const char*>(f.bytes), f.size);
        Core::kqObjectDirectory* directory = Core::kqObjectDirectory::instantiateFromPool();
        if (Core::Test::readFuzzKqb(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "ram:/fuzz/anim.kqb",
                                    directory))
            Anim::TestFuzz::exerciseAnimDirectory(directory);
        directory->release();
    }
    Anim::TestFuzz::stopAnimFuzzing();
}
