#include "engine/core/text/kqXmlDocument.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <pthread.h>

#include <rapidxml/rapidxml_print.hpp>

#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqXmlNode.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core
{

kqMemoryPool* kqXmlDocument::_documentPool = nullptr;

KQ_IMPLEMENT_CLASS(kqXmlDocument)
KQ_FIELDS(kqXmlDocument)
{
    r.ensure(&kqMemoryPool::getClassMetaSafe);
    // The tree and its text belong to one document: the fields are never zeroed or copied
    // (that would leak the text under a tree still pointing into it); a reset or a copy
    // empties the document instead (userReset, userShallowCopy, userDeepCopy).
    KQ_FIELD_AS(_document, kqRawRefMetaField).reset(kResetByNoReset).copy(kCopyByNoCopy);
    KQ_FIELD_AS(_buffer, kqRawRefMetaField).reset(kResetByNoReset).copy(kCopyByNoCopy);
    KQ_STATIC_FIELD("_documentPool", kqObjectRefMetaField, &kqXmlDocument::_documentPool)
        .target<kqMemoryPool>()
        .refCounted(false);
}

namespace
{

std::atomic<size_t> gExtraBlockBytes{0};

// Extra rapidxml blocks carry their size ahead of them so the hooks can account for them.
constexpr size_t kBlockHeader = 16;

// rapidxml may not see a null block: running out of memory ends the parse by exception.
void* allocateBlock(size_t size)
{
    void* block = kqDefaultAllocate(size + kBlockHeader, 0, kqXmlDocument::getDocumentPool());
    if (!block)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    gExtraBlockBytes.fetch_add(size, std::memory_order_relaxed);
    return static_cast<char*>(block) + kBlockHeader;
}

void freeBlock(void* memory)
{
    if (!memory)
        return;
    char* block = static_cast<char*>(memory) - kBlockHeader;
    gExtraBlockBytes.fetch_sub(*reinterpret_cast<size_t*>(block), std::memory_order_relaxed);
    kqFreeMemory(block);
}

// The parser and the printer recurse once per level of nesting. Measured frames are about
// 150 bytes a level optimised and 250 under clang's sanitizers; g++ without optimisation
// under AddressSanitizer spends over 1 KB a level in the printer's three frames. The margin
// also covers the frames around the recursion and the unwinding of a parse error.
#if defined(__OPTIMIZE__) && !(defined(__GNUC__) && !defined(__clang__) && defined(__SANITIZE_ADDRESS__))
constexpr size_t kStackPerLevel = 320;
#else
constexpr size_t kStackPerLevel = 1536;
#endif
constexpr size_t kStackReserve = 6 * 1024;

// How many levels the calling thread's remaining stack takes, at most the document limit.
int depthThatFits()
{
    // A thread's stack stays where it is: asked once per thread. On the main thread the
    // question reads /proc/self/maps, which took most of an interface file's parse.
    thread_local void* low = nullptr;
    thread_local bool asked = false;
    if (!asked)
    {
        asked = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &low, &size) != 0)
                low = nullptr;
            pthread_attr_destroy(&attributes);
        }
    }
    if (!low)
        return kqXmlDocument::kMaxDepth;
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    auto bottom = reinterpret_cast<uintptr_t>(low);
    if (here <= bottom || here - bottom <= kStackReserve)
        return 0;
    size_t levels = (here - bottom - kStackReserve) / kStackPerLevel;
    return levels < size_t(kqXmlDocument::kMaxDepth) ? int(levels) : kqXmlDocument::kMaxDepth;
}

// Whether a tree is nested deeper than the limit (walked without recursion).
bool isTreeDeeperThan(const kqXmlNode* top, int limit)
{
    const kqXmlNode* node = top;
    int depth = 0;
    while (node)
    {
        if (node->first_node())
        {
            node = node->first_node();
            if (++depth > limit)
                return true;
            continue;
        }
        while (node != top && !node->next_sibling())
        {
            node = node->parent();
            --depth;
        }
        node = node == top ? nullptr : node->next_sibling();
    }
    return false;
}

// The first place at or after p where the text starts, or null. Found through its last
// character (one memchr per candidate): far cheaper than memmem for the many short comments
// of a large file.
const char* findText(const char* p, const char* end, const char* terminator, size_t length)
{
    const char* from = p;
    while (p < end)
    {
        const char* last = static_cast<const char*>(memchr(p, terminator[length - 1], size_t(end - p)));
        if (!last)
            return nullptr;
        const char* start = last - (length - 1);
        if (start >= from && memcmp(start, terminator, length - 1) == 0)
            return start;
        p = last + 1;
    }
    return nullptr;
}

// The '>' that ends a doctype as the parser reads it: bracketed parts are skipped whole,
// counting nested brackets. Null when the text ends first.
const char* findDoctypeEnd(const char* p, const char* end)
{
    for (; p < end && *p != '>'; ++p)
    {
        if (*p != '[')
            continue;
        int brackets = 1;
        while (brackets > 0)
        {
            if (++p >= end)
                return nullptr;
            brackets += *p == '[' ? 1 : *p == ']' ? -1 : 0;
        }
    }
    return p < end ? p : nullptr;
}

// Nesting depth of the text as the parser will see it, stopping once it passes the limit.
// Comments, CDATA, declarations and quoted attribute values are skipped like the parser does.
// The text is zero-terminated at end (a zero inside it is passed over as any other byte).
bool isNestedDeeperThan(const char* text, size_t length, int limit)
{
    const char* p = text;
    const char* end = text + length;
    int depth = 0;
    while ((p = static_cast<const char*>(memchr(p, '<', size_t(end - p)))) != nullptr)
    {
        ++p;
        if (p == end)
            break;
        if (*p == '/')
        {
            // A close at the top is an error to the parser; it never lends a level.
            if (depth > 0)
                --depth;
            continue;
        }
        if (*p == '!' || *p == '?')
        {
            // Everything the parser passes over whole is passed over here the same way, so
            // that no "</" or "<!--" inside it takes levels off the nesting that follows.
            const char* close = nullptr;
            if (*p == '?')
                close = findText(p, end, "?>", 2);
            else if (end - p >= 3 && p[1] == '-' && p[2] == '-')
                close = findText(p + 3, end, "-->", 3);
            else if (end - p >= 8 && memcmp(p, "![CDATA[", 8) == 0)
                close = findText(p + 8, end, "]]>", 3);
            else if (end - p >= 9 && memcmp(p, "!DOCTYPE", 8) == 0 &&
                     (p[8] == ' ' || p[8] == '\t' || p[8] == '\n' || p[8] == '\r'))
                close = findDoctypeEnd(p + 9, end);
            else
                close = static_cast<const char*>(memchr(p + 1, '>', size_t(end - p - 1)));
            if (!close)
                break;
            p = close;
            continue;
        }
        // An opening tag: find its end outside quotes and see whether it closes itself.
        const char* tag = p;
        while (p < end)
        {
            p += strcspn(p, "\"'>");
            if (p >= end)
                break;
            if (*p == '>')
                break;
            if (*p == 0)
            {
                ++p; // a zero inside the text: an ordinary byte here
                continue;
            }
            const char* close = static_cast<const char*>(memchr(p + 1, *p, size_t(end - p - 1)));
            p = close ? close + 1 : end;
        }
        if (p >= end)
            break;
        if ((p == tag || p[-1] != '/') && ++depth > limit)
            return true;
    }
    return false;
}

// The first name or value holding a zero byte, or null. A reference such as "&#0;" or
// "&#x;" puts one in place: the text would then be cut there, and printing would write it.
const char* findEmbeddedZero(kqXmlNode* top)
{
    kqXmlNode* node = top;
    while (node)
    {
        if (node->name_size() && memchr(node->name(), 0, node->name_size()))
            return node->name();
        if (node->value_size() && memchr(node->value(), 0, node->value_size()))
            return node->value();
        for (kqXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
            if (a->value_size() && memchr(a->value(), 0, a->value_size()))
                return a->value();
        if (node->first_node())
        {
            node = node->first_node();
            continue;
        }
        while (node != top && !node->next_sibling())
            node = node->parent();
        node = node == top ? nullptr : node->next_sibling();
    }
    return nullptr;
}

// The whole of an open file from its start into a new zero-terminated engine block; null
// when the file cannot tell its size or gives fewer bytes than that.
char* readWholeFile(kqFile& file, size_t* length)
{
    int64_t size = file.getSize();
    if (size < 0 || uint64_t(size) >= SIZE_MAX / 2 || file.seek(0, kqFile::kSeekSet) != kSuccess)
        return nullptr;
    char* buffer = static_cast<char*>(kqDefaultAllocate(size_t(size) + 1));
    if (!buffer)
        return nullptr;
    if (size > 0 && file.read(buffer, size) != size)
    {
        kqFreeMemory(buffer);
        return nullptr;
    }
    buffer[size] = 0;
    *length = size_t(size);
    return buffer;
}

} // namespace

kqXmlDocument::kqXmlDocument()
{
    allocateDocument();
}

kqXmlDocument::~kqXmlDocument()
{
    userDeallocateFields();
}

void kqXmlDocument::userAllocateFields(bool fromFile)
{
    kqObject::userAllocateFields(fromFile);
    allocateDocument();
}

kqResult kqXmlDocument::allocateDocument()
{
    if (_document)
        return kSuccess;
    void* block = kqDefaultAllocate(sizeof(kqXmlRapidDocument), alignof(kqXmlRapidDocument), getDocumentPool());
    if (!block)
    {
        kqReportHandler::reportError("XML document: no memory for a document");
        return kFailure;
    }
    _document = new (block) kqXmlRapidDocument();
    _document->set_allocator(&allocateBlock, &freeBlock);
    return kSuccess;
}

void kqXmlDocument::userDeallocateFields()
{
    if (_document)
    {
        _document->~kqXmlRapidDocument(); // gives the extra blocks back through the free hook
        kqFreeMemory(_document);
        _document = nullptr;
    }
    kqFreeMemory(_buffer);
    _buffer = nullptr;
    kqObject::userDeallocateFields();
}

void kqXmlDocument::userReset(bool)
{
    clear();
}

void kqXmlDocument::userShallowCopy(const kqObject*)
{
    clear();
}

void kqXmlDocument::userDeepCopy(const kqObject*)
{
    clear();
}

void kqXmlDocument::setDocumentPool(kqMemoryPool* pool)
{
    std::atomic_ref<kqMemoryPool*>(_documentPool).store(pool);
}
kqMemoryPool* kqXmlDocument::getDocumentPool()
{
    return std::atomic_ref<kqMemoryPool*>(_documentPool).load(std::memory_order_relaxed);
}
size_t kqXmlDocument::getExtraBlockBytes()
{
    return gExtraBlockBytes.load();
}

kqXmlNode* kqXmlDocument::getFirstNode() const
{
    return _document ? _document->first_node() : nullptr;
}

kqXmlNode* kqXmlDocument::getRootElement() const
{
    return _document ? kqXmlFirstChildElement(_document, nullptr) : nullptr;
}

void kqXmlDocument::clear()
{
    if (_document)
        _document->clear();
    kqFreeMemory(_buffer);
    _buffer = nullptr;
}

kqResult kqXmlDocument::readText(const char* text, size_t length, const char* sourceName)
{
    if (!_document)
        return kFailure;
    clear();
    if (!text && length)
        return kFailure;
    _buffer = static_cast<char*>(kqDefaultAllocate(length + 1));
    if (!_buffer)
    {
        kqReportHandler::reportError("XML document: no memory for %zu bytes of '%s'", length, sourceName);
        return kFailure;
    }
    if (length)
        memcpy(_buffer, text, length);
    _buffer[length] = 0;
    size_t offset = 0;
    const char* what = nullptr;
    if (parseBuffer(length, &offset, &what) == kSuccess)
        return kSuccess;
    describeError(text, length, offset, what, sourceName);
    clear();
    return kFailure;
}

kqResult kqXmlDocument::readFile(const char* path)
{
    if (!_document || !path)
        return kFailure;
    kqFile* file = kqFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!file)
        return kFailure;
    kqResult result = kFailure;
    if (file->open(path, kqFile::kModeReadText) == kSuccess)
        result = read(*file);
    else
        clear();
    file->release();
    return result;
}

kqResult kqXmlDocument::read(kqFile& file)
{
    if (!_document)
        return kFailure;
    clear();
    size_t length = 0;
    _buffer = readWholeFile(file, &length);
    if (!_buffer)
        return kFailure;
    size_t offset = 0;
    const char* what = nullptr;
    if (parseBuffer(length, &offset, &what) == kSuccess)
        return kSuccess;
    // The parse overwrote the buffer; read the text again to name the place.
    clear();
    size_t againLength = 0;
    char* again = readWholeFile(file, &againLength);
    describeError(again, again ? againLength : 0, offset, what, file.getName());
    kqFreeMemory(again);
    return kFailure;
}

kqResult kqXmlDocument::parseBuffer(size_t length, size_t* errorOffset, const char** errorText)
{
    _parseError = kqXmlParseError();
    if (isNestedDeeperThan(_buffer, length, depthThatFits()))
    {
        *errorOffset = length;
        *errorText = "elements nested too deeply";
        return kFailure;
    }
    // Only character references can make a zero byte, and most texts have none. (Looked
    // for before parsing: the parse replaces them in place.)
    bool hasReferences = findText(_buffer, _buffer + length, "&#", 2) != nullptr;
    try
    {
        _document->parse<kParseFlags>(_buffer);
        const char* zero = hasReferences ? findEmbeddedZero(_document) : nullptr;
        if (!zero)
            return kSuccess;
        *errorOffset = size_t(zero - _buffer);
        *errorText = "character reference to code 0";
    }
    catch (const rapidxml::parse_error& error)
    {
        const char* where = error.where<char>();
        *errorOffset = (where >= _buffer && where <= _buffer + length) ? size_t(where - _buffer) : length;
        *errorText = error.what();
    }
    catch (const std::bad_alloc&)
    {
        *errorOffset = length;
        *errorText = "out of memory";
    }
    _document->clear();
    return kFailure;
}

void kqXmlDocument::describeError(const char* original, size_t length, size_t offset, const char* what,
                                  const char* sourceName)
{
    if (offset > length)
        offset = length;
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; original && i < offset; ++i)
        if (original[i] == '\n')
        {
            ++line;
            lineStart = i + 1;
        }
    _parseError.line = line;
    _parseError.column = int(offset - lineStart) + 1;
    snprintf(_parseError.message, sizeof(_parseError.message), "%s", what ? what : "syntax error");

    // An excerpt of 50 characters either side, on one line, with '#' put in before the
    // character at the place (which stays visible).
    char excerpt[128];
    size_t n = 0;
    size_t from = offset > 50 ? offset - 50 : 0;
    size_t to = offset + 50 < length ? offset + 50 : length;
    for (size_t i = from; original && i < to && n + 2 < sizeof(excerpt); ++i)
    {
        if (i == offset)
            excerpt[n++] = '#';
        char c = original[i];
        excerpt[n++] = (c == '\n' || c == '\r' || c == '\t' || c == 0) ? ' ' : c;
    }
    if (offset == length && n + 1 < sizeof(excerpt))
        excerpt[n++] = '#';
    excerpt[n] = 0;
    kqReportHandler::reportError("XML error in '%s' at line %d, column %d: %s: \"%s\"",
                                 sourceName ? sourceName : "", line, _parseError.column, _parseError.message,
                                 excerpt);
}

kqXmlNode* kqXmlDocument::createElement(const char* name)
{
    if (!_document || !kqXmlIsValidName(name))
        return nullptr;
    try
    {
        return _document->allocate_node(rapidxml::node_element, _document->allocate_string(name));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

kqXmlNode* kqXmlDocument::createRootElement(const char* name)
{
    kqXmlNode* node = createElement(name);
    if (node)
        _document->append_node(node);
    return node;
}

kqResult kqXmlDocument::printTo(kqXmlOutput& output) const
{
    if (!_document)
        return kFailure;
    // One more level than the elements: the document node itself.
    if (isTreeDeeperThan(_document, depthThatFits() + 1))
    {
        kqReportHandler::reportError("XML document: elements nested too deeply to print on this thread");
        return kFailure;
    }
    char* buffer = static_cast<char*>(kqDefaultAllocate(kqXmlStreamPrinter::kCapacity));
    if (!buffer)
        return kFailure;
    kqXmlStreamPrinter printer(&output, buffer);
    rapidxml::print(printer.iterator(), *_document, 0);
    kqResult result = printer.flush();
    kqFreeMemory(buffer);
    return result;
}

kqResult kqXmlDocument::print(const char* path) const
{
    kqXmlFileOutput file;
    if (!path || file.open(path, getMemoryPool()) != kSuccess)
        return kFailure;
    kqResult printed = printTo(file);
    kqResult closed = file.close();
    if (printed != kSuccess || closed != kSuccess)
    {
        kqReportHandler::reportError("XML document: writing '%s' failed", path);
        return kFailure;
    }
    return kSuccess;
}

} // namespace Vyx::Core
