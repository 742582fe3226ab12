/*
 * Turns one list of rows into both the declarations and the bodies of thin wrappers around kit
 * calls. A class defines the storage word and expands the list with the DECL shapes; a source file
 * names the owner and expands the same list with the DEF shapes. The two sets take matching
 * parameters, so a shape changed on one side must be changed on the other. The shapes differ in
 * what they return: the kit's code, an out-value, a bool, one bit as 0 or 1, or success and
 * failure.
 */
#pragma once
// The row shapes of the wrapper lists (kqAudioWrappers.inl, kqSoundWrappers.inl): declared with
// KQ_AUDIO_DECLARE_ROWS(storage) inside a class, defined with KQ_AUDIO_DEFINE_ROWS(owner).
#include "engine/audio/context/kqAudioKit.h"

// Strips the parentheses that let an argument list pass through a macro as one argument: with ARGS
// as (_sound, index), KQ_AUDIO_UNPACK ARGS becomes _sound, index.
#define KQ_AUDIO_UNPACK(...) __VA_ARGS__

// Declarations: STORAGE is `static` for the context's rows and empty for the sound's.
#define KQ_AUDIO_DECL_CALL(NAME, CALL, PARAMS, ARGS) KQ_AUDIO_STORAGE int32_t NAME PARAMS;
#define KQ_AUDIO_DECL_GET(TYPE, START, NAME, CALL, PARAMS, ARGS) KQ_AUDIO_STORAGE TYPE NAME PARAMS;
#define KQ_AUDIO_DECL_BOOL(NAME, CALL, PARAMS, ARGS) KQ_AUDIO_STORAGE bool NAME PARAMS;
// BIT plays no part in the declaration. It is taken so that the row fits both this shape and its
// definition.
#define KQ_AUDIO_DECL_BIT(NAME, CALL, BIT, PARAMS, ARGS) KQ_AUDIO_STORAGE int32_t NAME PARAMS;
#define KQ_AUDIO_DECL_RESULT(NAME, CALL, PARAMS, ARGS) KQ_AUDIO_STORAGE ::Vyx::Core::kqResult NAME PARAMS;

// Definitions (gated: without a running kit the rows answer its invalid-handle code or
// their start value and never reach it): the out-value of a getter is the local v, named KQ_V in the row's arguments.
#define KQ_AUDIO_DEF_CALL(NAME, CALL, PARAMS, ARGS)                                                          \
    int32_t KQ_AUDIO_OWNER::NAME PARAMS                                                                      \
    {                                                                                                        \
        if (!kqIsAudioKitLive())                                                                             \
            return kKitInvalidHandle;                                                                        \
        return kqKit(kqKitCall::CALL, KQ_AUDIO_UNPACK ARGS);                                                 \
    }
// The kit's code is dropped, so a caller cannot tell a failed call from a real value equal to
// START. If the kit fails without writing v, START is what comes back.
#define KQ_AUDIO_DEF_GET(TYPE, START, NAME, CALL, PARAMS, ARGS)                                              \
    TYPE KQ_AUDIO_OWNER::NAME PARAMS                                                                         \
    {                                                                                                        \
        TYPE v = START;                                                                                      \
        if (kqIsAudioKitLive())                                                                              \
            kqKit(kqKitCall::CALL, KQ_AUDIO_UNPACK ARGS);                                                        \
        return v;                                                                                            \
    }
// The kit writes through the address of a bool, and the byte is read back as an integer because a
// bool holding anything but 0 or 1 must not be read as one. The lowest bit decides: 0x01 and 0x03
// give true, 0x02 gives false.
#define KQ_AUDIO_DEF_BOOL(NAME, CALL, PARAMS, ARGS)                                                          \
    bool KQ_AUDIO_OWNER::NAME PARAMS                                                                         \
    {                                                                                                        \
        bool v = false;                                                                                      \
        if (kqIsAudioKitLive())                                                                              \
            kqKit(kqKitCall::CALL, KQ_AUDIO_UNPACK ARGS);                                                        \
        return (reinterpret_cast<const uint8_t&>(v) & 1u) != 0;                                              \
    }
// Reduces a flag word to 1 or 0. With v at 6, a BIT of 2 gives 1 and a BIT of 1 gives 0. A call
// that is refused leaves v at 0 and so gives 0.
#define KQ_AUDIO_DEF_BIT(NAME, CALL, BIT, PARAMS, ARGS)                                                      \
    int32_t KQ_AUDIO_OWNER::NAME PARAMS                                                                      \
    {                                                                                                        \
        uint32_t v = 0;                                                                                      \
        if (kqIsAudioKitLive())                                                                              \
            kqKit(kqKitCall::CALL, KQ_AUDIO_UNPACK ARGS);                                                        \
        return (v & (BIT)) ? 1 : 0;                                                                          \
    }
// The row's parameters must include a pointer called result, which may be null. Any nonzero kit
// code becomes kFailure, so the exact code is lost. A refused call counts as a failure too.
#define KQ_AUDIO_DEF_RESULT(NAME, CALL, PARAMS, ARGS)                                                        \
    ::Vyx::Core::kqResult KQ_AUDIO_OWNER::NAME PARAMS                                                        \
    {                                                                                                        \
        const ::Vyx::Core::kqResult r =                                                                      \
            kqKitLiveCall(kqKitCall::CALL, KQ_AUDIO_UNPACK ARGS) ? ::Vyx::Core::kFailure : ::Vyx::Core::kSuccess;\
        if (result)                                                                                          \
            *result = r;                                                                                     \
        return r;                                                                                            \
    }
