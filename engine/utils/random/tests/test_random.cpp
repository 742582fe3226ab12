// The generators against independent references: the Mersenne Twister's recurrence and
// tempering against std::mt19937 loaded with the same state, its seeding against the
// formula written out, and the multiplicative generator's first values.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/utils/random/kqRandomMetaField.h"
#include "engine/utils/random/kqRandomNumber.h"

using namespace Vyx::Utils;

namespace
{

kqMersenneTwisterRandomNumber* makeTwister()
{
    return kqMersenneTwisterRandomNumber::instantiateFromPool(nullptr);
}

// std::mt19937 in the state the object is in now (its 624 words, the index at 624).
std::mt19937 referenceFrom(const kqMersenneTwisterRandomNumber& g)
{
    std::stringstream state;
    for (uint32_t word : g._mt)
        state << word << ' ';
    state << 624;
    std::mt19937 reference;
    state >> reference;
    return reference;
}

} // namespace

TEST(MersenneTwister, SeedingTakesTheUpperHalvesOfTwoCongruentialSteps)
{
    kqMersenneTwisterRandomNumber* g = makeTwister();
    ASSERT_NE(g, nullptr);
    for (uint32_t seed : {0u, 1u, 5150u, 0xFFFFFFFFu})
    {
        g->setSeed(seed);
        EXPECT_EQ(g->_mti, 624);
        uint32_t x = seed;
        for (int i = 0; i < 624; ++i)
        {
            uint32_t expected = (x & 0xFFFF0000u) | ((69069u * x + 1u) >> 16);
            ASSERT_EQ(g->_mt[i], expected) << "seed " << seed << " word " << i;
            x = 475559465u * x + 69070u;
        }
    }
    g->release();
}

TEST(MersenneTwister, SequenceMatchesTheReferenceGeneratorFromTheSameState)
{
    kqMersenneTwisterRandomNumber* g = makeTwister();
    ASSERT_NE(g, nullptr);
    for (uint32_t seed : {5150u, 69069u, 0u})
    {
        g->setSeed(seed);
        std::mt19937 reference = referenceFrom(*g);
        // Past two regenerations: the 625th and 1249th draws start new blocks.
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(g->nextUnsignedInt(), reference()) << "seed " << seed << " draw " << i;
    }
    g->release();
}

TEST(MersenneTwister, ResetSeedsWith5150AndCopiesCarryTheState)
{
    kqMersenneTwisterRandomNumber* a = makeTwister();
    kqMersenneTwisterRandomNumber* b = makeTwister();
    ASSERT_TRUE(a && b);
    a->setSeed(5150);
    b->reset();
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(a->nextUnsignedInt(), b->nextUnsignedInt()) << i;
    auto* c = static_cast<kqMersenneTwisterRandomNumber*>(a->createCopy(0));
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(a->nextUnsignedInt(), c->nextUnsignedInt()) << i;
    a->release();
    b->release();
    c->release();
}

TEST(MersenneTwister, CreationSeedsWith5150AndAZeroStateGivesZeros)
{
    // Creation ends with the reset pass, so a new generator is seeded as a reset one is.
    kqMersenneTwisterRandomNumber* g = makeTwister();
    ASSERT_NE(g, nullptr);
    kqMersenneTwisterRandomNumber* seeded = makeTwister();
    seeded->setSeed(5150);
    EXPECT_EQ(g->nextUnsignedInt(), seeded->nextUnsignedInt());
    seeded->release();
    for (uint32_t& word : g->_mt)
        word = 0;
    g->_mti = 0;
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(g->nextUnsignedInt(), 0u);
    // A file may hold any index: a negative or too large one regenerates instead of
    // reading outside the state.
    for (int32_t stored : {-1, -100000, 625, 1 << 30})
    {
        g->setSeed(7);
        std::mt19937 reference = referenceFrom(*g);
        g->_mti = stored;
        EXPECT_EQ(g->nextUnsignedInt(), reference()) << stored;
        EXPECT_EQ(g->_mti, 1);
    }
    g->release();
}

TEST(MersenneTwister, FloatsStayBelowOne)
{
    kqMersenneTwisterRandomNumber* g = makeTwister();
    ASSERT_NE(g, nullptr);
    // Draws that would round to 2^32: make the next tempered value the largest one by
    // searching for a state word whose tempering gives 0xFFFFFFxx.
    g->setSeed(1);
    g->_mti = 0;
    uint32_t target = 0xFFFFFFFFu, word = target;
    // Tempering is invertible; undo it for the target value.
    auto untemper = [](uint32_t y)
    {
        y ^= y >> 18;
        y ^= (y << 15) & 0xEFC60000u;
        uint32_t x = y;
        for (int i = 0; i < 5; ++i)
            x = y ^ ((x << 7) & 0x9D2C5680u);
        y = x;
        for (int i = 0; i < 3; ++i)
            x = y ^ (x >> 11);
        return x;
    };
    word = untemper(target);
    g->_mt[0] = word;
    EXPECT_EQ(g->nextUnsignedInt(), target) << "the inverse tempering is right";
    g->_mti = 0;
    float f = g->nextFloat();
    EXPECT_LT(f, 1.0f);
    EXPECT_GT(f, 0.99999f);
    // Ordinary values are the Part's float(x) * 2^-32.
    g->setSeed(5150);
    std::mt19937 reference = referenceFrom(*g);
    for (int i = 0; i < 1000; ++i)
    {
        uint32_t x = reference();
        float expected = float(x) * 0x1p-32f;
        ASSERT_EQ(g->nextFloat(), expected < 1.0f ? expected : 0x1.fffffep-1f) << i;
    }
    g->release();
}

TEST(FloatingPointRandom, OneWordSharedByEveryInstance)
{
    auto* a = kqFloatingPointRandomNumber::instantiateFromPool(nullptr);
    auto* b = kqFloatingPointRandomNumber::instantiateFromPool(nullptr);
    ASSERT_TRUE(a && b);
    a->setSeed(1);
    EXPECT_EQ(b->nextFloat(), float(16807 & 0x7FFFFF) / 8388608.0f);
    EXPECT_EQ(kqFloatingPointRandomNumber::_mirand, 16807u);
    uint32_t u = a->nextUnsignedInt();
    EXPECT_EQ(u % 512, 0u);
    b->setSeed(0);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(a->nextFloat(), 0.0f);
        EXPECT_EQ(b->nextUnsignedInt(), 0u);
    }
    // Creating objects does not write the class-wide word.
    b->setSeed(99);
    auto* c = kqFloatingPointRandomNumber::instantiateFromPool(nullptr);
    EXPECT_EQ(kqFloatingPointRandomNumber::_mirand, 99u);
    a->release();
    b->release();
    c->release();
}

TEST(RandomNumber, TheAbstractBaseIsMadeAsAMersenneTwister)
{
    kqRandomNumber* g = kqRandomNumber::instantiateFromPool(nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getMeta(), kqMersenneTwisterRandomNumber::getClassMetaSafe());
    g->setSeed(5150);
    kqMersenneTwisterRandomNumber* t = makeTwister();
    t->setSeed(5150);
    EXPECT_EQ(g->nextUnsignedInt(), t->nextUnsignedInt());
    g->release();
    t->release();
}

namespace Vyx::Utils::Test
{
class kqSeedHolder : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqSeedHolder, Core::kqObject)
public:
    kqRandomSeed _one;
    kqRandomSeed _several[3];
};
KQ_IMPLEMENT_CLASS(kqSeedHolder)
KQ_FIELDS(kqSeedHolder)
{
    KQ_FIELD(_one);
    KQ_FIELD(_several).get()->_num = 3;
}
} // namespace Vyx::Utils::Test

TEST(RandomSeedKind, SeedsStartAtOneAndReadBackTheirText)
{
    using Vyx::Utils::Test::kqSeedHolder;
    kqSeedHolder* o = kqSeedHolder::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    Vyx::Core::kqMetaField* one = o->getMeta()->getField("_one");
    Vyx::Core::kqMetaField* several = o->getMeta()->getField("_several");
    ASSERT_TRUE(one && several);
    EXPECT_EQ(one->getMeta(), kqRandomMetaField::getClassMetaSafe());
    EXPECT_EQ(several->getMeta(), kqRandomArrayMetaField::getClassMetaSafe());
    EXPECT_EQ(several->getSize(), 12u);
    EXPECT_EQ(o->_one._seed, 1u);
    for (const kqRandomSeed& s : o->_several)
        EXPECT_EQ(s._seed, 1u);
    o->_several[1]._seed = 42;
    Vyx::Core::kqStringRef text = several->toTextInObject(o, nullptr);
    kqSeedHolder* back = kqSeedHolder::instantiateFromPool(nullptr);
    EXPECT_GT(several->fromTextInObject(back, text.c_str(), nullptr), 0) << text.c_str();
    EXPECT_EQ(back->_several[1]._seed, 42u) << text.c_str();
    EXPECT_EQ(back->_several[2]._seed, 1u);
    o->release();
    back->release();
}

// A file names the abstract generator: it is made as its proxy, as creation in code would be.
TEST(RandomNumber, AFileNamingTheAbstractGeneratorMakesTheMersenneTwister)
{
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    kqRandomNumber::getClassMetaSafe();
    const std::string text = "<kqx><object refname=\"g\" type=\"kqRandomNumber\" root=\"true\"/></kqx>";
    auto* directory = Vyx::Core::kqObjectDirectory::instantiateFromPool();
    auto* file = Vyx::Core::kqKQXFile::instantiateFromPool();
    EXPECT_EQ(file->readText(text.data(), text.size(), "ram:/random.kqx", directory), Vyx::Core::kSuccess);
    file->release();
    Vyx::Core::kqObject* g = directory->getObjectByName(Vyx::Core::kqName("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getMeta(), kqMersenneTwisterRandomNumber::getClassMetaSafe());
    directory->release();
    Vyx::Core::kqCoreUnregister();
}
