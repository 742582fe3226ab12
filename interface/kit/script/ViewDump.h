#pragma once
// The view tree as a UI script's `dump` writes it: a plain tree the kit fills from its views,
// and its JSON text (docs/formats/ui-script.md). Trees of any depth are written and freed
// without recursion.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Vyx::Kit {

struct ViewDumpNode
{
    std::string className;
    float x = 0, y = 0, width = 0, height = 0; // the frame, in the parent's points
    // The origin of the view's bounds (a scroll view's offset): its children stand at their
    // frames less it. Written only when not 0, 0.
    float boundsX = 0, boundsY = 0;
    std::optional<std::string> text;           // none for a view that shows no text
    bool enabled = true;
    bool hidden = false;
    float alpha = 1;
    std::string label; // accessibility label, else title, else text
    int32_t tag = 0;
    // What a self-drawn view shows beyond its text (View::shownValues): written only when any.
    std::vector<std::pair<std::string, std::variant<bool, int64_t, std::string>>> shows;
    // The view's text drawn alone: its picture's file (beside the dump) and the window place
    // of the picture's top-left pixel; written only when drawn.
    struct Alone
    {
        std::string file;
        int32_t x = 0, y = 0;
    };
    std::optional<Alone> alone;
    std::vector<ViewDumpNode> children; // back to front

    ViewDumpNode() = default;
    ~ViewDumpNode();
    ViewDumpNode(ViewDumpNode&&) noexcept = default;
    ViewDumpNode& operator=(ViewDumpNode&&) noexcept;
    // Not copied: a copy of a deep tree would recurse.
    ViewDumpNode(const ViewDumpNode&) = delete;
    ViewDumpNode& operator=(const ViewDumpNode&) = delete;
};

struct ViewDump
{
    std::vector<std::string> stack; // the navigation stack's screen classes, root first
    ViewDumpNode window;
};

// The dump as JSON: {"stack": [...], "window": {node}}, a node a line, its keys in the order
// of the struct; bad UTF-8 in a text is replaced by U+FFFD, NaN and infinities are null.
std::string writeViewDumpJson(const ViewDump& dump);

// A text as a JSON string, quotes included.
std::string jsonString(std::string_view text);

} // namespace Vyx::Kit
