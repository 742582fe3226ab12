#pragma once
// Base64 (RFC 4648 alphabet, '=' padding) for the binary fields of XML object files. One
// encode call fills at most _lineLength characters (terminator included).
#include "engine/core/object/kqObject.h"

namespace Vyx::Core {

class kqBinaryEncoder : public kqObject
{
public:
    // Writes the text of up to (_lineLength - 4) / 4 groups into output (which holds
    // _lineLength characters); returns the input bytes consumed.
    int encode(char* output, const void* input, int inputSize) const;
    // length / 4 * 3, less one for each of up to two trailing '='.
    static int getDecodedSize(const char* text);
    // Decodes into output (outputSize bytes); returns the end of the output, or null for a
    // character outside the alphabet or an output that is too small.
    static unsigned char* decode(unsigned char* output, int outputSize, const char* text);

    unsigned _lineLength = 2048;
};

} // namespace Vyx::Core
