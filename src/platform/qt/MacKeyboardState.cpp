#include "platform/qt/MacKeyboardState.h"

#include <QKeyEvent>

#include "platform/qt/MacKeyCodes.h"

quint64 MacKeyboardState::flags() const {
    quint64 held = m_capsLock ? EventFlags::AlphaShift : 0;
    for (const quint64 flag : m_modifierKeys) {
        held |= flag;
    }
    return held;
}

void MacKeyboardState::reset() {
    m_modifierKeys.clear();
    m_capsLock = false;
}

QList<LocalKeyEvent> MacKeyboardState::translate(const QKeyEvent& event) {
    const bool press = event.type() == QEvent::KeyPress;
    const int qtKey = event.key();
    QList<LocalKeyEvent> out;

    if (const quint64 flag = MacKeyCodes::modifierFlag(qtKey)) {
        // Modifier keys give one flags-changed event per change, none for auto-repeat.
        if (event.isAutoRepeat()) {
            return out;
        }
        const quint64 before = flags();
        const quint16 code = MacKeyCodes::keyCode(qtKey).value_or(0);
        if (flag == EventFlags::AlphaShift) {
            if (press) {
                m_capsLock = !m_capsLock;
            }
        } else if (press) {
            m_modifierKeys.insert(code, flag);
        } else {
            m_modifierKeys.remove(code);
        }
        if (flags() != before) {
            LocalKeyEvent changed;
            changed.type = EventType::FlagsChanged;
            changed.keyCode = code;
            changed.modifierFlags = flags();
            out.append(changed);
        }
        return out;
    }

    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const std::optional<quint16> code = MacKeyCodes::keyCode(qtKey, modifiers);
    auto characters = MacKeyCodes::charactersIgnoringModifiers(qtKey, modifiers, event.text());
    if (!code && !characters) {
        return out;  // neither a Mac key position nor any text: nothing a Mac would report
    }
    // The Mac sends no key up for auto-repeated key downs.
    if (!press && event.isAutoRepeat()) {
        return out;
    }
    LocalKeyEvent key;
    key.type = press ? EventType::KeyDown : EventType::KeyUp;
    key.keyCode = code.value_or(LocalKeyEvent::unknownKeyCode);
    // Qt's modifiers also carry those held since before this application had the keyboard.
    key.modifierFlags = flags() | MacKeyCodes::flags(modifiers);
    key.charactersIgnoringModifiers = std::move(characters);
    key.isARepeat = event.isAutoRepeat();
    out.append(key);
    return out;
}
