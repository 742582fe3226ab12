/*
 * Keeps settings in an XML tree and reads or writes them by paths such as "Video/Mode[2]/@Width".
 * Paths start below the root element, whose name does not appear in them. Value getters end in
 * findValue and setters in setString; both rely on findNode, which creates missing elements for
 * setters alone. Values are stored as text and converted through meta fields or enums. Loading and
 * merging text or files first parse into a separate document and hand it to takeDocument, so a
 * failed read leaves the tree alone.
 */
#include "engine/core/text/kqRegistry.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqXmlNode.h"

namespace Vyx::Core
{

namespace
{

void deleteDocument(kqXmlDocument* document)
{
    kqReleaseObject(document);
}

// Copies at most capacity - 1 characters and terminates.
void copyCut(char* destination, size_t capacity, const char* text, size_t length)
{
    // Capacity must be at least 1, since capacity - 1 would wrap for 0; getValueText tests for
    // that before it calls. With capacity 4, "abcdef" becomes "abc".
    if (length >= capacity)
        length = capacity - 1;
    memcpy(destination, text, length);
    destination[length] = 0;
}

// "Name[3]" into name and index; a segment without a well-formed bracket pair is all name.
void splitSegment(const char* segment, char* name, int* index)
{
    *index = 1;
    // The first '[' and the last ']' delimit the index, and text behind the ']' is ignored.
    // Indexes count from 1, so "Item" and "Item[1]" name the same element.
    const char* open = strchr(segment, '[');
    const char* close = strrchr(segment, ']');
    if (!open || !close || close < open)
    {
        copyCut(name, kqRegistry::kPathCapacity, segment, strlen(segment));
        return;
    }
    copyCut(name, kqRegistry::kPathCapacity, segment, size_t(open - segment));
    char number[kqRegistry::kPathCapacity];
    copyCut(number, sizeof(number), open + 1, size_t(close - open - 1));
    kqIntMetaField::getGenericMetaFieldSafe()->fromText(index, number, nullptr);
}

// A name of just "*" matches any element. Lengths are compared before bytes, so "Item" does not
// match "Items".
bool matches(const kqXmlNode* element, const char* name)
{
    return (name[0] == '*' && name[1] == 0) ||
           (element->name_size() == strlen(name) && memcmp(element->name(), name, element->name_size()) == 0);
}

void composeSectionPath(char* path, const char* section, const char* attribute)
{
    // Section "Video" and attribute "Width" give "Video/@Width". A null or empty section gives
    // "/@Width", and since findNode skips empty segments, that names an attribute of the root.
    // Longer results are cut to the capacity.
    snprintf(path, kqRegistry::kPathCapacity, "%s/@%s", section ? section : "", attribute ? attribute : "");
}

} // namespace

KQ_IMPLEMENT_CLASS(kqRegistry)
KQ_FIELDS(kqRegistry)
{
    KQ_FIELD(_rootElementName);
    KQ_FIELD(_document).construct(true).reconstruct(true);
}

kqRegistry::kqRegistry()
{
    // This may leave _document null; getRoot, findNode and save test for that.
    _document = newDocument();
}

kqRegistry::~kqRegistry()
{
    deleteDocument(_document);
    _document = nullptr;
}

// Documents are made through their meta object: in the registry's own pool, or in the pool
// of an ID (the Temporary pool for documents merged and dropped). Null without a tree.
kqXmlDocument* kqRegistry::newDocument(int poolId)
{
    kqXmlDocument* document =
        kqXmlDocument::instantiateFromPool(poolId < 0 ? getMemoryPool() : kqObjectPoolById(poolId));
    // An object without its underlying tree is released here, so callers have to test for null
    // alone.
    if (document && !document->getRapidDocument())
    {
        deleteDocument(document);
        return nullptr;
    }
    return document;
}

// Null both without a document and for a document that has no root element yet.
kqXmlNode* kqRegistry::getRoot() const
{
    return _document ? _document->getRootElement() : nullptr;
}

// Without a root the old name stays, so findNode can give it to a root it creates later.
void kqRegistry::adoptRootName()
{
    if (kqXmlNode* root = getRoot())
        _rootElementName = root->name();
}

// Resolves a path from the root, one segment at a time. attributeName must hold kPathCapacity
// characters; it receives the name behind '@', or stays empty when the path names an element. The
// attribute itself is not looked up here. With create, missing elements are made, and those made
// for earlier segments remain if a later segment fails.
kqXmlNode* kqRegistry::findNode(const char* path, char* attributeName, bool create)
{
    attributeName[0] = 0;
    if (!_document || !path)
        return nullptr;
    // Segments are cut by writing zeros over the slashes, which needs a private copy. A path
    // longer than the buffer is cut off.
    char whole[kPathCapacity];
    copyCut(whole, sizeof(whole), path, strlen(path));

    kqXmlNode* current = getRoot();
    if (!current)
    {
        if (!create)
            return nullptr;
        // The first write into an empty document makes the root, named by _rootElementName if that
        // is set and by kDefaultRootName if not.
        const char* rootName = _rootElementName.isNull() || !*_rootElementName.c_str()
                                   ? kDefaultRootName
                                   : _rootElementName.c_str();
        current = _document->createRootElement(rootName);
        if (!current)
            return nullptr;
    }

    char* segment = whole;
    while (true)
    {
        char* slash = strchr(segment, '/');
        bool last = slash == nullptr;
        if (slash)
            *slash = 0;
        // Empty segments are skipped, so "/A//B" equals "A/B" and an empty path names the root.
        if (!*segment)
        {
            if (last)
                return current; // a path ending in "/" names the element's text
            segment = slash + 1;
            continue;
        }
        if (segment[0] == '@')
        {
            if (!last)
                return nullptr; // an attribute in the middle of a path names nothing
            copyCut(attributeName, kPathCapacity, segment + 1, strlen(segment + 1));
            return current;
        }
        char name[kPathCapacity];
        int index = 1;
        splitSegment(segment, name, &index);
        // Indexes start at 1, so 0 or a negative number names nothing and must not lead to
        // creation.
        if (index <= 0)
            return nullptr;
        kqXmlNode* found = nullptr;
        int seen = 0;
        // Counts matching children only: with children A, B, A the path "A[2]" is the third child,
        // while "*[2]" is B. On a miss, seen holds how many matches exist, and the creation below
        // builds on that.
        for (kqXmlNode* child = kqXmlFirstChildElement(current, nullptr); child;
             child = kqXmlNextElementSibling(child))
            if (matches(child, name) && ++seen == index)
            {
                found = child;
                break;
            }
        if (!found)
        {
            // A wildcard gives no name to create. The limit keeps one path with a large index from
            // filling the tree with empty elements.
            if (!create || !kqXmlIsValidName(name) || strcmp(name, "*") == 0 ||
                index - seen > kMaxAppendedElements)
                return nullptr;
            // Fills up to the index: with two Item children, "Item[5]" appends three and found
            // ends as the fifth. seen is below index here, so the loop runs at least once and
            // found is set.
            for (; seen < index; ++seen)
            {
                found = _document->createElement(name);
                if (!found)
                    return nullptr;
                current->append_node(found);
            }
        }
        current = found;
        if (last)
            return current;
        segment = slash + 1;
    }
}

bool kqRegistry::exists(const char* path)
{
    char attribute[kPathCapacity];
    return findNode(path, attribute, false) != nullptr;
}

// Probes path[1], path[2] and so on until a lookup fails, so three Item elements take four
// lookups. Nothing is created.
int kqRegistry::count(const char* path)
{
    char indexed[kPathCapacity];
    char attributeName[kPathCapacity];
    kqXmlNode* previous = nullptr;
    int n = 0;
    while (true)
    {
        snprintf(indexed, sizeof(indexed), "%s[%d]", path ? path : "", n + 1);
        kqXmlNode* element = findNode(indexed, attributeName, false);
        // An attribute path, or one whose appended index is not what selects the element
        // ("Item[2]" + "[3]"), would find the same node for ever.
        if (!element || attributeName[0] || element == previous)
            return n;
        previous = element;
        ++n;
    }
}

// Lists the attribute names of one element, not their values. They are appended to what the list
// already holds, and the result counts just the new ones.
int kqRegistry::getStringList(const char* path, kqInterimStringList& names)
{
    char attributeName[kPathCapacity];
    kqXmlNode* element = findNode(path, attributeName, false);
    int n = 0;
    for (kqXmlAttribute* a = element ? element->first_attribute() : nullptr; a; a = a->next_attribute())
    {
        names.append(kqStringRef(a->name()));
        ++n;
    }
    return n;
}

// Null makes the getters fall back to the default, while an empty text counts as found. An
// attribute's value is the tree's own memory, so use the pointer before the tree changes.
const char* kqRegistry::findValue(const char* path)
{
    char attributeName[kPathCapacity];
    kqXmlNode* element = findNode(path, attributeName, false);
    if (!element)
        return nullptr;
    if (!attributeName[0])
        return kqXmlGetText(element);
    kqXmlAttribute* attribute = kqXmlFindAttribute(element, attributeName);
    return attribute ? attribute->value() : nullptr;
}

// On entry text holds the default. If the setting is missing, text stays as it is and, with
// writeDefault, is stored, so it must then be terminated. The result is kFailure even after that
// store, which tells the caller that the setting was not there.
kqResult kqRegistry::getValueText(const char* path, char* text, size_t capacity, bool writeDefault)
{
    const char* value = findValue(path);
    if (value)
    {
        // With capacity 0 nothing can be copied, but the call still answers whether the setting
        // exists.
        if (capacity)
            copyCut(text, capacity, value, strlen(value));
        return kSuccess;
    }
    if (writeDefault)
        setString(path, capacity ? text : "");
    return kFailure;
}

// The overloads with section and attribute build one path and call the path version, so both forms
// address the same settings.
kqResult kqRegistry::getValueText(const char* section, const char* attribute, char* text, size_t capacity,
                                  bool writeDefault)
{
    char path[kPathCapacity];
    composeSectionPath(path, section, attribute);
    return getValueText(path, text, capacity, writeDefault);
}

kqResult kqRegistry::getString(const char* path, kqStringRef& value, bool writeDefault)
{
    if (const char* text = findValue(path))
    {
        value = text;
        return kSuccess;
    }
    // A null reference is stored as empty text; value itself stays null.
    if (writeDefault)
        setString(path, value.isNull() ? "" : value.c_str());
    return kFailure;
}

// The typed getters differ just in the meta field that parses the text; missing settings, defaults
// and warnings are handled once, in getField.
kqResult kqRegistry::getIntByPath(const char* path, int& value, bool writeDefault)
{
    return getField(path, kqIntMetaField::getGenericMetaFieldSafe(), &value, writeDefault);
}

kqResult kqRegistry::getInt(const char* section, const char* attribute, int& value, bool writeDefault)
{
    return getField(section, attribute, kqIntMetaField::getGenericMetaFieldSafe(), &value, writeDefault);
}

kqResult kqRegistry::getFloat(const char* section, const char* attribute, float& value, bool writeDefault)
{
    return getField(section, attribute, kqFloatMetaField::getGenericMetaFieldSafe(), &value, writeDefault);
}

kqResult kqRegistry::getBool(const char* path, bool& value, bool writeDefault)
{
    return getField(path, kqBoolMetaField::getGenericMetaFieldSafe(), &value, writeDefault);
}

kqResult kqRegistry::getBool(const char* section, const char* attribute, bool& value, bool writeDefault)
{
    return getField(section, attribute, kqBoolMetaField::getGenericMetaFieldSafe(), &value, writeDefault);
}

// The type behind value must be the one field works on, since the untyped pointer is passed on
// without a check.
kqResult kqRegistry::getField(const char* path, kqMetaField* field, void* value, bool writeDefault)
{
    if (!field || !value)
        return kFailure;
    if (const char* text = findValue(path))
    {
        // An unreadable text leaves the value as the reader does and the setting counts as
        // found; the report says which setting was ignored.
        if (field->fromText(value, text, nullptr) == 0 && text[0])
            kqReportHandler::reportWarning("Setting '%s' has a value that cannot be read: \"%s\"", path, text);
        return kSuccess;
    }
    if (writeDefault)
        setField(path, field, value);
    return kFailure;
}

kqResult kqRegistry::getField(const char* section, const char* attribute, kqMetaField* field, void* value,
                              bool writeDefault)
{
    char path[kPathCapacity];
    composeSectionPath(path, section, attribute);
    return getField(path, field, value, writeDefault);
}

// Unlike in getField, a text the enum cannot convert is a failure. value then keeps what the
// caller put in, because the conversion goes to a local first, and the text stays in the tree even
// with writeDefault.
kqResult kqRegistry::getEnum(const char* path, const kqMetaEnum* metaEnum, int& value, bool writeDefault)
{
    if (!metaEnum)
        return kFailure;
    if (const char* text = findValue(path))
    {
        int32_t read = 0;
        if (metaEnum->getValueFromText(text, &read) != kSuccess)
            return kFailure;
        value = read;
        return kSuccess;
    }
    if (writeDefault)
        setEnum(path, metaEnum, value);
    return kFailure;
}

kqResult kqRegistry::getEnum(const char* section, const char* attribute, const kqMetaEnum* metaEnum, int& value,
                             bool writeDefault)
{
    char path[kPathCapacity];
    composeSectionPath(path, section, attribute);
    return getEnum(path, metaEnum, value, writeDefault);
}

// Turns the value into text and leaves the storing to setString, the one place where a setting is
// written into the tree.
kqResult kqRegistry::setField(const char* path, kqMetaField* field, const void* value)
{
    if (!field || !value)
        return kFailure;
    kqStringRef text = field->toText(value, nullptr);
    return setString(path, text.isNull() ? "" : text.c_str());
}

kqResult kqRegistry::setField(const char* section, const char* attribute, kqMetaField* field, const void* value)
{
    char path[kPathCapacity];
    composeSectionPath(path, section, attribute);
    return setField(path, field, value);
}

kqResult kqRegistry::setEnum(const char* path, const kqMetaEnum* metaEnum, int value)
{
    if (!metaEnum)
        return kFailure;
    // A null string from the enum is stored as empty text.
    kqStringRef text = metaEnum->getValueString(value);
    return setString(path, text.isNull() ? "" : text.c_str());
}

kqResult kqRegistry::setEnum(const char* section, const char* attribute, const kqMetaEnum* metaEnum, int value)
{
    char path[kPathCapacity];
    composeSectionPath(path, section, attribute);
    return setEnum(path, metaEnum, value);
}

// Creates the elements on the way if needed, then writes either an attribute or the element's own
// text, depending on whether the path ended in an '@' segment. Null is stored as empty text.
kqResult kqRegistry::setString(const char* path, const char* text)
{
    char attributeName[kPathCapacity];
    kqXmlNode* element = findNode(path, attributeName, true);
    if (!element)
        return kFailure;
    if (attributeName[0])
        return kqXmlSetAttribute(element, attributeName, text ? text : "");
    return kqXmlSetText(element, text ? text : "");
}

kqResult kqRegistry::setString(const char* section, const char* attribute, const char* text)
{
    char path[kPathCapacity];
    composeSectionPath(path, section, attribute);
    return setString(path, text);
}

kqResult kqRegistry::setInt(const char* path, int value)
{
    return setField(path, kqIntMetaField::getGenericMetaFieldSafe(), &value);
}
kqResult kqRegistry::setInt(const char* section, const char* attribute, int value)
{
    return setField(section, attribute, kqIntMetaField::getGenericMetaFieldSafe(), &value);
}
kqResult kqRegistry::setFloat(const char* path, float value)
{
    return setField(path, kqFloatMetaField::getGenericMetaFieldSafe(), &value);
}
kqResult kqRegistry::setFloat(const char* section, const char* attribute, float value)
{
    return setField(section, attribute, kqFloatMetaField::getGenericMetaFieldSafe(), &value);
}
kqResult kqRegistry::setBool(const char* path, bool value)
{
    return setField(path, kqBoolMetaField::getGenericMetaFieldSafe(), &value);
}
kqResult kqRegistry::setBool(const char* section, const char* attribute, bool value)
{
    return setField(section, attribute, kqBoolMetaField::getGenericMetaFieldSafe(), &value);
}

// Takes ownership of document. The old tree goes with its document, so node and value pointers
// taken from it earlier are no longer valid.
kqResult kqRegistry::replaceDocument(kqXmlDocument* document)
{
    deleteDocument(_document);
    _document = document;
    adoptRootName();
    return kSuccess;
}

// Takes ownership of document. With no root here there is nothing to merge into, so the document
// becomes the tree as a whole. Otherwise it is released, but not before the merge has read its
// nodes. A document without a root adds nothing and counts as success.
kqResult kqRegistry::mergeParsed(kqXmlDocument* document)
{
    kqXmlNode* root = getRoot();
    if (!root)
        return replaceDocument(document);
    kqResult result = kSuccess;
    if (kqXmlNode* other = document->getRootElement())
        result = kqXmlMergeNode(root, other, 1);
    deleteDocument(document);
    adoptRootName();
    return result;
}

// A document read for a load replaces the tree, one read for a merge is merged into it; a
// document that failed to read goes and the tree stays as it was.
kqResult kqRegistry::takeDocument(kqXmlDocument* document, bool read, bool merge)
{
    if (!document || !read)
    {
        deleteDocument(document);
        return kFailure;
    }
    return merge ? mergeParsed(document) : replaceDocument(document);
}

kqResult kqRegistry::load(const char* path)
{
    kqXmlDocument* document = newDocument();
    // The && keeps a null document from being read. Reading is complete before takeDocument
    // starts, so the current tree is given up only after a successful parse.
    return takeDocument(document, document && document->readFile(path) == kSuccess, false);
}

kqResult kqRegistry::loadFile(kqFile& file)
{
    kqXmlDocument* document = newDocument();
    return takeDocument(document, document && document->read(file) == kSuccess, false);
}

kqResult kqRegistry::loadText(const char* text, size_t length, const char* sourceName)
{
    kqXmlDocument* document = newDocument();
    return takeDocument(document, document && document->readText(text, length, sourceName) == kSuccess, false);
}

// Differs from load in the last argument alone, which sends the parsed document to mergeParsed.
kqResult kqRegistry::merge(const char* path)
{
    kqXmlDocument* document = newDocument();
    return takeDocument(document, document && document->readFile(path) == kSuccess, true);
}

kqResult kqRegistry::mergeFile(kqFile& file)
{
    kqXmlDocument* document = newDocument();
    return takeDocument(document, document && document->read(file) == kSuccess, true);
}

kqResult kqRegistry::mergeText(const char* text, size_t length, const char* sourceName)
{
    kqXmlDocument* document = newDocument();
    return takeDocument(document, document && document->readText(text, length, sourceName) == kSuccess, true);
}

// Merges the tree of another registry, which keeps its own document. An empty source, or the
// registry itself, leaves nothing to do and counts as success.
kqResult kqRegistry::mergeRegistry(kqRegistry& other)
{
    kqXmlNode* otherRoot = other.getRoot();
    if (!otherRoot || &other == this)
        return kSuccess;
    kqXmlNode* root = getRoot();
    // An empty registry first gets a root named like the other's, so that the merge has a target.
    if (!root && !(root = _document->createRootElement(otherRoot->name())))
        return kFailure;
    kqResult result = kqXmlMergeNode(root, otherRoot, 1);
    adoptRootName();
    return result;
}

// The caller keeps the document. Both sides need a root: unlike mergeRegistry, this does not
// create one.
kqResult kqRegistry::mergeDocument(kqXmlDocument& document)
{
    kqXmlNode* root = getRoot();
    kqXmlNode* otherRoot = document.getRootElement();
    if (!root || !otherRoot)
        return kFailure;
    return kqXmlMergeNode(root, otherRoot, 1);
}

// Merges elements with the given name into their parents, at any depth outside an element already
// merged. The root's own name is not compared.
void kqRegistry::flatten(const char* name)
{
    kqXmlNode* root = getRoot();
    if (!root || !name)
        return;
    // Depth-first without recursion; a merged element stays in place and is not entered.
    kqXmlNode* parent = root;
    // For a root with children A and C, where A holds B, the walk goes A, B, C: it steps into A,
    // finds nothing after B, and returns to the root with C as the next child.
    kqXmlNode* child = kqXmlFirstChildElement(parent, nullptr);
    while (parent)
    {
        if (!child)
        {
            if (parent == root)
                break;
            // The sibling has to be taken from the old parent before parent moves up, so these two
            // lines cannot change places.
            child = kqXmlNextElementSibling(parent);
            parent = parent->parent();
            continue;
        }
        if (strcmp(child->name(), name) == 0)
        {
            kqXmlMergeNode(parent, child, 1);
            child = kqXmlNextElementSibling(child);
        }
        else if (kqXmlNode* first = kqXmlFirstChildElement(child, nullptr))
        {
            parent = child;
            child = first;
        }
        else
            child = kqXmlNextElementSibling(child);
    }
}

kqResult kqRegistry::save(const char* path)
{
    // Without a document there is nothing to write, and that counts as failure.
    return _document ? _document->print(path) : kFailure;
}

} // namespace Vyx::Core
