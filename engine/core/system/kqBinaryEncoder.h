#pragma once
// Base64 (RFC 4648 alphabet, '=' padding) for the binary fields of XML object files. One
// encode call fills at most _lineLength characters (terminator included).
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqBinaryEncoder : public kqObject
{
    KQ_DECLARE_CLASS(kqBinaryEncoder, kqObject)
public:
    kqBinaryEncoder() = default;
    // Every byte value maps to 0, each alphabet character to its position ("=" to 0).
    static void buildReverseTable();
    static uint8_t sReverseTable[256];

    // Writes the text of up to (_lineLength - 4) / 4 groups into output (which holds
    // _lineLength characters); returns the input bytes consumed.
    int encode(char* output, const void* input, int inputSize) const;
    // length / 4 * 3, less one for each of up to two trailing '='.
    static int getDecodedSize(const char* text);
    // Decodes into output (outputSize bytes); returns the end of the output, or null for a
    // character outside the alphabet or an output that is too small.
    static unsigned char* decode(unsigned char* output, int outputSize, const char* text);

    unsigned _lineLength = 64;
};

// Whole-block base64 (standard alphabet, '=' padding). Encode writes 4 * ceil(n / 3) characters.
size_t kqBase64Encode(const uint8_t* bytes, size_t n, char* out);
// Decodes into out (capacity bytes); -1 for a malformed text or one that does not fit.
int64_t kqBase64Decode(const char* text, size_t length, uint8_t* out, size_t capacity);

} // namespace Vyx::Core
