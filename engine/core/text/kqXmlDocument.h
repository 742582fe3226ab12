#pragma once
// One parsed XML tree in engine memory. The text is read into one buffer and parsed in
// place by rapidxml (comments kept as nodes); nodes, attributes and copied strings live in
// rapidxml's pool, whose extra blocks come through the engine allocation functions. A
// malformed text is a reported failure naming its line, and the document is then empty.
#include <atomic>

#include <rapidxml/rapidxml.hpp>

#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{

class kqFile;
class kqMemoryPool;
class kqXmlOutput;

using kqXmlNode = rapidxml::xml_node<char>;
using kqXmlAttribute = rapidxml::xml_attribute<char>;
using kqXmlRapidDocument = rapidxml::xml_document<char>;

// Where the last parse of a document stopped.
struct kqXmlParseError
{
    int line = 0;   // 1-based; 0 when the last parse succeeded
    int column = 0; // 1-based, in bytes
    char message[96] = {};
};

// A reflected class: made through its meta object (kqXmlDocument::instantiateFromPool) or
// constructed in C++; either way the rapidxml document is set up with the fields.
class kqXmlDocument : public kqObject
{
    KQ_DECLARE_CLASS(kqXmlDocument, kqObject)
public:
    // Deeper nesting is refused before parsing or printing: both recurse once per level. A
    // thread whose remaining stack takes fewer levels refuses what is deeper than that.
    static constexpr int kMaxDepth = 1024;
    // Parse flags: comments become nodes; entities are expanded; the declaration is skipped.
    static constexpr int kParseFlags = rapidxml::parse_comment_nodes;

    kqXmlDocument();
    ~kqXmlDocument() override;

    // Sets up the rapidxml document (a failure is reported and leaves none).
    void userAllocateFields(bool fromFile) override;
    void userDeallocateFields() override;
    // A reset or a copy leaves the document empty: a copy never shares or drops the text.
    void userReset(bool) override;
    void userShallowCopy(const kqObject*) override;
    void userDeepCopy(const kqObject*) override;
    kqResult allocateDocument();

    // First child of the document node, of any type; null when empty.
    kqXmlNode* getFirstNode() const;
    // First element child of the document node; null when there is none.
    kqXmlNode* getRootElement() const;
    kqXmlRapidDocument* getRapidDocument() const { return _document; }

    // Replace the tree by the parsed text. sourceName names the text in reports. A path goes
    // through the file layer (device paths; native paths under the device roots).
    kqResult readFile(const char* path);
    // The whole of an open file, from its start.
    kqResult read(kqFile& file);
    kqResult readText(const char* text, size_t length, const char* sourceName = "text");
    const kqXmlParseError& getParseError() const { return _parseError; }

    // Print the whole tree (rapidxml's layout: a node a line, children indented by tabs).
    kqResult print(const char* path) const;
    kqResult printTo(kqXmlOutput& output) const;

    // Empties the tree and frees the text buffer; memory of removed nodes is kept until then.
    void clear();

    // An element with a copy of the name, appended to the document (root) or loose.
    // Null for a name XML cannot read back.
    kqXmlNode* createRootElement(const char* name);
    kqXmlNode* createElement(const char* name);

    // The pool every document takes its extra rapidxml blocks from (null: default pool).
    static void setDocumentPool(kqMemoryPool* pool);
    static kqMemoryPool* getDocumentPool();

    // Memory of the extra rapidxml blocks now held by all documents, in bytes.
    static size_t getExtraBlockBytes();

private:
    // Parses _buffer in place; on failure *errorOffset is where the parser stopped.
    kqResult parseBuffer(size_t length, size_t* errorOffset, const char** errorText);
    void describeError(const char* original, size_t length, size_t offset, const char* what,
                       const char* sourceName);

public:
    kqXmlRapidDocument* _document = nullptr;
    char* _buffer = nullptr;
    // Process-wide; read and written atomically.
    static kqMemoryPool* _documentPool;

private:
    kqXmlParseError _parseError;
};

} // namespace Vyx::Core
