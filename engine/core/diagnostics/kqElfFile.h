#pragma once
// An ELF32 file opened for its section headers and symbols. Every field is run-time state
// (nothing of it is written to object files); the tables point at blocks read from the file.
#include "engine/core/files/kqFile.h"

namespace Vyx::Core
{

// The 52-byte ELF32 file header, as stored.
struct kqElf32Header
{
    uint8_t e_ident[16];
    uint16_t e_type;
    uint16_t e_machine;
    uint32_t e_version;
    uint32_t e_entry;
    uint32_t e_phoff;
    uint32_t e_shoff;
    uint32_t e_flags;
    uint16_t e_ehsize;
    uint16_t e_phentsize;
    uint16_t e_phnum;
    uint16_t e_shentsize;
    uint16_t e_shnum;
    uint16_t e_shstrndx;
};
static_assert(sizeof(kqElf32Header) == 52);

class kqElfFile : public kqObject
{
    KQ_DECLARE_CLASS(kqElfFile, kqObject)
public:
    kqFileString _fileName;
    kqFile* _file; // not made with the object
    kqElf32Header _header;
    int32_t _sectionHeaderStringTableSize;
    char* _sectionHeaderStringTable;
    int32_t _sectionHeaderCount;
    void* _sectionHeaders;
    int32_t _symbolStringTableSize;
    char* _symbolStringTable;
    int32_t _symbolCount;
    void* _symbols;
};

} // namespace Vyx::Core
