#pragma once
// How the harnesses that walk what a file holds read their input: the bytes as one whole .kqb
// file, every object rooted in the directory so that none is let go before it is walked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core::Test
{

// True where the reader took the bytes (named name in its reports) into directory.
inline bool readFuzzKqb(const uint8_t* data, size_t size, const char* name, kqObjectDirectory* directory)
{
    kqKQBReadOptions options;
    options.rootAllObjects = true;
    std::string error;
    return kqKQBReadBytes(data, size, name, directory, options, error) == kSuccess;
}

} // namespace Vyx::Core::Test
