// The worked example of docs/how-to-add-a-class.md, kept compiling and passing.
#include <gtest/gtest.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"

using namespace Vyx::Core;

namespace
{

// Describes a small class field by field, one field of each common shape, then checks what the
// description yields. The registrar lines supply defaults, so an object made from the pool starts
// with them without a constructor body. The test changes one member, copies the object, resets it
// and counts instances to follow one full life.
enum class kqSpeakerMode : int32_t
{
    Off = 0,
    Mono = 1,
    Stereo = 2,
};

class kqSpeaker : public kqObject
{
    KQ_DECLARE_CLASS(kqSpeaker, kqObject)
public:
    int32_t _channels;
    float _volume;
    bool _muted;
    kqSpeakerMode _mode;
    kqStringRef _name;
    kqSpeaker* _next;
    kqObject* _owner;
    int16_t _gains[4];
    size_t _bufferBytes;
    kqMemoryRefValue _samples;
};

const char* const kModeNames[] = {"Off", "Mono", "Stereo"};
const int32_t kModeValues[] = {0, 1, 2};
KQ_META_ENUM_GETTER(getSpeakerModeEnum, "kqSpeakerMode", kModeNames, kModeValues, false)

KQ_IMPLEMENT_CLASS(kqSpeaker)
KQ_FIELDS(kqSpeaker)
{
    const int32_t stereo = 2;
    KQ_FIELD(_channels).setDefault(2);
    KQ_FIELD(_volume).setDefault(0.8f);
    KQ_FIELD(_muted);
    // The default is passed by address, yet the local is gone once this function returns; new
    // objects must still start as Stereo.
    KQ_FIELD(_mode).enumType(&getSpeakerModeEnum).setDefault(&stereo);
    KQ_FIELD(_name).setDefault("speaker");
    KQ_FIELD(_next);
    KQ_FIELD(_owner).refCounted(false).copy(kCopyByReset);
    KQ_FIELD(_gains).get()->setDefaultAll(int16_t(100));
    // size_t is only an alias of an integer type, so the field kind is named explicitly.
    KQ_FIELD_AS(_bufferBytes, kqSizeTypeMetaField).persistent(false).mutableField();
    KQ_FIELD(_samples).elements<kqShortMetaField>().construct(true).destruct(true).memSize(256);
}

TEST(Speaker, DefaultsCopyAndReset)
{
    kqSpeaker* s = kqSpeaker::instantiateFromPool(nullptr);
    EXPECT_EQ(s->_channels, 2);
    EXPECT_STREQ(s->_name.c_str(), "speaker");
    EXPECT_EQ(s->_gains[3], 100);
    EXPECT_EQ(s->_mode, kqSpeakerMode::Stereo);
    EXPECT_EQ(s->_samples._size, 256u);
    EXPECT_STREQ(s->getMeta()->getField("_mode")->toTextInObject(s, nullptr).c_str(), "Stereo");
    // A non-default volume makes the deep comparison prove copying rather than two equal sets of
    // defaults.
    s->_volume = 0.1f;
    kqSpeaker* deep = static_cast<kqSpeaker*>(s->createCopy(1));
    EXPECT_TRUE(deep->isAlikeDeep(s));
    s->reset();
    EXPECT_EQ(s->_volume, 0.8f);
    deep->release();
    s->release();
    EXPECT_EQ(kqSpeaker::getClassMetaSafe()->getInstanceCount(false), 0);
}

} // namespace
