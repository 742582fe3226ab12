/*
 * Reads the header, section headers and symbols of a 32-bit ELF file into memory blocks, swaps the
 * bytes of files not marked little-endian, and prints the result. open must succeed before
 * loadSymbols, which finds its sections through the table that open read. A failed load closes the
 * file and frees its blocks, so pointers obtained from getSectionHeader or getSymbol are dead
 * after it. loadSymbols hands the name block to a kqElfSymbolTable, which owns it from then on,
 * and keeps a separate copy for dumpSymbols.
 */
#include "engine/core/diagnostics/kqElfFile.h"

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

// The table pointers are described as plain structures: their blocks come from the file,
// never from an object file.
#define KQ_ELF_TABLE(member)                                                                                 \
    KQ_FIELD_AS(member, kqStructMetaField).alignment(4).persistent(false).copy(kCopyByReset)

KQ_IMPLEMENT_CLASS(kqElfFile)
KQ_FIELDS(kqElfFile)
{
    r.ensure(&kqFile::getClassMetaSafe);
    KQ_FIELD(_fileName).persistent(false);
    KQ_FIELD(_file).persistent(false);
    KQ_FIELD(_header).alignment(4).persistent(false);
    KQ_FIELD(_sectionHeaderStringTableSize).persistent(false);
    KQ_ELF_TABLE(_sectionHeaderStringTable);
    KQ_FIELD(_sectionHeaderCount).persistent(false);
    KQ_ELF_TABLE(_sectionHeaders);
    KQ_FIELD(_symbolStringTableSize).persistent(false);
    KQ_ELF_TABLE(_symbolStringTable);
    KQ_FIELD(_symbolCount).persistent(false);
    KQ_ELF_TABLE(_symbols);
}

#undef KQ_ELF_TABLE

KQ_IMPLEMENT_CLASS(kqElfSymbolTable)
KQ_FIELDS(kqElfSymbolTable)
{
    KQ_FIELD(_rawSymbolTable);
    KQ_FIELD(_addressList).construct(true).reconstruct(true);
    KQ_FIELD(_sizeList).construct(true).reconstruct(true);
    KQ_FIELD(_symbolList).construct(true).reconstruct(true);
}

// Frees the one block that the entries of _symbolList point into, so no name taken from the table
// may be used afterwards. The pointer is cleared so that the block cannot be freed twice.
void kqElfSymbolTable::userRelease()
{
    kqFreeMemory(_rawSymbolTable);
    _rawSymbolTable = nullptr;
}

KQ_IMPLEMENT_CLASS(kqElfSymbolContext)
KQ_FIELDS(kqElfSymbolContext)
{
    KQ_FIELD(_symbolsFileName);
    KQ_FIELD(_activeAttempted);
    KQ_FIELD(_symbolTable).construct(true).reconstruct(true);
}

} // namespace Vyx::Core

#include <algorithm>
#include <cstring>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{

// The cast drops the bits that the left shift pushes above 16: 0x1234 gives 0x12 | 0x123400, cut
// to 0x3412.
uint16_t swap16(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}
uint32_t swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Byte 5 of e_ident gives the byte order; 1 is little-endian and any other value asks for a swap.
// swapHeader leaves e_ident alone, so the answer is the same before and after the header is
// swapped, which loadSymbols relies on.
bool needsSwap(const kqElf32Header& h)
{
    return h.e_ident[5] != 1;
}

// Works in place, so a second call would undo the first; open calls it once, right after reading
// the header. Each field needs the swap of its own width, and e_ident has none because it is
// single bytes.
void swapHeader(kqElf32Header& h)
{
    h.e_type = swap16(h.e_type);
    h.e_machine = swap16(h.e_machine);
    h.e_version = swap32(h.e_version);
    h.e_entry = swap32(h.e_entry);
    h.e_phoff = swap32(h.e_phoff);
    h.e_shoff = swap32(h.e_shoff);
    h.e_flags = swap32(h.e_flags);
    h.e_ehsize = swap16(h.e_ehsize);
    h.e_phentsize = swap16(h.e_phentsize);
    h.e_phnum = swap16(h.e_phnum);
    h.e_shentsize = swap16(h.e_shentsize);
    h.e_shnum = swap16(h.e_shnum);
    h.e_shstrndx = swap16(h.e_shstrndx);
}

// A name out of a string table: empty when the offset lies outside it. Tables carry one
// terminating byte beyond their size, so a name never runs past the block.
const char* tableName(const char* table, int32_t size, uint32_t offset)
{
    // The sign is tested before the cast, because a size of -1 would turn into 4294967295 and let
    // nearly every offset through. With size 10, offset 9 is the last one accepted.
    if (!table || size <= 0 || offset >= uint32_t(size))
        return "";
    return table + offset;
}

// Gaps in a name list are null entries and read as empty text, just like values past its end, so
// the result can go straight to %s. In kMachineNames 8 gives EM_MIPS, while 9 and 40 both give the
// empty text.
const char* nameOf(const char* const* names, size_t count, uint32_t value)
{
    return value < count && names[value] ? names[value] : "";
}

} // namespace

// Forgets the blocks without freeing them, so whoever calls this on a loaded object must free them
// first, as close does. The object's reference to the file is given up here.
void kqElfFile::clear()
{
    _fileName.set(nullptr);
    if (_file)
        _file->release();
    _file = nullptr;
    memset(&_header, 0, sizeof _header);
    _sectionHeaderStringTableSize = 0;
    _sectionHeaderStringTable = nullptr;
    _sectionHeaderCount = 0;
    _sectionHeaders = nullptr;
    _symbolStringTableSize = 0;
    _symbolStringTable = nullptr;
    _symbolCount = 0;
    _symbols = nullptr;
}

// May be called in any state and more than once; open starts with it even on an object that holds
// nothing. The blocks go before clear, because clear drops the last pointers to them.
kqResult kqElfFile::close()
{
    kqFreeMemory(_sectionHeaders);
    kqFreeMemory(_sectionHeaderStringTable);
    kqFreeMemory(_symbols);
    kqFreeMemory(_symbolStringTable);
    if (_file)
        _file->close();
    clear();
    return kSuccess;
}

void kqElfFile::userRelease()
{
    close();
}

// A failed seek or a short read runs close, which frees the tables and zeroes _header. A buffer
// that is already one of the object's tables is gone then, so the caller must return without
// touching it. A buffer the object does not hold yet is still the caller's to free.
kqResult kqElfFile::readAt(uint32_t offset, uint32_t length, void* buffer)
{
    if (!_file || !buffer)
        return kFailure;
    memset(buffer, 0, length);
    if (_file->seek(int64_t(offset), kqFile::kSeekSet) != kSuccess || _file->read(buffer, int64_t(length)) != int64_t(length))
    {
        close();
        return kFailure;
    }
    return kSuccess;
}

kqResult kqElfFile::open(const char* path)
{
    close();
    if (!path)
        return kFailure;
    _fileName.set(path);
    _file = kqFile::instantiateFromPool(getMemoryPool());
    if (!_file || _file->open(path, kqFile::kModeRead) != kSuccess)
    {
        close();
        return kFailure;
    }
    // No close is needed on this path, as readAt has done it already.
    if (readAt(0, sizeof _header, &_header) != kSuccess)
        return kFailure;
    // The swap has to come before the checks below, which compare e_shoff, e_shentsize and e_shnum
    // as numbers.
    const bool swap = needsSwap(_header);
    if (swap)
        swapHeader(_header);
    const int64_t fileSize = _file->getSize();
    // Both factors are 16-bit, so the product is at most 65535 * 65535 = 4294836225 and still fits
    // the uint32_t length given to readAt. Adding e_shoff can pass 32 bits, hence the 64-bit sum
    // in the check.
    const uint64_t tableBytes = uint64_t(_header.e_shnum) * _header.e_shentsize;
    // A section header shorter than its ten words would be read past its end; one whose
    // size is no multiple of four puts the next header's words off their alignment.
    if (memcmp(_header.e_ident, "\x7F" "ELF", 4) != 0 || _header.e_shoff == 0 ||
        _header.e_shentsize < sizeof(kqElf32SectionHeader) || _header.e_shentsize % 4 != 0 ||
        _header.e_shnum == 0 ||
        uint64_t(_header.e_shoff) + tableBytes > uint64_t(fileSize))
    {
        close();
        return kFailure;
    }
    _sectionHeaders = kqAllocateMemory(size_t(tableBytes), getMemoryPool());
    if (!_sectionHeaders || readAt(_header.e_shoff, uint32_t(tableBytes), _sectionHeaders) != kSuccess)
    {
        close();
        return kFailure;
    }
    // Set only once the table has been read: while the count is zero getSectionHeader refuses
    // every index.
    _sectionHeaderCount = _header.e_shnum;
    if (swap)
        for (int32_t i = 0; i < _sectionHeaderCount; ++i)
        {
            // A section header is ten 32-bit words, so it is swapped as an array of words. The
            // step is the file's own entry size; bytes beyond the first 40 of an entry stay as
            // stored.
            auto* words = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(_sectionHeaders) +
                                                      size_t(i) * _header.e_shentsize);
            for (int w = 0; w < 10; ++w)
                words[w] = swap32(words[w]);
        }
    // Section names are optional. Index 0, an index past the table or a section of another type
    // leaves the name table null, and open still succeeds; the dumps then print empty names.
    const kqElf32SectionHeader* names = getSectionHeader(_header.e_shstrndx);
    if (_header.e_shstrndx != 0 && names && names->sh_type == kSectionStrings)
    {
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 gives 0x100000010, which is past the
        // end, where a 32-bit sum would wrap to 0x10 and pass.
        if (uint64_t(names->sh_offset) + names->sh_size > uint64_t(fileSize))
        {
            close();
            return kFailure;
        }
        _sectionHeaderStringTable = static_cast<char*>(kqAllocateMemory(size_t(names->sh_size) + 1, getMemoryPool()));
        if (!_sectionHeaderStringTable)
        {
            close();
            return kFailure;
        }
        // readAt fills and reads only sh_size bytes, so this terminator, one byte further on,
        // survives the read and ends a last name that has none of its own.
        _sectionHeaderStringTable[names->sh_size] = '\0';
        _sectionHeaderStringTableSize = int32_t(names->sh_size);
        if (readAt(names->sh_offset, names->sh_size, _sectionHeaderStringTable) != kSuccess)
            return kFailure;
    }
    return kSuccess;
}

// Steps by e_shentsize and not by the size of the structure: with 48-byte entries, index 2 starts
// at byte 96. The pointer leads into _sectionHeaders and lasts until close or the next open.
const kqElf32SectionHeader* kqElfFile::getSectionHeader(int32_t index) const
{
    if (!_sectionHeaders || index < 0 || index >= _sectionHeaderCount)
        return nullptr;
    return reinterpret_cast<const kqElf32SectionHeader*>(static_cast<const uint8_t*>(_sectionHeaders) +
                                                        size_t(index) * _header.e_shentsize);
}

// Finds the section of the type after skipping n earlier ones; n goes down only on a match,
// because the type is tested first. For the types 3, 2, 3, asking for type 3 with n = 1 returns
// index 2.
int32_t kqElfFile::findSection(uint32_t type, int32_t n) const
{
    for (int32_t i = 0; i < _sectionHeaderCount; ++i)
        if (getSectionHeader(i)->sh_type == type && n-- == 0)
            return i;
    return -1;
}

// Indexes the sorted array: entry n is the one at position n by address, not the file's n-th
// symbol. Null for every index until loadSymbols has run.
const kqElf32Symbol* kqElfFile::getSymbol(int32_t index) const
{
    if (!_symbols || index < 0 || index >= _symbolCount)
        return nullptr;
    return static_cast<const kqElf32Symbol*>(_symbols) + index;
}

// Everything that can fail is done first, and only then are the table's block and lists replaced.
// A failed load therefore leaves the table with its old contents, but it closes the file, so open
// must be called again before another try.
kqResult kqElfFile::loadSymbols(kqElfSymbolTable* table)
{
    // Without a symbol section the index is -1, for which getSectionHeader returns null, and the
    // test below turns that into a failure.
    const int32_t symbolIndex = findSection(kSectionSymbols, 0);
    const kqElf32SectionHeader* symbols = getSectionHeader(symbolIndex);
    if (!table || !symbols || !table->_addressList || !table->_sizeList || !table->_symbolList)
    {
        close();
        return kFailure;
    }
    // The symbol table names its string table; the neighbours serve when its link does not.
    const kqElf32SectionHeader* strings = nullptr;
    const kqElf32SectionHeader* linked = getSectionHeader(int32_t(symbols->sh_link));
    if (symbols->sh_link != 0 && linked && linked->sh_type == kSectionStrings)
        strings = linked;
    // Looks at the next section, the previous one and the second next, and keeps the first that
    // fits. A string section of the same size as the section-name table is passed over, since it
    // may be that very table.
    for (int32_t step : {1, -1, 2})
    {
        const kqElf32SectionHeader* candidate = getSectionHeader(symbolIndex + step);
        if (!strings && candidate && candidate->sh_type == kSectionStrings &&
            int32_t(candidate->sh_size) != _sectionHeaderStringTableSize)
            strings = candidate;
    }
    const int64_t fileSize = _file ? _file->getSize() : 0;
    if (!strings || uint64_t(strings->sh_offset) + strings->sh_size > uint64_t(fileSize) ||
        uint64_t(symbols->sh_offset) + symbols->sh_size > uint64_t(fileSize))
    {
        close();
        return kFailure;
    }
    // An earlier loadSymbols on the same open file may have left these blocks; without the release
    // a repeated call would leak them.
    kqFreeMemory(_symbols);
    _symbols = nullptr;
    kqFreeMemory(_symbolStringTable);
    _symbolStringTable = nullptr;
    _symbolStringTableSize = 0;
    // Until the table takes it over further down, this block is known to this function alone.
    // close does not reach it, so each later failure path has to free it.
    char* block = static_cast<char*>(kqAllocateMemory(size_t(strings->sh_size) + 1, kqObjectPoolById(kqPoolId::kSystem)));
    if (!block)
    {
        close();
        return kFailure;
    }
    block[strings->sh_size] = '\0';
    const uint32_t blockSize = strings->sh_size;
    if (readAt(strings->sh_offset, strings->sh_size, block) != kSuccess)
    {
        kqFreeMemory(block);
        return kFailure;
    }
    // Counts whole 16-byte records: a section of 40 bytes gives 2 symbols and its last 8 bytes are
    // ignored.
    _symbolCount = int32_t(symbols->sh_size / sizeof(kqElf32Symbol));
    // The extra byte keeps the request above zero when the section holds no symbol.
    _symbols = kqAllocateMemory(size_t(_symbolCount) * sizeof(kqElf32Symbol) + 1, getMemoryPool());
    if (!_symbols || readAt(symbols->sh_offset, uint32_t(_symbolCount * sizeof(kqElf32Symbol)), _symbols) != kSuccess)
    {
        kqFreeMemory(block);
        close();
        return kFailure;
    }
    auto* entries = static_cast<kqElf32Symbol*>(_symbols);
    for (int32_t i = 0; i < _symbolCount; ++i)
    {
        kqElf32Symbol& s = entries[i];
        // st_info and st_other are single bytes and need no swap.
        if (needsSwap(_header))
        {
            s.st_name = swap32(s.st_name);
            s.st_value = swap32(s.st_value);
            s.st_size = swap32(s.st_size);
            s.st_shndx = swap16(s.st_shndx);
        }
        // A name outside the string table reads as the empty text at the block's end.
        if (s.st_name >= blockSize)
            s.st_name = blockSize;
    }
    // The address list is promised in ascending order. This sort is not stable, so symbols that
    // share an address can end up in either order.
    std::sort(entries, entries + _symbolCount,
              [](const kqElf32Symbol& a, const kqElf32Symbol& b) { return a.st_value < b.st_value; });
    // The old names point into the block freed here, so the lists are emptied along with it and
    // filled again below.
    kqFreeMemory(table->_rawSymbolTable);
    table->_rawSymbolTable = block;
    table->_addressList->setCount(0);
    table->_sizeList->setCount(0);
    table->_symbolList->setCount(0);
    // The table owns the block and may go first: the file's dump reads a copy of its own.
    _symbolStringTable = static_cast<char*>(kqAllocateMemory(size_t(blockSize) + 1, getMemoryPool()));
    // Doing without the copy is no failure: the table is complete, and dumpSymbols prints empty
    // names because the size stays 0.
    if (_symbolStringTable)
    {
        memcpy(_symbolStringTable, block, size_t(blockSize) + 1);
        _symbolStringTableSize = int32_t(blockSize);
    }
    // The three lists grow together, so one index serves them all. It is not an index for
    // getSymbol, which still counts zero-size symbols: with the sizes 0, 16, 8, list entry 0 is
    // symbol 1.
    for (int32_t i = 0; i < _symbolCount; ++i)
    {
        const kqElf32Symbol& s = entries[i];
        if (s.st_size == 0)
            continue;
        table->_addressList->append(s.st_value);
        table->_sizeList->append(s.st_size);
        table->_symbolList->append(block + s.st_name);
    }
    return kSuccess;
}

namespace
{

// These arrays are indexed by the stored value, so order matters and a null keeps the place of a
// value without a name.
const char* const kClassNames[] = {"ELFCLASSNONE", "ELFCLASS32", "ELFCLASS64"};
const char* const kDataNames[] = {"ELFDATANONE", "ELFDATA2LSB", "ELFDATA2MSB"};
const char* const kTypeNames[] = {"ET_NONE", "ET_REL", "ET_EXEC", "ET_DYN", "ET_CORE"};
const char* const kMachineNames[] = {"EM_NONE", "EM_M32", "EM_SPARC", "EM_386", "EM_68K", "EM_88K",
                                     nullptr,   "EM_860", "EM_MIPS",  nullptr,  "EM_MIPS_RS4_BE"};
const char* const kSectionTypeNames[] = {"SHT_NULL", "SHT_PROGBITS", "SHT_SYMTAB", "SHT_STRTAB",
                                         "SHT_RELA", "SHT_HASH",     "SHT_DYNAMIC", "SHT_NOTE",
                                         "SHT_NOBITS", "SHT_REL",    "SHT_SHLIB",  "SHT_DYNSYM"};
// The nulls put STB_LOPROC at 13 and STB_HIPROC at 15; removing one would shift the names after
// it.
const char* const kBindNames[] = {"STB_LOCAL", "STB_GLOBAL", "STB_WEAK", nullptr, nullptr, nullptr, nullptr,
                                  nullptr,     nullptr,      nullptr,    nullptr, nullptr, nullptr, "STB_LOPROC",
                                  nullptr,     "STB_HIPROC"};
const char* const kSymbolTypeNames[] = {"STT_NOTYPE", "STT_OBJECT", "STT_FUNC", "STT_SECTION", "STT_FILE",
                                        nullptr,      nullptr,      nullptr,    nullptr,       nullptr,
                                        nullptr,      nullptr,      nullptr,    "STT_LOPROC",  nullptr,
                                        "STT_HIPROC"};

// The two range markers lie far beyond the array, so they are matched before the lookup.
const char* typeName(uint16_t type)
{
    if (type == 0xff00)
        return "ET_LOPROC";
    if (type == 0xffff)
        return "ET_HIPROC";
    return nameOf(kTypeNames, std::size(kTypeNames), type);
}

const char* sectionTypeName(uint32_t type)
{
    switch (type)
    {
    case 0x70000000u:
        return "SHT_LOPROC";
    case 0x7fffffffu:
        return "SHT_HIPROC";
    case 0x80000000u:
        return "SHT_LOUSER";
    case 0xffffffffu:
        return "SHT_HIUSER";
    default:
        return nameOf(kSectionTypeNames, std::size(kSectionTypeNames), type);
    }
}

} // namespace

// Multi-byte fields are printed after any swap, so they show the values and not the byte order of
// the file; e_ident is shown as stored.
void kqElfFile::dumpHeader() const
{
    const kqElf32Header& h = _header;
    kqPrintf("    ELF header:\n");
    kqPrintf("        e_ident[EI_NIDENT]:\n");
    kqPrintf("            EI_MAG0:    0x%2x\n", h.e_ident[0]);
    kqPrintf("            EI_MAG1:    '%c'\n", h.e_ident[1]);
    kqPrintf("            EI_MAG2:    '%c'\n", h.e_ident[2]);
    kqPrintf("            EI_MAG3:    '%c'\n", h.e_ident[3]);
    kqPrintf("            EI_CLASS:   %s\n", nameOf(kClassNames, std::size(kClassNames), h.e_ident[4]));
    kqPrintf("            EI_DATA:    %s\n", nameOf(kDataNames, std::size(kDataNames), h.e_ident[5]));
    kqPrintf("            EI_VERSION: %d\n", h.e_ident[6]);
    kqPrintf("            EI_PAD:\n");
    kqPrintf("        e_type:\t        %s\n", typeName(h.e_type));
    kqPrintf("        e_machine:      %s\n", nameOf(kMachineNames, std::size(kMachineNames), h.e_machine));
    kqPrintf("        e_version:      %d\n", int(h.e_version));
    kqPrintf("        e_entry:        0x%08x\n", h.e_entry);
    kqPrintf("        e_phoff:        0x%08x\n", h.e_phoff);
    kqPrintf("        e_shoff:        0x%08x\n", h.e_shoff);
    kqPrintf("        e_flags:        0x%08x\n", h.e_flags);
    kqPrintf("        e_ehsize:       0x%08x\n", h.e_ehsize);
    kqPrintf("        e_phentsize:    0x%08x\n", h.e_phentsize);
    kqPrintf("        e_phnum:        0x%08x\n", h.e_phnum);
    kqPrintf("        e_shentsize:    0x%08x\n", h.e_shentsize);
    kqPrintf("        e_shnum:        0x%08x\n", h.e_shnum);
    kqPrintf("        e_shstrndx:     0x%08x\n", h.e_shstrndx);
    kqPrintf("\n");
}

void kqElfFile::dumpSectionHeaders() const
{
    kqPrintf("    Section headers:  %d (0x%x)\n", _sectionHeaderCount, unsigned(_sectionHeaderCount));
    static const char* const kFlagNames[] = {"SHF_WRITE", "SHF_ALLOC", "SHF_EXECINSTR"};
    for (int32_t i = 0; i < _sectionHeaderCount; ++i)
    {
        // Cannot be null here, because the count is above zero only while the table is loaded.
        const kqElf32SectionHeader& s = *getSectionHeader(i);
        // All three names with two separators take 35 characters and the terminator, which fits; a
        // longer list of flag names would need this size counted again.
        char flags[64] = "";
        for (uint32_t bit = 0; bit < 3; ++bit)
            if (s.sh_flags & (1u << bit))
            {
                if (*flags)
                    strcat(flags, ", ");
                strcat(flags, kFlagNames[bit]);
            }
        kqPrintf("    Section header [%d]:\n", i);
        kqPrintf("        sh_name:\t     0x%x \"%s\"\n", s.sh_name,
                 tableName(_sectionHeaderStringTable, _sectionHeaderStringTableSize, s.sh_name));
        kqPrintf("        sh_type:\t     %s\n", sectionTypeName(s.sh_type));
        kqPrintf("        sh_flags:        0x%08x (%s)\n", s.sh_flags, flags);
        kqPrintf("        sh_addr:         0x%08x\n", s.sh_addr);
        kqPrintf("        sh_offset:       0x%08x\n", s.sh_offset);
        kqPrintf("        sh_size:         0x%08x\n", s.sh_size);
        kqPrintf("        sh_link:         0x%08x\n", s.sh_link);
        kqPrintf("        sh_info:         0x%08x\n", s.sh_info);
        kqPrintf("        sh_addralign:    0x%08x\n", s.sh_addralign);
        kqPrintf("        sh_entsize:      0x%08x\n", s.sh_entsize);
        kqPrintf("\n");
    }
}

// Runs in address order and includes the zero-size symbols that the symbol table leaves out.
// Before loadSymbols the count is 0 and only the heading appears.
void kqElfFile::dumpSymbols() const
{
    kqPrintf("    Symbols:  %d (0x%x)\n", _symbolCount, unsigned(_symbolCount));
    for (int32_t i = 0; i < _symbolCount; ++i)
    {
        const kqElf32Symbol& s = *getSymbol(i);
        // st_shndx may hold a value that is no index into the section headers; the null result
        // then prints as an empty section name.
        const kqElf32SectionHeader* section = getSectionHeader(s.st_shndx);
        kqPrintf("    Symbol [%d]:\n", i);
        kqPrintf("        st_name:\t     0x%x \"%s\"\n", s.st_name,
                 tableName(_symbolStringTable, _symbolStringTableSize, s.st_name));
        kqPrintf("        st_value:        0x%08x\n", s.st_value);
        kqPrintf("        st_size:         0x%08x\n", s.st_size);
        kqPrintf("        st_info:         0x%08x\n", s.st_info);
        // The high four bits are the binding and the low four the type: 0x12 is STB_GLOBAL and
        // STT_FUNC. Neither half can exceed 15, the last index of both arrays.
        kqPrintf("            bind:            %s\n", nameOf(kBindNames, std::size(kBindNames), s.st_info >> 4));
        kqPrintf("            type:            %s\n",
                 nameOf(kSymbolTypeNames, std::size(kSymbolTypeNames), s.st_info & 15u));
        kqPrintf("        st_other:        0x%08x\n", s.st_other);
        kqPrintf("        st_shndx:        0x%08x \"%s\"\n", s.st_shndx,
                 section ? tableName(_sectionHeaderStringTable, _sectionHeaderStringTableSize, section->sh_name) : "");
        kqPrintf("\n");
    }
}

} // namespace Vyx::Core
