#pragma once
// Archives made on the fly and mounted as devices over a temporary tree, and reads of the
// files inside them through the file context.
#include <string>
#include <vector>

#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/tests/support_file_root.h"

namespace Vyx::Core::Testing
{

// Text-like bytes that deflate well, or noise that does not.
std::vector<uint8_t> compressibleBytes(size_t size, uint32_t seed);
std::vector<uint8_t> noiseBytes(size_t size, uint32_t seed);

struct ArchiveRead
{
    uint8_t status = 0xFF;
    uint32_t bytesProcessed = 0;
    std::vector<uint8_t> bytes;
};

class ArchiveTest : public FileRootTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the archive to the application folder; answers its engine path.
    std::string pack(const std::string& file, kqArchiveWriter& writer);
    std::string packBytes(const std::string& file, const std::vector<uint8_t>& bytes);
    // Mounted archive (released at tear-down), or null when the mount fails.
    kqArchive* mount(const std::string& path, bool loadNames = false, bool caseInsensitive = false);
    // Opens the name through the file context, reads, closes.
    ArchiveRead read(const std::string& name, uint64_t offset, uint32_t size, bool blocking);
    std::vector<kqArchive*> _mounted;
};

} // namespace Vyx::Core::Testing
