#pragma once

#include <QtGlobal>

// macOS virtual key codes: physical key positions of the ANSI layout, not characters. The one
// definition for the keyboard engine, its actions, the simulated session and the Qt key translation.
namespace KeyCode {
// clang-format off
inline constexpr quint16
    A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11, Q = 12, W = 13, E = 14,
    R = 15, Y = 16, T = 17, One = 18, Two = 19, Three = 20, Four = 21, Six = 22, Five = 23, Equal = 24,
    Nine = 25, Seven = 26, Minus = 27, Eight = 28, Zero = 29, RightBracket = 30, O = 31, U = 32,
    LeftBracket = 33, I = 34, P = 35, Return = 36, L = 37, J = 38, Quote = 39, K = 40, Semicolon = 41,
    Backslash = 42, Comma = 43, Slash = 44, N = 45, M = 46, Period = 47, Tab = 48, Space = 49, Grave = 50,
    Delete = 51, Escape = 53;

// The modifier keys, as flags-changed events name them.
inline constexpr quint16
    RightCommandKey = 54, CommandKey = 55, ShiftKey = 56, CapsLock = 57, OptionKey = 58, ControlKey = 59,
    RightOptionKey = 61, FunctionKey = 63;

inline constexpr quint16
    F1 = 122, F2 = 120, F3 = 99, F4 = 118, F5 = 96, F6 = 97, F7 = 98, F8 = 100, F9 = 101, F10 = 109,
    F11 = 103, F12 = 111, F13 = 105, F14 = 107, F15 = 113, F16 = 106, F17 = 64, F18 = 79, F19 = 80, F20 = 90;

inline constexpr quint16
    Help = 114, Home = 115, PageUp = 116, ForwardDelete = 117, End = 119, PageDown = 121, Left = 123,
    Right = 124, Down = 125, Up = 126, VolumeUp = 72, VolumeDown = 73, Mute = 74;

inline constexpr quint16
    KeypadDecimal = 65, KeypadMultiply = 67, KeypadPlus = 69, KeypadClear = 71, KeypadDivide = 75,
    KeypadEnter = 76, KeypadMinus = 78, KeypadEquals = 81, Keypad0 = 82, Keypad1 = 83, Keypad2 = 84,
    Keypad3 = 85, Keypad4 = 86, Keypad5 = 87, Keypad6 = 88, Keypad7 = 89, Keypad8 = 91, Keypad9 = 92;
// clang-format on
}  // namespace KeyCode
