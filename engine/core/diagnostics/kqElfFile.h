#pragma once
// The ELF reader's classes. kqElfFile is an ELF32 file opened for its section headers and
// symbols: every field is run-time state (nothing of it is written to object files) and
// the tables point at blocks read from the file. kqElfSymbolTable holds the symbols sorted
// by address; kqElfSymbolContext is a symbol context over them, which on this platform
// answers nothing.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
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

// A 40-byte section header and a 16-byte symbol, as stored.
struct kqElf32SectionHeader
{
    uint32_t sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info, sh_addralign,
        sh_entsize;
};
static_assert(sizeof(kqElf32SectionHeader) == 40);

struct kqElf32Symbol
{
    uint32_t st_name;
    uint32_t st_value;
    uint32_t st_size;
    uint8_t st_info;
    uint8_t st_other;
    uint16_t st_shndx;
};
static_assert(sizeof(kqElf32Symbol) == 16);

class kqElfSymbolTable;

class kqElfFile : public kqObject
{
    KQ_DECLARE_CLASS(kqElfFile, kqObject)
public:
    static constexpr uint32_t kSectionSymbols = 2;
    static constexpr uint32_t kSectionStrings = 3;

    // Loads header, section headers and section names; a malformed file fails and leaves
    // the object cleared.
    kqResult open(const char* path);
    kqResult close();
    void clear();
    // Exactly length bytes at the offset (zero-filled first); a shortfall closes and fails.
    kqResult readAt(uint32_t offset, uint32_t length, void* buffer);
    const kqElf32SectionHeader* getSectionHeader(int32_t index) const;
    int32_t findSection(uint32_t type, int32_t n) const;
    const kqElf32Symbol* getSymbol(int32_t index) const;
    // Sorted by address, the symbols of non-zero size go to the table with the name block.
    virtual kqResult loadSymbols(kqElfSymbolTable* table);
    void dumpHeader() const;
    void dumpSectionHeaders() const;
    void dumpSymbols() const;
    void userRelease() override;

    kqFileString _fileName;
    kqFile* _file; // not made with the object
    kqElf32Header _header;
    int32_t _sectionHeaderStringTableSize;
    char* _sectionHeaderStringTable;
    int32_t _sectionHeaderCount;
    void* _sectionHeaders;
    int32_t _symbolStringTableSize;
    char* _symbolStringTable; // the file's own copy of the names it gave the table
    int32_t _symbolCount;
    void* _symbols;
};

class kqElfSymbolTable : public kqObject
{
    KQ_DECLARE_CLASS(kqElfSymbolTable, kqObject)
public:
    // The symbol-name block is the table's own.
    void userRelease() override;

    void* _rawSymbolTable;           // the symbol-name block, taken over from the file
    kqUnsignedIntList* _addressList; // made with the table: addresses, ascending
    kqUnsignedIntList* _sizeList;    // made with the table: sizes, in the same order
    kqRawStringList* _symbolList;    // made with the table: names, into the raw block
};

class kqElfSymbolContext : public kqProgramSymbolContext
{
    KQ_DECLARE_CLASS(kqElfSymbolContext, kqProgramSymbolContext)
public:
    kqFileString _symbolsFileName;
    bool _activeAttempted;
    kqElfSymbolTable* _symbolTable; // made with the context
};

} // namespace Vyx::Core
