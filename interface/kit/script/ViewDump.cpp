/*
 * Turns a view tree into JSON text and frees such trees, both with explicit work lists, so a very
 * deep tree cannot exhaust the call stack. The writer opens a node with its own keys, writes its
 * children and then closes it, keeping one frame for each node still open. All output is appended
 * to one string, and names and texts go through the same escaping, which repairs bad UTF-8 first.
 */
#include "interface/kit/script/ViewDump.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text/vxt.h"

namespace Vyx::Kit {

namespace {

// With full indenting, a chain of n nodes would cost on the order of n squared blanks; here depth
// 20 gets the same 32 blanks as depth 16.
constexpr size_t kMostIndent = 16; // deeper nodes indent no further: the text stays linear

// Writes the shortest decimal that reads back as the same float, whatever the locale: 0.5f gives
// 0.5.
void number(std::string& out, float v)
{
    // JSON has no spelling for NaN or infinity.
    if (!std::isfinite(v))
    {
        out += "null";
        return;
    }
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

void indent(std::string& out, size_t depth)
{
    out.append(2 * std::min(depth, kMostIndent), ' ');
}

// A node's keys up to its children's opening bracket.
void open(std::string& out, const ViewDumpNode& n, size_t depth)
{
    indent(out, depth);
    out += "{\"class\": " + jsonString(n.className) + ", \"frame\": [";
    number(out, n.x);
    out += ", ";
    number(out, n.y);
    out += ", ";
    number(out, n.width);
    out += ", ";
    number(out, n.height);
    out += "]";
    if (n.boundsX != 0 || n.boundsY != 0)
    {
        out += ", \"bounds\": [";
        number(out, n.boundsX);
        out += ", ";
        number(out, n.boundsY);
        out += "]";
    }
    out += ", \"text\": ";
    // A view without text gives null, while one showing an empty text gives "".
    out += n.text ? jsonString(*n.text) : "null";
    out += n.enabled ? ", \"enabled\": true" : ", \"enabled\": false";
    out += n.hidden ? ", \"hidden\": true" : ", \"hidden\": false";
    out += ", \"alpha\": ";
    number(out, n.alpha);
    out += ", \"label\": " + jsonString(n.label) + ", \"tag\": " + std::to_string(n.tag);
    if (!n.shows.empty())
    {
        out += ", \"shows\": {";
        for (size_t i = 0; i < n.shows.size(); ++i)
        {
            out += (i ? ", " : "") + jsonString(n.shows[i].first) + ": ";
            const auto& v = n.shows[i].second;
            if (const bool* b = std::get_if<bool>(&v))
                out += *b ? "true" : "false";
            else if (const int64_t* k = std::get_if<int64_t>(&v))
                out += std::to_string(*k);
            else
                out += jsonString(std::get<std::string>(v));
        }
        out += '}';
    }
    if (n.alone)
        out += ", \"alone\": [" + jsonString(n.alone->file) + ", " + std::to_string(n.alone->x) + ", " +
               std::to_string(n.alone->y) + "]";
    out += ", \"children\": [";
}

} // namespace

ViewDumpNode::~ViewDumpNode()
{
    // Children are taken apart a level at a time: every node dies with no children left.
    std::vector<ViewDumpNode> pending = std::move(children);
    while (!pending.empty())
    {
        // The node must be moved out before pop_back destroys its slot. Its children then join
        // pending, so its own destructor finds none and the nesting stays shallow.
        ViewDumpNode node = std::move(pending.back());
        pending.pop_back();
        for (ViewDumpNode& c : node.children)
            pending.push_back(std::move(c));
        node.children.clear();
    }
}

// Written out by hand, so a new field of the struct must be added here too, or assignment silently
// drops it.
ViewDumpNode& ViewDumpNode::operator=(ViewDumpNode&& o) noexcept
{
    // Without this, self-assignment would move the children into old and lose them.
    if (this == &o)
        return *this;
    ViewDumpNode old; // takes the old children down without recursion
    // The old children live until the return, so o may itself be one of them, as in node =
    // std::move(node.children[0]).
    old.children = std::move(children);
    className = std::move(o.className);
    x = o.x;
    y = o.y;
    width = o.width;
    height = o.height;
    text = std::move(o.text);
    enabled = o.enabled;
    hidden = o.hidden;
    alpha = o.alpha;
    label = std::move(o.label);
    tag = o.tag;
    boundsX = o.boundsX;
    boundsY = o.boundsY;
    shows = std::move(o.shows);
    alone = std::move(o.alone);
    children = std::move(o.children);
    return *this;
}

std::string jsonString(std::string_view raw)
{
    const std::string text = vxt::sanitizeUtf8(raw);
    std::string out = "\"";
    for (char c : text)
    {
        // Where char is signed, the bytes of a multi-byte character are negative and would pass
        // for control characters below 0x20.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20)
            {
                static const char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            }
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string writeViewDumpJson(const ViewDump& dump)
{
    std::string out = "{\"stack\": [";
    for (size_t i = 0; i < dump.stack.size(); ++i)
        out += (i ? ", " : "") + jsonString(dump.stack[i]);
    out += "],\n\"window\":\n";

    struct Frame
    {
        const ViewDumpNode* node;
        size_t next;
    };
    std::vector<Frame> frames;
    open(out, dump.window, 0);
    frames.push_back({&dump.window, 0});
    while (!frames.empty())
    {
        Frame& f = frames.back();
        // The number of open nodes is the child's depth: with just the window open, its children
        // stand at depth 1.
        const size_t depth = frames.size();
        if (f.next < f.node->children.size())
        {
            const ViewDumpNode& child = f.node->children[f.next];
            out += f.next == 0 ? "\n" : ",\n";
            // Advanced before the push, which may reallocate frames and leave f dangling.
            ++f.next;
            open(out, child, depth);
            frames.push_back({&child, 0}); // f is not used past this point
            continue;
        }
        // A childless node closes on its own line as []}; otherwise the bracket goes on a new line
        // at the node's own indent.
        if (f.next > 0)
        {
            out += '\n';
            indent(out, depth - 1);
        }
        out += "]}";
        frames.pop_back();
    }
    out += "}\n";
    return out;
}

} // namespace Vyx::Kit
