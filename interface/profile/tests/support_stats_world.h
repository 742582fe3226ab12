#pragma once
// The statistics screens' stage: the song world (the build's data folder, the profile, the
// song list, a window with a navigation controller on a virtual clock, the program's asks
// recorded) with the profile screens registered, and a row cell's drawing taken apart into
// its images and texts.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/profile/ProfileScreens.h"
#include "interface/profile/stats/StatsRows.h"

namespace Vyx::Profile::Test {

// What a row drew: images by name at their top left, texts with their rectangles.
struct DrawnRow
{
    struct Image
    {
        std::string name;
        Kit::Point at;
        friend bool operator==(const Image&, const Image&) = default;
    };
    std::vector<Image> images;
    std::vector<Kit::NullTextRenderer::Drawn> texts;

    // Images by name among those the bundle has.
    static DrawnRow of(const StatsDetailsCell& cell, const std::vector<std::string>& names)
    {
        Kit::NullTextRenderer text;
        Kit::TextRenderer* before = Kit::TextRenderer::installed();
        Kit::TextRenderer::install(&text);
        Kit::DisplayList list;
        {
            Kit::DrawContext context(list);
            cell.drawContentView(context, Kit::Rect(0, 0, 320, 49));
        }
        Kit::TextRenderer::install(before);
        DrawnRow row;
        for (const Kit::DrawCommand& c : list.commands())
            if (c.kind == Kit::DrawCommand::Kind::Image && c.image)
                for (const std::string& n : names)
                    if (Shell::imageNamed(n).get() == c.image)
                        row.images.push_back({n, c.rect.origin});
        row.texts = text.drawn;
        return row;
    }
};

struct StatsWorld : Play::Test::SongWorld
{
    StatsWorld() { registerProfileClasses(); }
};

} // namespace Vyx::Profile::Test
