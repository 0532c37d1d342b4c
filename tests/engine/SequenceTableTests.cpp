// Every built-in Alt sequence typed into the simulated spreadsheet, with the alternatives each one
// falls back to when its first choice is missing, and commands typed back to back.

#include <gtest/gtest.h>

#include "engine/CommandTable.h"
#include "engine/EngineHarness.h"
#include "platform/sim/SimKeyNames.h"

namespace {

std::string lines(const QStringList& list) {
    return list.join(u'\n').toStdString();
}

struct Row {
    const char* keys;     // letters typed after ⌥
    const char* name;     // counted name, "" for none
    QStringList removed;  // "menu:A › B" or "ribbon:Title", taken out of the spreadsheet first
    QStringList effect;   // the spreadsheet's log, or {"logOnly <text>"}
};

QStringList paste(const char* letter, const char* option) {
    return {"key ⌃⌘V",
            "open Paste Special",
            QString("key ") + letter,
            QString("paste option ") + option,
            "key ↩",
            QString("OK Paste Special: ") + option};
}

QStringList menu(const QString& path) {
    const QStringList titles = path.split(" › ");
    QStringList log;
    for (qsizetype i = 1; i < titles.size(); ++i) {
        log.append("open " + titles.first(i).join(" › "));
    }
    log.append("press " + path);
    return log;
}

QStringList borders(const QStringList& presets) {
    QStringList log{"key ⌘1", "open Format Cells", "tab Border"};
    for (const QString& p : presets) {
        log.append("border " + p);
    }
    log.append("OK Format Cells");
    return log;
}

QStringList operator+(QStringList a, const char* b) {
    a.append(b);
    return a;
}

const QStringList kEscapes{"key ⎋", "key ⎋"};

const QList<Row>& rows() {
    static const QList<Row> table = {
        {"E S V", "Paste Values", {}, paste("V", "Values")},
        {"E S T", "Paste Formats", {}, paste("T", "Formats")},
        {"E S F", "Paste Formulas", {}, paste("F", "Formulas")},
        {"E S W", "Paste Column Widths", {}, paste("W", "Column widths")},
        {"E S E", "Paste Transpose", {}, paste("E", "Transpose")},
        {"E S N", "Paste Validation", {}, paste("N", "Validation")},
        {"E S C", "Paste Comments", {}, paste("C", "Comments")},
        {"E S A", "Paste All", {}, paste("A", "All")},
        {"E S U", "Paste Except Borders", {}, paste("U", "All except borders")},
        {"H O I", "AutoFit Column", {}, menu("Format › Column › Auto-fit Selection")},
        {"H O A", "AutoFit Row", {}, menu("Format › Row › Auto-fit")},
        {"H O W", "Column Width", {}, menu("Format › Column › Width...")},
        {"H O H", "Row Height", {}, menu("Format › Row › Height...")},
        {"H B A", "All Borders", {}, borders({"Outline", "Inside"})},
        {"H B N", "No Borders", {}, borders({"None"})},
        {"H B O", "Outline Border", {}, borders({"Outline"})},
        {"H B B", "", {}, {"logOnly Bottom Border"}},
        {"H H", "", {}, {"logOnly Fill Color"}},
        {"H F C", "", {}, {"logOnly Font Color"}},
        {"H A C", "Center Align", {}, {"key ⌘E"}},
        {"H A L", "Left Align", {}, {"key ⌘L"}},
        {"H A R", "Right Align", {}, {"key ⌘R"}},
        {"H W", "", {}, {"logOnly Wrap Text"}},
        {"H M C", "Merge & Center", {}, {"open Merge & Centre", "ribbon Merge & Centre › Merge and Centre"}},
        {"H I R", "Insert Row", {}, menu("Insert › Sheet Rows")},
        {"H I C", "Insert Column", {}, menu("Insert › Columns")},
        {"H D R", "Delete Row", {}, {"key ⌃-"}},
        {"H D C", "Delete Column", {}, {"key ⌃-"}},
        {"H O C A", "Unhide Column", {}, menu("Format › Column › Unhide")},
        {"H O U L", "Unhide Row", {}, menu("Format › Row › Unhide")},
        {"A T", "Toggle Filter", {}, menu("Data › Auto-filter")},
        {"A S A", "Sort A→Z", {}, {"ribbon Sort A to Z"}},
        {"A S D", "Sort Z→A", {}, {"ribbon Sort Z to A"}},
        {"A M", "Remove Duplicates", {}, menu("Data › Remove Duplicates...")},
        {"A C", "Clear Filter", {}, {"ribbon Clear"}},
        {"M S", "", {}, {"logOnly Name Manager"}},
        {"M M", "", {}, {"logOnly Define Name"}},
        {"M D", "", {}, {"logOnly Trace Dependents"}},
        {"M P", "", {}, {"logOnly Trace Precedents"}},
        {"M A A", "Calculate Workbook", {}, {"key F9"}},
        {"M A C", "Calculate Sheet", {}, {"key ⇧F9"}},
        {"A V V", "Data Validation", {}, menu("Data › Validation...")},
        {"A E", "Text to Columns", {}, menu("Data › Text to Columns...")},
        {"A Q", "", {}, {"logOnly Query Refresh"}},
        {"A R A", "Refresh All", {}, menu("Data › Refresh")},
        {"J T R", "", {}, {"logOnly Refresh Pivot"}},
        {"J T O", "", {}, {"logOnly Pivot Options"}},
        {"R S", "Spell Check", {}, {"key F7"}},
        {"R P", "Protect Sheet", {}, menu("Tools › Protection › Protect Sheet...")},
        {"R U", "Unprotect Sheet", {}, menu("Tools › Protection › Unprotect Sheet...")},
        {"W F F", "Freeze Panes", {}, menu("View › Freeze Panes › Freeze Panes")},
        {"W V G", "Gridlines", {}, {"ribbon Gridlines"}},
        {"W S", "Split View", {}, menu("View › Split")},
        {"W A", "", {}, menu("Window › Arrange...")},

        // The alternatives, each with its first choice (and then its second) taken away.
        {"H M C",
         "Merge & Center",
         {"ribbon:Merge and Centre"},
         QStringList{"open Merge & Centre", "key ⎋"} + menu("Format › Merge Cells › Merge and Center Cells")},
        {"H M C", "Merge & Center", {"ribbon:Merge & Centre"}, menu("Format › Merge Cells › Merge and Center Cells")},
        {"H M C",
         "Merge & Center",
         {"ribbon:Merge & Centre", "menu:Format › Merge Cells › Merge and Center Cells"},
         QStringList{"open Format", "open Format › Merge Cells"} + kEscapes +
             menu("Format › Merge Cells › Merge and Center")},
        {"H M C",
         "Merge & Center",
         {"ribbon:Merge & Centre", "menu:Format › Merge Cells › Merge and Center Cells",
          "menu:Format › Merge Cells › Merge and Center"},
         QStringList{"open Format", "open Format › Merge Cells"} + kEscapes +
             QStringList{"open Format", "open Format › Merge Cells"} + kEscapes},
        {"H I R", "Insert Row", {"menu:Insert › Sheet Rows"}, QStringList{"open Insert"} + kEscapes + "key ⌃⇧="},
        {"H I C", "Insert Column", {"menu:Insert › Columns"}, QStringList{"open Insert"} + kEscapes + "key ⌃⇧="},
        {"A T", "Toggle Filter", {"menu:Data › Auto-filter"}, QStringList{"open Data"} + kEscapes + "key ⇧⌘F"},
        {"A S A", "Sort A→Z", {"ribbon:Sort A to Z"}, menu("Data › Sort A to Z")},
        {"A S A",
         "Sort A→Z",
         {"ribbon:Sort A to Z", "menu:Data › Sort A to Z"},
         QStringList{"open Data"} + kEscapes + menu("Data › Sort Ascending")},
        {"A S D", "Sort Z→A", {"ribbon:Sort Z to A"}, menu("Data › Sort Descending")},
        {"A S D",
         "Sort Z→A",
         {"ribbon:Sort Z to A", "menu:Data › Sort Descending"},
         QStringList{"open Data"} + kEscapes + menu("Data › Sort Z to A")},
        {"A C", "Clear Filter", {"ribbon:Clear"}, menu("Data › Clear Filters")},
        {"A C",
         "Clear Filter",
         {"ribbon:Clear", "menu:Data › Clear Filters"},
         QStringList{"open Data"} + kEscapes + menu("Data › Remove Filter")},
        {"A V V",
         "Data Validation",
         {"menu:Data › Validation..."},
         QStringList{"open Data"} + kEscapes + menu("Data › Data Validation...")},
        {"W F F",
         "Freeze Panes",
         {"menu:View › Freeze Panes › Freeze Panes"},
         QStringList{"open View", "open View › Freeze Panes"} + kEscapes +
             menu("View › Freeze Panes › Unfreeze Panes")},
        {"W V G", "Gridlines", {"ribbon:Gridlines"}, menu("View › Gridlines")},
    };
    return table;
}

quint16 codeOf(const QString& letter) {
    for (quint16 k = 0; k < 128; ++k) {
        if (SimKeyNames::keyName(k) == letter) {
            return k;
        }
    }
    ADD_FAILURE() << "no key " << letter.toStdString();
    return 0;
}

class SequenceTable : public ::testing::TestWithParam<int> {};

TEST_P(SequenceTable, TypedSequenceCarriesOutItsCommand) {
    const Row& row = rows().at(GetParam());
    EngineHarness h;
    for (const QString& removal : row.removed) {
        const bool ok = removal.startsWith("menu:") ? h.excel->removeMenuItem(removal.mid(5).split(" › "))
                                                    : h.excel->removeRibbonControl(removal.mid(7));
        ASSERT_TRUE(ok) << removal.toStdString();
    }
    h.startEngine();

    QList<quint16> keys;
    QStringList codes;
    for (const QString& letter : QString(row.keys).split(' ')) {
        keys.append(codeOf(letter));
        codes.append(QString::number(keys.last()));
    }
    const QString sequence = codes.join(',');
    h.typeAltSequence(keys, 3.0);

    const QStringList messages = h.messages();
    EXPECT_TRUE(messages.contains("[ShortcutEngine] Sequence matched: [" + sequence + "]")) << lines(messages);
    const QString name = QString::fromUtf8(row.name);

    if (row.effect.size() == 1 && row.effect.first().startsWith("logOnly ")) {
        const QString text = row.effect.first().mid(8);
        EXPECT_TRUE(messages.contains("[ShortcutEngine] Triggered '" + text + "' — Mac implementation pending"));
        EXPECT_TRUE(h.console().contains("[Engine] '" + text + "' triggered (Mac implementation pending)"));
        EXPECT_TRUE(h.excel->log().isEmpty()) << lines(h.excel->log());
    } else {
        EXPECT_EQ(lines(h.excel->log()), lines(row.effect));
        // Every posted key reached the spreadsheet with exactly the flags it should carry.
        QStringList keyLines;
        for (const QString& line : row.effect) {
            if (line.startsWith("key ")) {
                keyLines.append(line.mid(4));
            }
        }
        EXPECT_EQ(lines(h.posts()), lines(keyLines));
    }
    EXPECT_TRUE(h.excel->openMenus().isEmpty());
    EXPECT_FALSE(h.excel->formatCellsDialog());
    EXPECT_FALSE(h.excel->pasteSpecialDialog());

    if (name.isEmpty()) {
        EXPECT_TRUE(h.usage.records().isEmpty());
        EXPECT_EQ(lines(h.analyticsEvents(1)), lines({"shortcut_triggered sequence=" + sequence}));
    } else {
        EXPECT_EQ(h.usage.records().value(sequence).name, name);
        EXPECT_EQ(h.usage.records().value(sequence).count, 1);
        EXPECT_EQ(lines(h.analyticsEvents(2)), lines({"shortcut_triggered sequence=" + sequence,
                                                      "shortcut_used shortcut_name=" + name + " total_uses=1"}));
    }
}

INSTANTIATE_TEST_SUITE_P(AllRows, SequenceTable, ::testing::Range(0, int(rows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const Row& row = rows().at(info.param);
                             QString label = QString(row.keys).remove(' ');
                             if (!row.removed.isEmpty()) {
                                 label += "_without" + QString::number(row.removed.size());
                             }
                             return QString("%1_%2").arg(info.param, 2, 10, QChar('0')).arg(label).toStdString();
                         });

// Types `typed` one token every `gap` seconds: "⌥" taps Option, anything else is a key name.
void typeEvery(EngineHarness& h, double gap, const QString& typed) {
    for (const QString& token : typed.split(' ')) {
        if (token == u"⌥") {
            h.flags(kOpt);
            h.flags(0);
        } else {
            const quint16 code = codeOf(token);
            h.down(code);
            h.up(code);
        }
        h.advance(gap);
    }
}

// However fast commands are typed, each runs to its end before the next starts, and a key typed
// between them reaches Excel between them; each is counted once, as it starts.
TEST(BackToBack, CommandsRunInTurnWithTheKeysTypedBetweenThem) {
    const struct {
        const char* typed;
        double gap;
        QStringList log;
        QHash<QString, qint64> counts;
    } rows[] = {
        {"⌥ H B A ⌥ H B N",
         0.15,
         borders({"Outline", "Inside"}) + borders({"None"}),
         {{"All Borders", 1}, {"No Borders", 1}}},
        {"⌥ H B A ⌥ E S V",
         0.02,
         borders({"Outline", "Inside"}) + paste("V", "Values"),
         {{"All Borders", 1}, {"Paste Values", 1}}},
        {"⌥ H B A ↓ ⌥ H B A",
         0,
         borders({"Outline", "Inside"}) + "key ↓" + borders({"Outline", "Inside"}),
         {{"All Borders", 2}}},
        {"⌥ H B A ⌥ H B N ⌥ H A C ⌥ E S V ⌥ H D R",
         0,
         borders({"Outline", "Inside"}) + borders({"None"}) + "key ⌘E" + paste("V", "Values") + "key ⌃-",
         {{"All Borders", 1}, {"No Borders", 1}, {"Center Align", 1}, {"Paste Values", 1}, {"Delete Row", 1}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.typed) + " every " + std::to_string(row.gap) + " s");
        EngineHarness h;
        h.startEngine();
        typeEvery(h, row.gap, row.typed);
        h.advance(10.0);
        EXPECT_EQ(lines(h.excel->log()), lines(row.log));
        QHash<QString, qint64> counts;
        for (const SequenceRecord& record : h.usage.records()) {
            counts.insert(record.name, record.count);
        }
        EXPECT_EQ(counts, row.counts);
    }
}

TEST(BackToBack, WhatWaitsIsBoundedAndNeedsExcelInFront) {
    // Typing on and on while a command runs: the first keys wait for it, what comes past the bound is dropped.
    EngineHarness h;
    h.startEngine();
    typeEvery(h, 0, "⌥ H B A");
    const int typed = int(ActionRunner::kMaxWaiting) + 10;
    for (int i = 0; i < typed; ++i) {
        h.session.press(Keys::X);
    }
    h.advance(10.0);
    EXPECT_EQ(h.excel->log().count("key X"), ActionRunner::kMaxWaiting);
    EXPECT_EQ(h.excel->log().mid(0, 6), borders({"Outline", "Inside"}));
    EXPECT_EQ(h.console().count("[Engine] Too much typed while commands run — dropped what came after"), 1);

    // A command whose turn comes after Excel left the front is dropped, and not counted.
    h.excel->clearLog();
    typeEvery(h, 0, "⌥ H B A ⌥ H B N");
    h.session.launch(std::make_shared<SimApplication>(QStringLiteral("com.example.chat"), QStringLiteral("Chat")));
    h.advance(10.0);
    EXPECT_EQ(lines(h.excel->log()), lines({"key ⌘1", "open Format Cells"}));
    EXPECT_TRUE(h.console().contains("[Engine] Excel is not frontmost — dropped the command [4,11,45]"));
    EXPECT_EQ(h.usage.records().value("4,11,0").count, 2);  // once before
    EXPECT_FALSE(h.usage.records().contains("4,11,45"));
}

TEST(SequenceTableShape, FiftyFourSequencesFortyTwoNamesTwentyFourPrefixes) {
    // The table as the engine looks it up: complete sequences, their names and every proper prefix.
    QStringList sequenceKeys;
    QHash<QString, QString> names;
    QSet<QString> prefixes;
    for (const Command& command : CommandTable::all()) {
        quint64 packed = 0;
        for (qsizetype i = 0; i < command.keys.size(); ++i) {
            packed = CommandTable::pack(packed, command.keys[i]);
            const CommandTable::Lookup found = CommandTable::find(packed);
            if (i + 1 < command.keys.size()) {
                EXPECT_TRUE(found.isPrefix) << command.sequence.toStdString();
                prefixes.insert(CommandTable::sequenceKey(command.keys.constData(), i + 1));
            } else {
                EXPECT_EQ(found.command, &command) << command.sequence.toStdString();
            }
        }
        if (!sequenceKeys.contains(command.sequence)) {
            sequenceKeys.append(command.sequence);
        }
        if (!command.name.isEmpty()) {
            names.insert(command.sequence, command.name);
        }
    }
    EXPECT_EQ(sequenceKeys.size(), 54);
    EXPECT_EQ(names.size(), 42);
    const QSet<QString> expectedPrefixes{"0",    "4",    "13",   "14",   "15",    "38",   "46",     "0,1",
                                         "0,9",  "0,15", "4,0",  "4,2",  "4,3",   "4,11", "4,31",   "4,34",
                                         "4,46", "13,3", "13,9", "14,1", "38,17", "46,0", "4,31,8", "4,31,32"};
    EXPECT_EQ(prefixes, expectedPrefixes);
    EXPECT_EQ(names.value("4,11,0"), QStringLiteral("All Borders"));
    for (const QString& key : sequenceKeys) {
        EXPECT_FALSE(expectedPrefixes.contains(key)) << key.toStdString();
        const qsizetype count = key.split(',').size();
        EXPECT_TRUE(count >= 2 && count <= 4) << key.toStdString();
    }
    // Every built-in row is covered by the typed test above.
    QSet<QString> typed;
    for (const Row& row : rows()) {
        typed.insert(QString(row.keys));
    }
    EXPECT_EQ(typed.size(), 54);
}

TEST(SequenceTableShape, ActionsDoNothingOnceTheEngineIsGone) {
    EngineHarness h;
    h.startEngine();
    h.flags(kOpt);
    for (const quint16 key : {Keys::H, Keys::O, Keys::I}) {
        h.down(key, kOpt);
    }
    // The match step is queued, not yet run.
    h.releaseEngine();
    h.advance(3.0);
    EXPECT_TRUE(h.excel->log().isEmpty());
    EXPECT_TRUE(h.messages().filter("matched").isEmpty());
}

}  // namespace
