#pragma once
// The audio library's enumerations: plain (not bit-flag) meta enums, even ModeFlags.
#include <cstdint>

#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Audio
{

enum OpenState : int32_t
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
    kOpenStateConnecting = 3,
    kOpenStateBuffering = 4,
    kOpenStateSeeking = 5,
    kOpenStateStreaming = 6,
};

// The kit's sound-type numbers, passed to the kit unchanged.
enum CodecType : int32_t
{
    kCodecUnknown = 0,
    kCodecAAC,
    kCodecAIFF,
    kCodecASF,
    kCodecAT3,
    kCodecCDDA,
    kCodecDLS,
    kCodecFLAC,
    kCodecFSB,
    kCodecGCADPCM,
    kCodecIT,
    kCodecMIDI,
    kCodecMOD,
    kCodecMPEG,
    kCodecOGGVORBIS,
    kCodecPLAYLIST,
    kCodecRAW,
    kCodecS3M,
    kCodecSF2,
    kCodecUSER,
    kCodecWAV,
    kCodecXM,
    kCodecXMA,
    kCodecVAG,
};

enum ModeFlags : int32_t
{
    kModeDefault = 0,
    kModeLooping = 1,
    kMode3D = 2,
    kModeStreaming = 4,
    kModeCompressedSample = 8,
    kMode3DLinearRolloff = 16,
};

enum DebugLevel : int32_t
{
    kDebugNone = 0,
    kDebugDetail = 1,
    kDebugInfo = 2,
    kDebugError = 3,
};

enum StreamBufferUnits : int32_t
{
    kUnitsBytes = 0,
    kUnitsMs = 1,
};

// Each getter makes its enumeration on first use.
Core::kqMetaEnum* kqGetOpenStateEnum();
Core::kqMetaEnum* kqGetCodecTypeEnum();
Core::kqMetaEnum* kqGetModeFlagsEnum();
Core::kqMetaEnum* kqGetDebugLevelEnum();
Core::kqMetaEnum* kqGetStreamBufferUnitsEnum();

// Makes the five enumerations not made yet, in that order; answers StreamBufferUnits.
Core::kqMetaEnum* registerAudioEnumMetas();

} // namespace Vyx::Audio
