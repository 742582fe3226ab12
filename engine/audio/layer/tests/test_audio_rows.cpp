// Every one-call row against the layer function it names: the row's argument words must be
// as many as the function's parameters and of their kinds (an address for an address of the
// same type, a number for a number), so a row never reaches the binding with words it would
// refuse or read as zero. Checked while compiling; the test only counts the rows seen.
#include <gtest/gtest.h>

#include <type_traits>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"

namespace Vyx::Audio
{
namespace
{

template <class P, class A> constexpr bool kqWordFits()
{
    using Arg = std::decay_t<A>;
    if constexpr (std::is_null_pointer_v<Arg>)
        return std::is_pointer_v<P>;
    else if constexpr (std::is_pointer_v<P> && std::is_function_v<std::remove_pointer_t<P>>)
        return std::is_same_v<P, Arg>;
    else if constexpr (std::is_pointer_v<P>)
    {
        if constexpr (!std::is_pointer_v<Arg>)
            return false;
        else
        {
            using To = std::remove_cv_t<std::remove_pointer_t<P>>;
            using From = std::remove_cv_t<std::remove_pointer_t<Arg>>;
            if constexpr (std::is_void_v<To> || std::is_same_v<To, From>)
                return true;
            else if constexpr ((std::is_integral_v<To> || std::is_enum_v<To>) &&
                               (std::is_integral_v<From> || std::is_enum_v<From>))
                return sizeof(To) == sizeof(From) && !std::is_same_v<To, bool> && !std::is_same_v<From, bool>;
            else
                return std::is_pointer_v<To> && std::is_pointer_v<From>;
        }
    }
    else if constexpr (std::is_floating_point_v<P>)
        return std::is_floating_point_v<Arg>;
    else
        return std::is_integral_v<Arg> || std::is_enum_v<Arg>;
}

template <class... P, class... A> constexpr int kqFits(vxa::Result (*)(P...), A&&...)
{
    static_assert(sizeof...(P) == sizeof...(A), "a row passes as many words as its layer call takes");
    if constexpr (sizeof...(P) == sizeof...(A))
        static_assert((kqWordFits<P, A>() && ...), "each word of a row is of its parameter's kind");
    return 1;
}

// The rows' own helpers, as kqAudioWrappers.cpp has them.
int32_t kqEventMode(bool infoOnly, bool nonBlocking)
{
    return kqAudioContext::getKitEventMode(infoOnly, nonBlocking);
}
int32_t kqKitSpeaker(int32_t speaker)
{
    return speaker;
}
int32_t kqBehavior(int32_t behavior)
{
    return behavior;
}
uint32_t* kqCleared(uint32_t* value)
{
    return value;
}

int gRows = 0;

#define KQ_V (&v)
#define KQ_FIT_ROW(NAME, CALL, PARAMS, ARGS, LOCAL)                                                           \
    [[maybe_unused]] static int NAME PARAMS                                                                   \
    {                                                                                                         \
        LOCAL;                                                                                                \
        return kqFits(&vxa::CALL, KQ_AUDIO_UNPACK ARGS);                                                      \
    }                                                                                                         \
    inline static const int NAME##Seen = ++gRows;
#define KQ_AUDIO_CALL(NAME, CALL, PARAMS, ARGS) KQ_FIT_ROW(NAME, CALL, PARAMS, ARGS, (void)0)
#define KQ_AUDIO_GET(TYPE, START, NAME, CALL, PARAMS, ARGS) KQ_FIT_ROW(NAME, CALL, PARAMS, ARGS, TYPE v = START)
#define KQ_AUDIO_BOOL(NAME, CALL, PARAMS, ARGS) KQ_FIT_ROW(NAME, CALL, PARAMS, ARGS, bool v = false)
#define KQ_AUDIO_BIT(NAME, CALL, BIT, PARAMS, ARGS) KQ_FIT_ROW(NAME, CALL, PARAMS, ARGS, uint32_t v = 0)
#define KQ_AUDIO_RESULT(NAME, CALL, PARAMS, ARGS) KQ_FIT_ROW(NAME, CALL, PARAMS, ARGS, (void)result)

struct kqContextRows
{
#include "engine/audio/context/kqAudioWrappers.inl"
};

struct kqSoundRows
{
    static inline kqKitSound* _sound = nullptr;
#include "engine/audio/context/kqSoundWrappers.inl"
};

TEST(AudioRows, EveryRowFitsItsLayerCall)
{
    EXPECT_GT(gRows, 250);
}

} // namespace
} // namespace Vyx::Audio
