#include "engine/core/catalogue/kqCoreRegistration.h"

#include "engine/core/catalogue/kqCoreLists.h"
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
#include "engine/core/diagnostics/kqElfFile.h"
#include "engine/core/diagnostics/kqProgramSymbolContext.h"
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
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/object/kqContext.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqSingleton.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqKQXFile.h"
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
#include "engine/core/strings/kqStringPool.h"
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

void kqCoreRegisterMetaObjects()
{
    // The classes of the code base, in the Core's order; a class joins this table, at its place
    // in that order, when it is declared and registered.
    static const kqMetaGetter kClasses[] = {
        &kqOsxFilePath::getClassMetaSafe,
        &kqOsxLibrary::getClassMetaSafe,
        &kqOsxLibraryLoader::getClassMetaSafe,
        &kqOsxSemaphore::getClassMetaSafe,
        &kqOsxSignal::getClassMetaSafe,
        &kqOsxStorageDevice::getClassMetaSafe,
        &kqOsxSymbolContext::getClassMetaSafe,
        &kqOsxSystemMemoryPool::getClassMetaSafe,
        &kqOsxThread::getClassMetaSafe,
        &kqOsxThreadManager::getClassMetaSafe,
        &kqBinaryEncoder::getClassMetaSafe,
        &kqBitMaskList::getClassMetaSafe,
        &kqBitMask::getClassMetaSafe,
        &kqCRC::getClassMetaSafe,
        &kqEnvironment::getClassMetaSafe,
        &kqLibraryList::getClassMetaSafe,
        &kqLibrary::getClassMetaSafe,
        &kqLibraryLoader::getClassMetaSafe,
        &kqPluginHelper::getClassMetaSafe,
        &kqPluginRepositoryList::getClassMetaSafe,
        &kqPluginRepository::getClassMetaSafe,
        &kqRegistry::getClassMetaSafe,
        &kqRegularExpression::getClassMetaSafe,
        &kqStatHandleMetaField::getClassMetaSafe,
        &kqStringPool::getClassMetaSafe,
        &kqSystemTime::getClassMetaSafe,
        &kqTimeArithmetic::getClassMetaSafe,
        &kqTimeOfDayMetaField::getClassMetaSafe,
        &kqTimer::getClassMetaSafe,
        &kqXmlDocument::getClassMetaSafe,
        &kqAlarm::getClassMetaSafe,
        &kqReadWriteLock::getClassMetaSafe,
        &kqSemaphore::getClassMetaSafe,
        &kqSignal::getClassMetaSafe,
        &kqSoftwareAlarm::getClassMetaSafe,
        &kqSpinLockArrayMetaField::getClassMetaSafe,
        &kqSpinLockMetaField::getClassMetaSafe,
        &kqNonRefCountedThreadList::getClassMetaSafe,
        &kqThreadList::getClassMetaSafe,
        &kqThread::getClassMetaSafe,
        &kqThreadManager::getClassMetaSafe,
        &kqDirEntry::getClassMetaSafe,
        &kqDirectoryList::getClassMetaSafe,
        &kqDirectory::getClassMetaSafe,
        &kqExternalDirEntry::getClassMetaSafe,
        &kqExternalIndexedEntry::getClassMetaSafe,
        &kqExternalInfoEntry::getClassMetaSafe,
        &kqExternalObjectEntry::getClassMetaSafe,
        &kqExternalReferenceSystem::getClassMetaSafe,
        &kqKQXFile::getClassMetaSafe,
        &kqKQXUnresolvedEntryList::getClassMetaSafe,
        &kqKQXUnresolvedEntryArrayMetaField::getClassMetaSafe,
        &kqKQXUnresolvedEntryMetaField::getClassMetaSafe,
        &kqKQXObjectLoader::getClassMetaSafe,
        &kqKQXObjectSaver::getClassMetaSafe,
        &kqKQZLoader::getClassMetaSafe,
        &kqMemoryDirEntry::getClassMetaSafe,
        &kqObjectDirEntry::getClassMetaSafe,
        &kqObjectDirectoryList::getClassMetaSafe,
        &kqObjectDirectory::getClassMetaSafe,
        &kqObjectLoaderTable::getClassMetaSafe,
        &kqObjectLoader::getClassMetaSafe,
        &kqObjectLoaderMetaObject::getClassMetaSafe,
        &kqObjectSaverTable::getClassMetaSafe,
        &kqObjectSaver::getClassMetaSafe,
        &kqObjectSaverMetaObject::getClassMetaSafe,
        &kqResource::getClassMetaSafe,
        &kqMetaFieldReferenceResolver::getClassMetaSafe,
        &kqMetaObjectReferenceResolver::getClassMetaSafe,
        &kqReferenceResolver::getClassMetaSafe,
        &kqReferenceResolverContext::getClassMetaSafe,
        &kqReferenceResolverSet::getClassMetaSafe,
        &kqLogHandler::getClassMetaSafe,
        &kqLogChannelHashTable::getClassMetaSafe,
        &kqReportHandler::getClassMetaSafe,
        &kqBoolArrayMetaField::getClassMetaSafe,
        &kqCharArrayMetaField::getClassMetaSafe,
        &kqCompoundMetaField::getClassMetaSafe,
        &kqDoubleArrayMetaField::getClassMetaSafe,
        &kqDoubleMetaField::getClassMetaSafe,
        &kqEnumArrayMetaField::getClassMetaSafe,
        &kqFloatArrayMetaField::getClassMetaSafe,
        &kqFloatMetaField::getClassMetaSafe,
        &kqHandleArrayMetaField::getClassMetaSafe,
        &kqIntArrayMetaField::getClassMetaSafe,
        &kqIntPtrArrayMetaField::getClassMetaSafe,
        &kqLongArrayMetaField::getClassMetaSafe,
        &kqLongMetaField::getClassMetaSafe,
        &kqMemoryRefArrayMetaField::getClassMetaSafe,
        &kqMemoryRefHandleArrayMetaField::getClassMetaSafe,
        &kqNameMetaField::getClassMetaSafe,
        &kqObjectRefArrayMetaField::getClassMetaSafe,
        &kqPtrDiffTypeArrayMetaField::getClassMetaSafe,
        &kqRawRefArrayMetaField::getClassMetaSafe,
        &kqShortArrayMetaField::getClassMetaSafe,
        &kqSizeTypeArrayMetaField::getClassMetaSafe,
        &kqStringArrayMetaField::getClassMetaSafe,
        &kqStructArrayMetaField::getClassMetaSafe,
        &kqUnsignedCharArrayMetaField::getClassMetaSafe,
        &kqUnsignedCharMetaField::getClassMetaSafe,
        &kqUnsignedIntArrayMetaField::getClassMetaSafe,
        &kqUnsignedIntPtrArrayMetaField::getClassMetaSafe,
        &kqUnsignedLongArrayMetaField::getClassMetaSafe,
        &kqUnsignedShortArrayMetaField::getClassMetaSafe,
        &kqVirtualCFuncMetaField::getClassMetaSafe,
        &kqAliasMemoryPool::getClassMetaSafe,
        &kqBidirectionalHeapMemoryPool::getClassMetaSafe,
        &kqBidirectionalMemoryPool::getClassMetaSafe,
        &kqBidirectionalStackMemoryPool::getClassMetaSafe,
        &kqBinMemoryPool::getClassMetaSafe,
        &kqBlockMemoryPool::getClassMetaSafe,
        &kqFixedMemoryPool::getClassMetaSafe,
        &kqForkedMemoryPool::getClassMetaSafe,
        &kqHeapMemoryPool::getClassMetaSafe,
        &kqMemoryPoolFrame::getClassMetaSafe,
        &kqHeapMemoryPoolConfig::getClassMetaSafe,
        &kqStackMemoryPoolConfig::getClassMetaSafe,
        &kqBlockMemoryPoolConfig::getClassMetaSafe,
        &kqBidirectionalStackMemoryPoolConfig::getClassMetaSafe,
        &kqBidirectionalHeapMemoryPoolConfig::getClassMetaSafe,
        &kqAliasMemoryPoolConfig::getClassMetaSafe,
        &kqForkedMemoryPoolConfig::getClassMetaSafe,
        &kqSegregatedMemoryPoolConfig::getClassMetaSafe,
        &kqFixedMemoryPoolConfig::getClassMetaSafe,
        &kqMemoryPoolConfig::getClassMetaSafe,
        &kqMemoryFrameConfig::getClassMetaSafe,
        &kqMemoryPoolFrameManager::getClassMetaSafe,
        &kqPtrMemoryPool::getClassMetaSafe,
        &kqSegregatedMemoryPool::getClassMetaSafe,
        &kqStackMemoryPool::getClassMetaSafe,
        &kqSystemMemoryPool::getClassMetaSafe,
        &kqInfo::getClassMetaSafe,
        &kqArchive::getClassMetaSafe,
        &kqArchiveBlock::getClassMetaSafe,
        &kqBufferedFile::getClassMetaSafe,
        &kqFile::getClassMetaSafe,
        &kqFileContext::getClassMetaSafe,
        &kqFileDescriptorList::getClassMetaSafe,
        &kqFileDescriptor::getClassMetaSafe,
        &kqFilePath::getClassMetaSafe,
        &kqFileScheduler::getClassMetaSafe,
        &kqFileWorkItemList::getClassMetaSafe,
        &kqFileWorkItem::getClassMetaSafe,
        &kqFolder::getClassMetaSafe,
        &kqMemoryStorageDevice::getClassMetaSafe,
        &kqMemoryStorageEntryList::getClassMetaSafe,
        &kqMemoryStorageEntry::getClassMetaSafe,
        &kqStorageDeviceList::getClassMetaSafe,
        &kqPhysicalStorageDevice::getClassMetaSafe,
        &kqStorageDevice::getClassMetaSafe,
        &kqVirtualStorageDevice::getClassMetaSafe,
        &kqElfFile::getClassMetaSafe,
        &kqElfSymbolTable::getClassMetaSafe,
        &kqElfSymbolContext::getClassMetaSafe,
        &kqExceptionContext::getClassMetaSafe,
        &kqProgramSymbolContext::getClassMetaSafe,
        &kqDataList::getClassMetaSafe,
        &kqDependencyOrderedList::getClassMetaSafe,
        &kqIntRawRefListHashTable::getClassMetaSafe,
        &kqHandlePool::getClassMetaSafe,
        &kqNameNonRefObjectHashTable::getClassMetaSafe,
        &kqNameObjectHashTable::getClassMetaSafe,
        &kqHandleTable::getClassMetaSafe,
        &kqStringNonRefObjectHashTable::getClassMetaSafe,
        &kqNonRefStringObjectHashTable::getClassMetaSafe,
        &kqStringObjectHashTable::getClassMetaSafe,
        &kqStringUnsignedIntHashTable::getClassMetaSafe,
        &kqStringIntHashTable::getClassMetaSafe,
        &kqNonRefCountedObjectIntHashTable::getClassMetaSafe,
        &kqObjectIntHashTable::getClassMetaSafe,
        &kqIntObjectHashTable::getClassMetaSafe,
        &kqUnsignedIntStringHashTable::getClassMetaSafe,
        &kqIntStringHashTable::getClassMetaSafe,
        &kqIntRawRefHashTable::getClassMetaSafe,
        &kqIntFloatHashTable::getClassMetaSafe,
        &kqIntUnsignedIntHashTable::getClassMetaSafe,
        &kqIntIntHashTable::getClassMetaSafe,
        &kqHashTable::getClassMetaSafe,
        &kqIndexPool::getClassMetaSafe,
        &kqNonRefCountedObjectList::getClassMetaSafe,
        &kqObjectList::getClassMetaSafe,
        &kqPool::getClassMetaSafe,
        &kqPoolBucket::getClassMetaSafe,
        &kqQueue::getClassMetaSafe,
        &kqRingPool::getClassMetaSafe,
        &kqStream::getClassMetaSafe,
        &kqStringRefList::getClassMetaSafe,
        &kqSmartHandleList::getClassMetaSafe,
        &kqContext::getClassMetaSafe,
        &kqDynamicMetaObject::getClassMetaSafe,
        &kqDynamicObject::getClassMetaSafe,
        &kqHandleNameArrayMetaField::getClassMetaSafe,
        &kqHandleNameMetaField::getClassMetaSafe,
        &kqMetaEnum::getClassMetaSafe,
        &kqNamedObjectList::getClassMetaSafe,
        &kqNamedObject::getClassMetaSafe,
        &kqSingleton::getClassMetaSafe,
        &kqHandleList::getClassMetaSafe,
        &kqMemoryList::getClassMetaSafe,
        &kqNameList::getClassMetaSafe,
        &kqHandleNameList::getClassMetaSafe,
        &kqStringRefListList::getClassMetaSafe,
        &kqObjectListList::getClassMetaSafe,
        &kqMetaFieldList::getClassMetaSafe,
        &kqMetaObjectListList::getClassMetaSafe,
        &kqMetaObjectList::getClassMetaSafe,
        &kqRawRefListList::getClassMetaSafe,
        &kqRawRefList::getClassMetaSafe,
        &kqRawStringList::getClassMetaSafe,
        &kqDoubleList::getClassMetaSafe,
        &kqFloatAligned16List::getClassMetaSafe,
        &kqFloatListList::getClassMetaSafe,
        &kqFloatList::getClassMetaSafe,
        &kqUnsignedCharAligned16List::getClassMetaSafe,
        &kqUnsignedCharListList::getClassMetaSafe,
        &kqUnsignedCharList::getClassMetaSafe,
        &kqShortListList::getClassMetaSafe,
        &kqShortList::getClassMetaSafe,
        &kqUnsignedShortListList::getClassMetaSafe,
        &kqUnsignedShortList::getClassMetaSafe,
        &kqUnsignedIntListList::getClassMetaSafe,
        &kqUnsignedIntList::getClassMetaSafe,
        &kqLongList::getClassMetaSafe,
        &kqUnsignedLongList::getClassMetaSafe,
        &kqIntPool::getClassMetaSafe,
        &kqIntListList::getClassMetaSafe,
        &kqIntList::getClassMetaSafe,
        &kqCharList::getClassMetaSafe,
        &kqBoolListList::getClassMetaSafe,
        &kqBoolList::getClassMetaSafe,
        &kqMemoryHandleContext::getClassMetaSafe,
        &kqHandleMemoryPool::getClassMetaSafe,
        &kqHandleMemoryList::getClassMetaSafe,
        &kqHandleMemory::getClassMetaSafe,
        &kqUnsignedIntHandlePool::getClassMetaSafe,
        &kqMemoryReporter::getClassMetaSafe,
        &kqPoolNamePairList::getClassMetaSafe,
        &kqInvFuncPairList::getClassMetaSafe,
        &kqMetaObjectPoolNamePairList::getClassMetaSafe,
        &kqMetaFunctionPairList::getClassMetaSafe,
        &kqObjectHandleManager::getClassMetaSafe,
        &kqHandlesPool::getClassMetaSafe,
        &kqObjectHandleTable::getClassMetaSafe,
        &kqNamespaceHashHandleTable::getClassMetaSafe,
        &kqObjectStreamManager::getClassMetaSafe,
        &kqReadOnlyObjectContext::getClassMetaSafe,
        &kqThreadNotifyFunctionList::getClassMetaSafe,
    };
    for (kqMetaGetter getClass : kClasses)
        getClass();
}

} // namespace Vyx::Core
