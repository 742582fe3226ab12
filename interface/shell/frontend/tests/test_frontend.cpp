/*
 * Checks the front end's rules for untrusted input without a network transfer: which pictures
 * yield a hidden text, which hosts and addresses count, and how the settings file becomes the
 * picture's address. Most tests walk a table of cases and name the failing one in the message. The
 * picture cases go through hiddenImageMessage on raw pixels and then through the view on PNG
 * bytes, and both must agree. The view is fed by calling its connection callbacks directly, so its
 * result can be read at once.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "interface/kit/foundation/Bundle.h"
#include "interface/shell/frontend/EncodedURLImageView.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/frontend/WebBrowser.h"
#include "interface/shell/frontend/tests/support_frontend.h"

using namespace Vyx::Shell;
using namespace Vyx::Shell::Test;

namespace {

// A message of nullopt means that the picture must fail; an empty string means that it loads with
// an empty text.
struct PictureCase
{
    const char* name;
    int w, h;
    // Written as given and independent of the text's size, so a case can claim more than the
    // picture holds.
    uint32_t length;
    std::string text; // the bytes written after the length
    bool signature;
    std::optional<std::string> message;
};

// The scheme is 8 characters long and replaces 8, so the length stays 56 and 8 + 56 exactly fills
// 64 pixels.
std::string text56() { return std::string(56, 'a').replace(0, 8, "https://"); }

} // namespace

TEST(EncodedURLImage, TheHiddenTextIsReadOnlyWhenItFitsThePicture)
{
    const std::vector<PictureCase> cases = {
        {"64x1 with L 56: the text ends on the last pixel", 64, 1, 56, text56(), true, text56()},
        {"64x1 with L 57: one pixel short", 64, 1, 57, text56(), true, std::nullopt},
        {"2x2: fewer than the 8 pixels of the signature and length", 2, 2, 0, "", true, std::nullopt},
        {"L 0: an empty text", 8, 1, 0, "", true, std::string()},
        {"the top bit set: a large unsigned length", 64, 2, 0x80000001u, "http://a", true, std::nullopt},
        {"L 2^32 - 4: 8 + L wraps to 4 in 32 bits", 16, 1, 0xFFFFFFFCu, "http://a", true, std::nullopt},
        {"no signature", 64, 1, 4, "http", false, std::nullopt},
    };
    for (const PictureCase& c : cases)
    {
        std::vector<uint8_t> alphas = hiddenLayout(c.length, c.text);
        // Breaks one signature byte and leaves length and text valid, so nothing else can cause
        // the refusal.
        if (!c.signature)
            alphas[2] = 9;
        const std::vector<uint8_t> rgba = alphaPixels(c.w, c.h, alphas);
        EXPECT_EQ(hiddenImageMessage(rgba, c.w, c.h), c.message) << c.name;

        // The same picture as the view decodes it from the PNG bytes it received.
        VQEncodedURLImageView view;
        view.connectionDidFinishLoading(pngOf(c.w, c.h, rgba));
        EXPECT_EQ(view.message(), c.message) << c.name;
        EXPECT_EQ(view.isLoaded(), c.message.has_value()) << c.name;
        EXPECT_EQ(view.didFail(), !c.message.has_value()) << c.name;
        // Shown at its own size with or without a text.
        ASSERT_TRUE(view.image()) << c.name;
        EXPECT_EQ(view.frame().size.width, float(c.w)) << c.name;
        EXPECT_EQ(view.frame().size.height, float(c.h)) << c.name;
    }
}

TEST(EncodedURLImage, BytesThatAreNoPictureFailWithNothingShown)
{
    // An empty body, and the start of a GIF header with nothing behind it.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'G', 'I', 'F', '8'}})
    {
        VQEncodedURLImageView view;
        view.connectionDidFinishLoading(bytes);
        EXPECT_TRUE(view.didFail());
        EXPECT_FALSE(view.isLoaded());
        EXPECT_FALSE(view.image());
        EXPECT_FALSE(view.message());
    }
    VQEncodedURLImageView failed;
    failed.connectionDidFail("refused");
    EXPECT_TRUE(failed.didFail());
    // The flags never change again.
    failed.connectionDidFinishLoading(linkedPng(8, 8, "http://a"));
    EXPECT_FALSE(failed.isLoaded());
}

TEST(WebBrowserHosts, AHostPassesWhenEqualOrBelowAnAllowedOne)
{
    struct Case
    {
        const char* host;
        std::vector<std::string> allowed;
        bool passes;
    };
    // Case is ignored, and so is a leading dot on an allowed entry. What precedes the matching end
    // must be a dot: in evilexample.com it is an l, so the host is refused. An empty entry matches
    // nothing.
    const std::vector<Case> cases = {
        {"example.com", {"example.com"}, true},
        {"www.example.com", {"example.com"}, true},
        {"a.b.example.com", {"EXAMPLE.com"}, true},
        {"WWW.Example.COM", {"example.com"}, true},
        {"evilexample.com", {"example.com"}, false}, // plain "ends with" let this through
        {"example.com.evil.net", {"example.com"}, false},
        {"xample.com", {"example.com"}, false},
        {"www.example.com", {".example.com"}, true},
        {"example.com", {".example.com"}, true},
        {"other.net", {"example.com", "other.net"}, true},
        {"other.net", {}, false},
        {"", {"example.com"}, false},
        {"example.com", {""}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAllowedHost(c.host, c.allowed), c.passes) << c.host;
}

TEST(WebBrowserHosts, TheHostOfAnAddressIsReadInLowerCase)
{
    // The port, path, query and fragment are dropped, and in the next line the user name before
    // the @ as well, so only the real host is compared.
    EXPECT_EQ(webAddressHost("https://WWW.Example.com:8443/a?b#c"), "www.example.com");
    EXPECT_EQ(webAddressHost("http://user@evilexample.com/x"), "evilexample.com");
    EXPECT_EQ(webAddressHost("not an address"), "");
    EXPECT_TRUE(isWebAddress("http://127.0.0.1:80/promo"));
    EXPECT_TRUE(isWebAddress("HTTPS://a.test/"));
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "tunelark://song=a", "mailto:a@b.c",
                                "ftp://a.test/", "", "http//missing"})
        EXPECT_FALSE(isWebAddress(refused)) << refused;
}

TEST(PromotionSettings, TheServerSettingMakesThePicturesAddress)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vyx-promo-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Vyx::Kit::Bundle bundle(dir.string());
    EXPECT_EQ(promotionImageURLFrom(bundle), "") << "no settings file: no promotion";
    // The address gets exactly one slash before the file name, whether or not the setting ends in
    // one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"PromotionServer\" = \"\";", ""},
        {"\"PromotionServer\" = \"https://promo.test\";", "https://promo.test/RZVQ_01_injected.png"},
        {"\"PromotionServer\" = \"http://127.0.0.1:8080/\";", "http://127.0.0.1:8080/RZVQ_01_injected.png"},
        {"\"Other\" = \"x\";", ""},
    };
    for (const auto& [text, url] : cases)
    {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // it is read; opening it again empties the file for the next case. The same bundle must
        // therefore give the new setting each time.
        std::ofstream(dir / "Settings.strings") << text << "\n";
        EXPECT_EQ(promotionImageURLFrom(bundle), url) << text;
    }
    fs::remove_all(dir);
}
