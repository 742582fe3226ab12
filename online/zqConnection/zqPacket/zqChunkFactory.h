#pragma once
// The chunk class of each type code. Apart from the chunks' own files, so that the base chunk
// does not include the chunks derived from it.
#include <cstdint>

#include "online/zqConnection/zqPacket/zqPacketChunk.h"

// Makes the chunk of a type code that has a class; null for padding, abort, error and codes
// with no chunk.
zqPacketChunk* zqCreateChunk(uint8_t type);
