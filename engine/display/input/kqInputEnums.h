/*
 * Defines the numbers that index the signal and button lists of devices and controllers, and
 * declares the lookups that turn such numbers into names. The device code sizes its lists from the
 * closing count of each enumeration, so that count must stay above every other value. Each
 * enumerator also has an entry in the tables of kqInputEnums.cpp, which must change along with it.
 */
#pragma once
// The Display library's enumerations: the touch device's signals, the controller's buttons,
// the mouse's and the keyboard's signals (a key's value is its index among the keyboard's
// 209 signals).
#include <cstdint>

#include "engine/core/object/kqMetaEnum.h"

namespace Vyx::Display
{

namespace TouchSignal
{
// Five touched states come first, then an X and Y pair for each touch. For touch n, counted from
// 1, X is 3 + 2n and Y is 4 + 2n: touch 1 gives 5 and 6, touch 5 gives 13 and 14.
enum Signal : int32_t
{
    kSignalTouched1 = 0,
    kSignalTouched2 = 1,
    kSignalTouched3 = 2,
    kSignalTouched4 = 3,
    kSignalTouched5 = 4,
    kSignalTouch1X = 5,
    kSignalTouch1Y = 6,
    kSignalTouch2X = 7,
    kSignalTouch2Y = 8,
    kSignalTouch3X = 9,
    kSignalTouch3Y = 10,
    kSignalTouch4X = 11,
    kSignalTouch4Y = 12,
    kSignalTouch5X = 13,
    kSignalTouch5Y = 14,
    // Also the length of the touch device's raw array, so a signal added above must raise it.
    kSignalCount = 15
};
} // namespace TouchSignal

// Needs no namespace of its own, as the kButton prefix keeps its names apart from the signals.
enum Button : int32_t
{
    kButtonPadUp = 0,
    kButtonPadDown = 1,
    kButtonPadLeft = 2,
    kButtonPadRight = 3,
    kButtonUp = 4,
    kButtonDown = 5,
    kButtonLeft = 6,
    kButtonRight = 7,
    kButtonTriggerUpperLeft = 8,
    kButtonTriggerUpperRight = 9,
    kButtonTriggerLowerLeft = 10,
    kButtonTriggerLowerRight = 11,
    kButtonStart = 12,
    kButtonSelect = 13,
    // kqZorvaController::attach sizes the button list with this.
    kButtonCount = 14
};

namespace MouseSignal
{
// The enclosing namespace is needed because these enumerators are unscoped and names repeat:
// kSignalX is 8 here and 88 for the keyboard.
enum Signal : int32_t
{
    kSignalLeftButton = 0,
    kSignalMiddleButton = 1,
    kSignalRightButton = 2,
    kSignalLeftButtonDoubleClick = 3,
    kSignalMiddleButtonDoubleClick = 4,
    kSignalRightButtonDoubleClick = 5,
    kSignalWheelUp = 6,
    kSignalWheelDown = 7,
    // The two position signals are the ones kqMouseInputDevice::setSignal accepts.
    kSignalX = 8,
    kSignalY = 9,
    kSignalCount = 10
};
} // namespace MouseSignal

namespace KeyboardSignal
{
// Values are sparse and not declared in ascending order. The gaps, such as 1 to 7, still take up a
// place in the keyboard's signal list but have no name.
enum Signal : int32_t
{
    kSignalUnknown = 0,
    kSignalBackspace = 8,
    kSignalTab = 9,
    kSignalReturn = 13,
    kSignalCapsLock = 20,
    kSignalEscape = 27,
    kSignalSpace = 32,
    kSignalApostrophe = 39,
    kSignalTilde = 96,
    kSignalComma = 44,
    kSignalMinus = 45,
    kSignalDecimal = 46,
    kSignalSlash = 47,
    kSignalSemicolon = 59,
    kSignalEqual = 61,
    // Letters 65 to 90 and the digits 48 to 57 further down equal their ASCII codes, with letters
    // in upper case.
    kSignalA = 65,
    kSignalB = 66,
    kSignalC = 67,
    kSignalD = 68,
    kSignalE = 69,
    kSignalF = 70,
    kSignalG = 71,
    kSignalH = 72,
    kSignalI = 73,
    kSignalJ = 74,
    kSignalK = 75,
    kSignalL = 76,
    kSignalM = 77,
    kSignalN = 78,
    kSignalO = 79,
    kSignalP = 80,
    kSignalQ = 81,
    kSignalR = 82,
    kSignalS = 83,
    kSignalT = 84,
    kSignalU = 85,
    kSignalV = 86,
    kSignalW = 87,
    kSignalX = 88,
    kSignalY = 89,
    kSignalZ = 90,
    kSignalLeftBracket = 91,
    kSignalBackslash = 92,
    kSignalRightBracket = 93,
    kSignalKeyboard0 = 48,
    kSignalKeyboard1 = 49,
    kSignalKeyboard2 = 50,
    kSignalKeyboard3 = 51,
    kSignalKeyboard4 = 52,
    kSignalKeyboard5 = 53,
    kSignalKeyboard6 = 54,
    kSignalKeyboard7 = 55,
    kSignalKeyboard8 = 56,
    kSignalKeyboard9 = 57,
    kSignalLeftArrow = 128,
    kSignalUpArrow = 129,
    kSignalRightArrow = 130,
    kSignalDownArrow = 131,
    kSignalInsert = 132,
    kSignalDelete = 133,
    kSignalHome = 134,
    kSignalEnd = 135,
    kSignalPageUp = 136,
    kSignalPageDown = 137,
    kSignalKeypad0 = 144,
    kSignalKeypad1 = 145,
    kSignalKeypad2 = 146,
    kSignalKeypad3 = 147,
    kSignalKeypad4 = 148,
    kSignalKeypad5 = 149,
    kSignalKeypad6 = 150,
    kSignalKeypad7 = 151,
    kSignalKeypad8 = 152,
    kSignalKeypad9 = 153,
    kSignalKeypadDecimal = 154,
    kSignalKeypadEnter = 155,
    kSignalKeypadAdd = 156,
    kSignalKeypadSubtract = 157,
    kSignalKeypadMultiply = 158,
    kSignalKeypadDivide = 159,
    kSignalF1 = 172,
    kSignalF2 = 173,
    kSignalF3 = 174,
    kSignalF4 = 175,
    kSignalF5 = 176,
    kSignalF6 = 177,
    kSignalF7 = 178,
    kSignalF8 = 179,
    kSignalF9 = 180,
    kSignalF10 = 181,
    kSignalF11 = 182,
    kSignalF12 = 183,
    kSignalNumLock = 184,
    kSignalPrintScreen = 185,
    kSignalScrollLock = 186,
    kSignalBreak = 187,
    kSignalLeftAlt = 200,
    kSignalRightAlt = 201,
    kSignalLeftShift = 202,
    kSignalRightShift = 203,
    kSignalLeftCtrl = 204,
    kSignalRightCtrl = 205,
    kSignalLeftWindowsKey = 206,
    kSignalRightWindowsKey = 207,
    kSignalContextMenuWindowsKey = 208,
    // One more than the highest key, 208, so every key value is a valid index.
    kSignalCount = 209
};
} // namespace KeyboardSignal

// Each made once, on first request.
Core::kqMetaEnum* kqGetTouchSignalEnum();
Core::kqMetaEnum* kqGetButtonEnum();
Core::kqMetaEnum* kqGetKeyboardSignalEnum();
Core::kqMetaEnum* kqGetMouseSignalEnum();

// A value's name without its leading "kSignal"; null for a value the enumeration lacks.
const char* kqTouchSignalName(int32_t value);
// The mouse's count is found like any other value: 10 gives "Count", 11 gives null.
const char* kqMouseSignalName(int32_t value);
const char* kqKeyboardSignalName(int32_t value);

} // namespace Vyx::Display
