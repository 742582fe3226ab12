/*
 * Keeps a table of names and a matching table of values for each enumeration, and serves both the
 * meta enum getters and the name lookups from them. A name and its value are tied by position
 * alone, so an entry must be added, moved or removed in both tables together, and in step with the
 * enumerators in the header. The lookups go through shortName, which searches the values and
 * strips the common prefix.
 */
#include "engine/display/input/kqInputEnums.h"

#include <cstring>
#include <iterator>

namespace Vyx::Display
{

namespace
{
// The closing kSignalCount is an ordinary entry, so looking up 15 gives "Count" and 16 gives null.
const char* const kTouchNames[] = {
    "kSignalTouched1", "kSignalTouched2", "kSignalTouched3", "kSignalTouched4", "kSignalTouched5",
    "kSignalTouch1X", "kSignalTouch1Y", "kSignalTouch2X", "kSignalTouch2Y", "kSignalTouch3X",
    "kSignalTouch3Y", "kSignalTouch4X", "kSignalTouch4Y", "kSignalTouch5X", "kSignalTouch5Y", "kSignalCount",};
const int32_t kTouchValues[] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,};

// These names start with kButton, and kButtonCount pairs with 14, one past the last button.
const char* const kButtonNames[] = {
    "kButtonPadUp", "kButtonPadDown", "kButtonPadLeft", "kButtonPadRight", "kButtonUp", "kButtonDown",
    "kButtonLeft", "kButtonRight", "kButtonTriggerUpperLeft", "kButtonTriggerUpperRight",
    "kButtonTriggerLowerLeft", "kButtonTriggerLowerRight", "kButtonStart", "kButtonSelect", "kButtonCount",};
const int32_t kButtonValues[] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,};

// Ten signals and the count, so the values run without a gap from 0 to 10.
const char* const kMouseNames[] = {
    "kSignalLeftButton", "kSignalMiddleButton", "kSignalRightButton", "kSignalLeftButtonDoubleClick",
    "kSignalMiddleButtonDoubleClick", "kSignalRightButtonDoubleClick", "kSignalWheelUp", "kSignalWheelDown",
    "kSignalX", "kSignalY", "kSignalCount",};
const int32_t kMouseValues[] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,};

// In stored order: the tilde follows the apostrophe, the digit keys the right bracket.
const char* const kKeyboardNames[] = {
    "kSignalUnknown", "kSignalBackspace", "kSignalTab", "kSignalReturn", "kSignalCapsLock", "kSignalEscape",
    "kSignalSpace", "kSignalApostrophe", "kSignalTilde", "kSignalComma", "kSignalMinus", "kSignalDecimal",
    "kSignalSlash", "kSignalSemicolon", "kSignalEqual", "kSignalA", "kSignalB", "kSignalC", "kSignalD",
    "kSignalE", "kSignalF", "kSignalG", "kSignalH", "kSignalI", "kSignalJ", "kSignalK", "kSignalL",
    "kSignalM", "kSignalN", "kSignalO", "kSignalP", "kSignalQ", "kSignalR", "kSignalS", "kSignalT",
    "kSignalU", "kSignalV", "kSignalW", "kSignalX", "kSignalY", "kSignalZ", "kSignalLeftBracket",
    "kSignalBackslash", "kSignalRightBracket", "kSignalKeyboard0", "kSignalKeyboard1", "kSignalKeyboard2",
    "kSignalKeyboard3", "kSignalKeyboard4", "kSignalKeyboard5", "kSignalKeyboard6", "kSignalKeyboard7",
    "kSignalKeyboard8", "kSignalKeyboard9", "kSignalLeftArrow", "kSignalUpArrow", "kSignalRightArrow",
    "kSignalDownArrow", "kSignalInsert", "kSignalDelete", "kSignalHome", "kSignalEnd", "kSignalPageUp",
    "kSignalPageDown", "kSignalKeypad0", "kSignalKeypad1", "kSignalKeypad2", "kSignalKeypad3",
    "kSignalKeypad4", "kSignalKeypad5", "kSignalKeypad6", "kSignalKeypad7", "kSignalKeypad8",
    "kSignalKeypad9", "kSignalKeypadDecimal", "kSignalKeypadEnter", "kSignalKeypadAdd",
    "kSignalKeypadSubtract", "kSignalKeypadMultiply", "kSignalKeypadDivide", "kSignalF1", "kSignalF2",
    "kSignalF3", "kSignalF4", "kSignalF5", "kSignalF6", "kSignalF7", "kSignalF8", "kSignalF9", "kSignalF10",
    "kSignalF11", "kSignalF12", "kSignalNumLock", "kSignalPrintScreen", "kSignalScrollLock", "kSignalBreak",
    "kSignalLeftAlt", "kSignalRightAlt", "kSignalLeftShift", "kSignalRightShift", "kSignalLeftCtrl",
    "kSignalRightCtrl", "kSignalLeftWindowsKey", "kSignalRightWindowsKey", "kSignalContextMenuWindowsKey",
    "kSignalCount",};
// The values are not ascending: 96 stands between 39 and 44, and 48 to 57 follow 93. A search must
// therefore not assume sorted order, and a position in this table is not a key's value.
const int32_t kKeyboardValues[] = {
    0, 8, 9, 13, 20, 27, 32, 39, 96, 44, 45, 46, 47, 59, 61, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76,
    77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    57, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153,
    154, 155, 156, 157, 158, 159, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186,
    187, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209,};

// Both arrays share the one parameter N, so a name table and a value table of different lengths do
// not compile. Equal lengths do not prove that the pairs match, though.
template <size_t N>
const char* shortName(const char* const (&names)[N], const int32_t (&values)[N], int32_t value)
{
    // sizeof counts the terminating zero, so this is 8 - 1 = 7 characters.
    static constexpr size_t kPrefix = sizeof("kSignal") - 1;
    // A linear search that returns the first match. For the keyboard value 27 it stops at
    // "kSignalEscape" and returns a pointer seven characters in, "Escape". The result points into
    // a string literal, so nobody frees it and it stays valid. A name without the prefix comes
    // back whole.
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return std::strncmp(names[i], "kSignal", kPrefix) == 0 ? names[i] + kPrefix : names[i];
    return nullptr;
}
} // namespace

// Three of the four getters pass the same name, "Signal", so that name alone does not tell the
// enumerations apart.
KQ_META_ENUM_GETTER(kqGetTouchSignalEnum, "Signal", kTouchNames, kTouchValues, false)
KQ_META_ENUM_GETTER(kqGetButtonEnum, "Button", kButtonNames, kButtonValues, false)
KQ_META_ENUM_GETTER(kqGetKeyboardSignalEnum, "Signal", kKeyboardNames, kKeyboardValues, false)
KQ_META_ENUM_GETTER(kqGetMouseSignalEnum, "Signal", kMouseNames, kMouseValues, false)

const char* kqTouchSignalName(int32_t value)
{
    return shortName(kTouchNames, kTouchValues, value);
}

const char* kqMouseSignalName(int32_t value)
{
    return shortName(kMouseNames, kMouseValues, value);
}

const char* kqKeyboardSignalName(int32_t value)
{
    return shortName(kKeyboardNames, kKeyboardValues, value);
}

} // namespace Vyx::Display
