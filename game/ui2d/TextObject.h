#pragma once
// A screen object that keeps a text, a font and a rectangle and prints itself every frame
// while its rectangle meets the screen. It holds one use of its font for its life.
#include <cstdint>
#include <string>

#include "game/ui2d/Geometry.h"
#include "game/ui2d/ScreenObject.h"

namespace Vyx::Game {

class Font;

class TextObject : public ScreenObject
{
public:
    static constexpr int kTextCapacity = 256; // 255 characters and the terminator

    TextObject(const char* text, const Position& position, Font* font, const char* prefix = nullptr);
    ~TextObject() override;
    TextObject(const TextObject&) = delete;
    TextObject& operator=(const TextObject&) = delete;

    // Keeps at most 255 characters; line height and width recomputed; with auto-size the
    // rectangle's width becomes -(lines for its height x line height).
    void setText(const char* text);
    const char* getText() const { return _text; }
    void setFont(Font* font);
    Font* getFont() const { return _font; }
    void setPrefix(const char* prefix) { _prefix = prefix ? prefix : ""; }
    void setRect(const ScreenRect& rect) { _rect = rect; }
    const ScreenRect& getRect() const { return _rect; }
    void setScreenPosition(const Position& position) override { _rect.x = position.x, _rect.y = position.y; }
    Position screenPosition() const override { return {_rect.x, _rect.y}; }
    void shiftX(int d);
    void shiftY(int d);
    int getTextWidth() const { return _textWidth; }
    int getLineHeight() const { return _lineHeight; }
    int measureHeight(int extent) const;
    void setAutoSize(bool on) { _autoSize = on; }
    void setStyle(int style) { _style = style; }
    void setNoWrap(bool on) { _noWrap = on; }
    void setHidden(bool hidden) { _hidden = hidden; }
    bool isHidden() const { return _hidden; }

    void draw() const override;

private:
    void measure();

    char _text[kTextCapacity] = {};
    Font* _font = nullptr;
    std::string _prefix;
    ScreenRect _rect;
    int _textWidth = 0;
    int _lineHeight = 0;
    int _style = 0;
    bool _autoSize = false;
    bool _noWrap = false;
    bool _hidden = false;
};

} // namespace Vyx::Game
