#pragma once
// One page laid out by litehtml over the kit: fonts and text through the kit's text renderer,
// fills and images as display-list items, the kit's own master stylesheet (decision 1441).
// The page asks for its images through a callback and takes them when they come. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/base/KitGeometry.h"
#include "interface/kit/draw/TextRenderer.h"

namespace Vyx::Kit
{

class DrawContext;
class KitImage;
class WebContainer;

class WebPage
{
public:
    // Asked once per image address (absolute) the page names.
    using ImageRequest = std::function<void(const std::string& url)>;
    WebPage(const std::string& html, const std::string& baseUrl, Size viewport, ImageRequest requestImage);
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    const std::string& baseUrl() const;
    const std::string& title() const;
    // Lays the page out for a viewport; the content's size.
    Size layout(Size viewport);
    Size contentSize() const;
    // A fetched image (null: it failed); the page then wants a new layout.
    void setImage(const std::string& url, std::shared_ptr<const KitImage> image);
    void draw(DrawContext& context, const Rect& clip);
    // The absolute address of the link under a point of the content, empty when none.
    std::string linkAt(Point p);

private:
    std::unique_ptr<WebContainer> _container;
};

// The kit's master stylesheet for pages.
const char* webMasterStyleSheet();

} // namespace Vyx::Kit
