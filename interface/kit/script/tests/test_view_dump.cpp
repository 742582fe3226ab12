// The view dump's JSON: the keys and their order, strings escaped, numbers as the shortest
// text, and trees far deeper than any screen written and freed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/kit/script/ViewDump.h"

using namespace Vyx::Kit;

// The output is compared as one string, so a changed key order, space or indent fails here. Each
// level of children indents by two spaces, and a node without children ends in [] on its own line.
TEST(ViewDump, ASmallTree)
{
    ViewDump d;
    d.stack = {"StartUpViewController", "MainMenuViewController"};
    d.window.className = "UIWindow";
    d.window.width = 320;
    d.window.height = 480;
    ViewDumpNode label;
    label.className = "VQLabel";
    label.x = 10.5f;
    label.y = 20;
    label.width = 100;
    label.height = 0.1f;
    label.text = "Play";
    label.label = "Play";
    label.tag = 7;
    label.alpha = 0.5f;
    ViewDumpNode button;
    button.className = "UIButton";
    button.enabled = false;
    button.hidden = true;
    button.tag = -2;
    // The tree is built from the inside out: label and button are moved from, so their fields have
    // to be set before the push_back.
    button.children.push_back(std::move(label));
    d.window.children.push_back(std::move(button));
    // Left at its defaults but for the class, to show what an unset node writes: text is null
    // while label is an empty string.
    d.window.children.emplace_back();
    d.window.children.back().className = "UIView";

    EXPECT_EQ(writeViewDumpJson(d),
              "{\"stack\": [\"StartUpViewController\", \"MainMenuViewController\"],\n"
              "\"window\":\n"
              "{\"class\": \"UIWindow\", \"frame\": [0, 0, 320, 480], \"text\": null, \"enabled\": true, "
              "\"hidden\": false, \"alpha\": 1, \"label\": \"\", \"tag\": 0, \"children\": [\n"
              "  {\"class\": \"UIButton\", \"frame\": [0, 0, 0, 0], \"text\": null, \"enabled\": false, "
              "\"hidden\": true, \"alpha\": 1, \"label\": \"\", \"tag\": -2, \"children\": [\n"
              "    {\"class\": \"VQLabel\", \"frame\": [10.5, 20, 100, 0.1], \"text\": \"Play\", \"enabled\": true, "
              "\"hidden\": false, \"alpha\": 0.5, \"label\": \"Play\", \"tag\": 7, \"children\": []}\n"
              "  ]},\n"
              "  {\"class\": \"UIView\", \"frame\": [0, 0, 0, 0], \"text\": null, \"enabled\": true, "
              "\"hidden\": false, \"alpha\": 1, \"label\": \"\", \"tag\": 0, \"children\": []}\n"
              "]}}\n");
}

TEST(ViewDump, WhatASelfDrawnViewShowsAndItsTextAlone)
{
    ViewDump d;
    d.window.className = "SongSelectionCell";
    // The explicit std::string and int64_t fix each value's type, which the writer follows: text
    // in quotes, 6 and -3 bare, booleans as words.
    d.window.shows = {{"title", std::string("Open \"Strings\"")}, {"starRank", int64_t(6)}, {"golden", true},
                      {"empty", false}, {"below", int64_t(-3)}};
    d.window.alone = ViewDumpNode::Alone{"11-song-list.text-3.png", 32, -4};
    EXPECT_EQ(writeViewDumpJson(d),
              "{\"stack\": [],\n"
              "\"window\":\n"
              "{\"class\": \"SongSelectionCell\", \"frame\": [0, 0, 0, 0], \"text\": null, \"enabled\": true, "
              "\"hidden\": false, \"alpha\": 1, \"label\": \"\", \"tag\": 0, \"shows\": {\"title\": "
              "\"Open \\\"Strings\\\"\", \"starRank\": 6, \"golden\": true, \"empty\": false, \"below\": -3}, "
              "\"alone\": [\"11-song-list.text-3.png\", 32, -4], \"children\": []}}\n");
}

TEST(ViewDump, AScrolledViewsOffsetIsWrittenOnlyWhenNotZero)
{
    ViewDump d;
    d.window.className = "ScrollView";
    // Only y is set, yet both numbers are written, as [0, 64]: one offset other than zero is
    // enough.
    d.window.boundsY = 64;
    d.window.children.resize(1);
    d.window.children[0].className = "Label";
    const std::string json = writeViewDumpJson(d);
    EXPECT_NE(json.find("\"frame\": [0, 0, 0, 0], \"bounds\": [0, 64], \"text\""), std::string::npos) << json;
    // The search starts at the child's class name, which is written before its bounds would be, so
    // the parent's bounds key is passed over.
    EXPECT_EQ(json.find("bounds", json.find("\"Label\"")), std::string::npos) << json;
}

TEST(ViewDump, StringsAreEscaped)
{
    struct
    {
        // A std::string, so that the case with a zero byte can give its length: n, u, l, 0, x and
        // 0x1f make 6, where a bare literal would stop at 3.
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a\nb\tc\rd\be\ff", "\"a\\nb\\tc\\rd\\be\\ff\""},
        {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
        {"/ and \x7f", "\"/ and \x7f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonString(c.in), c.out);
}

TEST(ViewDump, NumbersThatJsonCannotHoldAreNull)
{
    ViewDump d;
    d.window.x = std::numeric_limits<float>::quiet_NaN();
    d.window.y = std::numeric_limits<float>::infinity();
    d.window.alpha = -std::numeric_limits<float>::infinity();
    const std::string json = writeViewDumpJson(d);
    EXPECT_NE(json.find("\"frame\": [null, null, 0, 0]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"alpha\": null"), std::string::npos) << json;
}

TEST(ViewDump, DeepTreesAreWrittenAndFreed)
{
    constexpr int kDepth = 200000;
    ViewDump d;
    d.window.className = "UIWindow";
    // Points at the deepest node so far. Each node gets a single child, so no vector grows again
    // after the pointer into it is taken.
    ViewDumpNode* at = &d.window;
    for (int i = 0; i < kDepth; ++i)
    {
        at->children.emplace_back();
        at = &at->children.back();
        at->className = "UIView";
        at->tag = i;
    }
    const std::string json = writeViewDumpJson(d);
    // Every node opened and closed, the indent capped: the text grows with the node count.
    size_t opened = 0, closed = 0;
    for (char c : json)
    {
        opened += c == '{';
        closed += c == '}';
    }
    // One brace pair a node, one for the window and one for the object around it all: 200002. No
    // string in this tree holds a brace, so plain counting works.
    EXPECT_EQ(opened, size_t(kDepth) + 2);
    EXPECT_EQ(closed, opened);
    // The limit is 60 million bytes. Two spaces a level without a cap would come to about 40
    // thousand million for the opening lines alone.
    EXPECT_LT(json.size(), size_t(kDepth) * 300);
    EXPECT_NE(json.find("\"tag\": 199999, \"children\": []}"), std::string::npos);

    // Moving over a deep tree frees the old one without recursion too.
    ViewDumpNode other;
    other.className = "Replacement";
    d.window = std::move(other);
    EXPECT_TRUE(d.window.children.empty());
    EXPECT_EQ(d.window.className, "Replacement");
}
