#pragma once
// The records of an interface file (a nib): .kqx object files whose root objects describe
// views, screens and their connections. A record names the class it makes (a kit class or
// one a program registers in the ClassRegistry) and holds the properties the kit's classes
// take through their setters; the loader (Nib.h) builds the objects from them. Views and
// screens hang under their parent record; a view whose parent is a screen is its view.
// Colours are texts "#rrggbb" or "#rrggbbaa" (empty: the class's own); images are names of
// PNG files of the bundle. Decisions 1300-1302.
#include <cstdint>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Kit
{

// What every view and screen record has: the class made and its parent record.
class NibObject : public Core::kqObject
{
    KQ_DECLARE_CLASS(NibObject, Core::kqObject)
public:
    Core::kqStringRef _className;
    NibObject* _parent;
};

class NibView : public NibObject
{
    KQ_DECLARE_CLASS(NibView, NibObject)
public:
    float _frame[4]; // x, y, width, height
    float _alpha;
    bool _hidden;
    bool _clipsToBounds;
    bool _userInteractionEnabled;
    bool _exclusiveTouch;
    int32_t _tag;
    Core::kqStringRef _backgroundColour;
    Core::kqStringRef _backgroundImage;
    Core::kqStringRef _accessibilityLabel;
};

// The values are the kit's TextAlignment and LineBreakMode.
enum class NibTextAlignment : int32_t { Left = 0, Center = 1, Right = 2 };
enum class NibLineBreak : int32_t
{
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5,
};

class NibLabel : public NibView
{
    KQ_DECLARE_CLASS(NibLabel, NibView)
public:
    Core::kqStringRef _text;
    Core::kqStringRef _fontName;
    float _fontSize;
    Core::kqStringRef _textColour;
    NibTextAlignment _alignment;
    NibLineBreak _lineBreak;
    int32_t _lines;
};

// Per state, in this order: normal, highlighted, disabled, selected.
class NibButton : public NibView
{
    KQ_DECLARE_CLASS(NibButton, NibView)
public:
    static constexpr int kStates = 4;
    bool _enabled;
    bool _selected;
    Core::kqStringRef _titles[kStates];
    Core::kqStringRef _titleColours[kStates];
    Core::kqStringRef _images[kStates];
    Core::kqStringRef _backgroundImages[kStates];
};

class NibImageView : public NibView
{
    KQ_DECLARE_CLASS(NibImageView, NibView)
public:
    Core::kqStringRef _image;
};

// The values are the kit's ActivityIndicator::Style.
enum class NibIndicatorStyle : int32_t { WhiteLarge = 0, White = 1, Gray = 2 };

class NibActivityIndicator : public NibView
{
    KQ_DECLARE_CLASS(NibActivityIndicator, NibView)
public:
    NibIndicatorStyle _style;
    bool _hidesWhenStopped;
    bool _animating;
};

class NibScrollView : public NibView
{
    KQ_DECLARE_CLASS(NibScrollView, NibView)
public:
    float _contentSize[2];
    bool _scrollEnabled;
    bool _pagingEnabled;
    bool _bounces;
};

class NibTableView : public NibScrollView
{
    KQ_DECLARE_CLASS(NibTableView, NibScrollView)
public:
    float _rowHeight;
    float _sectionHeaderHeight;
};

class NibTableViewCell : public NibView
{
    KQ_DECLARE_CLASS(NibTableViewCell, NibView)
public:
    Core::kqStringRef _reuseIdentifier;
};

// A screen: made by class name; its view is the view record under it, else it loads the
// nib `_nibName` when its view is first asked for, else it makes its own.
class NibController : public NibObject
{
    KQ_DECLARE_CLASS(NibController, NibObject)
public:
    Core::kqStringRef _nibName;
    Core::kqStringRef _title;
};

// The screens under it are its stack, the first its root.
class NibNavigationController : public NibController
{
    KQ_DECLARE_CLASS(NibNavigationController, NibController)
public:
    bool _navigationBarHidden;
};

// `_source`'s outlet `_name` is set to what `_destination` made. A null source is the
// file's owner.
class NibOutlet : public Core::kqObject
{
    KQ_DECLARE_CLASS(NibOutlet, Core::kqObject)
public:
    NibObject* _source;
    Core::kqStringRef _name;
    NibObject* _destination;
};

// The values are the kit's ControlEvent bits.
enum class NibControlEvent : int32_t
{
    TouchDown = 1 << 0,
    TouchUpInside = 1 << 6,
    TouchUpOutside = 1 << 7,
    ValueChanged = 1 << 12,
};

// `_control` sends `_event` to `_target`'s action `_action`. A null target is the owner.
class NibAction : public Core::kqObject
{
    KQ_DECLARE_CLASS(NibAction, Core::kqObject)
public:
    NibView* _control;
    NibControlEvent _event;
    NibObject* _target;
    Core::kqStringRef _action;
};

// The images the classes of a file draw by name in code (the check and the build follow them).
class NibImageNames : public Core::kqTDataList<Core::kqStringRef>
{
    KQ_DECLARE_CLASS_OVER(NibImageNames, Core::kqTDataList<Core::kqStringRef>, Core::kqDataList)
    NibImageNames() = default;
};

// Registers every record class (the Core must be running).
void registerNibClasses();

} // namespace Vyx::Kit
