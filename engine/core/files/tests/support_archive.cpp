/*
 * Builds archives in a temporary folder, mounts them as devices and reads their files back through
 * the file context. Packing answers a host: path, which mount turns into a device; read then opens
 * files by name alone. Mounted archives collect in one list that tear-down empties. The byte
 * makers depend only on size and seed, so expected contents can be made again.
 */
#include "engine/core/files/tests/support_archive.h"

#include <thread>

namespace Vyx::Core::Testing
{

std::vector<uint8_t> compressibleBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    static const char kWords[] = "strum chord fret tempo beat riff verse chorus bridge ";
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        if (i % 64 == 0)
            x = x * 1103515245u + 12345u;
        // Every 64 bytes the start within the 53-character sentence jumps; the terminator is left
        // out.
        bytes[i] = uint8_t(kWords[(i + (x >> 16)) % (sizeof kWords - 1)]);
    }
    return bytes;
}

std::vector<uint8_t> noiseBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The 7 keeps seed 0 from giving a zero state, which these shifts would never leave.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
    for (size_t i = 0; i < size; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = uint8_t(x >> 24);
    }
    return bytes;
}

void ArchiveTest::SetUp()
{
    FileRootTest::SetUp();
    kqArchive::shutdown();
    kqArchive::setBlockCount(kqArchive::kDefaultBlockCount);
    ASSERT_EQ(kqArchive::initialize(), kSuccess);
}

void ArchiveTest::TearDown()
{
    // Archives go before the archive system, and the folder holding their files goes last.
    for (kqArchive* archive : _mounted)
    {
        archive->unmount();
        archive->release();
    }
    _mounted.clear();
    kqArchive::shutdown();
    FileRootTest::TearDown();
}

std::string ArchiveTest::pack(const std::string& file, kqArchiveWriter& writer)
{
    std::string error;
    EXPECT_TRUE(kqWriteArchiveFile(writer, (appFolder() + "/" + file).c_str(), error)) << error;
    return "host:/" + file;
}

std::string ArchiveTest::packBytes(const std::string& file, const std::vector<uint8_t>& bytes)
{
    writeWholeFile(appFolder() + "/" + file, std::string(bytes.begin(), bytes.end()));
    return "host:/" + file;
}

kqArchive* ArchiveTest::mount(const std::string& path, bool loadNames, bool caseInsensitive)
{
    kqArchive* archive = kqArchive::instantiateFromPool(nullptr);
    if (!archive)
        return nullptr;
    // Both options are set before mount, which may depend on them.
    archive->_loadNameTable = loadNames;
    archive->_caseInsensitiveHash = caseInsensitive;
    if (archive->mount(path.c_str(), nullptr) != kSuccess)
    {
        archive->release();
        return nullptr;
    }
    _mounted.push_back(archive);
    return archive;
}

ArchiveRead ArchiveTest::read(const std::string& name, uint64_t offset, uint32_t size, bool blocking)
{
    ArchiveRead result;
    kqFileDescriptor* file = nullptr;
    ItemHolder open(context()->open(name.c_str(), kqFileWorkItem::kModeRead, file, true));
    if (open.status() != kqFileWorkItem::kStatusComplete || !file)
    {
        result.status = open.status();
        if (file)
            file->release();
        return result;
    }
    result.bytes.assign(size, 0xEE);
    {
        ItemHolder item(context()->queueRead(result.bytes.data(), size, offset, file, blocking));
        // The limit lets a stuck read return with its unfinished status instead of hanging the
        // test.
        for (int i = 0; i < 2000000 && item.get() && !item->isFinished(); ++i)
        {
            context()->update();
            if (i % 64 == 63)
                std::this_thread::yield();
        }
        result.status = item.status();
        result.bytesProcessed = item.get() ? item->_bytesProcessed : 0;
    }
    // A count above the size asked for stays visible in bytesProcessed, but never lengthens the
    // bytes.
    result.bytes.resize(result.bytesProcessed <= size ? result.bytesProcessed : size);
    ItemHolder close(context()->close(file, true));
    file->release();
    return result;
}

} // namespace Vyx::Core::Testing
