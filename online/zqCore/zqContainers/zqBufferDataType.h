#pragma once
// Value type tags shared by the byte buffer (one tag byte) and the bit buffer (five bits).
#include <cstdint>

enum zqBufferDataType : uint8_t
{
    ZQ_BUFFER_NO_TYPE = 0,
    ZQ_BUFFER_BOOL = 1,
    ZQ_BUFFER_CHAR8 = 2,
    ZQ_BUFFER_UCHAR8 = 3,
    ZQ_BUFFER_WCHAR16 = 4,
    ZQ_BUFFER_INT16 = 5,
    ZQ_BUFFER_UINT16 = 6,
    ZQ_BUFFER_INT32 = 7,
    ZQ_BUFFER_UINT32 = 8,
    ZQ_BUFFER_INT64 = 9,
    ZQ_BUFFER_UINT64 = 10,
    ZQ_BUFFER_RANGED_INT32 = 11,
    ZQ_BUFFER_RANGED_UINT32 = 12,
    ZQ_BUFFER_FLOAT32 = 13,
    ZQ_BUFFER_FLOAT64 = 14,
    ZQ_BUFFER_RANGED_FLOAT32 = 15,
    ZQ_BUFFER_STRING = 16,
    ZQ_BUFFER_STRING_WIDE = 17,
    ZQ_BUFFER_MULTIBYTE_STRING = 18,
    ZQ_BUFFER_BLOB = 19,
    ZQ_BUFFER_NAN = 20,
    ZQ_BUFFER_FULL_TYPE = 21,
    ZQ_BUFFER_UNKNOWN_TYPE = 22,
};

// The printed name of a tag; "Unknown Type" past 22.
const char* zqBufferDataTypeName(uint32_t type);
