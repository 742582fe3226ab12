#pragma once
// The two sizes of a stored field of a binary object file. The class table gives each
// field's size as the 32-bit writer held it in memory (a memory reference 8 bytes, a vector
// 12, a handle 4); records hold each value in its image size (a memory reference's entry
// position 4 bytes, a vector's position and count 8, a handle's two hashes 8). Files this
// program wrote before gave the image sizes in the table; both are read.
#include <cstdint>

namespace Vyx::Core
{

class kqMetaField;

// The field's size in the class table: its size in the 32-bit writer's memory.
uint32_t kqKQBTableSize(kqMetaField* field);
// The table size of a value of the kind that takes imageBytes in records.
uint32_t kqKQBTableSizeOfImage(kqMetaField* kind, uint32_t imageBytes);
// The record bytes of a value of the kind whose class table gives tableSize, read as the
// 32-bit writer's size (tableSizes) or as the image size; UINT32_MAX when the size is not
// whole values of the kind.
uint32_t kqKQBImageBytes(kqMetaField* kind, uint32_t tableSize, bool tableSizes);
// What a class table size says of the file's writer: 1 only the 32-bit writer's size fits
// it, -1 only the image size, 0 both or neither.
int kqKQBSizeVote(kqMetaField* kind, uint32_t tableSize);
// Kinds whose values hold strings: in files before version 8 their text is in the record.
bool kqKQBHoldsText(kqMetaField* kind);
// The bytes a value of the kind takes in a record of a file before version 8, whose strings
// are stored in place (a 4-byte length, then the characters); imageBytes is its size with
// strings as positions. 0 when it runs past avail.
uint32_t kqKQBInlineExtent(kqMetaField* kind, uint32_t imageBytes, const uint8_t* in, uint32_t avail, bool swap);
// The elements of the kind a block of a file before version 8 holds in its bytes, their
// strings in place and back to back (at most 3 bytes left over); UINT32_MAX when the last
// one runs past them.
uint32_t kqKQBInlineElements(kqMetaField* kind, const uint8_t* in, uint32_t bytes, bool swap);

} // namespace Vyx::Core
