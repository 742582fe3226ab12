/*
 * Lists the Core's classes in a fixed order, each with its name and the function that yields its
 * class description, and registers them by walking that list. kPlaces is the single source:
 * kqCoreRegisterMetaObjects calls its functions from first to last, and kqGetCoreClassPlaces hands
 * the same rows to callers who want to inspect them. The two loops at the end work on any table
 * given as a pointer and a count; the enumeration catalogue uses the second one for its getters.
 * Classes and enumerations are registered by separate calls, since kqCoreRegisterMetaObjects does
 * not itself call kqCoreRegisterEnums.
 */
#include "engine/core/catalogue/kqCoreRegistration.h"

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqExternalDirectoryInfoMetaField.h"
#include "engine/core/catalogue/kqHandleNameMetaField.h"
#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/catalogue/kqObjectModelClasses.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqDependencyOrderedList.h"
#include "engine/core/containers/kqHandlePool.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqPool.h"
#include "engine/core/containers/kqQueue.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/diagnostics/kqCallTrace.h"
#include "engine/core/diagnostics/kqElfFile.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
#include "engine/core/diagnostics/kqSampleProfiler.h"
#include "engine/core/diagnostics/kqStatistic.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqFilePath.h"
#include "engine/core/files/kqFileTypes.h"
#include "engine/core/files/kqMemoryStorageDevice.h"
#include "engine/core/files/kqStorageDevice.h"
#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/memory/kqMemoryLists.h"
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/object/kqContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/platform/kqOsxFilePath.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/platform/kqOsxSymbolContext.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/strings/kqReadOnlyObjectContext.h"
#include "engine/core/system/kqAlarm.h"
#include "engine/core/system/kqBinaryEncoder.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqEnvironment.h"
#include "engine/core/system/kqLibrary.h"
#include "engine/core/system/kqLogHandler.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/core/system/kqPluginHelper.h"
#include "engine/core/system/kqReadWriteLock.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/core/system/kqSignal.h"
#include "engine/core/system/kqSystemMetaFields.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/kqThreadManager.h"
#include "engine/core/system/kqTime.h"
#include "engine/core/system/kqTimer.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqRegularExpression.h"
#include "engine/core/text/kqXmlDocument.h"

namespace Vyx::Core
{

// One line per place. A class that joins the code base turns its KQ_ABSENT line into
// KQ_PRESENT (KQ_PRESENT_AS for a nested class, under the name it registers with).
#define KQ_PRESENT(X) kqCoreClassPlace{#X, &X::getClassMetaSafe}
// The first argument is only turned into text, while the second must name a real class. The pair
// is needed where the two differ: KQ_PRESENT_AS(Internals,
// kqBidirectionalStackMemoryPool::Internals) yields the name "Internals", whereas KQ_PRESENT would
// have used the whole qualified name. The reverse also occurs, as kqObjectDirectoryKQBInfo is
// listed under a longer name than its class has here. Nothing checks the text against the name the
// class registers with, so a spelling slip still compiles.
#define KQ_PRESENT_AS(name, X) kqCoreClassPlace{#name, &X::getClassMetaSafe}
// Uses the name as text only, so the line compiles even when no such class is declared. The null
// function is what marks the place as empty, and kqRegisterPlaces tests for it before calling.
#define KQ_ABSENT(name) kqCoreClassPlace{#name, nullptr}

namespace
{
// The position of a row is its place, counted from 1, so row index 170 is place 171. That place,
// kqNamedObjectInfo, is the one without a class; its row stays so that the places after it keep
// their numbers. Inserting or removing a row shifts all later places and the ranges in the group
// comments, which is why newcomers go at the end. A present row takes the address of the class's
// getClassMetaSafe, so its header must be included above, and the reference makes the linker bring
// in that class's code.
const kqCoreClassPlace kPlaces[] = {
    // 1-11: platform classes and XML
    KQ_PRESENT(kqOsxFilePath),
    KQ_PRESENT(kqOsxLibrary),
    KQ_PRESENT(kqOsxLibraryLoader),
    KQ_PRESENT(kqOsxSemaphore),
    KQ_PRESENT(kqOsxSignal),
    KQ_PRESENT(kqOsxStorageDevice),
    KQ_PRESENT(kqOsxSymbolContext),
    KQ_PRESENT(kqOsxSystemMemoryPool),
    KQ_PRESENT(kqOsxThread),
    KQ_PRESENT(kqOsxThreadManager),
    KQ_PRESENT(kqXmlDocument),
    // 12-23: encoding, checksums, environment and call profiling
    KQ_PRESENT(kqBinaryEncoder),
    KQ_PRESENT(kqBitMaskList),
    KQ_PRESENT(kqBitMask),
    KQ_PRESENT(kqCRC),
    KQ_PRESENT(kqEnvironment),
    KQ_PRESENT(kqPeepsThreadStacks),
    KQ_PRESENT(kqPeepsNodeList),
    KQ_PRESENT(kqPeepsNodeTable),
    KQ_PRESENT(kqPeepsNode),
    KQ_PRESENT(kqPeepsChildTable),
    KQ_PRESENT(kqPeepsChild),
    KQ_PRESENT(kqFunctionCallIntercept),
    // 24-31: libraries, plug-ins, registry and regular expressions
    KQ_PRESENT(kqLibraryList),
    KQ_PRESENT(kqLibrary),
    KQ_PRESENT(kqLibraryLoader),
    KQ_PRESENT(kqPluginHelper),
    KQ_PRESENT(kqPluginRepositoryList),
    KQ_PRESENT(kqPluginRepository),
    KQ_PRESENT(kqRegistry),
    KQ_PRESENT(kqRegularExpression),
    // 32-47: sample profiler, statistics and time
    KQ_PRESENT(kqSampleProfilerNodePool),
    KQ_PRESENT(kqSampleProfilerNodeList),
    KQ_PRESENT(kqSampleProfilerNode),
    KQ_PRESENT(kqSampleProfilerWorkData),
    KQ_PRESENT(kqSampleProfiler),
    KQ_PRESENT(kqStatisticContext),
    KQ_PRESENT(kqStatisticThreadContextList),
    KQ_PRESENT(kqStatisticThreadContext),
    KQ_PRESENT(kqStatisticPool),
    KQ_PRESENT(kqStatisticList),
    KQ_PRESENT(kqStatistic),
    KQ_PRESENT(kqStatHandleMetaField),
    KQ_PRESENT(kqSystemTime),
    KQ_PRESENT(kqTimeArithmetic),
    KQ_PRESENT(kqTimeOfDayMetaField),
    KQ_PRESENT(kqTimer),
    // 48-58: alarms, locks, signals and threads
    KQ_PRESENT(kqAlarm),
    KQ_PRESENT(kqReadWriteLock),
    KQ_PRESENT(kqSemaphore),
    KQ_PRESENT(kqSignal),
    KQ_PRESENT(kqSoftwareAlarm),
    KQ_PRESENT(kqSpinLockArrayMetaField),
    KQ_PRESENT(kqSpinLockMetaField),
    KQ_PRESENT(kqNonRefCountedThreadList),
    KQ_PRESENT(kqThreadList),
    KQ_PRESENT(kqThread),
    KQ_PRESENT(kqThreadManager),
    // 59-66: directory entries and external references
    KQ_PRESENT(kqDirEntry),
    KQ_PRESENT(kqDirectoryList),
    KQ_PRESENT(kqDirectory),
    KQ_PRESENT(kqExternalDirEntry),
    KQ_PRESENT(kqExternalIndexedEntry),
    KQ_PRESENT(kqExternalInfoEntry),
    KQ_PRESENT(kqExternalObjectEntry),
    KQ_PRESENT(kqExternalReferenceSystem),
    // 67-92: object files, loaders and savers, object directories
    KQ_PRESENT(kqKQBFile),
    KQ_PRESENT(kqKQBObjectLoader),
    KQ_PRESENT(kqKQBObjectSaver),
    KQ_PRESENT(kqKQXFile),
    KQ_PRESENT(kqKQXUnresolvedEntryList),
    KQ_PRESENT(kqKQXUnresolvedEntryArrayMetaField),
    KQ_PRESENT(kqKQXUnresolvedEntryMetaField),
    KQ_PRESENT(kqKQXObjectLoader),
    KQ_PRESENT(kqKQXObjectSaver),
    KQ_PRESENT(kqKQZLoader),
    KQ_PRESENT(kqKQZObjectLoader),
    KQ_PRESENT(kqKQZObjectSaver),
    KQ_PRESENT(kqKQZSaver),
    KQ_PRESENT(kqKQZSaverFile),
    KQ_PRESENT(kqKQZSaverStatList),
    KQ_PRESENT(kqKQZSaverStat),
    KQ_PRESENT(kqMemoryDirEntry),
    KQ_PRESENT(kqObjectDirEntry),
    KQ_PRESENT(kqObjectDirectoryList),
    KQ_PRESENT(kqObjectDirectory),
    KQ_PRESENT(kqObjectLoaderTable),
    KQ_PRESENT(kqObjectLoader),
    KQ_PRESENT(kqObjectLoaderMetaObject),
    KQ_PRESENT(kqObjectSaverTable),
    KQ_PRESENT(kqObjectSaver),
    KQ_PRESENT(kqObjectSaverMetaObject),
    // 93-101: resources, reference resolution and logging
    KQ_PRESENT(kqResource),
    KQ_PRESENT(kqMetaFieldReferenceResolver),
    KQ_PRESENT(kqMetaObjectReferenceResolver),
    KQ_PRESENT(kqReferenceResolver),
    KQ_PRESENT(kqReferenceResolverContext),
    KQ_PRESENT(kqReferenceResolverSet),
    KQ_PRESENT(kqLogHandler),
    KQ_PRESENT(kqLogChannelHashTable),
    KQ_PRESENT(kqReportHandler),
    // 102-131: field kinds
    KQ_PRESENT(kqBoolArrayMetaField),
    KQ_PRESENT(kqCharArrayMetaField),
    KQ_PRESENT(kqCompoundMetaField),
    KQ_PRESENT(kqDoubleArrayMetaField),
    KQ_PRESENT(kqDoubleMetaField),
    KQ_PRESENT(kqEnumArrayMetaField),
    KQ_PRESENT(kqFloatArrayMetaField),
    KQ_PRESENT(kqFloatMetaField),
    KQ_PRESENT(kqHandleArrayMetaField),
    KQ_PRESENT(kqIntArrayMetaField),
    KQ_PRESENT(kqIntPtrArrayMetaField),
    KQ_PRESENT(kqLongArrayMetaField),
    KQ_PRESENT(kqLongMetaField),
    KQ_PRESENT(kqMemoryRefArrayMetaField),
    KQ_PRESENT(kqMemoryRefHandleArrayMetaField),
    KQ_PRESENT(kqNameMetaField),
    KQ_PRESENT(kqObjectRefArrayMetaField),
    KQ_PRESENT(kqPtrDiffTypeArrayMetaField),
    KQ_PRESENT(kqRawRefArrayMetaField),
    KQ_PRESENT(kqShortArrayMetaField),
    KQ_PRESENT(kqSizeTypeArrayMetaField),
    KQ_PRESENT(kqStringArrayMetaField),
    KQ_PRESENT(kqStructArrayMetaField),
    KQ_PRESENT(kqUnsignedCharArrayMetaField),
    KQ_PRESENT(kqUnsignedCharMetaField),
    KQ_PRESENT(kqUnsignedIntArrayMetaField),
    KQ_PRESENT(kqUnsignedIntPtrArrayMetaField),
    KQ_PRESENT(kqUnsignedLongArrayMetaField),
    KQ_PRESENT(kqUnsignedShortArrayMetaField),
    KQ_PRESENT(kqVirtualCFuncMetaField),
    // 132-168: memory pools and their configurations
    KQ_PRESENT(kqAliasMemoryPool),
    KQ_PRESENT(kqBidirectionalHeapMemoryPool),
    KQ_PRESENT(kqBidirectionalMemoryPool),
    KQ_PRESENT(kqBidirectionalStackMemoryPool),
    KQ_PRESENT(kqBinMemoryPool),
    KQ_PRESENT(kqBlockMemoryPool),
    KQ_PRESENT(kqFreeBlockMemoryDescriptorList),
    KQ_PRESENT(kqBlockMemoryDescriptorList),
    KQ_PRESENT(kqFixedMemoryPool),
    KQ_PRESENT(kqForkedMemoryPool),
    KQ_PRESENT(kqHeapMemoryPool),
    KQ_PRESENT(kqMemoryPoolHandlePool),
    KQ_PRESENT(kqMemoryPoolFrameList),
    KQ_PRESENT(kqMemoryPoolFrame),
    KQ_PRESENT(kqPoolHandleTable),
    KQ_PRESENT(kqMemoryDump),
    KQ_PRESENT(kqMemoryPoolList),
    KQ_PRESENT(kqNonRefCountedMemoryPoolList),
    KQ_PRESENT(kqMemoryPoolConfigList),
    KQ_PRESENT(kqMemoryFrameConfigList),
    KQ_PRESENT(kqHeapMemoryPoolConfig),
    KQ_PRESENT(kqStackMemoryPoolConfig),
    KQ_PRESENT(kqBlockMemoryPoolConfig),
    KQ_PRESENT(kqBidirectionalStackMemoryPoolConfig),
    KQ_PRESENT(kqBidirectionalHeapMemoryPoolConfig),
    KQ_PRESENT(kqAliasMemoryPoolConfig),
    KQ_PRESENT(kqForkedMemoryPoolConfig),
    KQ_PRESENT(kqSegregatedMemoryPoolConfig),
    KQ_PRESENT(kqFixedMemoryPoolConfig),
    KQ_PRESENT(kqMemoryPoolConfig),
    KQ_PRESENT(kqMemoryFrameConfig),
    KQ_PRESENT(kqMemoryPoolFrameManagerList),
    KQ_PRESENT(kqMemoryPoolFrameManager),
    KQ_PRESENT(kqPtrMemoryPool),
    KQ_PRESENT(kqSegregatedMemoryPool),
    KQ_PRESENT(kqStackMemoryPool),
    KQ_PRESENT(kqSystemMemoryPool),
    // 169-171: information objects
    KQ_PRESENT(kqInfoList),
    KQ_PRESENT(kqInfo),
    KQ_ABSENT(kqNamedObjectInfo),
    // 172-202: archives, files, storage devices and program symbols
    KQ_PRESENT(kqArchiveList),
    KQ_PRESENT(kqArchive),
    KQ_PRESENT(kqArchiveBlockList),
    KQ_PRESENT(kqArchiveBlock),
    KQ_PRESENT(kqArchiveBlockManager),
    KQ_PRESENT(kqArchiveBlockTaskList),
    KQ_PRESENT(kqArchiveWorkItemList),
    KQ_PRESENT(kqArchiveBlockTask),
    KQ_PRESENT(kqArchiveWorkItem),
    KQ_PRESENT(kqBufferedFile),
    KQ_PRESENT(kqFile),
    KQ_PRESENT(kqFileContext),
    KQ_PRESENT(kqFileDescriptorList),
    KQ_PRESENT(kqFileDescriptor),
    KQ_PRESENT(kqFilePath),
    KQ_PRESENT(kqFileScheduler),
    KQ_PRESENT(kqFileWorkItemList),
    KQ_PRESENT(kqFileWorkItem),
    KQ_PRESENT(kqFolder),
    KQ_PRESENT(kqMemoryStorageDevice),
    KQ_PRESENT(kqMemoryStorageEntryList),
    KQ_PRESENT(kqMemoryStorageEntry),
    KQ_PRESENT(kqStorageDeviceList),
    KQ_PRESENT(kqPhysicalStorageDevice),
    KQ_PRESENT(kqStorageDevice),
    KQ_PRESENT(kqVirtualStorageDevice),
    KQ_PRESENT(kqElfFile),
    KQ_PRESENT(kqElfSymbolTable),
    KQ_PRESENT(kqElfSymbolContext),
    KQ_PRESENT(kqExceptionContext),
    KQ_PRESENT(kqProgramSymbolContext),
    // 203-235: containers
    KQ_PRESENT(kqDataList),
    KQ_PRESENT(kqDependencyOrderedList),
    KQ_PRESENT(kqIntRawRefListHashTable),
    KQ_PRESENT(kqHandlePool),
    KQ_PRESENT(kqNameNonRefObjectHashTable),
    KQ_PRESENT(kqNameObjectHashTable),
    KQ_PRESENT(kqHandleTable),
    KQ_PRESENT(kqStringNonRefObjectHashTable),
    KQ_PRESENT(kqNonRefStringObjectHashTable),
    KQ_PRESENT(kqStringObjectHashTable),
    KQ_PRESENT(kqStringUnsignedIntHashTable),
    KQ_PRESENT(kqStringIntHashTable),
    KQ_PRESENT(kqNonRefCountedObjectIntHashTable),
    KQ_PRESENT(kqObjectIntHashTable),
    KQ_PRESENT(kqIntObjectHashTable),
    KQ_PRESENT(kqUnsignedIntStringHashTable),
    KQ_PRESENT(kqIntStringHashTable),
    KQ_PRESENT(kqIntRawRefHashTable),
    KQ_PRESENT(kqIntFloatHashTable),
    KQ_PRESENT(kqIntUnsignedIntHashTable),
    KQ_PRESENT(kqIntIntHashTable),
    KQ_PRESENT(kqHashTable),
    KQ_PRESENT(kqIndexPool),
    KQ_PRESENT(kqNonRefCountedObjectList),
    KQ_PRESENT(kqObjectList),
    KQ_PRESENT(kqPool),
    KQ_PRESENT(kqPoolBucket),
    KQ_PRESENT(kqQueue),
    KQ_PRESENT(kqRingPool),
    KQ_PRESENT(kqStream),
    KQ_PRESENT(kqStringRefList),
    KQ_PRESENT(kqSmartHandleList),
    KQ_PRESENT(kqContext),
    // 236-243: dynamic objects, handle names, meta enums, named objects and singletons
    KQ_PRESENT(kqDynamicMetaObject),
    KQ_PRESENT(kqDynamicObject),
    KQ_PRESENT(kqHandleNameArrayMetaField),
    KQ_PRESENT(kqHandleNameMetaField),
    KQ_PRESENT(kqMetaEnum),
    KQ_PRESENT(kqNamedObjectList),
    KQ_PRESENT(kqNamedObject),
    KQ_PRESENT(kqSingleton),
    // 244-276: lists
    KQ_PRESENT(kqHandleList),
    KQ_PRESENT(kqMemoryList),
    KQ_PRESENT(kqNameList),
    KQ_PRESENT(kqHandleNameList),
    KQ_PRESENT(kqStringRefListList),
    KQ_PRESENT(kqObjectListList),
    KQ_PRESENT(kqMetaFieldList),
    KQ_PRESENT(kqMetaObjectListList),
    KQ_PRESENT(kqMetaObjectList),
    KQ_PRESENT(kqRawRefListList),
    KQ_PRESENT(kqRawRefList),
    KQ_PRESENT(kqRawStringList),
    KQ_PRESENT(kqDoubleList),
    KQ_PRESENT(kqFloatAligned16List),
    KQ_PRESENT(kqFloatListList),
    KQ_PRESENT(kqFloatList),
    KQ_PRESENT(kqUnsignedCharAligned16List),
    KQ_PRESENT(kqUnsignedCharListList),
    KQ_PRESENT(kqUnsignedCharList),
    KQ_PRESENT(kqShortListList),
    KQ_PRESENT(kqShortList),
    KQ_PRESENT(kqUnsignedShortListList),
    KQ_PRESENT(kqUnsignedShortList),
    KQ_PRESENT(kqUnsignedIntListList),
    KQ_PRESENT(kqUnsignedIntList),
    KQ_PRESENT(kqLongList),
    KQ_PRESENT(kqUnsignedLongList),
    KQ_PRESENT(kqIntPool),
    KQ_PRESENT(kqIntListList),
    KQ_PRESENT(kqIntList),
    KQ_PRESENT(kqCharList),
    KQ_PRESENT(kqBoolListList),
    KQ_PRESENT(kqBoolList),
    // 277-292: memory handles, pair lists and object handles
    KQ_PRESENT(kqMemoryHandleContext),
    KQ_PRESENT(kqHandleMemoryPool),
    KQ_PRESENT(kqHandleMemoryList),
    KQ_PRESENT(kqHandleMemory),
    KQ_PRESENT(kqUnsignedIntHandlePool),
    KQ_PRESENT(kqMemoryReporter),
    KQ_PRESENT(kqPoolNamePairList),
    KQ_PRESENT(kqInvFuncPairList),
    KQ_PRESENT(kqMetaObjectPoolNamePairList),
    KQ_PRESENT(kqMetaFunctionPairList),
    KQ_PRESENT(kqObjectHandleManager),
    KQ_PRESENT(kqHandlesPool),
    KQ_PRESENT(kqObjectHandleTable),
    KQ_PRESENT(kqNamespaceHashHandleTable),
    KQ_PRESENT(kqObjectStreamManager),
    KQ_PRESENT(kqReadOnlyObjectContext),
    // 293-297: added at the end
    KQ_PRESENT(kqThreadNotifyFunctionList),
    KQ_PRESENT_AS(kqObjectDirectory::kqObjectDirectoryKQBInfo, kqObjectDirectoryKQBInfo),
    KQ_PRESENT_AS(ExternalDirectoryInfoArrayMetaField, kqExternalDirectoryInfoArrayMetaField),
    KQ_PRESENT_AS(ExternalDirectoryInfoMetaField, kqExternalDirectoryInfoMetaField),
    KQ_PRESENT_AS(Internals, kqBidirectionalStackMemoryPool::Internals),
};
} // namespace

#undef KQ_PRESENT
#undef KQ_PRESENT_AS
#undef KQ_ABSENT

// Gives read access to the names and functions without registering anything. Rows of classes that
// are not present are included, so a caller must check getClassMetaSafe for null before using it,
// as kqRegisterPlaces does. The position of a row in the result matches its place in the table.
const kqCoreClassPlace* kqGetCoreClassPlaces(int32_t* count)
{
    // The rows live as long as the program, so the pointer may be kept and must not be freed. The
    // length is taken from the kPlaces array and includes the empty place.
    return kqCatalogueRows(kPlaces, count);
}

// Goes through the whole table in one call, so that classes are registered even if no other code
// has asked for them yet. The order of calls is the table's order, but a class may be registered
// earlier than its own row: a list class registers its element class first, so the row for
// kqNamedObjectList brings in kqNamedObject, which has its own row just after it.
void kqCoreRegisterMetaObjects()
{
    // Passes the array without a count, so this relies on a form of kqRegisterPlaces that reads
    // the length from the array's type. If kPlaces became a pointer, the length would be lost and
    // the count would have to be given explicitly.
    kqRegisterPlaces(kPlaces);
}

// Calls the function of each filled place in table order and ignores what it returns, so a caller
// learns nothing here about a class that failed to register. The table is only read and is not
// kept after the call. The places pointer is not checked, so it must refer to at least count rows
// unless count is zero or negative, in which case the loop does not run.
void kqRegisterPlaces(const kqCoreClassPlace* places, int32_t count)
{
    // A place with a null function is passed over and the loop goes on, so one absent class does
    // not stop those behind it. With the Core's table this happens once, at index 170
    // (kqNamedObjectInfo); index 171 is then handled as usual.
    for (int32_t i = 0; i < count; ++i)
        if (places[i].getClassMetaSafe)
            places[i].getClassMetaSafe();
}

// Calls the getters from first to last and returns the result of the final row, not the last
// result that was non-null. Creation happens inside the getters, so this function owns nothing and
// the returned pointer is simply what the last getter gave back. As with kqRegisterPlaces, the
// table must hold at least count rows.
kqMetaEnum* kqRegisterEnumsInOrder(const kqMetaEnumGetter* getters, int32_t count)
{
    // This start value is what the caller gets for an empty table or a negative count, so a null
    // result can mean that no getter was called.
    kqMetaEnum* last = nullptr;
    // A null getter is skipped but still overwrites the running result with null. For the rows A,
    // null, B the result is B's enumeration, because the null is replaced one step later. For A,
    // B, null the result is null although A and B were both called. An empty row at the end
    // therefore changes the return value, while one in the middle does not.
    for (int32_t i = 0; i < count; ++i)
        last = getters[i] ? getters[i]() : nullptr;
    // For the Core's own table this is the "Flags" enumeration, from the 33rd getter at index 32.
    // Null does not prove that the earlier getters failed, since only the final row decides it.
    return last;
}

} // namespace Vyx::Core
