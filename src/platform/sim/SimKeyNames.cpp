#include "platform/sim/SimKeyNames.h"

#include <QHash>

#include "platform/EventServices.h"
#include "platform/KeyCodes.h"

using namespace Qt::StringLiterals;

namespace {

const QHash<quint16, QString>& names() {
    using namespace KeyCode;
    // clang-format off
    static const QHash<quint16, QString> table = {
        {A, u"A"_s}, {S, u"S"_s}, {D, u"D"_s}, {F, u"F"_s}, {H, u"H"_s}, {G, u"G"_s}, {Z, u"Z"_s}, {X, u"X"_s},
        {C, u"C"_s}, {V, u"V"_s}, {B, u"B"_s}, {Q, u"Q"_s}, {W, u"W"_s}, {E, u"E"_s}, {R, u"R"_s}, {Y, u"Y"_s},
        {T, u"T"_s}, {O, u"O"_s}, {U, u"U"_s}, {I, u"I"_s}, {P, u"P"_s}, {L, u"L"_s}, {J, u"J"_s}, {K, u"K"_s},
        {N, u"N"_s}, {M, u"M"_s},
        {One, u"1"_s}, {Two, u"2"_s}, {Three, u"3"_s}, {Four, u"4"_s}, {Five, u"5"_s}, {Six, u"6"_s},
        {Seven, u"7"_s}, {Eight, u"8"_s}, {Nine, u"9"_s}, {Zero, u"0"_s},
        {Equal, u"="_s}, {Minus, u"-"_s}, {RightBracket, u"]"_s}, {LeftBracket, u"["_s}, {Quote, u"'"_s},
        {Semicolon, u";"_s}, {Backslash, u"\\"_s}, {Comma, u","_s}, {Slash, u"/"_s}, {Period, u"."_s},
        {Grave, u"`"_s},
        {Return, u"↩"_s}, {Tab, u"⇥"_s}, {Space, u"Space"_s}, {Delete, u"⌫"_s}, {Escape, u"⎋"_s},
        {ForwardDelete, u"⌦"_s}, {Home, u"Home"_s}, {End, u"End"_s}, {PageUp, u"PgUp"_s}, {PageDown, u"PgDn"_s},
        {Left, u"←"_s}, {Right, u"→"_s}, {Down, u"↓"_s}, {Up, u"↑"_s},
        {F1, u"F1"_s}, {F2, u"F2"_s}, {F3, u"F3"_s}, {F4, u"F4"_s}, {F5, u"F5"_s}, {F6, u"F6"_s},
        {F7, u"F7"_s}, {F8, u"F8"_s}, {F9, u"F9"_s}, {F10, u"F10"_s}, {F11, u"F11"_s}, {F12, u"F12"_s},
    };
    // clang-format on
    return table;
}

}  // namespace

QString SimKeyNames::keyName(quint16 keyCode) {
    const auto found = names().constFind(keyCode);
    return found != names().constEnd() ? found.value() : QStringLiteral("#") + QString::number(keyCode);
}

QString SimKeyNames::chord(quint16 keyCode, quint64 flags) {
    QString text;
    if (flags & EventFlags::Control) {
        text += QStringLiteral("⌃");
    }
    if (flags & EventFlags::Option) {
        text += QStringLiteral("⌥");
    }
    if (flags & EventFlags::Shift) {
        text += QStringLiteral("⇧");
    }
    if (flags & EventFlags::Command) {
        text += QStringLiteral("⌘");
    }
    return text + keyName(keyCode);
}
