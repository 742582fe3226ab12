/*
 * Turns a type tag into its printed name by indexing a table with it, so the entries must stay in
 * zqBufferDataType order; tags 16 and 17 share "String".
 */
#include "online/zqCore/zqContainers/zqBufferDataType.h"

const char* zqBufferDataTypeName(uint32_t type)
{
    static const char* const kNames[] = {
        "NoType", "Bool",   "Char8",   "UChar8",     "WChar16",      "Int16",  "UInt16",          "Int32",
        "UInt32", "Int64",  "UInt64",  "RangedInt32", "RangeUInt32", "Float32", "Float64",        "RangeFloat32",
        "String", "String", "MultiByteString", "Blob", "NaN",        "FullType", "Unknown Type"};
    return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "Unknown Type";
}
