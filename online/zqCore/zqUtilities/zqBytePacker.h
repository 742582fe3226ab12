#pragma once
// Bounded copying into and out of raw buffers at a byte offset. Every call returns the new
// offset through its out-parameter (advanced even on failure, so callers stop at the first
// false) and a null destination only counts. Offsets and sizes are 32-bit; sums are taken in
// 64 bits and one past 32 bits fails instead of wrapping.
#include <cstdint>

namespace zqBytePacker {
bool appendBuffer(void* destination, uint32_t destinationSize, uint32_t offset, uint32_t* newOffset,
                  const void* source, uint32_t sourceSize);
bool appendEncodedUInt16(void* destination, uint32_t destinationSize, uint32_t offset, uint32_t* newOffset,
                         uint16_t value);
bool removeBuffer(const void* source, uint32_t sourceSize, uint32_t offset, uint32_t* newOffset,
                  void* destination, uint32_t destinationSize);
bool removeEncodedUInt16(const void* source, uint32_t sourceSize, uint32_t offset, uint32_t* newOffset,
                         uint16_t* value);
bool skipBytes(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t count);
bool rewindBytes(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t count);
} // namespace zqBytePacker
