// The built-in Alt sequences: the keys typed after Option, the name counted in the usage
// statistics, and how each command is carried out in Excel.

#include "engine/CommandTable.h"

#include <algorithm>
#include <vector>

#include "platform/EventServices.h"
#include "platform/KeyCodes.h"

using namespace Qt::StringLiterals;
using namespace KeyCode;

namespace {

using Step = CommandStep;

constexpr quint64 kShift = EventFlags::Shift;
constexpr quint64 kControl = EventFlags::Control;
constexpr quint64 kCommand = EventFlags::Command;

QList<Command> buildTable() {
    const auto paste = &Step::pasteSpecial;
    const auto key = &Step::key;
    const auto logOnly = &Step::logOnly;
    const auto menu = &Step::menu;
    const auto ribbon = &Step::ribbonButton;
    const auto ribbonMenu = &Step::ribbonMenu;
    const auto borders = &Step::borders;
    const QString none;

    QList<Command> table = {
        {{E, S, V}, {}, u"Paste Values"_s, {paste(V)}},
        {{E, S, T}, {}, u"Paste Formats"_s, {paste(T)}},
        {{E, S, F}, {}, u"Paste Formulas"_s, {paste(F)}},
        {{E, S, W}, {}, u"Paste Column Widths"_s, {paste(W)}},
        {{E, S, E}, {}, u"Paste Transpose"_s, {paste(E)}},
        {{E, S, N}, {}, u"Paste Validation"_s, {paste(N)}},
        {{E, S, C}, {}, u"Paste Comments"_s, {paste(C)}},
        {{E, S, A}, {}, u"Paste All"_s, {paste(A)}},
        {{E, S, U}, {}, u"Paste Except Borders"_s, {paste(U)}},

        {{H, O, I}, {}, u"AutoFit Column"_s, {menu({u"Format"_s, u"Column"_s, u"Auto-fit Selection"_s})}},
        {{H, O, A}, {}, u"AutoFit Row"_s, {menu({u"Format"_s, u"Row"_s, u"Auto-fit"_s})}},
        {{H, O, W}, {}, u"Column Width"_s, {menu({u"Format"_s, u"Column"_s, u"Width..."_s})}},
        {{H, O, H}, {}, u"Row Height"_s, {menu({u"Format"_s, u"Row"_s, u"Height..."_s})}},

        {{H, B, A}, {}, u"All Borders"_s, {borders({u"Outline"_s, u"Inside"_s})}},
        {{H, B, N}, {}, u"No Borders"_s, {borders({u"None"_s})}},
        {{H, B, O}, {}, u"Outline Border"_s, {borders({u"Outline"_s})}},
        {{H, B, B}, {}, none, {logOnly(u"Bottom Border"_s)}},
        {{H, H}, {}, none, {logOnly(u"Fill Color"_s)}},
        {{H, F, C}, {}, none, {logOnly(u"Font Color"_s)}},

        {{H, A, C}, {}, u"Center Align"_s, {key(E, kCommand)}},
        {{H, A, L}, {}, u"Left Align"_s, {key(L, kCommand)}},
        {{H, A, R}, {}, u"Right Align"_s, {key(R, kCommand)}},
        {{H, W}, {}, none, {logOnly(u"Wrap Text"_s)}},

        {{H, M, C},
         {},
         u"Merge & Center"_s,
         {ribbonMenu(u"Merge & Centre"_s, {u"Merge and Centre"_s, u"Merge and Center"_s}),
          menu({u"Format"_s, u"Merge Cells"_s, u"Merge and Center Cells"_s}),
          menu({u"Format"_s, u"Merge Cells"_s, u"Merge and Center"_s})}},
        {{H, I, R}, {}, u"Insert Row"_s, {menu({u"Insert"_s, u"Sheet Rows"_s}), key(Equal, kControl | kShift)}},
        {{H, I, C}, {}, u"Insert Column"_s, {menu({u"Insert"_s, u"Columns"_s}), key(Equal, kControl | kShift)}},
        {{H, D, R}, {}, u"Delete Row"_s, {key(Minus, kControl)}},
        {{H, D, C}, {}, u"Delete Column"_s, {key(Minus, kControl)}},
        {{H, O, C, A}, {}, u"Unhide Column"_s, {menu({u"Format"_s, u"Column"_s, u"Unhide"_s})}},
        {{H, O, U, L}, {}, u"Unhide Row"_s, {menu({u"Format"_s, u"Row"_s, u"Unhide"_s})}},

        {{A, T}, {}, u"Toggle Filter"_s, {menu({u"Data"_s, u"Auto-filter"_s}), key(F, kCommand | kShift)}},
        {{A, S, A},
         {},
         u"Sort A→Z"_s,
         {ribbon(u"Sort A to Z"_s), menu({u"Data"_s, u"Sort A to Z"_s}), menu({u"Data"_s, u"Sort Ascending"_s})}},
        {{A, S, D},
         {},
         u"Sort Z→A"_s,
         {ribbon(u"Sort Z to A"_s), menu({u"Data"_s, u"Sort Descending"_s}), menu({u"Data"_s, u"Sort Z to A"_s})}},
        {{A, M}, {}, u"Remove Duplicates"_s, {menu({u"Data"_s, u"Remove Duplicates..."_s})}},
        {{A, C},
         {},
         u"Clear Filter"_s,
         {ribbon(u"Clear"_s), menu({u"Data"_s, u"Clear Filters"_s}), menu({u"Data"_s, u"Remove Filter"_s})}},

        {{M, S}, {}, none, {logOnly(u"Name Manager"_s)}},
        {{M, M}, {}, none, {logOnly(u"Define Name"_s)}},
        {{M, D}, {}, none, {logOnly(u"Trace Dependents"_s)}},
        {{M, P}, {}, none, {logOnly(u"Trace Precedents"_s)}},
        {{M, A, A}, {}, u"Calculate Workbook"_s, {key(F9, 0)}},
        {{M, A, C}, {}, u"Calculate Sheet"_s, {key(F9, kShift)}},

        {{A, V, V},
         {},
         u"Data Validation"_s,
         {menu({u"Data"_s, u"Validation..."_s}), menu({u"Data"_s, u"Data Validation..."_s})}},
        {{A, E}, {}, u"Text to Columns"_s, {menu({u"Data"_s, u"Text to Columns..."_s})}},
        {{A, Q}, {}, none, {logOnly(u"Query Refresh"_s)}},
        {{A, R, A}, {}, u"Refresh All"_s, {menu({u"Data"_s, u"Refresh"_s})}},
        {{J, T, R}, {}, none, {logOnly(u"Refresh Pivot"_s)}},
        {{J, T, O}, {}, none, {logOnly(u"Pivot Options"_s)}},

        {{R, S}, {}, u"Spell Check"_s, {key(F7, 0)}},
        {{R, P}, {}, u"Protect Sheet"_s, {menu({u"Tools"_s, u"Protection"_s, u"Protect Sheet..."_s})}},
        {{R, U}, {}, u"Unprotect Sheet"_s, {menu({u"Tools"_s, u"Protection"_s, u"Unprotect Sheet..."_s})}},
        {{W, F, F},
         {},
         u"Freeze Panes"_s,
         {menu({u"View"_s, u"Freeze Panes"_s, u"Freeze Panes"_s}),
          menu({u"View"_s, u"Freeze Panes"_s, u"Unfreeze Panes"_s})}},
        {{W, V, G}, {}, u"Gridlines"_s, {ribbon(u"Gridlines"_s), menu({u"View"_s, u"Gridlines"_s})}},
        {{W, S}, {}, u"Split View"_s, {menu({u"View"_s, u"Split"_s})}},
        {{W, A}, {}, none, {menu({u"Window"_s, u"Arrange..."_s})}},
    };
    for (Command& command : table) {
        command.sequence = CommandTable::sequenceKey(command.keys.constData(), command.keys.size());
    }
    return table;
}

// Every complete sequence and every proper prefix, by packed keys, sorted for a binary search.
struct IndexEntry {
    quint64 packed;
    CommandTable::Lookup lookup;
    bool operator<(const IndexEntry& other) const { return packed < other.packed; }
};

std::vector<IndexEntry> buildIndex(const QList<Command>& table) {
    std::vector<IndexEntry> index;
    const auto entry = [&](quint64 packed) -> CommandTable::Lookup& {
        const auto it = std::lower_bound(index.begin(), index.end(), IndexEntry{packed, {}});
        if (it != index.end() && it->packed == packed) {
            return it->lookup;
        }
        return index.insert(it, IndexEntry{packed, {}})->lookup;
    };
    for (const Command& command : table) {
        quint64 packed = 0;
        for (qsizetype i = 0; i < command.keys.size(); ++i) {
            if (i > 0) {
                entry(packed).isPrefix = true;
            }
            packed = CommandTable::pack(packed, command.keys[i]);
        }
        entry(packed).command = &command;  // a later row with the same keys replaces an earlier one
    }
    return index;
}

const std::vector<IndexEntry>& index() {
    static const std::vector<IndexEntry> built = buildIndex(CommandTable::all());
    return built;
}

}  // namespace

const QList<Command>& CommandTable::all() {
    static const QList<Command> table = buildTable();
    return table;
}

CommandTable::Lookup CommandTable::find(quint64 packed) {
    const std::vector<IndexEntry>& entries = index();
    const auto it = std::lower_bound(entries.begin(), entries.end(), IndexEntry{packed, {}});
    return it != entries.end() && it->packed == packed ? it->lookup : Lookup{};
}

QString CommandTable::sequenceKey(const quint16* codes, qsizetype count) {
    QString key;
    key.reserve(count * 4);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0) {
            key += u',';
        }
        key += QString::number(codes[i]);
    }
    return key;
}
