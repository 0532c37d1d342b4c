#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One way of carrying out a command in Excel, as plain data.
struct CommandStep {
    enum class Kind { pasteSpecial, key, logOnly, menu, ribbonButton, ribbonMenu, borders };
    Kind kind = Kind::logOnly;
    QStringList titles;  // menu: the path, top-level first; ribbonMenu: item titles, preferred first; borders: presets
    QString title;       // ribbonButton, ribbonMenu: the button; logOnly: the command's name
    qint64 code = 0;     // key: the key; pasteSpecial: the option key (a step with no key code does nothing)
    quint64 flags = 0;   // key: exactly these modifiers

    static CommandStep pasteSpecial(qint64 optionKey) { return {Kind::pasteSpecial, {}, {}, optionKey, 0}; }
    static CommandStep key(qint64 code, quint64 flags) { return {Kind::key, {}, {}, code, flags}; }
    static CommandStep logOnly(const QString& text) { return {Kind::logOnly, {}, text, 0, 0}; }
    static CommandStep menu(const QStringList& path) { return {Kind::menu, path, {}, 0, 0}; }
    static CommandStep ribbonButton(const QString& title) { return {Kind::ribbonButton, {}, title, 0, 0}; }
    static CommandStep ribbonMenu(const QString& title, const QStringList& items) {
        return {Kind::ribbonMenu, items, title, 0, 0};
    }
    static CommandStep borders(const QStringList& presets) { return {Kind::borders, presets, {}, 0, 0}; }
};

// A built-in Alt sequence: the keys typed after Option, the name counted in the usage statistics
// (empty: run but never counted), and the ways of carrying it out, each tried when the one before fails.
struct Command {
    QList<quint16> keys;
    QString sequence;  // the sequence key: the decimal codes joined by "," ("4,11,0")
    QString name;
    QList<CommandStep> steps;
};

// The one table of Alt sequences: what the decision core matches and the action runner carries out.
// Built once, never changed; safe to read from any thread.
class CommandTable final {
public:
    CommandTable() = delete;

    static const QList<Command>& all();

    // Keys typed so far, packed 16 bits a key (four keys at most) for the look-ups made on every key.
    // A code or a length that does not fit gives kUnpackable, which nothing matches.
    static constexpr quint64 kUnpackable = ~quint64{0};
    static constexpr quint64 pack(quint64 packed, quint16 code) {
        return packed == kUnpackable || code == 0xFFFF || (packed >> 48) != 0
                   ? kUnpackable
                   : (packed << 16) | (quint64{code} + 1);  // + 1: no packed sequence is 0 (empty)
    }

    // The command whose keys these are, or null; `isPrefix` tells whether they begin a longer one.
    struct Lookup {
        const Command* command = nullptr;
        bool isPrefix = false;
    };
    static Lookup find(quint64 packed);

    // The sequence key of `count` codes.
    static QString sequenceKey(const quint16* codes, qsizetype count);
};
