/*
 * Edits and searches a rapidxml tree so that text given by a caller ends up in the memory of the
 * document that owns the node. The setters climb from the node to its document, copy the strings
 * there and then attach them, so they fail on a node that hangs under no document. Lookups compare
 * names by stored length. Merging builds on both: it sets attributes, recurses into matching
 * children and clones the others.
 */
#include "engine/core/text/kqXmlNode.h"

#include "engine/core/object/kqMetaFieldKinds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Vyx::Core
{

namespace
{

// Characters that end or break a name when the parser reads the text back.
bool isNameChar(unsigned char c) { return c != 0 && !strchr(" \t\n\r/<>=?!'\"&[]", c); }

// Sizes are compared first, so memcmp stays within both strings. The match is exact and
// case-sensitive, and name must not be null; both lookups deal with null before calling.
bool sameName(const kqXmlNode* node, const char* name)
{
    return node->name_size() == strlen(name) && memcmp(node->name(), name, node->name_size()) == 0;
}

bool sameName(const kqXmlAttribute* attribute, const char* name)
{
    return attribute->name_size() == strlen(name) &&
           memcmp(attribute->name(), name, attribute->name_size()) == 0;
}

bool isElement(const kqXmlNode* node)
{
    return node->type() == rapidxml::node_element;
}

// A zero-terminated copy of size characters (rapidxml copies without a terminator when
// given a size, and readers here take values as C strings).
char* copyString(kqXmlRapidDocument* document, const char* text, size_t size)
{
    char* copy = document->allocate_string(nullptr, size + 1);
    if (size)
        memcpy(copy, text, size);
    copy[size] = 0;
    return copy;
}

} // namespace

// Separator characters are refused at any position and nothing else is checked: a:b and 1a pass,
// while a b, a= and an empty name fail.
bool kqXmlIsValidName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (!isNameChar(*p))
            return false;
    return true;
}

kqXmlRapidDocument* kqXmlGetDocument(kqXmlNode* node)
{
    if (!node)
        return nullptr;
    while (node->parent())
        node = node->parent();
    return node->type() == rapidxml::node_document ? static_cast<kqXmlRapidDocument*>(node) : nullptr;
}

void kqXmlAppendChild(kqXmlNode* parent, kqXmlNode* child)
{
    // A child that already has a parent stays where it is; it has to be removed there first.
    if (parent && child && !child->parent())
        parent->append_node(child);
}

kqResult kqXmlRemoveChild(kqXmlNode* parent, kqXmlNode* child)
{
    // Rapidxml expects a real child of this parent, so any other pair is skipped and still counts
    // as success. The removed child is loose afterwards, and the setters fail on it until it is
    // appended again.
    if (parent && child && child->parent() == parent)
        parent->remove_node(child);
    return kSuccess;
}

kqXmlAttribute* kqXmlFindAttribute(kqXmlNode* node, const char* name)
{
    if (!node)
        return nullptr;
    if (!name)
        return node->first_attribute();
    for (kqXmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
        if (sameName(a, name))
            return a;
    return nullptr;
}

kqResult kqXmlSetAttribute(kqXmlNode* node, const char* name, const char* value)
{
    kqXmlRapidDocument* document = kqXmlGetDocument(node);
    if (!document || (name && !kqXmlIsValidName(name)))
        return kFailure;
    try
    {
        kqXmlAttribute* attribute = kqXmlFindAttribute(node, name);
        if (!attribute)
        {
            // Without a name there is nothing to create, so a null name can only change an
            // existing first attribute.
            if (!name)
                return kFailure;
            attribute = document->allocate_attribute(copyString(document, name, strlen(name)));
            node->append_attribute(attribute);
        }
        // The copy is finished before the old value is replaced, so value may point at the
        // attribute's own text. The replaced string stays in the document's pool until the pool is
        // cleared.
        attribute->value(copyString(document, value ? value : "", value ? strlen(value) : 0),
                         value ? strlen(value) : 0);
        return kSuccess;
    }
    catch (const std::bad_alloc&)
    {
        return kFailure;
    }
}

kqResult kqXmlSetIntAttribute(kqXmlNode* node, const char* name, int value)
{
    char text[64];
    snprintf(text, sizeof(text), "%d", value);
    return kqXmlSetAttribute(node, name, text);
}

kqResult kqXmlSetInt64Attribute(kqXmlNode* node, const char* name, int64_t value)
{
    char text[64];
    snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    return kqXmlSetAttribute(node, name, text);
}

void kqXmlRemoveAttribute(kqXmlNode* node, const char* name)
{
    // A null name removes the first attribute, as the lookup returns that one.
    if (kqXmlAttribute* attribute = kqXmlFindAttribute(node, name))
        node->remove_attribute(attribute);
}

// Numbers as the int, long and float field kinds read them (a text they cannot read leaves 0).
namespace
{
// T and kind have to describe the same number type; the three getters below fix the pairs, such as
// int64_t with Long.
template <class T> T readAttribute(kqXmlNode* node, const char* name, kqScalarId kind)
{
    T value = 0;
    if (kqXmlAttribute* a = kqXmlFindAttribute(node, name))
        kqScalarOps::fromText(kind, &value, a->value());
    return value;
}
} // namespace

int kqXmlGetIntAttribute(kqXmlNode* node, const char* name)
{
    return readAttribute<int32_t>(node, name, kqScalarId::Int);
}

int64_t kqXmlGetLongAttribute(kqXmlNode* node, const char* name)
{
    return readAttribute<int64_t>(node, name, kqScalarId::Long);
}

float kqXmlGetFloatAttribute(kqXmlNode* node, const char* name)
{
    return readAttribute<float>(node, name, kqScalarId::Float);
}

const char* kqXmlGetText(const kqXmlNode* element)
{
    return element ? element->value() : "";
}

kqResult kqXmlSetText(kqXmlNode* element, const char* text)
{
    kqXmlRapidDocument* document = kqXmlGetDocument(element);
    if (!document || element == document)
        return kFailure;
    if (!text)
        text = "";
    size_t size = strlen(text);
    try
    {
        char* copy = copyString(document, text, size);
        element->value(copy, size);
        kqXmlNode* data = element->first_node();
        // CDATA children are left alone: a text holding "]]>" cannot be printed as one.
        while (data && data->type() != rapidxml::node_data)
            data = data->next_sibling();
        // An element with children prints those and not its own value. An element a holding only
        // b, set to x, therefore gets a data child in front and prints x before b. Without
        // children the value alone is enough, and empty text adds no child.
        if (data)
            data->value(copy, size);
        else if (element->first_node() && size)
            element->prepend_node(document->allocate_node(rapidxml::node_data, nullptr, copy, 0, size));
        return kSuccess;
    }
    catch (const std::bad_alloc&)
    {
        return kFailure;
    }
}

kqXmlNode* kqXmlFirstChildElement(kqXmlNode* node, kqXmlNode* after)
{
    if (!node)
        return nullptr;
    // Passing the previous result as after continues the search behind it, so a caller can step
    // through the elements.
    kqXmlNode* child = after ? after->next_sibling() : node->first_node();
    while (child && !isElement(child))
        child = child->next_sibling();
    return child;
}

kqXmlNode* kqXmlNextElementSibling(kqXmlNode* node)
{
    if (!node)
        return nullptr;
    kqXmlNode* sibling = node->next_sibling();
    while (sibling && !isElement(sibling))
        sibling = sibling->next_sibling();
    return sibling;
}

kqXmlNode* kqXmlPreviousElementSibling(kqXmlNode* node)
{
    if (!node)
        return nullptr;
    kqXmlNode* sibling = node->previous_sibling();
    while (sibling && !isElement(sibling))
        sibling = sibling->previous_sibling();
    return sibling;
}

kqXmlNode* kqXmlFindChildElement(kqXmlNode* node, const char* name)
{
    for (kqXmlNode* child = kqXmlFirstChildElement(node, nullptr); child;
         child = kqXmlNextElementSibling(child))
        if (!name || sameName(child, name))
            return child;
    return nullptr;
}

// The document is passed in because the subtree may still be loose, as a fresh clone is in
// kqXmlMergeNode, and kqXmlGetDocument would find none.
kqResult kqXmlCopyStringsToPool(kqXmlRapidDocument* document, kqXmlNode* node)
{
    if (!document || !node)
        return kFailure;
    try
    {
        // Iterative walk: trees built by callers may be deeper than any parsed one.
        kqXmlNode* current = node;
        while (current)
        {
            if (current->name_size())
                current->name(copyString(document, current->name(), current->name_size()),
                              current->name_size());
            if (current->value_size())
                current->value(copyString(document, current->value(), current->value_size()),
                               current->value_size());
            for (kqXmlAttribute* a = current->first_attribute(); a; a = a->next_attribute())
            {
                if (a->name_size())
                    a->name(copyString(document, a->name(), a->name_size()), a->name_size());
                if (a->value_size())
                    a->value(copyString(document, a->value(), a->value_size()), a->value_size());
            }
            // Children come before siblings. For a holding b and d, with c inside b, the order is
            // a, b, c, d: at c the climb stops at b, whose sibling is d.
            if (current->first_node())
            {
                current = current->first_node();
                continue;
            }
            // The start node is tested before siblings are asked for: it may have no parent, which
            // rapidxml requires for that question, and its siblings lie outside the subtree.
            while (current != node && !current->next_sibling())
                current = current->parent();
            current = current == node ? nullptr : current->next_sibling();
        }
        return kSuccess;
    }
    catch (const std::bad_alloc&)
    {
        return kFailure;
    }
}

// The text of a matching destination element is kept: merging an element with text 2 into one with
// text 1 leaves 1.
kqResult kqXmlMergeNode(kqXmlNode* destination, kqXmlNode* source, int depth)
{
    kqXmlRapidDocument* document = kqXmlGetDocument(destination);
    if (!document || !source)
        return kFailure;
    // From depth 0 down the two names must match, else nothing is merged and the call still
    // succeeds. A depth of 1 lets a caller merge two nodes with different names, while their
    // children are still paired by name.
    if (depth <= 0 && !(destination->name_size() == source->name_size() &&
                        memcmp(destination->name(), source->name(), source->name_size()) == 0))
        return kSuccess;
    kqResult result = kSuccess;
    // Only the children present now are merged, so merging a node into its own ancestor ends.
    kqXmlAttribute* lastAttribute = source->last_attribute();
    for (kqXmlAttribute* a = source->first_attribute(); a; a = a->next_attribute())
    {
        // Names and values in a document are always zero-terminated.
        if (kqXmlSetAttribute(destination, a->name(), a->value()) != kSuccess)
            result = kFailure;
        if (a == lastAttribute)
            break;
    }
    // A node without children has no last child to ask for.
    kqXmlNode* lastChild = source->first_node() ? source->last_node() : nullptr;
    for (kqXmlNode* child = kqXmlFirstChildElement(source, nullptr); child;
         child = kqXmlNextElementSibling(child))
    {
        kqXmlNode* same = kqXmlFindChildElement(destination, child->name());
        if (same && same != child)
        {
            if (kqXmlMergeNode(same, child, depth - 1) != kSuccess)
                result = kFailure;
        }
        else if (!same)
        {
            try
            {
                kqXmlNode* clone = document->clone_node(child);
                // A rapidxml clone shares its names and values with the source, so they are copied
                // to let the clone outlive the source's document.
                if (kqXmlCopyStringsToPool(document, clone) != kSuccess)
                    result = kFailure;
                destination->append_node(clone);
            }
            catch (const std::bad_alloc&)
            {
                return kFailure;
            }
        }
        if (child == lastChild)
            break;
    }
    return result;
}

} // namespace Vyx::Core
