#include "platform/qt/MacKeyCodes.h"

#include <QHash>

#include "platform/EventServices.h"
#include "platform/KeyCodes.h"

namespace {

// Keys of the main block and the function and navigation keys, by ANSI position.
// clang-format off
const QHash<int, quint16>& mainTable() {
    using namespace KeyCode;
    static const QHash<int, quint16> table = {
        // Letters
        {Qt::Key_A, A}, {Qt::Key_S, S}, {Qt::Key_D, D}, {Qt::Key_F, F}, {Qt::Key_H, H}, {Qt::Key_G, G},
        {Qt::Key_Z, Z}, {Qt::Key_X, X}, {Qt::Key_C, C}, {Qt::Key_V, V}, {Qt::Key_B, B}, {Qt::Key_Q, Q},
        {Qt::Key_W, W}, {Qt::Key_E, E}, {Qt::Key_R, R}, {Qt::Key_Y, Y}, {Qt::Key_T, T}, {Qt::Key_O, O},
        {Qt::Key_U, U}, {Qt::Key_I, I}, {Qt::Key_P, P}, {Qt::Key_L, L}, {Qt::Key_J, J}, {Qt::Key_K, K},
        {Qt::Key_N, N}, {Qt::Key_M, M},
        // Digits and the symbols Shift gives them on a US keyboard
        {Qt::Key_1, One}, {Qt::Key_Exclam, One}, {Qt::Key_2, Two}, {Qt::Key_At, Two}, {Qt::Key_3, Three},
        {Qt::Key_NumberSign, Three}, {Qt::Key_4, Four}, {Qt::Key_Dollar, Four}, {Qt::Key_6, Six},
        {Qt::Key_AsciiCircum, Six}, {Qt::Key_5, Five}, {Qt::Key_Percent, Five}, {Qt::Key_9, Nine},
        {Qt::Key_ParenLeft, Nine}, {Qt::Key_7, Seven}, {Qt::Key_Ampersand, Seven}, {Qt::Key_8, Eight},
        {Qt::Key_Asterisk, Eight}, {Qt::Key_0, Zero}, {Qt::Key_ParenRight, Zero},
        // Punctuation
        {Qt::Key_Equal, Equal}, {Qt::Key_Plus, Equal}, {Qt::Key_Minus, Minus}, {Qt::Key_Underscore, Minus},
        {Qt::Key_BracketRight, RightBracket}, {Qt::Key_BraceRight, RightBracket},
        {Qt::Key_BracketLeft, LeftBracket}, {Qt::Key_BraceLeft, LeftBracket},
        {Qt::Key_Apostrophe, Quote}, {Qt::Key_QuoteDbl, Quote}, {Qt::Key_Semicolon, Semicolon},
        {Qt::Key_Colon, Semicolon}, {Qt::Key_Backslash, Backslash}, {Qt::Key_Bar, Backslash},
        {Qt::Key_Comma, Comma}, {Qt::Key_Less, Comma}, {Qt::Key_Slash, Slash}, {Qt::Key_Question, Slash},
        {Qt::Key_Period, Period}, {Qt::Key_Greater, Period}, {Qt::Key_QuoteLeft, Grave}, {Qt::Key_AsciiTilde, Grave},
        // Editing keys
        {Qt::Key_Return, Return}, {Qt::Key_Tab, Tab}, {Qt::Key_Backtab, Tab}, {Qt::Key_Space, Space},
        {Qt::Key_Backspace, Delete}, {Qt::Key_Escape, Escape}, {Qt::Key_Enter, KeypadEnter},
        {Qt::Key_Delete, ForwardDelete}, {Qt::Key_Insert, Help}, {Qt::Key_Help, Help},
        // Modifiers (left-hand keys; AltGr stands for the right Option key)
        {Qt::Key_Meta, CommandKey}, {Qt::Key_Super_L, CommandKey}, {Qt::Key_Super_R, RightCommandKey}, {Qt::Key_Shift, ShiftKey},
        {Qt::Key_CapsLock, CapsLock}, {Qt::Key_Alt, OptionKey}, {Qt::Key_Control, ControlKey}, {Qt::Key_AltGr, RightOptionKey},
        // Function keys
        {Qt::Key_F1, F1}, {Qt::Key_F2, F2}, {Qt::Key_F3, F3}, {Qt::Key_F4, F4}, {Qt::Key_F5, F5},
        {Qt::Key_F6, F6}, {Qt::Key_F7, F7}, {Qt::Key_F8, F8}, {Qt::Key_F9, F9}, {Qt::Key_F10, F10},
        {Qt::Key_F11, F11}, {Qt::Key_F12, F12}, {Qt::Key_F13, F13}, {Qt::Key_F14, F14}, {Qt::Key_F15, F15},
        {Qt::Key_F16, F16}, {Qt::Key_F17, F17}, {Qt::Key_F18, F18}, {Qt::Key_F19, F19}, {Qt::Key_F20, F20},
        // Navigation
        {Qt::Key_Home, Home}, {Qt::Key_PageUp, PageUp}, {Qt::Key_End, End}, {Qt::Key_PageDown, PageDown},
        {Qt::Key_Left, Left}, {Qt::Key_Right, Right}, {Qt::Key_Down, Down}, {Qt::Key_Up, Up},
        // Media keys with a Mac position
        {Qt::Key_VolumeUp, VolumeUp}, {Qt::Key_VolumeDown, VolumeDown}, {Qt::Key_VolumeMute, Mute},
    };
    return table;
}

// Keypad keys; consulted only when Qt flags the event as coming from the keypad.
const QHash<int, quint16>& keypadTable() {
    using namespace KeyCode;
    static const QHash<int, quint16> table = {
        {Qt::Key_0, Keypad0}, {Qt::Key_1, Keypad1}, {Qt::Key_2, Keypad2}, {Qt::Key_3, Keypad3}, {Qt::Key_4, Keypad4},
        {Qt::Key_5, Keypad5}, {Qt::Key_6, Keypad6}, {Qt::Key_7, Keypad7}, {Qt::Key_8, Keypad8}, {Qt::Key_9, Keypad9},
        {Qt::Key_Period, KeypadDecimal}, {Qt::Key_Comma, KeypadDecimal}, {Qt::Key_Asterisk, KeypadMultiply},
        {Qt::Key_Plus, KeypadPlus}, {Qt::Key_Clear, KeypadClear}, {Qt::Key_Slash, KeypadDivide},
        {Qt::Key_Enter, KeypadEnter}, {Qt::Key_Minus, KeypadMinus}, {Qt::Key_Equal, KeypadEquals},
    };
    return table;
}

// clang-format on

// The Mac's private-use characters for keys that type no text (NSUpArrowFunctionKey and kin).
std::optional<char16_t> functionKeyCharacter(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) {
        return static_cast<char16_t>(0xF704 + (qtKey - Qt::Key_F1));
    }
    switch (qtKey) {
        case Qt::Key_Up:
            return 0xF700;
        case Qt::Key_Down:
            return 0xF701;
        case Qt::Key_Left:
            return 0xF702;
        case Qt::Key_Right:
            return 0xF703;
        case Qt::Key_Insert:
            return 0xF727;
        case Qt::Key_Delete:
            return 0xF728;
        case Qt::Key_Home:
            return 0xF729;
        case Qt::Key_End:
            return 0xF72B;
        case Qt::Key_PageUp:
            return 0xF72C;
        case Qt::Key_PageDown:
            return 0xF72D;
        case Qt::Key_Print:
            return 0xF72E;
        case Qt::Key_ScrollLock:
            return 0xF72F;
        case Qt::Key_Pause:
            return 0xF730;
        case Qt::Key_SysReq:
            return 0xF731;
        case Qt::Key_Menu:
            return 0xF735;
        case Qt::Key_Clear:
            return 0xF739;
        case Qt::Key_Help:
            return 0xF746;
        default:
            return std::nullopt;
    }
}

std::optional<char16_t> controlCharacter(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
            return u'\r';
        case Qt::Key_Enter:
            return 0x03;
        case Qt::Key_Tab:
            return u'\t';
        case Qt::Key_Backtab:
            return 0x19;
        case Qt::Key_Backspace:
            return 0x7F;
        case Qt::Key_Escape:
            return 0x1B;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<quint16> MacKeyCodes::keyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        const auto& keypad = keypadTable();
        if (auto it = keypad.constFind(qtKey); it != keypad.constEnd()) {
            return it.value();
        }
    }
    const auto& table = mainTable();
    if (auto it = table.constFind(qtKey); it != table.constEnd()) {
        return it.value();
    }
    return std::nullopt;
}

quint64 MacKeyCodes::modifierFlag(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Shift:
            return EventFlags::Shift;
        case Qt::Key_Control:
            return EventFlags::Control;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return EventFlags::Option;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return EventFlags::Command;
        case Qt::Key_CapsLock:
            return EventFlags::AlphaShift;
        default:
            return 0;
    }
}

std::optional<MacKeyCodes::Modifier> MacKeyCodes::modifier(int qtKey, quint32 nativeScanCode) {
    const quint64 flag = modifierFlag(qtKey);
    if (flag == 0) {
        return std::nullopt;
    }
    if (flag == EventFlags::Option || flag == EventFlags::Command) {
        // XKB key codes (evdev + 8), as X11 and Wayland report them.
        switch (nativeScanCode) {
            case 64:  // left Alt
                return Modifier{EventFlags::Option, 58};
            case 108:  // right Alt (AltGr)
                return Modifier{EventFlags::Option, 61};
            case 133:  // left Windows key
                return Modifier{EventFlags::Command, 55};
            case 134:  // right Windows key
                return Modifier{EventFlags::Command, 54};
            default:
                break;
        }
    }
    return Modifier{flag, keyCode(qtKey).value_or(0)};
}

quint64 MacKeyCodes::flags(Qt::KeyboardModifiers modifiers) {
    quint64 result = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        result |= EventFlags::Shift;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        result |= EventFlags::Control;
    }
    if (modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::GroupSwitchModifier)) {
        result |= EventFlags::Option;
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        result |= EventFlags::Command;
    }
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        result |= EventFlags::NumericPad;
    }
    return result;
}

std::optional<QString> MacKeyCodes::charactersIgnoringModifiers(int qtKey, Qt::KeyboardModifiers modifiers,
                                                                const QString& text) {
    if (isModifierKey(qtKey)) {
        return std::nullopt;
    }
    if (auto c = functionKeyCharacter(qtKey)) {
        return QString(QChar(*c));
    }
    if (auto c = controlCharacter(qtKey)) {
        return QString(QChar(*c));
    }
    // Qt reports printable Latin-1 keys by their upper-case character; Control and the others
    // must not change what is reported, Shift does.
    const bool printableLatin1 = (qtKey >= 0x20 && qtKey <= 0x7E) || (qtKey >= 0xA0 && qtKey <= 0xFF);
    if (printableLatin1) {
        const QChar c(static_cast<char16_t>(qtKey));
        return QString(modifiers.testFlag(Qt::ShiftModifier) ? c.toUpper() : c.toLower());
    }
    if (!text.isEmpty()) {
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control) {
                return std::nullopt;
            }
        }
        return text;
    }
    return std::nullopt;
}
