#pragma once
// The kit's text through vxt: fonts by name from a font table, layout with the label's
// alignment, line-break mode and line count, and glyphs from one glyph atlas drawn as image
// quads. The atlas reaches the render thread as a kit image: when glyphs are added a new
// image is made from the atlas (the earlier one stays whole for the lists that hold it), so
// its texture is made and freed on the render thread as any kit image's is (decision 914).
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "interface/kit/draw/TextRenderer.h"
#include "platform/text/vxt.h"

namespace Vyx::Kit
{

class KitImage;

class VxtTextRenderer : public TextRenderer
{
public:
    static constexpr int kAtlasSize = 1024;

    explicit VxtTextRenderer(vxt::FontTable table = vxt::FontTable::defaults(), int atlasSize = kAtlasSize);
    ~VxtTextRenderer() override;

    Size measure(const std::string& text, const TextStyle& style, float width) override;
    void draw(DisplayList& list, const std::string& text, const TextStyle& style, const Rect& rect) override;
    Rect caretRect(const std::string& text, const TextStyle& style, float width, size_t offset) override;

    // The laid-out text in a box (0: unbounded), as draw lays it out.
    const vxt::Layout& layout(const std::string& text, const TextStyle& style, float width, float height);
    // The font a kit font resolves to (the system font for an empty or unknown name).
    vxt::Font* font(const Font& font);
    bool hasFont(const std::string& name) { return _fonts.hasFont(name); }

    // The atlas as last handed out, and how many such images have been made.
    const std::shared_ptr<const KitImage>& atlasImage() const { return _image; }
    uint64_t atlasImagesMade() const { return _imagesMade; }

    // The process's renderer over the default font table, made on first use; installed by
    // the window made key when no other renderer is.
    static VxtTextRenderer& shared();

private:
    void refreshImage();

    vxt::FontLibrary _fonts;
    vxt::GlyphAtlas _atlas;
    std::shared_ptr<const KitImage> _image;
    std::vector<std::weak_ptr<const KitImage>> _older;
    std::shared_ptr<const std::vector<uint8_t>> _rgba;
    uint64_t _imageGeneration = ~uint64_t(0);
    uint64_t _imagesMade = 0;
    std::unordered_map<std::string, vxt::Layout> _layouts;
};

} // namespace Vyx::Kit
