/*
 * Describes the record classes of an interface file to the Core's object system, so that the text
 * of a file can fill their members by name. Enum fields go through the name tables at the top,
 * which turn a word such as Center into its number. A default given with a field stands for a
 * value the file leaves out. A derived record lists its own members alone and takes the rest from
 * its base. registerNibClasses brings the concrete classes into being and has to run with the Core
 * up, before records are made by hand.
 */
#include "interface/kit/nib/NibRecords.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Kit
{

using namespace Core;

namespace
{
// Names and values are matched by position, so an entry added to one array needs its partner at
// the same index in the other. The numbers have to agree with the enums in NibRecords.h.
const char* const kAlignmentNames[] = {"Left", "Center", "Right"};
const int32_t kAlignmentValues[] = {0, 1, 2};
const char* const kLineBreakNames[] = {"WordWrap", "CharacterWrap", "Clip", "TruncateHead", "TruncateTail",
                                       "TruncateMiddle"};
const int32_t kLineBreakValues[] = {0, 1, 2, 3, 4, 5};
const char* const kStyleNames[] = {"WhiteLarge", "White", "Gray"};
const int32_t kStyleValues[] = {0, 1, 2};
const char* const kEventNames[] = {"TouchDown", "TouchUpInside", "TouchUpOutside", "ValueChanged"};
// Bits, not indexes: TouchUpInside is 1 << 6 = 64 and ValueChanged is 1 << 12 = 4096.
const int32_t kEventValues[] = {1 << 0, 1 << 6, 1 << 7, 1 << 12};

KQ_META_ENUM_GETTER(getNibTextAlignmentEnum, "NibTextAlignment", kAlignmentNames, kAlignmentValues, false)
KQ_META_ENUM_GETTER(getNibLineBreakEnum, "NibLineBreak", kLineBreakNames, kLineBreakValues, false)
KQ_META_ENUM_GETTER(getNibIndicatorStyleEnum, "NibIndicatorStyle", kStyleNames, kStyleValues, false)
KQ_META_ENUM_GETTER(getNibControlEventEnum, "NibControlEvent", kEventNames, kEventValues, false)
} // namespace

KQ_IMPLEMENT_ABSTRACT_CLASS(NibObject)
KQ_FIELDS(NibObject)
{
    KQ_FIELD(_className);
    KQ_FIELD(_parent);
}

KQ_IMPLEMENT_CLASS(NibView)
KQ_FIELDS(NibView)
{
    KQ_FIELD(_frame);
    // With full opacity as the default, a record that says nothing about alpha is not invisible.
    KQ_FIELD(_alpha).setDefault(1.0f);
    KQ_FIELD(_hidden);
    KQ_FIELD(_clipsToBounds);
    KQ_FIELD(_userInteractionEnabled).setDefault(true);
    KQ_FIELD(_exclusiveTouch);
    KQ_FIELD(_tag);
    KQ_FIELD(_backgroundColour);
    KQ_FIELD(_backgroundImage);
    KQ_FIELD(_accessibilityLabel);
}

KQ_IMPLEMENT_CLASS(NibLabel)
KQ_FIELDS(NibLabel)
{
    // An enum default is handed over by address, which is why it needs a named int32_t. The 4 is
    // TruncateTail in the table above.
    const int32_t left = 0, tail = 4;
    KQ_FIELD(_text);
    KQ_FIELD(_fontName).setDefault("system");
    KQ_FIELD(_fontSize).setDefault(17.0f);
    KQ_FIELD(_textColour);
    KQ_FIELD(_alignment).enumType(&getNibTextAlignmentEnum).setDefault(&left);
    KQ_FIELD(_lineBreak).enumType(&getNibLineBreakEnum).setDefault(&tail);
    KQ_FIELD(_lines).setDefault(1);
}

KQ_IMPLEMENT_CLASS(NibButton)
KQ_FIELDS(NibButton)
{
    KQ_FIELD(_enabled).setDefault(true);
    KQ_FIELD(_selected);
    KQ_FIELD(_titles);
    KQ_FIELD(_titleColours);
    KQ_FIELD(_images);
    KQ_FIELD(_backgroundImages);
}

KQ_IMPLEMENT_CLASS(NibImageView)
KQ_FIELDS(NibImageView)
{
    KQ_FIELD(_image);
}

KQ_IMPLEMENT_CLASS(NibActivityIndicator)
KQ_FIELDS(NibActivityIndicator)
{
    const int32_t white = 1;
    KQ_FIELD(_style).enumType(&getNibIndicatorStyleEnum).setDefault(&white);
    KQ_FIELD(_hidesWhenStopped).setDefault(true);
    KQ_FIELD(_animating);
}

KQ_IMPLEMENT_CLASS(NibScrollView)
KQ_FIELDS(NibScrollView)
{
    KQ_FIELD(_contentSize);
    KQ_FIELD(_scrollEnabled).setDefault(true);
    KQ_FIELD(_pagingEnabled);
    KQ_FIELD(_bounces).setDefault(true);
}

KQ_IMPLEMENT_CLASS(NibTableView)
KQ_FIELDS(NibTableView)
{
    KQ_FIELD(_rowHeight).setDefault(44.0f);
    KQ_FIELD(_sectionHeaderHeight).setDefault(22.0f);
}

KQ_IMPLEMENT_CLASS(NibTableViewCell)
KQ_FIELDS(NibTableViewCell)
{
    KQ_FIELD(_reuseIdentifier);
}

KQ_IMPLEMENT_CLASS(NibController)
KQ_FIELDS(NibController)
{
    KQ_FIELD(_nibName);
    KQ_FIELD(_title);
}

KQ_IMPLEMENT_CLASS(NibNavigationController)
KQ_FIELDS(NibNavigationController)
{
    KQ_FIELD(_navigationBarHidden);
}

KQ_IMPLEMENT_CLASS(NibOutlet)
KQ_FIELDS(NibOutlet)
{
    KQ_FIELD(_source);
    KQ_FIELD(_name);
    KQ_FIELD(_destination);
}

KQ_IMPLEMENT_CLASS(NibAction)
KQ_FIELDS(NibAction)
{
    // An action record without an event is sent on touch up inside.
    const int32_t upInside = 1 << 6;
    KQ_FIELD(_control);
    KQ_FIELD(_event).enumType(&getNibControlEventEnum).setDefault(&upInside);
    KQ_FIELD(_target);
    KQ_FIELD(_action);
}

KQ_IMPLEMENT_CLASS(NibImageNames)
KQ_FIELDS(NibImageNames)
{
    // This record is a list with no members of its own; its inherited storage is described as
    // strings.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqStringMetaField>();
}

void registerNibClasses()
{
    // Asking for a class's meta is what counts here, so the result is dropped. NibObject is left
    // out because it is abstract; a new concrete record belongs in this list.
    for (auto get : {&NibView::getClassMetaSafe, &NibLabel::getClassMetaSafe, &NibButton::getClassMetaSafe,
                     &NibImageView::getClassMetaSafe, &NibActivityIndicator::getClassMetaSafe,
                     &NibScrollView::getClassMetaSafe, &NibTableView::getClassMetaSafe,
                     &NibTableViewCell::getClassMetaSafe, &NibController::getClassMetaSafe,
                     &NibNavigationController::getClassMetaSafe, &NibOutlet::getClassMetaSafe,
                     &NibAction::getClassMetaSafe, &NibImageNames::getClassMetaSafe})
        (void)get();
}

} // namespace Vyx::Kit
