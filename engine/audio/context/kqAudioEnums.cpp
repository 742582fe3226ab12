/*
 * Pairs the names and numbers of the five audio enumerations in parallel tables and hands each
 * pair to a macro that defines its getter. The tables repeat by hand what the enum declarations
 * state, so an enumerator added or renumbered there must be changed here too.
 * registerAudioEnumMetas calls the getters one after another in a fixed order.
 */
#include "engine/audio/context/kqAudioEnums.h"

namespace Vyx::Audio
{

namespace
{
const char* const kOpenStateNames[] = {"kOpenStateReady",     "kOpenStateLoading",   "kOpenStateError",
                                       "kOpenStateConnecting", "kOpenStateBuffering", "kOpenStateSeeking",
                                       "kOpenStateStreaming"};
const int32_t kOpenStateValues[] = {0, 1, 2, 3, 4, 5, 6};

// Position alone ties a name to its number: kCodecFSB is the ninth entry here, and the ninth in
// kCodecValues is 8. An insertion in one table only would shift the later pairs.
const char* const kCodecNames[] = {
    "kCodecUnknown", "kCodecAAC",  "kCodecAIFF",      "kCodecASF",      "kCodecAT3",  "kCodecCDDA",
    "kCodecDLS",     "kCodecFLAC", "kCodecFSB",       "kCodecGCADPCM",  "kCodecIT",   "kCodecMIDI",
    "kCodecMOD",     "kCodecMPEG", "kCodecOGGVORBIS", "kCodecPLAYLIST", "kCodecRAW",  "kCodecS3M",
    "kCodecSF2",     "kCodecUSER", "kCodecWAV",       "kCodecXM",       "kCodecXMA",  "kCodecVAG"};
const int32_t kCodecValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

const char* const kModeNames[] = {"kModeDefault", "kModeLooping", "kMode3D", "kModeStreaming",
                                  "kModeCompressedSample", "kMode3DLinearRolloff"};
// Unlike in the other tables, these are not positions: kModeStreaming sits at index 3 but its
// value is 4.
const int32_t kModeValues[] = {0, 1, 2, 4, 8, 16};

const char* const kDebugNames[] = {"kDebugNone", "kDebugDetail", "kDebugInfo", "kDebugError"};
const int32_t kDebugValues[] = {0, 1, 2, 3};

const char* const kUnitsNames[] = {"kUnitsBytes", "kUnitsMs"};
const int32_t kUnitsValues[] = {0, 1};
} // namespace

KQ_META_ENUM_GETTER(kqGetOpenStateEnum, "OpenState", kOpenStateNames, kOpenStateValues, false)
KQ_META_ENUM_GETTER(kqGetCodecTypeEnum, "CodecType", kCodecNames, kCodecValues, false)
KQ_META_ENUM_GETTER(kqGetModeFlagsEnum, "ModeFlags", kModeNames, kModeValues, false)
KQ_META_ENUM_GETTER(kqGetDebugLevelEnum, "DebugLevel", kDebugNames, kDebugValues, false)
KQ_META_ENUM_GETTER(kqGetStreamBufferUnitsEnum, "StreamBufferUnits", kUnitsNames, kUnitsValues, false)

Core::kqMetaEnum* registerAudioEnumMetas()
{
    kqGetOpenStateEnum();
    kqGetCodecTypeEnum();
    kqGetModeFlagsEnum();
    kqGetDebugLevelEnum();
    return kqGetStreamBufferUnitsEnum();
}

} // namespace Vyx::Audio
