#pragma once
// The process environment, and CRC-32 checksums. Both are registered Core classes that no
// engine code creates; their operations are static.
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

// Abstract: its meta object makes no instance.
class kqEnvironment : public kqObject
{
    KQ_DECLARE_CLASS(kqEnvironment, kqObject)
public:
    // The variable's text, or null when it is not set.
    static const char* getVariable(const char* name);
    // Copies the variable into text (cut to fit); false when unset or without room.
    static bool getVariable(const char* name, char* text, size_t capacity);
};

class kqCRC : public kqObject
{
    KQ_DECLARE_CLASS(kqCRC, kqObject)
public:
    kqCRC() = default;

    // CRC-32 (the reflected polynomial 0xEDB88320, as zip and PNG use); continue a running
    // checksum by passing the previous result as start.
    static uint32_t compute32(const void* data, size_t size, uint32_t start = 0);
};

} // namespace Vyx::Core
