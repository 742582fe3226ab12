#pragma once
// What self-drawn content draws with, in the drawing view's bounds coordinates: fills,
// images, text, a rectangle clip, a mask clip and the multiply blend, as display-list items.
// save() and restore() keep and bring back the clip, the blend and the mask. Under a mask the
// drawing is made into an image on the CPU, its alpha multiplied by the mask's (stretched
// over the mask's rectangle), and that image is drawn when the mask's level is restored (or
// the context ends) (decision 916). Main thread.
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/TextRenderer.h"

namespace Vyx::Kit
{

class KitImage;

class DrawContext
{
public:
    explicit DrawContext(DisplayList& list);
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    void fillRect(const Rect& rect, const Colour& colour);
    void drawImage(const std::shared_ptr<const KitImage>& image, const Rect& rect, const Colour& tint = Colour::white());
    // At its own size.
    void drawImage(const std::shared_ptr<const KitImage>& image, Point at, const Colour& tint = Colour::white());
    // One line from `at` (its top left); answers the size it took.
    Size drawText(const std::string& text, Point at, const Font& font, const Colour& colour);
    void drawText(const std::string& text, const Rect& rect, const TextStyle& style);
    Size measureText(const std::string& text, const Font& font);

    void setBlendMode(BlendMode mode);
    void clipToRect(const Rect& rect);
    void clipToMask(const std::shared_ptr<const KitImage>& mask, const Rect& rect);
    void save();
    // Without a matching save: nothing.
    void restore();

private:
    struct Mask
    {
        DisplayList content;
        std::shared_ptr<const KitImage> mask;
        Rect rect;
        DisplayList* outer = nullptr;
        DisplayList::State outerState;
    };
    struct Level
    {
        DisplayList::State state;
        size_t masks = 0;
    };
    void finishMask();

    DisplayList* _list;
    std::vector<std::unique_ptr<Mask>> _masks;
    std::vector<Level> _levels;
};

// Draws into an image of a size (points) rather than into a view: the context, then the image.
class ImageContext
{
public:
    explicit ImageContext(Size size, float scale = 1);
    DrawContext& context() { return *_context; }
    // What was drawn, ending the context's masks; null for an empty size. Drawing may go on.
    std::shared_ptr<KitImage> makeImage();

private:
    Size _size;
    float _scale;
    DisplayList _list;
    std::unique_ptr<DrawContext> _context;
};

} // namespace Vyx::Kit
