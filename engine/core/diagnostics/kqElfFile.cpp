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
