#include "platform/qt/MacKeyboardState.h"

#include <QKeyEvent>

#include "platform/qt/MacKeyCodes.h"

namespace {

// The physical key of an event: its scan code where the platform gives one, else `fallback`.
quint64 physicalKey(const QKeyEvent& event, quint32 fallback) {
    return event.nativeScanCode() != 0 ? quint64{event.nativeScanCode()} : (quint64{1} << 32) | fallback;
}

}  // namespace

quint64 MacKeyboardState::flags() const {
    quint64 held = m_capsLock ? EventFlags::AlphaShift : 0;
    for (const quint64 flag : m_modifierKeys) {
        held |= flag;
    }
    return held;
}

void MacKeyboardState::reset() {
    m_modifierKeys.clear();
    m_keysDown.clear();
    m_capsLock = false;
}

QList<LocalKeyEvent> MacKeyboardState::translate(const QKeyEvent& event) {
    const bool press = event.type() == QEvent::KeyPress;
    const int qtKey = event.key();
    QList<LocalKeyEvent> out;

    if (const auto modifier = MacKeyCodes::modifier(qtKey, event.nativeScanCode())) {
        // Modifier keys give one flags-changed event per change, none for auto-repeat.
        if (event.isAutoRepeat()) {
            return out;
        }
        const quint64 before = flags();
        const quint64 physical = physicalKey(event, modifier->keyCode);
        if (modifier->flag == EventFlags::AlphaShift) {
            if (press) {
                m_capsLock = !m_capsLock;
            }
        } else if (press) {
            m_modifierKeys.insert(physical, modifier->flag);
        } else {
            m_modifierKeys.remove(physical);  // what its press set, whatever this release is called
        }
        if (flags() != before) {
            LocalKeyEvent changed;
            changed.type = EventType::FlagsChanged;
            changed.keyCode = modifier->keyCode;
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
    const quint64 physical = physicalKey(event, code ? quint32{*code} : quint32(qtKey) | (quint32{1} << 31));
    LocalKeyEvent translated;
    translated.keyCode = code.value_or(LocalKeyEvent::unknownKeyCode);
    // Qt's modifiers also carry those held since before this application had the keyboard.
    translated.modifierFlags = flags() | MacKeyCodes::flags(modifiers);
    translated.charactersIgnoringModifiers = std::move(characters);
    if (press) {
        translated.type = EventType::KeyDown;
        translated.isARepeat = event.isAutoRepeat() || m_keysDown.contains(physical);
        m_keysDown.insert(physical);
        out.append(translated);
        return out;
    }
    // The Mac sends no key up for auto-repeated key downs; the key stays down.
    if (event.isAutoRepeat()) {
        return out;
    }
    translated.type = EventType::KeyUp;
    m_keysDown.remove(physical);
    out.append(translated);
    return out;
}
