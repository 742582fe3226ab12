#pragma once
// Shared set-up of the object-file tests: a started memory context, a handle manager with
// the handle services installed, memory files under "ram:" and a few test classes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/object/tests/support_classes.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/strings/kqObjectHandleManager.h"

namespace Vyx::Core::Test
{

// Byte blocks, references of every shape and a string list in memory.
class kqKqxHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqKqxHolder, kqObject)
public:
    kqMemoryRefValue _bytes;
    kqMemoryRefValue _moreBytes;
    kqMemoryRefValue _children;
    kqMemoryRefValue _words;
    kqVectorValue _childVector;
    kqAllKinds* _all;
    kqTestChild* _pair[2];
    void* _handle;
    int32_t _id;
};

// An information object of a class of its own.
class kqKqxInfo : public kqInfo
{
    KQ_DECLARE_CLASS(kqKqxInfo, kqInfo)
public:
    kqTestChild* _target;
};

// Starts what the object files use and stops it at the end of each test.
class ObjectFilesTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A memory file under "ram:" holding the text (replacing one of the same path).
    void putFile(const std::string& path, const std::string& text);
    std::string getFile(const std::string& path);
    // Reads a text into a fresh directory (one reference); result in *result.
    kqObjectDirectory* readText(const std::string& text, const char* path, kqResult* result,
                                bool rootAll = false);

    kqObjectHandleManager* _handles = nullptr;
};

// The same, and every test gives back each block it took from the Default pool (what the
// file devices' first thread makes for the rest of the run is made before counting).
class BlockCountedTest : public ObjectFilesTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    uint32_t _blocksBefore = 0;
};

// A new folder of the host's temporary space that "host:/" names: the file context is made
// anew over it (with that many work items, when given) and made anew as it was at the end,
// when the folder and the files put there go.
class HostFolder
{
public:
    explicit HostFolder(const char* prefix, int32_t workItems = 0);
    ~HostFolder();
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;

    bool made() const { return !_path.empty(); }
    const std::string& path() const { return _path; }
    // Writes the bytes as the folder's file of that name; false when they are not all written.
    bool put(const std::string& name, const std::vector<uint8_t>& bytes);

private:
    std::string _path;
    std::vector<std::string> _names;
    int32_t _savedItems = 0;
};

// The text kqKQXFile writes for a directory as if to path (the write expected to succeed).
std::string writeToText(kqObjectDirectory* directory, const char* path);

// The classes a fuzz harness registers and seeds: the Core's that a file may make, and the
// two test classes it links.
template <class Visit> void forEachSeedClass(Visit visit)
{
    kqCoreRegisterMetaObjects();
    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetCoreClassPlaces(&count);
    for (int32_t i = 0; i < count; ++i)
        if (places[i].getClassMetaSafe)
            if (kqMetaObject* meta = places[i].getClassMetaSafe(); kqKQXFile::mayMakeClass(meta))
                visit(meta);
    visit(kqAllKinds::getClassMetaSafe());
    visit(kqTestChild::getClassMetaSafe());
}

// A memory handle over a new block of n bytes (seed + i * 13), one reference for the caller.
void* makeMemoryHandle(uint32_t n, uint8_t seed);
// The bytes of a memory handle's block (empty when it has none or cannot be locked).
std::vector<uint8_t> handleBytes(void* handle);

// A kqAllKinds whose memory-handle field holds a new handle over n bytes (one reference for
// the caller); written gets the bytes.
kqAllKinds* makeAllKindsWithMemoryHandle(uint32_t n, uint8_t seed, std::vector<uint8_t>& written);
// One object of the class in a directory under the name "seed" (a data list holds one
// zeroed element); null when the class makes no object. One reference for the caller.
kqObjectDirectory* makeSeedDirectory(kqMetaObject* meta);

// Checks the committed seed of every seed class (folder/class_<name>.<extension>) against
// what loads: seedOf gives a fresh seed (empty: the class has none), loads whether bytes
// load; with the environment variable writeVariable set the fresh seeds are written first.
// Returns the number of seeds checked.
int32_t checkSeeds(const std::string& folder, const char* extension, const char* writeVariable,
                   const std::function<std::string(kqMetaObject*)>& seedOf,
                   const std::function<bool(const std::string&)>& loads);

// A directory of every field kind, references, handles, lists, hash tables, arrays,
// vectors and memory blocks: "holder", "all", "list" and "table" (one reference each).
struct Graph
{
    kqObjectDirectory* directory;
    kqKqxHolder* holder;
    kqAllKinds* all;
    kqObjectList* list;
    kqStringObjectHashTable* table;
};
Graph buildGraph();
void releaseGraph(Graph& g);

// The .kqb file of a directory in either byte order (a failed build fails the test).
std::vector<uint8_t> kqbBytesOf(kqObjectDirectory* d, bool bigEndian);
// The .kqz file of a directory for this host, written as usual (a failed build fails the test).
std::vector<uint8_t> kqzBytesOf(kqObjectDirectory* d);
// n holders and n children in turn (one reference, the caller's): holder i, of id
// firstId + i, holds child i + 1 by a counted reference (an object further on in a file) and a
// block of blockSize bytes filled by fillBytes(step, i); child i's value is firstValue + i.
// Named holders are "holder i"; the rest and the children are unnamed.
struct HolderChain
{
    int32_t firstId = 0, firstValue = 0;
    uint32_t step = 1;
    bool named = false;
};
kqObjectDirectory* makeHolderChain(int n, uint32_t blockSize, const HolderChain& shape);
// A block of n bytes for the owner's memory-reference field, byte i holding seed + i * step;
// the allocation's result (nothing is filled when it fails).
kqResult fillBytes(kqObject* owner, const char* field, uint32_t n, uint32_t step, int32_t seed);

void startObjectFileServices();
void stopObjectFileServices();

} // namespace Vyx::Core::Test
