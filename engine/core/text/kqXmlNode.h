#pragma once
// Operations on the nodes of a kqXmlDocument. Names and values set through these are
// copied into the memory of the node's document, found by walking up to the document
// node, so a node must be appended before its attributes or text are set.
#include "engine/core/text/kqXmlDocument.h"

namespace Vyx::Core
{

// True when XML text can carry the name and read it back as one name.
bool kqXmlIsValidName(const char* name);
// The document a node belongs to; null for a loose node.
kqXmlRapidDocument* kqXmlGetDocument(kqXmlNode* node);

void kqXmlAppendChild(kqXmlNode* parent, kqXmlNode* child);
kqResult kqXmlRemoveChild(kqXmlNode* parent, kqXmlNode* child);

// Null name: the first attribute. Fails for a loose node, an unreadable name or no memory.
kqResult kqXmlSetAttribute(kqXmlNode* node, const char* name, const char* value);
kqResult kqXmlSetIntAttribute(kqXmlNode* node, const char* name, int value);
kqResult kqXmlSetInt64Attribute(kqXmlNode* node, const char* name, int64_t value);
void kqXmlRemoveAttribute(kqXmlNode* node, const char* name);
kqXmlAttribute* kqXmlFindAttribute(kqXmlNode* node, const char* name);
// 0 when the attribute is missing or unreadable.
int kqXmlGetIntAttribute(kqXmlNode* node, const char* name);
int64_t kqXmlGetLongAttribute(kqXmlNode* node, const char* name);
float kqXmlGetFloatAttribute(kqXmlNode* node, const char* name);

// An element's own text. Printing shows a data child in place of the element's value, so
// setting the text also sets the first data child, or adds one to an element with children.
kqResult kqXmlSetText(kqXmlNode* element, const char* text);
const char* kqXmlGetText(const kqXmlNode* element);

kqXmlNode* kqXmlFirstChildElement(kqXmlNode* node, kqXmlNode* after);
kqXmlNode* kqXmlNextElementSibling(kqXmlNode* node);
kqXmlNode* kqXmlPreviousElementSibling(kqXmlNode* node);
// Null name: the first element child.
kqXmlNode* kqXmlFindChildElement(kqXmlNode* node, const char* name);

// Merges source into destination: attributes set, element children merged into the first
// same-named child below depth 1, else cloned with their strings into destination's memory.
kqResult kqXmlMergeNode(kqXmlNode* destination, kqXmlNode* source, int depth);
// Copies every non-empty name and value of the subtree into the document's memory.
kqResult kqXmlCopyStringsToPool(kqXmlRapidDocument* document, kqXmlNode* node);

} // namespace Vyx::Core
