#pragma once
// The engine's configuration: an XML tree read and written by path. A path is segments
// separated by "/" below the root element; a segment is a name with an optional 1-based
// index ("Item[3]"), "*" matches any element, and a last segment "@name" addresses an
// attribute (otherwise the element's text). Readers answer kSuccess when the setting was
// found and leave the variable unchanged otherwise; with writeDefault a missing setting is
// written with the variable's current value, so the tree ends up holding every setting used.
// No locks: reads may run on several threads at once, but writes (and reads that write a
// default) must not overlap anything else; the Core fills the registry before others read it.
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/core/text/kqRegistryList.h"
#include "engine/core/text/kqXmlDocument.h"

namespace Vyx::Core
{

class kqFile;
class kqMetaEnum;
class kqMetaField;

// A reflected class: made through its meta object (its document is constructed with it) or
// constructed in C++ (it makes its document itself).
class kqRegistry : public kqObject
{
    KQ_DECLARE_CLASS(kqRegistry, kqObject)
public:
    // Segments and composed paths are cut to this many characters including the terminator.
    static constexpr size_t kPathCapacity = 1024;
    // Most elements one segment of a write may append to reach its index: a path such as
    // "List/Item[2000000000]" would otherwise make that many elements.
    static constexpr int kMaxAppendedElements = 256;
    // Name given to a root the registry has to create before any document named one.
    static constexpr const char* kDefaultRootName = "registry";

    kqRegistry();
    ~kqRegistry() override;

    // The element the path leads to (null when missing) and, in attributeName (kPathCapacity
    // characters), the attribute part, empty for the element's text. create makes missing
    // elements on the way; attributes are made only by the writers.
    kqXmlNode* findNode(const char* path, char* attributeName, bool create);
    bool exists(const char* path);
    int count(const char* path);
    // Appends the attribute names of the element at the path; answers how many it has.
    int getStringList(const char* path, kqInterimStringList& names);
    // The text at the path inside the tree, or null; valid until the tree changes.
    const char* findValue(const char* path);

    kqResult getValueText(const char* path, char* text, size_t capacity, bool writeDefault = false);
    kqResult getValueText(const char* section, const char* attribute, char* text, size_t capacity,
                          bool writeDefault = false);
    kqResult getString(const char* path, kqStringRef& value, bool writeDefault = false);
    kqResult getIntByPath(const char* path, int& value, bool writeDefault = false);
    kqResult getInt(const char* section, const char* attribute, int& value, bool writeDefault = false);
    kqResult getFloat(const char* section, const char* attribute, float& value, bool writeDefault = false);
    kqResult getBool(const char* path, bool& value, bool writeDefault = false);
    kqResult getBool(const char* section, const char* attribute, bool& value, bool writeDefault = false);
    // Any field kind: the meta field's own text reader and writer convert the variable.
    kqResult getField(const char* path, kqMetaField* field, void* value, bool writeDefault = false);
    kqResult getField(const char* section, const char* attribute, kqMetaField* field, void* value,
                      bool writeDefault = false);
    // A registered enumeration: its names (a flags enumeration: space-separated names, ORed).
    kqResult getEnum(const char* path, const kqMetaEnum* metaEnum, int& value, bool writeDefault = false);
    kqResult getEnum(const char* section, const char* attribute, const kqMetaEnum* metaEnum, int& value,
                     bool writeDefault = false);

    // Writers fail for a path that cannot be made (index 0, "*", a name XML cannot carry).
    kqResult setString(const char* path, const char* text);
    kqResult setString(const char* section, const char* attribute, const char* text);
    kqResult setInt(const char* path, int value);
    kqResult setInt(const char* section, const char* attribute, int value);
    kqResult setFloat(const char* path, float value);
    kqResult setFloat(const char* section, const char* attribute, float value);
    kqResult setBool(const char* path, bool value);
    kqResult setBool(const char* section, const char* attribute, bool value);
    kqResult setField(const char* path, kqMetaField* field, const void* value);
    kqResult setField(const char* section, const char* attribute, kqMetaField* field, const void* value);
    kqResult setEnum(const char* path, const kqMetaEnum* metaEnum, int value);
    kqResult setEnum(const char* section, const char* attribute, const kqMetaEnum* metaEnum, int value);

    // Replace the tree by a document; a document that fails to read leaves the tree as it was.
    kqResult load(const char* path);
    // The same with a file the caller opened (read whole from its start).
    kqResult loadFile(kqFile& file);
    kqResult mergeFile(kqFile& file);
    kqResult loadText(const char* text, size_t length, const char* sourceName = "configuration");
    // Merge a document into the tree (the two roots whatever their names, below them by name).
    kqResult merge(const char* path);
    kqResult mergeText(const char* text, size_t length, const char* sourceName = "configuration");
    kqResult mergeRegistry(kqRegistry& other);
    kqResult mergeDocument(kqXmlDocument& document);
    // Merges every element of that name into its parent; its settings override the parent's.
    void flatten(const char* name);
    kqResult save(const char* path);

    kqXmlDocument* getDocument() { return _document; }
    kqXmlNode* getRoot() const;
    const char* getRootElementName() const { return _rootElementName.c_str(); }

    kqStringRef _rootElementName;
    kqXmlDocument* _document = nullptr;

private:
    kqXmlDocument* newDocument(int poolId = -1);
    kqResult replaceDocument(kqXmlDocument* document);
    kqResult mergeParsed(kqXmlDocument* document);
    kqResult takeDocument(kqXmlDocument* document, bool read, bool merge);
    void adoptRootName();
};

} // namespace Vyx::Core
