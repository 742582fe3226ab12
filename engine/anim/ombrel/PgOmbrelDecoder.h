#pragma once
// The Ombrel stream: seven channels per bone sampled at a fixed rate, quantised and coded as
// second differences, decodable forward and backward one frame at a time. A decoding context
// holds, per bone, the keys at both ends of the current sampling interval.
//
// Streams come from files: the header is checked against the block that holds it, section
// positions live in the context (the stream is never written, so it may be shared and
// read-only), and every reader stops at its section's end.
#include <cstddef>
#include <cstdint>

namespace Vyx::Anim
{

constexpr uint32_t kOmbrelHeaderSize = 80;
constexpr int32_t kOmbrelMaxSampleRate = 1000;
// Frame numbers stay exact in float and frame loops bounded.
constexpr uint32_t kOmbrelMaxFrames = 1u << 24;

// Section indices in the header's size-field order.
enum OmbrelSection : int
{
    kOmbrelInitCodes, kOmbrelInitBytes, kOmbrelInitShorts, kOmbrelInitWords,
    kOmbrelDeltaCodes, kOmbrelDeltaNibbles, kOmbrelDeltaBytes, kOmbrelDeltaShorts, kOmbrelDeltaWords,
    kOmbrelRunCodes, kOmbrelRunBytes, kOmbrelRunShorts, kOmbrelRunWords,
    kOmbrelInitialFlags,
    kOmbrelSectionCount
};

// The header as read (little-endian, offsets 0..79).
struct OmbrelStreamHeader
{
    int32_t boneCount;
    float rotationStep;
    float translationStep;
    float duration;
    int32_t sampleRate;
    uint32_t sizes[kOmbrelSectionCount]; // size-field order
    uint32_t dataPointer;                // never used on this host
};
bool readOmbrelHeader(const uint8_t* stream, size_t blockSize, OmbrelStreamHeader& out);
void writeOmbrelHeader(uint8_t* stream, const OmbrelStreamHeader& header);

struct OmbrelKey
{
    float rotation[4]; // x, y, z, w
    float translation[3];
    float time;
};

struct OmbrelBoneRecord
{
    OmbrelKey keys[2];
    float velocity[7];      // Q_f - Q_{f-1} per channel, in quantisation units
    uint8_t activeChannels; // bit k: channel k carries a delta in the current frame
    uint8_t pad[3];
};
static_assert(sizeof(OmbrelBoneRecord) == 96, "bone records are 96 bytes");

// One section being read: bytes [begin, end), the reader at `at`.
struct OmbrelCursor
{
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* at = nullptr;
};

// Init and run groups: a 2-bit code then 0, 8, 16 or 32 bits.
struct OmbrelValueReader
{
    OmbrelCursor codes, bytes, shorts, words;
    uint8_t codeCount = 0;
    uint8_t* fault = nullptr; // set when a read leaves its section

    int readCodeForward();
    int readCodeBackward();
    int32_t readSignedForward();          // initial values
    uint32_t readUnsignedForward();       // run lengths
    uint32_t readUnsignedBackward();
    void skipForward();
    void skipBackward();
};

// The delta group's signed variable-length integers, readable both ways.
class PgBidirectionalSVIntDecoder
{
public:
    OmbrelCursor codes, nibbles, bytes, shorts, words;
    uint8_t codeCount = 0;
    uint8_t nibbleCount = 0;
    uint8_t* fault = nullptr;

    int32_t DecodeFrwd();
    int32_t DecodeBckwd();
};

struct PgAnimationContext
{
    int32_t frameIndex;
    float frameTime;
    float prevFrameTime;
    const uint8_t* stream;
    OmbrelBoneRecord* bones;
    uint32_t streamSize;
    uint32_t boneRecordBytes; // 96 x the capacity in bones
    float lastTime;
    float frameDuration;
    int32_t runRemaining;
    int32_t runConsumed;
    const uint8_t* initialFlags;
    OmbrelValueReader initReader;
    PgBidirectionalSVIntDecoder deltaReader;
    OmbrelValueReader runReader;
    const uint8_t* sectionStarts[kOmbrelSectionCount];
    const uint8_t* sectionEnds[kOmbrelSectionCount];
    // The header's values, copied at attachment.
    int32_t boneCount;
    float rotationStep;
    float translationStep;
    float duration;
    uint8_t direction; // 0 none yet, 1 forward, 2 backward
    uint8_t newerSlot;
    uint8_t fault;     // a reader left its section: the keys mean nothing until the next attachment
    uint8_t reported;
};

// Head bytes on this host (holds native pointers): sizeof rounded to 16; bone records follow.
constexpr uint32_t kOmbrelContextHeadSize = uint32_t((sizeof(PgAnimationContext) + 15) & ~size_t(15));
constexpr uint32_t kOmbrelMaxContextBones = 1u << 20;

// 0 when the bone count is beyond what a context can hold.
uint64_t getOmbrelContextSize(uint32_t boneCount);
void initOmbrelContext(PgAnimationContext* context, uint32_t boneCount);
uint32_t ombrelContextCapacity(const PgAnimationContext* context);

// Checks a stream held in a block of blockSize bytes: the 64-bit sum of the sizes within the
// block, boneCount 1.. (and at most contextBones when non-zero), sampleRate 1..1000, finite
// positive steps, a finite duration >= 0, value sections whole values, one flag per bone.
// Failures are reported naming `where`. Answers the stream's size, 0 when refused.
uint32_t checkOmbrelStream(const uint8_t* stream, size_t blockSize, uint32_t contextBones, const char* where);

// Answers the stream when it passes the check, null otherwise; never writes it.
const uint8_t* fixupOmbrelStream(const uint8_t* stream, size_t blockSize);

// Attaches a checked stream; null (context unchanged) when the stream fails or has more bones
// than the context holds.
PgAnimationContext* initOmbrelDecoderState(PgAnimationContext* context, const uint8_t* stream, size_t blockSize);

// Brings the context to the interval holding `time` (seconds). False when the context has no
// stream or its stream ended short (reported once); the keys are then not to be used.
bool decodeOmbrelFrame(PgAnimationContext* context, float time);
void rewindOmbrelDecoder(PgAnimationContext* context);

// The keys of track `bone`; null for a track outside the stream's bones.
const OmbrelKey* ombrelOlderKey(const PgAnimationContext* context, int32_t bone);
const OmbrelKey* ombrelNewerKey(const PgAnimationContext* context, int32_t bone);

} // namespace Vyx::Anim
