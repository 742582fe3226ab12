#pragma once
// Builds an Ombrel stream from keyframes: resamples every bone at a fixed rate, keeps the
// rotations on one side of the quaternion sign, quantises (rounding to nearest, so a decoded
// value is within the tolerance), codes second differences and their flags.
#include "engine/anim/ombrel/PgOmbrelDecoder.h"
#include "engine/anim/ombrel/PgOmbrelMemory.h"

namespace Vyx::Anim
{

constexpr int32_t kOmbrelMaxBones = 300;

// Rotation x, y, z, w; translation x, y, z; time in seconds.
struct OmbrelInputKey
{
    float rotation[4];
    float translation[3];
    float time;
};

// Frame number, then channels 0..6 in quantisation units.
struct OmbrelQuantizedKey
{
    int32_t frame;
    int32_t channel[7];
};

struct OmbrelValueItem
{
    int32_t value;
    uint8_t stored; // bit 0
};

enum : int32_t
{
    kOmbrelRotationHold = 0,
    kOmbrelRotationLinear = 1,
    kOmbrelRotationSpherical = 2,
    kOmbrelTranslationHold = 0,
    kOmbrelTranslationLinear = 1,
};

struct OmbrelWriter
{
    int32_t totalKeys = 0;
    int32_t boneCount = 0;
    int32_t channelCount = 0;
    float duration = 0.0f;
    float rotationStep = 0.0f;
    float translationStep = 0.0f;
    int32_t sampleRate = 0;
    OmbrelQuantizedKey* keys[kOmbrelMaxBones] = {};
    int32_t keyCounts[kOmbrelMaxBones] = {};

    OmbrelWriter() = default;
    OmbrelWriter(const OmbrelWriter&) = delete;
    OmbrelWriter& operator=(const OmbrelWriter&) = delete;
    virtual ~OmbrelWriter();
};

// Memory for the finished stream, `bytes` long; null refuses.
using OmbrelAllocateFn = void* (*)(uint32_t bytes, void* user);

// The stream (owned by the caller, from `allocate`), or null with the reason reported: more
// than 300 bones, a bone with fewer than 2 keys or times not strictly increasing, channel
// count outside 4..7, unknown interpolation kinds, a tolerance <= 0, a sample rate outside
// 1..1000, a duration not finite or negative, values or second differences outside int32,
// or a failed allocation.
uint8_t* writeOmbrelStream(const OmbrelInputKey* keys, const int32_t* keyCounts, int32_t boneCount,
                           int32_t channelCount, float duration, int32_t sampleRate, float rotationTolerance,
                           float translationTolerance, int32_t rotationKind, int32_t translationKind,
                           OmbrelAllocateFn allocate, void* user = nullptr, uint32_t* streamSize = nullptr);

// The writer's steps (false: refused, reported).
bool prepareOmbrelWriter(OmbrelWriter& writer, const OmbrelInputKey* keys, const int32_t* keyCounts,
                         int32_t boneCount, int32_t channelCount, float duration, int32_t sampleRate,
                         float rotationTolerance, float translationTolerance, int32_t rotationKind,
                         int32_t translationKind);
void destroyOmbrelWriter(OmbrelWriter& writer);
void keepQuaternionSigns(OmbrelInputKey* keys, int32_t count);
bool quantizeOmbrelKey(const OmbrelWriter& writer, OmbrelQuantizedKey& out, const OmbrelInputKey& in);
void dequantizeOmbrelKey(const OmbrelWriter& writer, OmbrelInputKey& out, const OmbrelQuantizedKey& in);
int32_t findLongestOmbrelBone(const OmbrelWriter& writer);
bool buildOmbrelValueItems(const OmbrelWriter& writer, int32_t bone, OmbrelValueItem* items);
void pruneOmbrelFlags(OmbrelValueItem* items, int32_t keyCount, int32_t threshold);
// Keys of all bones in time-merged order (the first key of every bone, then the second, then
// always the bone whose latest key is earliest, ties to the lower bone), one tolerance.
bool prepareOmbrelWriterMerged(OmbrelWriter& writer, const OmbrelInputKey* keys, int32_t totalKeys, int32_t boneCount,
                               int32_t channelCount, float duration, int32_t sampleRate, float tolerance,
                               int32_t rotationKind, int32_t translationKind);
// The writer's keys, dequantised, in the same merged order; `out` holds totalKeys.
void readOmbrelKeysMerged(const OmbrelWriter& writer, OmbrelInputKey* out);
// An owned copy of a checked stream; false when the stream fails its check or memory runs out.
bool copyOmbrelStream(const uint8_t* stream, size_t blockSize, OmbrelByteBlock& out);
void markQuaternionSigns(OmbrelInputKey* keys, int32_t count);
void removeOmbrelKey(OmbrelWriter& writer, int32_t bone, int32_t keyIndex);
void removeRedundantOmbrelKeys(OmbrelWriter& writer, float tolerance);
void keepOmbrelEndKeys(OmbrelWriter& writer);

// Quaternion helpers.
void slerpQuaternion(float* result, const float* a, const float* b, float t);
void lerpQuaternion(float* result, const float* a, const float* b, float t);
float quaternionLengthSquared(const float* q);
float quaternionDot(const float* a, const float* b);
void normalizeQuaternion(float* q);
bool keysWithinTolerance(const float* a, const float* b, float tolerance);

} // namespace Vyx::Anim
