// The promotion tests' server: online/zqtest's HTTP server on 127.0.0.1 (a free port) serving
// the promotion picture "/RZVQ_01_injected.png", whose hidden link is its own page
// "/promo.html" (or --link TEXT), and that page. --stall holds the picture after its first
// bytes. Prints "READY PORT" and serves until its standard input closes.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "interface/kit/draw/tests/support_png_bytes.h"
#include "online/zqtest/zqTestHTTPServer.h"

namespace {

// 320 x 400, a dark band with a light frame; the alpha bytes of the first pixels carry the
// signature 1 2 3 4, the length and the link (every other alpha byte 255).
std::vector<uint8_t> promotionPicture(const std::string& link)
{
    const int w = 320, h = 400;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            const bool frame = x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
            p[0] = frame ? 240 : uint8_t(30 + y / 4), p[1] = frame ? 200 : 40, p[2] = frame ? 40 : uint8_t(90 + x / 4);
            p[3] = 255;
        }
    std::vector<uint8_t> hidden{1, 2, 3, 4};
    const uint32_t n = uint32_t(link.size());
    hidden.insert(hidden.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    hidden.insert(hidden.end(), link.begin(), link.end());
    for (size_t i = 0; i < hidden.size() && i < size_t(w) * h; ++i)
        rgba[i * 4 + 3] = hidden[i];
    return Vyx::Kit::Test::pngOf(w, h, rgba);
}

const char* kPage = R"html(<html><head><title>New songs</title>
<style>
body { background: #fbf6ea; margin: 14px; }
h1 { color: #1f3c7a; font-size: 26px; border-bottom: 3px solid #1f3c7a; }
.box { background: #7a1f3c; color: #ffffff; padding: 8px; border: 2px solid #e0b030; }
</style></head><body>
<h1>New songs</h1>
<p>Three new songs are in the store this week, each with all four difficulties.</p>
<div class="box">Play them first in the main menu.</div>
<ul><li>Harbour lights</li><li>Copper wire</li><li>Night bus</li></ul>
</body></html>)html";

} // namespace

int main(int argc, char** argv)
{
    bool stall = false;
    std::string link;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--stall") == 0)
            stall = true;
        else if (strcmp(argv[i], "--link") == 0 && i + 1 < argc)
            link = argv[++i];
        else
        {
            fprintf(stderr, "usage: promo_test_server [--stall] [--link TEXT]\n");
            return 2;
        }
    }
    zqtest::HTTPServer server;
    if (!server.start(0))
    {
        fprintf(stderr, "promo_test_server: no port on 127.0.0.1\n");
        return 1;
    }
    if (link.empty())
        link = server.url("/promo.html");
    server.putFile("/RZVQ_01_injected.png", promotionPicture(link));
    server.putFile("/promo.html", std::vector<uint8_t>(kPage, kPage + strlen(kPage)));
    if (stall)
        server.setFault("/RZVQ_01_injected.png", zqtest::HTTPFault::Stall);
    printf("READY %u\n", unsigned(server.getPort()));
    fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line))
    {
    }
    server.stop();
    return 0;
}
