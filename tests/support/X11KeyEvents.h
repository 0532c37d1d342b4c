#pragma once

#include <QCoreApplication>
#include <QKeyEvent>

// Key events as Qt's X11 platform delivers them under Debian's default keymap (evdev key codes):
// the key's scan code, its key symbol on the level the X state selects, and that state. The Alt keys
// carry Alt_L/Alt_R on their first level and Meta_L/Meta_R on the Shift level, so Qt names them
// Key_Alt or Key_Meta depending on whether Shift is down.
namespace X11Keys {

inline constexpr quint32 kShiftMask = 0x1;
inline constexpr quint32 kMod1Mask = 0x8;  // Alt
inline constexpr quint32 kLeftShift = 50;
inline constexpr quint32 kLeftAlt = 64;
inline constexpr quint32 kRightAlt = 108;

struct Key {
    int key;
    quint32 scanCode;
    quint32 keysym;
    QString text;
};

inline Key shift() {
    return {Qt::Key_Shift, kLeftShift, 0xffe1, {}};
}
// Alt_L/Alt_R, or Meta_L/Meta_R on the Shift level.
inline Key alt(quint32 scanCode, quint32 state) {
    const bool shifted = (state & kShiftMask) != 0;
    const quint32 keysym = (scanCode == kLeftAlt ? 0xffe9 : 0xffea) - (shifted ? 2 : 0);
    return {shifted ? Qt::Key_Meta : Qt::Key_Alt, scanCode, keysym, {}};
}
inline Key letter(char c, quint32 scanCode, quint32 state) {
    const bool shifted = (state & kShiftMask) != 0;
    const QChar typed = shifted ? QChar::fromLatin1(c).toUpper() : QChar::fromLatin1(c);
    return {QChar::fromLatin1(c).toUpper().unicode(), scanCode, typed.unicode(), QString(typed)};
}

// Qt's modifiers from the X state (the event's own key not included).
inline Qt::KeyboardModifiers modifiers(quint32 state) {
    Qt::KeyboardModifiers mods;
    mods.setFlag(Qt::ShiftModifier, (state & kShiftMask) != 0);
    mods.setFlag(Qt::AltModifier, (state & kMod1Mask) != 0);
    return mods;
}

inline void send(QObject* target, QEvent::Type type, const Key& key, quint32 state) {
    QKeyEvent event(type, key.key, modifiers(state), key.scanCode, key.keysym, state, key.text);
    QCoreApplication::sendEvent(target, &event);
}
inline void press(QObject* target, const Key& key, quint32 state) {
    send(target, QEvent::KeyPress, key, state);
}
inline void release(QObject* target, const Key& key, quint32 state) {
    send(target, QEvent::KeyRelease, key, state);
}

}  // namespace X11Keys
