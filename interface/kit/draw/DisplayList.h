#pragma once
// A pass's picture of the view tree as a flat list the render thread draws after the game's
// layers: filled rectangles and image quads in window coordinates (points), each with its
// colour already multiplied by the alpha of the views above it and the clip rectangle of the
// clipping views above it. The list holds its images, so a snapshot stays valid while the
// main thread changes or frees views. Views add their content through the drawing calls, in
// their own bounds coordinates.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "interface/kit/base/KitGeometry.h"

namespace Vyx::Kit
{

class KitImage;
class View;

// How a command meets what is under it: source over, or multiplied into it (decision 916).
enum class BlendMode : uint8_t
{
    Normal,
    Multiply,
};

struct DrawCommand
{
    enum class Kind : uint8_t
    {
        Fill,
        Image,
        Cover, // draws nothing: pixels drawn elsewhere (the game's scene) cover its rectangle
    };
    Kind kind = Kind::Fill;
    BlendMode blend = BlendMode::Normal;
    bool clipped = false;
    Rect rect; // window coordinates
    Rect clip; // window coordinates, when clipped
    Colour colour;
    const KitImage* image = nullptr; // held by the list
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

class DisplayList
{
public:
    const std::vector<DrawCommand>& commands() const { return _commands; }
    size_t size() const { return _commands.size(); }
    void clear();

    // ---- what views call (their bounds coordinates) --------------------------------------
    void fillRect(const Rect& rect, const Colour& colour);
    // The whole image over the rectangle, tinted; a stretchable image keeps its caps whole and
    // stretches the column and row after them (up to nine quads).
    void drawImage(const std::shared_ptr<const KitImage>& image, const Rect& rect, const Colour& tint = Colour::white());
    // Part of an image (texture coordinates 0 to 1, top left first) over the rectangle.
    void drawImagePart(const std::shared_ptr<const KitImage>& image, const Rect& rect, float u0, float v0, float u1,
                       float v1, const Colour& tint = Colour::white());
    // A rectangle whose pixels something beneath the kit shows (the scene of the window's own
    // surface): it draws nothing, and what was drawn before it there is left out.
    void cover(const Rect& rect);

    // Another list's commands (its coordinates taken as this list's bounds coordinates) under
    // this list's state: moved, faded and clipped by it, keeping their own clips and blends.
    void append(const DisplayList& other);

    // Points the list's quads of one image at another with the same layout (a glyph atlas
    // that gained glyphs), so one list needs one texture.
    void replaceImage(const KitImage* from, const std::shared_ptr<const KitImage>& to);

    // ---- the snapshot's state ------------------------------------------------------------
    struct State
    {
        Point offset; // bounds coordinates to window coordinates
        float alpha = 1;
        bool clipped = false;
        Rect clip;
        BlendMode blend = BlendMode::Normal;
    };
    State& state() { return _state; }
    void setState(const State& state) { _state = state; }
    // Narrows the clip to a rectangle (bounds coordinates); answers the state to restore.
    State clipTo(const Rect& rect);

private:
    void add(DrawCommand c);
    std::vector<DrawCommand> _commands;
    std::vector<std::shared_ptr<const KitImage>> _images;
    State _state;
};

// Lays out and draws the tree under `root` (a window, or any view as though it were one)
// into `list` from the views' shown values: hidden views and views at alpha 0 draw nothing.
void snapshotViewTree(View& root, DisplayList& list);
// The same, telling `beforeDrawing` of each view that draws, with the list's state it draws
// under, just before its content and again before its overlay go into the list (what a UI
// script's dump draws a view's text alone by).
using SnapshotVisit = std::function<void(const View& view, const DisplayList::State& state)>;
void snapshotViewTree(View& root, DisplayList& list, const SnapshotVisit& beforeDrawing);

} // namespace Vyx::Kit
