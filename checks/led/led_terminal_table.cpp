// The terminal-limit table: rows, buttons, NG rows and the hiding of NG LED packages by kind.
//
// Invariant: rows 0 to 15 are limit rows in the stored order of the record, so that row n's limit
// is index n of the working limits; NG rows only ever follow the sixteenth limit row.
#include "checks/led/led_terminal_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "checks/led/led_port.h"
#include "checks/led/led_terminal.h"
#include "files/variation_menu.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "platform/resources/resources.h"
#include "platform/system/property_list.h"

// Holds the rows of the terminal-limit table and moves limits between them and the working record
// ledTerminal. setLegArray copies the limits into rows, setLimit changes a row only, and
// LimitChange writes the rows back and counts an edit, without which save_LedTerminalCheckParam
// stores nothing. Results come in through setTerminalResult and leave as text through cellText. NG
// rows can follow the sixteen limits; they steer the hidden bits of the LED package objects
// themselves, so pop_ng_show_hide_flag has to run before the table is shortened.
unsigned char gShow_bubble_Debug_parts = 0;

namespace {

constexpr int kLimitCount = q7n::led::kLedTerminalLongRows;
// The kinds' NG rows come after the sixteen limit rows.
constexpr std::size_t kFirstNGRow = std::size_t(kLimitCount);
// Both bits are set and cleared together, so showing a package also lifts a hide that was set
// elsewhere.
constexpr UInt32 kHideBits = kObjFlagHidden | kObjFlagHiddenForMoment;

// Guards the byte offsets below. NG rows have indices from 16 on, and loops over all rows pass
// them in without reaching past the record.
bool validIndex(int index) {
    return index >= 0 && index < kLimitCount;
}

std::string formatOneDecimal(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", double(value));
    return text;
}

} // namespace

// Treats the record as sixteen floats in a row: index 10 lands at byte 40, which is lackPer.
void setLedTerminalValue(float value, LedTerminal* terminal, int index) {
    if (!terminal || !validIndex(index)) return;
    std::memcpy(reinterpret_cast<unsigned char*>(terminal) + std::size_t(index) * sizeof(float), &value,
                sizeof value);
}

float getLedTerminalValue(const LedTerminal* terminal, int index) {
    if (!terminal || !validIndex(index)) return 0;
    float value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(terminal) + std::size_t(index) * sizeof(float),
                sizeof value);
    return value;
}

void ng_show_hide_carryOut(UInt32 mask, Boolean show, Boolean hide) {
    if (!show && !hide) return;
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        if ((**o).kind != kKindLEDPackage || ((**o).flags & kObjFlagNG) == 0) continue;
        // One common bit is enough: result bits 0x6 meet the mask 0x4, result bits 0x2 do not.
        if ((q7n::obj::get<UInt16>(o, q7n::led::kObjLedResultBits) & mask) == 0) continue;
        if (hide) (**o).flags |= kHideBits;
        if (show) (**o).flags &= ~kHideBits;
    }
}

namespace q7n::led {

// Rebuilds the table from nothing, so limits typed but not yet taken, results and NG rows are
// lost. The NG flag and the hidden bits of the objects stay as they are.
void LedTerminalTable::setLegArray(bool sixteen) {
    rows_.clear();
    const int count = sixteen ? kLedTerminalLongRows : kLedTerminalShortRows;
    for (int n = 0; n < count; ++n) {
        const char* label = kLedTerminalLabels[std::size_t(n)];
        LedTerminalRow row;
        row.item = res::localizedString(label, kLedTerminalStringTable).value_or(label);
        row.limit = getLedTerminalValue(&ledTerminal, n);
        // The usual range; rows 6 to 9 widen it to 1 to 99 below. A limit row must not get a
        // maximum of 1, because isNGRow recognises the NG rows by it.
        row.min = 5.0f;
        row.max = 95.0f;
        switch (n) {
        case 6:
        case 8: // liquid levels: no result of their own
            row.result2Color = kTableLightGrey;
            row.min = 1.0f;
            row.max = 99.0f;
            break;
        case 7:
        case 9: // liquid result limits: one result
            row.result2Color = kTableLightGrey;
            row.min = 1.0f;
            row.max = 99.0f;
            row.result = 0.0f;
            // Lets item 0 of setTerminalResult fill this row along with the others; items 7 and 9
            // address their row directly.
            row.Enable1 = true;
            break;
        case 11: // the darkness level of the lack count
            row.resultColor = kTableLightGrey;
            row.result2Color = kTableLightGrey;
            break;
        case 12:
        case 13:
        case 14:
        case 15: // terminal zone sizes
            row.itemColor = kTableMagenta;
            row.resultColor = kTableLightGrey;
            row.result2Color = kTableLightGrey;
            break;
        default: // 0 to 5 and 10: two results
            row.result = 0.0f;
            row.result2 = 0.0f;
            row.Enable1 = true;
            row.Enable2 = true;
            break;
        }
        rows_.push_back(std::move(row));
    }
}

// Row n goes to index n of the record. NG rows fall out at the index check, and with the short
// table the working limits 12 to 15 keep their values.
void LedTerminalTable::LimitChange() {
    for (std::size_t n = 0; n < rows_.size(); ++n) setLedTerminalValue(rows_[n].limit, &ledTerminal, int(n));
    ++_LimitChangedCount;
}

bool LedTerminalTable::setLimit(std::size_t row, float value) {
    if (row >= rows_.size()) return false;
    LedTerminalRow& r = rows_[row];
    // The negated range test also refuses NaN, which fails both comparisons; the bounds themselves
    // are allowed. An accepted limit stays in the row until LimitChange takes it over.
    if (!(value >= r.min && value <= r.max)) return false;
    r.limit = value;
    return true;
}

LedTableFollowUp LedTerminalTable::myAction3(int tag, UInt32 keys, std::span<const int> selectedRows) {
    LedTableFollowUp follow;
    switch (tag) {
    case 1:
        // With one NG row selected the button acts on that kind's packages and leaves the working
        // limits and the change count alone.
        if (ng_show_hide(selectedRows)) break;
        LimitChange();
        follow.refresh = true;
        break;
    case 2:
        for (std::size_t n = 0; n < rows_.size(); ++n)
            rows_[n].limit = getLedTerminalValue(&ledTerminal_standard, int(n));
        // The terminal sizes are not in the short table, so its reset would not reach them.
        if (rows_.size() != std::size_t(kLedTerminalLongRows))
            for (int n = kLedTerminalShortRows; n < kLedTerminalLongRows; ++n)
                setLedTerminalValue(getLedTerminalValue(&ledTerminal_standard, n), &ledTerminal, n);
        LimitChange();
        follow.refresh = true;
        break;
    case 3:
        LimitChange();
        follow.refresh = true;
        break;
    case 100:
        // A level that is on goes to 0 whatever keys are held. From 0, Option gives 1 and Option
        // with Shift gives 2; without Option nothing changes.
        if (gShow_bubble_Debug_parts != 0) {
            gShow_bubble_Debug_parts = 0;
            follow.refresh = true;
        } else if (keys & kKeyMaskOption) {
            gShow_bubble_Debug_parts = (keys & kKeyMaskShift) ? 2 : 1;
            follow.refresh = true;
        }
        break;
    case 101:
        // The masked keys must match a case exactly, so Option with Shift but without Command does
        // nothing here.
        switch (keys & kLedTableKeys) {
        case kKeyMaskOption:
            if (rows_.size() == std::size_t(kLedTerminalShortRows)) {
                setLegArray(true);
            } else {
                // Has to come first: setLegArray alone would drop the NG rows but leave their
                // packages hidden and the flag set.
                pop_ng_show_hide_flag();
                setLegArray(false);
            }
            break;
        case kKeyMaskOption | kKeyMaskCommand:
            follow.askPlistReader = true;
            break;
        case kLedTableKeys:
            // Exactly sixteen rows means that no NG rows are there yet. With them the table has
            // 25, and a second press adds nothing.
            if (rows_.size() == std::size_t(kLedTerminalLongRows)) addNGRows();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return follow;
}

// Every switch starts at 0, and the hide call below brings the objects in line with that. A
// package with several result bits is counted in several rows, so the counts can add up to more
// than the number of packages.
void LedTerminalTable::addNGRows() {
    const auto counts = countLedResultBits();
    for (std::size_t i = 0; i < kLedResultNames.size(); ++i) {
        LedTerminalRow row;
        row.item = kLedResultNames[i].name;
        row.limit = 0.0f;
        row.min = 0.0f;
        row.max = 1.0f;
        row.result = float(counts[i]);
        row.itemColor = counts[i] != 0 ? kTableRed : kTableBlue;
        // An NG row gives its count no colour of its own.
        row.resultColor = kTableBlack;
        row.result2Color = kTableBlack;
        rows_.push_back(std::move(row));
    }
    ng_show_hide_carryOut(kLedResultMask, false, true);
    q7n::model::boardDisplay::updateMap();
    ng_show_hide_flag_ = 1;
}

// The kind applied last wins for a package with several bits: one with bubble and dust that was
// shown through _Bubble is hidden again when _Dust is applied with 0.
bool LedTerminalTable::ng_show_hide(std::span<const int> selectedRows) {
    if (selectedRows.size() != 1) return false;
    const int selected = selectedRows[0];
    if (selected < 0 || std::size_t(selected) >= rows_.size()) return false;
    const LedTerminalRow& row = rows_[std::size_t(selected)];
    if (!row.isNGRow()) return false;
    UInt32 mask = 0;
    for (const auto& kind : kLedResultNames)
        if (row.item == kind.name) mask = kind.bit;
    if (mask != 0 && row.result.value_or(0) != 0) {
        // The row's range also lets values between 0 and 1 through; such a value means neither
        // show nor hide and changes no object.
        ng_show_hide_carryOut(mask, row.limit == 1.0f, row.limit == 0.0f);
        q7n::model::boardDisplay::updateMap();
    }
    return true;
}

// Uses the whole result mask, so the packages come back whatever the switches of the single rows
// say. The flag makes a second call do nothing.
void LedTerminalTable::pop_ng_show_hide_flag() {
    if (ng_show_hide_flag_ == 0) return;
    ng_show_hide_carryOut(kLedResultMask, true, false);
    if (rows_.size() > kFirstNGRow) {
        const std::size_t end = std::min(rows_.size(), kFirstNGRow + kLedResultNames.size());
        rows_.erase(rows_.begin() + std::ptrdiff_t(kFirstNGRow), rows_.begin() + std::ptrdiff_t(end));
    }
    q7n::model::boardDisplay::updateMap();
    ng_show_hide_flag_ = 0;
}

void LedTerminalTable::setTerminalResult(std::span<const float> values, std::span<const int32_t> ngs,
                                         int item) {
    // The caller's arrays hold the limit rows' results; rows beyond them keep what they show.
    const std::size_t given = std::min(values.size(), ngs.size());
    auto colourOf = [&](std::size_t n) { return ngs[n] != 0 ? kTableRed : kTableBlue; };
    if (item == 7 || item == 9) {
        const std::size_t n = std::size_t(item);
        if (n < rows_.size() && n < given) {
            rows_[n].result = values[n];
            rows_[n].resultColor = colourOf(n);
        }
        return;
    }
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        LedTerminalRow& row = rows_[n];
        // In a pass for second results the two liquid result limits have nothing to take, so their
        // column is greyed and the first result kept.
        if (item != 0 && (n == 7 || n == 9)) {
            row.result2Color = kTableLightGrey;
            continue;
        }
        if (n >= given) continue;
        // Rounds to the one decimal that cellText prints: 12.34 becomes 123 and then 12.3. The
        // colour follows the caller's NG flag and not a comparison of the rounded value with the
        // limit.
        const float value = std::rint(values[n] * 10.0f) / 10.0f;
        // NG rows have both Enable flags false, so their counts stay even when the arrays reach
        // that far.
        if (item != 0 && row.Enable2) {
            row.result2 = value;
            row.result2Color = colourOf(n);
        } else if (item == 0 && row.Enable1) {
            row.result = value;
            row.resultColor = colourOf(n);
        }
    }
    // These rows hold levels and take no result, so both of their columns get the grey of an
    // unused one.
    for (std::size_t n : {6u, 8u, 11u}) {
        if (n >= rows_.size()) continue;
        rows_[n].resultColor = kTableLightGrey;
        rows_[n].result2Color = kTableLightGrey;
    }
}

std::string LedTerminalTable::cellText(std::size_t row, LedTerminalColumn column) const {
    if (row >= rows_.size()) return {};
    const LedTerminalRow& r = rows_[row];
    switch (column) {
    case LedTerminalColumn::Item:
        return r.item;
    case LedTerminalColumn::Limit:
        return formatOneDecimal(r.limit);
    case LedTerminalColumn::Result:
        if (!r.result) return {};
        if (r.isNGRow()) return std::to_string(long(*r.result));
        return formatOneDecimal(*r.result);
    case LedTerminalColumn::Result2:
        return r.result2 ? formatOneDecimal(*r.result2) : std::string();
    }
    return {};
}

// Groups the limits by colour: 0 to 5 zone lightness and burn, 6 to 9 liquid, 10 and 11 lack, 12
// to 15 zone sizes. The tests run upwards, so each needs only its upper bound.
std::optional<LedRgb> ledTerminalItemBackground(int row) {
    if (row < 0) return std::nullopt;
    if (row <= 5) return LedRgb{173.0f / 255.0f, 206.0f / 255.0f, 212.0f / 255.0f};
    if (row <= 9) return LedRgb{1.0f, 1.0f, 127.5f / 255.0f};
    if (row <= 11) return LedRgb{212.0f / 255.0f, 199.0f / 255.0f, 199.0f / 255.0f};
    if (row <= 15) return LedRgb{0.9f, 0.9f, 0.9f};
    return std::nullopt;
}

// Reads the given file and not the live user defaults, and converts nothing. A value in the
// 56-byte form prints fourteen lines, in which index 8 is lackPer and not liquid2.
void printLedTerminalPlist(const std::string& path) {
    const auto value = plist::readFile(path);
    if (!value || !value->isDict()) return;
    const plist::Value* stored = value->find(kLedTerminalCheckParamKey);
    if (!stored || !stored->data()) return;
    const auto& bytes = stored->data()->bytes;
    std::printf("\n");
    // A tail of fewer than four bytes is skipped, so the copy stays inside the data.
    for (std::size_t i = 0; i + sizeof(float) <= bytes.size(); i += sizeof(float)) {
        float limit;
        std::memcpy(&limit, bytes.data() + i, sizeof limit);
        std::printf("%d:\t%f\n", int(i / sizeof(float)), double(limit));
    }
    std::printf("*** end of plist ***\n\n");
    std::fflush(stdout);
}

} // namespace q7n::led
