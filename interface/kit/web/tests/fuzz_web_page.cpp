// Pages are whatever a server sends: any bytes must lay out, draw and take taps.
#include <cstdint>
#include <string>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/web/WebPage.h"

using namespace Vyx::Kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string html(reinterpret_cast<const char*>(data), size);
    size_t asked = 0;
    WebPage page(html, "http://127.0.0.1:8080/dir/page.html", {320, 480}, [&](const std::string&) { ++asked; });
    const Size content = page.layout({200, 300});
    DisplayList list;
    {
        DrawContext context(list);
        page.draw(context, {0, 0, content.width, content.height});
    }
    page.linkAt({10, 10});
    page.linkAt({content.width / 2, content.height / 2});
    return 0;
}
